#pragma once

// One module's work on a thread of its own, so that the window's event loop
// goes on while it runs: the window repaints, answers the desktop and takes a
// close request. The work gets the run's stop flag and polls it; cancel()
// sets it. finished() arrives on the thread that created the run once the
// work has returned and its thread has been joined; whatever the work wrote
// is then that thread's to read. Until then it belongs to the work alone; the
// stop flag is the only state both sides touch.
//
// A std::thread rather than a QThread: joining it is what hands the work's
// results over, and ThreadSanitizer sees a join, where QThread::wait() may
// return on the strength of Qt's own, uninstrumented, locks.

#include <QObject>

#include <functional>
#include <thread>

#include "io/stop_flag.h"

namespace vesk {

class ModuleRun : public QObject {
    Q_OBJECT

  public:
    using Work = std::function<void(const morvane::StopFlag& stop)>;

    explicit ModuleRun(Work work, QObject* parent = nullptr);
    // Cancels a run that has not finished and joins its thread, so the work
    // never outlives what it uses.
    ~ModuleRun() override;

    void start();
    void cancel();

  signals:
    void finished();
    // From the run's thread, its last act; queued to join_and_report().
    void workEnded();

  private:
    void join_and_report();

    Work work_;
    morvane::StopFlag stop_;
    std::thread thread_;
};

}  // namespace vesk
