#pragma once

// What an obr run tells whoever watches it: the bytes of the input whose
// words are already in the output, about once per megabyte.

#include <cstdint>

namespace morvane {

class ObrProgress {
  public:
    virtual ~ObrProgress() = default;
    // Bytes of the input consumed so far, of `total` (0 when unknown).
    virtual void scanned(std::uint64_t bytes, std::uint64_t total) {
        (void)bytes;
        (void)total;
    }
};

}  // namespace morvane
