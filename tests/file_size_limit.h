#pragma once

// Lowers the process's file size limit for as long as it lives, so that a
// write past `bytes` fails with EFBIG (for root too), and ignores SIGXFSZ,
// which would otherwise end the process at that write. Both come back as they
// were when it goes. The limit holds for the whole process: no other test may
// write a large file meanwhile.

#include <sys/resource.h>

#include <csignal>
#include <cstdint>

namespace morvane {

class FileSizeLimit {
  public:
    explicit FileSizeLimit(std::uint64_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit saved_{};
    void (*previous_handler_)(int) = nullptr;
};

}  // namespace morvane
