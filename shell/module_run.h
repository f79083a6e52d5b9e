#pragma once

// One module's work on a thread of its own, so that the window's event loop
// goes on while it runs. The work gets the run's stop flag and polls it;
// cancel() sets it. `ended` is the work's thread's last act; the window's
// thread then calls join(), which hands over whatever the work wrote. Until
// then it belongs to the work alone; the stop flag is the only state both
// sides touch.

#include <functional>
#include <thread>

#include "io/stop_flag.h"

namespace morvane {

class ModuleRun {
  public:
    using Work = std::function<void(const StopFlag& stop)>;

    // Starts the thread; throws std::system_error when it cannot be created.
    ModuleRun(Work work, std::function<void()> ended);
    // Cancels a run that has not ended and joins its thread, so the work
    // never outlives what it uses.
    ~ModuleRun();
    ModuleRun(const ModuleRun&) = delete;
    ModuleRun& operator=(const ModuleRun&) = delete;

    void cancel() { stop_.request(); }
    void join();

  private:
    StopFlag stop_;
    std::thread thread_;
};

}  // namespace morvane
