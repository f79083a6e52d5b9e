#pragma once

// Lowers the process's file size limit for as long as it lives, so that a
// write past `bytes` fails with EFBIG (for root too), and ignores SIGXFSZ,
// which would otherwise end the process at that write. Both come back as they
// were when it goes. The limit holds for the whole process: no other test may
// write a large file meanwhile.

#include <cstdint>

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

namespace morvane {

#ifdef _WIN32

// Windows has no file size limit to lower: the tests that need one skip there.
class FileSizeLimit {
  public:
    static constexpr bool kAvailable = false;
    explicit FileSizeLimit(std::uint64_t) {}
};

#else

class FileSizeLimit {
  public:
    static constexpr bool kAvailable = true;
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

#endif

}  // namespace morvane
