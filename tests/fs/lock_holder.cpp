// A second Kemdra for the lock tests: takes the work root's lock, writes
// garbage where the holder's id stands, says so with the file "held" and then
// waits until it is killed. Exit 2: the lock was not taken.
#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include "fs/work_root_lock.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) return 2;
    const QString root = QString::fromLocal8Bit(argv[1]);
    WorkRootLock held(root);
    if (!held.tryLock()) return 2;
    // Garbage where the id was: the lock is the system's, not the text's.
    QFile text(root + QStringLiteral("/") + WorkRootLock::fileName());
    if (text.open(QIODevice::WriteOnly)) text.write("x");
    text.close();
    QFile(root + QStringLiteral("/held")).open(QIODevice::WriteOnly);
    for (;;) QThread::sleep(60);
}
