// The window's side of a long command: the wait cursor, the progress bar, and
// the only call into the event loop while the processing side works.

#include "window/command_progress.h"

#include <QApplication>
#include <utility>

#include "window/progress_bar.h"

CommandProgress::CommandProgress(std::function<void()> beginning)
    : beginning_(std::move(beginning)) {}

void CommandProgress::started() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        beginning_();
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    bar_->begin();
    clock_.invalidate();
}

void CommandProgress::progress(ProgressStage stage, int done, int total) {
    // A long command reports thousands of times a second. The bar is touched
    // only every 50 ms (and at the end of a stage, and as a new one begins),
    // showing the latest count: setting its value repaints it at once while its
    // text shows the count, and drawing it would otherwise take more time than
    // the command itself.
    if (clock_.isValid() && clock_.elapsed() < 50 && done < total && stage == stage_) return;
    clock_.restart();
    stage_ = stage;
    bar_->showCount(stage, done, total);
    // The event loop then paints whatever else changed, once; what the operator
    // does meanwhile waits until the command has come to its end.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CommandProgress::finished() {
    bar_->hide();
    QApplication::restoreOverrideCursor();
}
