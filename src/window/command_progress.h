#pragma once

#include <QElapsedTimer>
#include <functional>

#include "records/outside_services.h"

class ProgressBar;

// A long command on the window's one thread. While the processing side works,
// this is the one place where the window's event loop runs: at each report
// that passes the 50 ms throttle the bar shows the latest count and the loop
// paints what changed, user input held back, so that no command starts inside
// another. Meanwhile the wait cursor is up.
class CommandProgress : public ProgressSink {
  public:
    // beginning: the window shows the workflow's state as the processing begins.
    explicit CommandProgress(std::function<void()> beginning);

    // The bar the counts go to, once the window has built it.
    void showOn(ProgressBar* bar) { bar_ = bar; }

    void started() override;
    void progress(ProgressStage stage, int done, int total) override;
    void finished() override;

  private:
    std::function<void()> beginning_;
    ProgressBar* bar_ = nullptr;
    QElapsedTimer clock_;
    ProgressStage stage_ = ProgressStage::ReadingPositions;
};
