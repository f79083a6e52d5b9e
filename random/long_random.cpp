/*
 * Holds the interface's two out-of-line members: its destructor and its forwarding call.
 */
#include "random/long_random.h"

namespace morvane {

Long_Random::~Long_Random() = default;

std::uint32_t Long_Random::operator()() {
    return myrand();
}

}  // namespace morvane
