#pragma once

// Shows a bred run on a progress bar: the bar is set to 1..100 at value 1 when
// generation starts, and moves one step of 20 (stopping at the maximum) per
// second the run reports. Each step is drawn at once, because the run holds
// the window's thread and no event loop runs until it ends.

#include "bred/bred_progress.h"

class QProgressBar;

namespace vesk {

class ProgressBarSteps : public morvane::BredProgress {
  public:
    explicit ProgressBarSteps(QProgressBar& bar) : bar_(bar) {}

    void started() override;
    void second_elapsed() override;

  private:
    QProgressBar& bar_;
    int step_ = 10;  // a progress bar's step until a run sets its own
};

}  // namespace vesk
