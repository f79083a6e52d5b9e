/*
 * Runs the work and then its end callback on one thread, which is joined at most once.
 */
#include "shell/module_run.h"

namespace morvane {

// stop_ is declared before thread_, so it exists by the time the work starts.
ModuleRun::ModuleRun(Work work, std::function<void()> ended)
    : thread_([this, work = std::move(work), ended = std::move(ended)] {
          work(stop_);
          ended();
      }) {}

ModuleRun::~ModuleRun() {
    cancel();
    join();
}

void ModuleRun::join() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace morvane
