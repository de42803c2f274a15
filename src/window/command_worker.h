#pragma once

#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>

#include "records/outside_services.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

class QThread;

// A long command's work on a thread of its own, so that the window keeps
// painting, resizing and moving while it runs, and the way back from that
// thread to the window's: the message boxes and the outside programs the work
// asks for are shown and started on the window's thread while the work waits
// for them, in the order it asks. As a MessageSink and a Launcher it stands
// for the real ones, whichever thread calls it.
//
// The window reads nothing the work changes while it runs, except inside a
// call the work makes and waits for (onWindow); it learns the end on its own
// thread, once the thread is done.
class CommandWorker : public QObject, public MessageSink, public Launcher {
    Q_OBJECT
  public:
    CommandWorker(MessageSink& sink, Launcher& launcher, QObject* parent = nullptr);
    // Waits for the work under way (see waitForEnd()).
    ~CommandWorker() override;

    // From run() until ended has run.
    bool running() const { return running_; }

    // Runs work on the worker thread; once it has returned or thrown, ended
    // runs on the window's thread with what it threw (or nothing).
    void run(std::function<void()> work, std::function<void(std::exception_ptr)> ended);

    // From the worker: runs call on the window's thread and waits for it to
    // return; what it throws comes back to the worker. On the window's thread
    // it runs at once.
    void onWindow(const std::function<void()>& call);

    // Waits, on the window's thread, for the work under way to end, running
    // the calls it makes meanwhile; ended is not run then. For the window's
    // end: the caller has asked the work to stop first.
    void waitForEnd();

    void message(const QString& text, const QString& caption, MessageIcon icon) override;
    void start(OutsideProgram program, const QString& path) override;

  private:
    // The thread's loop: one command's work at a time, for the window's life.
    // It stays, so that what a thread keeps of its own (the fonts the
    // drawing's labels are set in, looked up once a thread) serves every
    // command after the first.
    void serve();
    void workEnded(std::uint64_t command);

    MessageSink& sink_;
    Launcher& launcher_;
    QThread* thread_ = nullptr;
    bool running_ = false;
    std::function<void(std::exception_ptr)> ended_;

    // Shared with the thread, under the lock.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> work_;  // the command to run, empty once taken
    std::uint64_t command_ = 0;   // the number of the last command given
    std::uint64_t done_ = 0;      // the number of the last command done
    bool quit_ = false;
    std::exception_ptr failure_;
};
