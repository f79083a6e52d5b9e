#pragma once

// The one way to stop a run early: whoever wants the run to end (the window
// closing, a signal to the batch tool) calls request(); the engines poll
// requested() between blocks of work and end the run as a failure, so the
// output is discarded exactly as on an error. Owned by whoever starts the run;
// the engines only read it.

#include <atomic>

namespace morvane {

class StopFlag {
  public:
    void request() { requested_.store(true, std::memory_order_relaxed); }
    bool requested() const { return requested_.load(std::memory_order_relaxed); }

  private:
    std::atomic<bool> requested_{false};
};

}  // namespace morvane
