#pragma once

// The obr scan over a whole text, wherever the text comes from and wherever
// the words go: the input is read in large chunks cut at line ends, the lines
// of each chunk are scanned (by one thread or several), and the chunks' words
// are handed to the output in input order. Text-mode rules hold as for a line
// read with a count of 256: CR LF ends a line, a lone CR is a byte, 0x1A ends
// the input, and a line of 256 bytes or more ends the scan before it. Whatever
// the number of threads, the output and the ending are those of one thread
// scanning line after line.

#include <cstddef>

#include "io/byte_sink.h"
#include "io/stop_flag.h"
#include "io/text_input.h"
#include "obr/obr_progress.h"
#include "obr/obr_result.h"
#include "obr/vocabulary_set.h"
#include "obr/word_extractor.h"

namespace morvane {

struct ExtractionOptions {
    // Threads that scan; with 1 the caller's thread does everything.
    unsigned threads = 1;
    // Input bytes a chunk holds at most; at least kMinChunkBytes. Memory is
    // about three times this for each of 2 x threads chunks.
    std::size_t chunk_bytes = std::size_t{1} << 20;
    // A full chunk without a line end must hold an over-long line even when
    // its last byte is the CR of a CR LF.
    static constexpr std::size_t kMinChunkBytes = 257;
    // How the scan's first pass goes (tests pick each; the words are the same).
    WordExtractor::Path path = WordExtractor::best_path();
};

// The machine's cores (at least 1).
unsigned default_scan_threads();

// Polls `stop` once per chunk. The result's status fails only for an error,
// which is the input's or the output's; a long line and a cancelled run are
// told by the ending alone, for the caller to word with the files' names.
ObrResult extract_words(const VocabularySet& set, TextInput& in, ByteSink& out,
                        ObrProgress& progress, const StopFlag& stop,
                        const ExtractionOptions& options = {});

}  // namespace morvane
