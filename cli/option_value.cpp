/*
 * Decides from the first two characters alone, so "-5x" is a value.
 */
#include "cli/option_value.h"

namespace morvane {

bool looks_like_option(const std::string& text) {
    if (text.size() < 2 || text[0] != '-') return false;
    return text[1] == '-' || (text[1] < '0' || text[1] > '9');
}

}  // namespace morvane
