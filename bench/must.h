#pragma once

// Benchmarks set up their inputs with the real loaders and writers; a set-up
// that fails must stop the run rather than measure nothing.

#include <cstdio>
#include <cstdlib>

#include "io/status.h"

namespace morvane {

inline void must(const Status& status) {
    if (!status.ok()) {
        std::fprintf(stderr, "benchmark set-up failed: %s\n", status.message().c_str());
        std::exit(1);
    }
}

}  // namespace morvane
