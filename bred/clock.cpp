#include "bred/clock.h"

#include <chrono>
#include <ctime>

#ifdef _WIN32
#include <windows.h>
#endif

namespace morvane {

namespace {

std::int32_t read_wall_clock() {
    // The low 32 bits, as a 32-bit time_t would hold them.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(std::time(nullptr)));
}

}  // namespace

std::int32_t SystemClock::now() {
#ifdef _WIN32
    return cache_.now(static_cast<std::int64_t>(GetTickCount64()), read_wall_clock);
#else
    return read_wall_clock();
#endif
}

std::int64_t SystemClock::steady_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace morvane
