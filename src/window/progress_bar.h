#pragma once

#include <QElapsedTimer>
#include <QProgressBar>

#include "outside_services.h"

// The bar over the foot of the picture view while a long command runs.
class ProgressBar : public QProgressBar {
    Q_OBJECT
  public:
    using QProgressBar::QProgressBar;

    // Shown empty at the start of a command.
    void begin();
    // The latest count of a stage, touched at most every 50 ms (and at the end).
    void report(ProgressStage stage, int done, int total);

  private:
    QElapsedTimer clock_;
    ProgressStage stage_ = ProgressStage::ReadingPositions;
};
