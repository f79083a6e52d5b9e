#pragma once

// What the batch tool takes for an option where it expects a value: a word
// that begins with "--", or with "-" and a letter ("--output --seconds" is
// a forgotten value, not a file named "--seconds"). "-" alone, and "-1",
// are values.

#include <string>

namespace morvane {

bool looks_like_option(const std::string& text);

}  // namespace morvane
