#include "window/icon/kemdra_icon.h"

#include <QDirIterator>

QIcon kemdraIcon() {
    // The window manager picks the size it draws; the sizes come embedded so that
    // the icon shows whether or not the program is installed into an icon theme.
    QIcon icon;
    QDirIterator sizes(QStringLiteral(":/icon"), {QStringLiteral("kemdra.png")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (sizes.hasNext()) icon.addFile(sizes.next());
    return icon;
}
