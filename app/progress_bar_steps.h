#pragma once

// Shows a bred run on a progress bar: the bar is set to 1..100 at value 1 when
// generation starts, and moves one step of 20 (stopping at the maximum) per
// second the run reports. The run reports on its own thread; each report
// becomes a queued signal, and the bar changes on the window's thread when the
// signal arrives, in the order the run sent them.

#include <QObject>

#include "bred/bred_progress.h"

class QProgressBar;

namespace vesk {

class ProgressBarSteps : public QObject, public morvane::BredProgress {
    Q_OBJECT

  public:
    // Lives on the bar's thread; started() and second_elapsed() may be called
    // from any thread.
    explicit ProgressBarSteps(QProgressBar& bar);

    void started() override;
    void second_elapsed() override;

  signals:
    void generationStarted();
    void secondElapsed();

  private:
    void set_up();
    void step();

    QProgressBar& bar_;
    int step_ = 10;  // a progress bar's step until a run sets its own
};

}  // namespace vesk
