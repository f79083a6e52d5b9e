/*
 * Scans a string with extract_words and returns the result together with the words gathered in a
 * sink; the shorter overload supplies its own progress and stop flag.
 */
#pragma once

// The obr scan of a text in memory, for tests: the result and the words.

#include <string>

#include "obr/word_extraction.h"

namespace morvane {

struct Extraction {
    ObrResult result;
    std::string output;
};

inline Extraction extract_in_memory(const VocabularySet& set, const std::string& text,
                                    const ExtractionOptions& options, ObrProgress& progress,
                                    const StopFlag& stop) {
    TextInput in = TextInput::from_bytes(text);
    StringSink out;
    Extraction e{extract_words(set, in, out, progress, stop, options), ""};
    // Taken only once extract_words has returned, as the sink fills during the scan; moving spares
    // a copy.
    e.output = std::move(out.bytes);
    return e;
}

inline Extraction extract_in_memory(const VocabularySet& set, const std::string& text,
                                    const ExtractionOptions& options = {}) {
    ObrProgress quiet;
    const StopFlag stop;
    return extract_in_memory(set, text, options, quiet, stop);
}

}  // namespace morvane
