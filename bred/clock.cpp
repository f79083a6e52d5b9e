#include "bred/clock.h"

#include <chrono>
#include <ctime>

namespace morvane {

std::int32_t SystemClock::now() {
    // The low 32 bits, as a 32-bit time_t would hold them.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(std::time(nullptr)));
}

std::int64_t SystemClock::steady_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace morvane
