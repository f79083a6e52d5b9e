#pragma once

// What a bred run tells whoever watches it: started() once generation is
// about to begin (the window sets up its progress bar then), one
// second_elapsed() per second the run has seen pass, and now and then the
// number of cycles and bytes so far (about once per megabyte written).

#include <cstdint>

namespace morvane {

class BredProgress {
  public:
    virtual ~BredProgress() = default;
    virtual void started() {}
    virtual void second_elapsed() {}
    virtual void advanced(std::uint64_t cycles, std::uint64_t bytes) {
        (void)cycles;
        (void)bytes;
    }
};

}  // namespace morvane
