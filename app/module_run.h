#pragma once

// One module's work on a thread of its own, so that the window's event loop
// goes on while it runs: the window repaints, answers the desktop and takes a
// close request. The work gets the run's stop flag and polls it; cancel()
// sets it. finished() arrives on the thread that created the run once the
// work has returned and its thread has ended; whatever the work wrote is then
// that thread's to read. Until then it belongs to the work alone; the stop
// flag is the only state both sides touch.

#include <QObject>

#include <functional>
#include <memory>

#include "io/stop_flag.h"

class QThread;

namespace vesk {

class ModuleRun : public QObject {
    Q_OBJECT

  public:
    using Work = std::function<void(const morvane::StopFlag& stop)>;

    explicit ModuleRun(Work work, QObject* parent = nullptr);
    // Cancels a run that has not finished and waits for its thread, so the
    // work never outlives what it uses.
    ~ModuleRun() override;

    void start();
    void cancel();

  signals:
    void finished();

  private:
    Work work_;
    morvane::StopFlag stop_;
    std::unique_ptr<QThread> thread_;
};

}  // namespace vesk
