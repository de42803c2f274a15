#include <QApplication>
#include <QMessageBox>
#include <QStandardPaths>

#include "form1.h"
#include "message_box_sink.h"
#include "number_format.h"
#include "system_launcher.h"
#include "work_paths.h"
#include "work_root_lock.h"

int main(int argc, char** argv) {
    // The toolkit draws every control in the platform's current style with its
    // own text rendering; there is nothing to switch on.
    QApplication app(argc, argv);
    // A second Kemdra on the same work root would work in the same folders as
    // the first: it says so and leaves before touching anything.
    WorkRootLock lock(WorkPaths::defaultRoot());
    if (!lock.tryLock()) {
        QMessageBox::warning(nullptr, QStringLiteral("Kemdra"), lock.refusal());
        return 1;
    }
    MessageBoxSink sink;
    SystemLauncher launcher;
    Form1 window(WorkPaths::defaultRoot(),
                 QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), launcher, sink,
                 NumberFormat::system());
    sink.setParent(&window);
    window.show();
    app.exec();
    return 0;
}
