// The worker thread of a long command and the calls it makes back into the
// window's thread.

#include "window/command_worker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <chrono>
#include <utility>

CommandWorker::CommandWorker(MessageSink& sink, Launcher& launcher, QObject* parent)
    : QObject(parent), sink_(sink), launcher_(launcher) {}

CommandWorker::~CommandWorker() {
    waitForEnd();
    if (!thread_) return;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    thread_->wait();
    delete std::exchange(thread_, nullptr);
}

void CommandWorker::run(std::function<void()> work, std::function<void(std::exception_ptr)> ended) {
    ended_ = std::move(ended);
    running_ = true;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        work_ = std::move(work);
        ++command_;
        failure_ = nullptr;
    }
    if (!thread_) {
        thread_ = QThread::create([this] { serve(); });
        thread_->setObjectName(QStringLiteral("Kemdra command"));
        thread_->start();
    }
    changed_.notify_all();
}

void CommandWorker::serve() {
    for (;;) {
        std::function<void()> work;
        std::uint64_t command = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return quit_ || work_; });
            if (!work_) return;
            work = std::exchange(work_, {});
            command = command_;
        }
        // Nothing may escape the thread: the failure goes to the window, which
        // tells the operator, as it does with a command on its own thread.
        std::exception_ptr failure;
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // What the work held goes before the window learns the end.
        work = {};
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            failure_ = failure;
            done_ = command;
        }
        changed_.notify_all();
        QMetaObject::invokeMethod(
            this, [this, command] { workEnded(command); }, Qt::QueuedConnection);
    }
}

void CommandWorker::workEnded(std::uint64_t command) {
    // An end that waitForEnd() took already, or that of a command before it.
    if (!running_) return;
    std::exception_ptr failure;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (command != command_ || done_ != command_) return;
        failure = std::exchange(failure_, nullptr);
    }
    running_ = false;
    // Taken before the call: ended may start the next command.
    auto ended = std::exchange(ended_, {});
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
    while (running_) {
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        std::unique_lock<std::mutex> lock(mutex_);
        if (changed_.wait_for(lock, std::chrono::milliseconds(20),
                              [&] { return done_ == command_; })) {
            failure_ = nullptr;
            running_ = false;
        }
    }
}

void CommandWorker::message(const QString& text, const QString& caption, MessageIcon icon) {
    onWindow([&] { sink_.message(text, caption, icon); });
}

void CommandWorker::start(OutsideProgram program, const QString& path) {
    onWindow([&] { launcher_.start(program, path); });
}
