#pragma once

// The scan of one line for vocabulary words. Start positions run from 1 (the
// line's first byte never begins a word) and at each one the candidates grow
// from one byte up to the byte before the line's last; the first (shortest)
// member found is written, followed by one space, and the scan goes on right
// after it. A candidate equal to the sentinel word "lake" ends everything at
// once, before it is looked up, so it is never written. obr/DESIGN.md tells
// how the scan gets its speed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "obr/vocabulary_set.h"

namespace morvane {

class WordExtractor {
  public:
    static constexpr std::string_view kSentinel = "lake";
    // The longest line a line read with a count of 256 gives.
    static constexpr std::size_t kMaxLine = 255;
    // Room scan() needs at `out` for one line: words of at least one byte,
    // each with its space, in a line of at most 255 bytes (506 bytes), plus
    // the few bytes past the end that its branch-free write of a short word
    // may touch.
    static constexpr std::size_t kMaxLineOutput = 512;
    // Bytes past a line's end that scan() may read (and then ignore).
    static constexpr std::size_t kReadAhead = 4;

    explicit WordExtractor(const VocabularySet& set);

    struct LineResult {
        char* end;  // past the bytes written
        std::uint32_t words;
        bool sentinel;  // the scan met "lake": stop reading
    };

    // Scans `line` (the bytes before its first NUL, at most kMaxLine, with
    // kReadAhead readable bytes after it) and writes what it finds at `out`,
    // which must have kMaxLineOutput bytes of room.
    LineResult scan(std::string_view line, char* out) const;

  private:
    template <unsigned kDepth>
    LineResult scan_fast(std::string_view line, char* out) const;
    LineResult scan_slowly(std::string_view line, char* out) const;
    std::size_t walk(const char* start, std::size_t limit, std::size_t j, std::uint64_t hash,
                     bool sentinel_possible) const;

    const VocabularySet& set_;
    const ByteSet* filter_;   // null: every line is scanned
    std::uint32_t lake_ = 0;  // the sentinel's classes, in memory order
};

}  // namespace morvane
