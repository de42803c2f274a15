// The worker thread of a long command and the calls it makes back into the
// window's thread.

#include "window/command_worker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <utility>

CommandWorker::CommandWorker(MessageSink& sink, Launcher& launcher, QObject* parent)
    : QObject(parent), sink_(sink), launcher_(launcher) {}

CommandWorker::~CommandWorker() {
    waitForEnd();
}

void CommandWorker::run(std::function<void()> work, std::function<void(std::exception_ptr)> ended) {
    ended_ = std::move(ended);
    failure_ = nullptr;
    thread_ = QThread::create([this, work = std::move(work)] {
        // Nothing may escape the thread: the failure goes to the window, which
        // tells the operator, as it does with a command on its own thread.
        try {
            work();
        } catch (...) {
            failure_ = std::current_exception();
        }
    });
    thread_->setObjectName(QStringLiteral("Kemdra command"));
    // finished comes from the worker thread; workEnded runs on the window's.
    connect(thread_, &QThread::finished, this, &CommandWorker::workEnded, Qt::QueuedConnection);
    thread_->start();
}

void CommandWorker::workEnded() {
    if (!thread_) return;  // waitForEnd() took the end already
    thread_->wait();
    delete std::exchange(thread_, nullptr);
    // Taken before the call: ended may start the next command.
    auto ended = std::exchange(ended_, {});
    const std::exception_ptr failure = std::exchange(failure_, nullptr);
    if (ended) ended(failure);
}

void CommandWorker::onWindow(const std::function<void()>& call) {
    if (QThread::currentThread() == thread()) {
        call();
        return;
    }
    std::exception_ptr failure;
    // The window's thread runs the call from its event loop (or from
    // waitForEnd()) while this thread waits for it.
    QMetaObject::invokeMethod(
        this,
        [&] {
            try {
                call();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure) std::rethrow_exception(failure);
}

void CommandWorker::waitForEnd() {
    ended_ = {};
    // The work may be waiting for a call on this thread: those are run here,
    // and nothing else of the event loop. The end they may bring runs here too.
    while (thread_) {
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        if (thread_ && thread_->wait(QDeadlineTimer(20))) delete std::exchange(thread_, nullptr);
    }
    failure_ = nullptr;
}

void CommandWorker::message(const QString& text, const QString& caption, MessageIcon icon) {
    onWindow([&] { sink_.message(text, caption, icon); });
}

void CommandWorker::start(OutsideProgram program, const QString& path) {
    onWindow([&] { launcher_.start(program, path); });
}
