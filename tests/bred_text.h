#pragma once

// Inputs for the obr tests and benchmarks made the way the program makes
// them: bred text generated from a vocabulary, in counted cycles from a fixed
// seed time, so the same call always gives the same bytes.

#include <cstdint>
#include <string>

#include "io/byte_sink.h"
#include "io/status.h"

namespace morvane {

// The path of the program's own vocabulary, data/voc.txt in the source tree.
const char* program_vocabulary_path();

// The program's vocabulary less every word that holds a 'k', as the bytes of a
// vocabulary file: bred text made from it never holds the sentinel "lake", so
// an obr run scans all of it.
Status vocabulary_without_k(std::string& voc);

// `cycles` cycles of bred text from the vocabulary file bytes `voc`.
Status write_bred_text(const std::string& voc, std::uint32_t seed_time, std::uint64_t cycles,
                       ByteSink& out);

}  // namespace morvane
