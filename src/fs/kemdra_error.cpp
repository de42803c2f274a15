/*
 * Spells a path for messages: slashes become backslashes on Windows, unchanged on Linux.
 */
#include "fs/kemdra_error.h"

#include <QDir>

QString displayPath(const QString& path) {
    return QDir::toNativeSeparators(path);
}
