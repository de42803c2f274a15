#include <QApplication>
#include <QStandardPaths>

#include "form1.h"
#include "message_box_sink.h"
#include "number_format.h"
#include "system_launcher.h"
#include "work_paths.h"

int main(int argc, char** argv) {
    // The toolkit draws every control in the platform's current style with its
    // own text rendering; there is nothing to switch on.
    QApplication app(argc, argv);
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
