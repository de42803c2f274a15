#pragma once

#include <QProgressBar>

#include "records/outside_services.h"

// The bar over the foot of the picture view while a long command runs. It only
// shows what it is given; CommandProgress decides when.
class ProgressBar : public QProgressBar {
    Q_OBJECT
  public:
    using QProgressBar::QProgressBar;

    // Shown empty at the start of a command.
    void begin();
    // A stage's count: "Positions read: 5 of 12", "Channels drawn: 3 of 36".
    void showCount(ProgressStage stage, int done, int total);
};
