#include "progress_bar.h"

#include <QCoreApplication>
#include <algorithm>

void ProgressBar::begin() {
    setRange(0, 1);
    setValue(0);
    setFormat(QString());
    show();
    raise();
    repaint();
    clock_.invalidate();
}

void ProgressBar::report(ProgressStage stage, int done, int total) {
    // A long command reports thousands of times a second. The bar is touched
    // only every 50 ms (and at the end), showing the latest count: setting its
    // value repaints it at once while its text shows the count, and drawing it
    // would otherwise take more time than the command itself.
    if (clock_.isValid() && clock_.elapsed() < 50 && done < total && stage == stage_) return;
    clock_.restart();
    stage_ = stage;
    const QString text = stage == ProgressStage::ReadingPositions
                             ? QStringLiteral("Positions read: %v of %m")
                             : QStringLiteral("Channels drawn: %v of %m");
    if (format() != text) setFormat(text);
    setRange(0, std::max(total, 1));
    // A new value repaints the bar at once; the event loop then paints whatever
    // else changed, once.
    setValue(std::clamp(done, 0, std::max(total, 1)));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
