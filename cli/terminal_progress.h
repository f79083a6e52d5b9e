#pragma once

// A one-line progress bar on standard error, redrawn in place; silent when
// standard error is not a terminal, so scripts and logs get only the summary.

#include <cstdint>
#include <string>

namespace morvane {

class TerminalProgress {
  public:
    explicit TerminalProgress(std::string unit);
    ~TerminalProgress();

    void show(std::uint64_t done, std::uint64_t total);
    void finish();

  private:
    std::string unit_;
    bool enabled_;
    bool drawn_ = false;
    int last_permille_ = -1;
};

}  // namespace morvane
