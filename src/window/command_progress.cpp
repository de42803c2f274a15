// The window's side of a long command: the busy cursor, the progress bar
// touched at most every 50 ms, and the cancel the processing looks for.

#include "window/command_progress.h"

#include <QApplication>
#include <QElapsedTimer>
#include <utility>

#include "window/command_worker.h"
#include "window/progress_bar.h"

namespace {

qint64 monotonicMilliseconds() {
    static const QElapsedTimer since = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return since.elapsed();
}

}  // namespace

CommandProgress::CommandProgress(CommandWorker& worker, std::function<void()> beginning,
                                 std::function<void()> ending, Clock clock)
    : worker_(worker),
      beginning_(std::move(beginning)),
      ending_(std::move(ending)),
      clock_(clock ? std::move(clock) : Clock(monotonicMilliseconds)) {}

void CommandProgress::started() {
    shownOnce_ = false;
    worker_.onWindow([&] {
        // The window answers meanwhile (Cancel among all): a busy cursor, not a wait.
        QApplication::setOverrideCursor(Qt::BusyCursor);
        try {
            beginning_();
        } catch (...) {
            QApplication::restoreOverrideCursor();
            throw;
        }
        if (bar_) bar_->begin();
    });
}

void CommandProgress::progress(ProgressStage stage, int done, int total) {
    const qint64 now = clock_();
    if (shownOnce_ && now - shownAt_ < 50 && done < total && stage == stage_) return;
    shownOnce_ = true;
    shownAt_ = now;
    stage_ = stage;
    if (!bar_) return;
    // Queued from the worker, which goes on at once; direct on the window's thread.
    QMetaObject::invokeMethod(
        bar_.data(),
        [bar = bar_, stage, done, total] {
            if (bar) bar->showCount(stage, done, total);
        },
        Qt::AutoConnection);
}

void CommandProgress::finished() {
    worker_.onWindow([&] {
        if (bar_) bar_->hide();
        ending_();
        QApplication::restoreOverrideCursor();
    });
}
