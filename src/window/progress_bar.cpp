// The progress bar's faces: empty at a command's start, then a stage's count.

#include "window/progress_bar.h"

#include <algorithm>

void ProgressBar::begin() {
    setRange(0, 1);
    setValue(0);
    setFormat(QString());
    show();
    raise();
    // Painted by the window's event loop, which turns while the command runs
    // on its own thread: the command does not wait for the paint.
    update();
}

void ProgressBar::showCount(ProgressStage stage, int done, int total) {
    const QString text = stage == ProgressStage::ReadingPositions
                             ? QStringLiteral("Positions read: %v of %m")
                             : QStringLiteral("Channels drawn: %v of %m");
    if (format() != text) setFormat(text);
    setRange(0, std::max(total, 1));
    // A new value repaints the bar at once.
    setValue(std::clamp(done, 0, std::max(total, 1)));
}
