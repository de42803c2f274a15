#pragma once

#include <QPointer>
#include <QtGlobal>
#include <atomic>
#include <functional>

#include "records/outside_services.h"

class CommandWorker;
class ProgressBar;

// The window's side of a long command that runs on the worker thread: the
// busy cursor, the progress bar and the operator's cancel.
//
// started() and finished() come from the worker and run on the window's thread
// while the worker waits, so that the window shows the state the command
// begins from before the work goes on. The counts go to the bar without
// waiting, at most every 50 ms (and at the end of a stage, and as a new one
// begins), the latest one shown: setting the bar's value repaints it, and
// drawing it at every report would cost more than the command itself.
// Reported on the window's thread, a count is shown at once.
class CommandProgress : public ProgressSink {
  public:
    // A monotonic clock in milliseconds; tests give their own.
    using Clock = std::function<qint64()>;

    // beginning and ending run on the window's thread as the processing begins
    // and ends: the window shows the state, and offers Cancel meanwhile.
    CommandProgress(CommandWorker& worker, std::function<void()> beginning,
                    std::function<void()> ending, Clock clock = {});

    // The bar the counts go to, once the window has built it.
    void showOn(ProgressBar* bar) { bar_ = bar; }

    void started() override;
    void progress(ProgressStage stage, int done, int total) override;
    void finished() override;

    // The operator's Cancel (the window's thread); the processing sees it at
    // its next position file or picture. A new command starts uncancelled.
    void cancel() { cancel_.store(true); }
    void startAfresh() { cancel_.store(false); }
    bool cancelRequested() const override { return cancel_.load(); }

  private:
    CommandWorker& worker_;
    std::function<void()> beginning_;
    std::function<void()> ending_;
    Clock clock_;
    QPointer<ProgressBar> bar_;
    std::atomic<bool> cancel_{false};
    // The reporting thread's own: when and what the bar was last given.
    bool shownOnce_ = false;
    qint64 shownAt_ = 0;
    ProgressStage stage_ = ProgressStage::ReadingPositions;
};
