#pragma once

// The scan of lines for vocabulary words. Start positions run from 1 (the
// line's first byte never begins a word) and at each one the candidates grow
// from one byte up to the byte before the line's last; the first (shortest)
// member found is written, followed by one space, and the scan goes on right
// after it. A candidate equal to the sentinel word "lake" ends everything at
// once, before it is looked up, so it is never written. obr/DESIGN.md tells
// how the scan gets its speed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "obr/line_buffer.h"
#include "obr/scan_limits.h"
#include "obr/vocabulary_set.h"
#include "obr/word_buffer.h"

// The vector ways and the bit instructions are x86-64's, written with GCC's
// and Clang's target attributes.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MORVANE_SCAN_X86 1
#endif

namespace morvane {

class WordExtractor {
  public:
    static constexpr std::string_view kSentinel = "lake";

    // How the first pass over a line's start positions goes: one at a time,
    // or 8 (AVX2) or 16 (AVX-512 with its byte permutes, VBMI) at once; the
    // same results. The vector ways' scan proper also takes the bit
    // instructions that came with AVX2 (BMI1, BMI2, POPCNT). The best way the
    // processor has is chosen at run time; tests pick each.
    enum class Path : std::uint8_t { portable, avx2, avx512 };
    static Path best_path();
    static bool supported(Path path);

    explicit WordExtractor(const VocabularySet& set, Path path = best_path());

    // Scans `lines` in order, each the bytes before its first NUL (the
    // types carry the padding it may read past and the room it may write,
    // scan_limits.h), and writes what it finds at `out`: at most
    // kMaxBatchLines lines and kMaxBatchBytes in all, with the same words as
    // one line after another. Their start positions go through the first
    // pass as one run, so a line's fixed costs are paid once a batch. Stops
    // after the line that meets the sentinel.
    struct BatchResult {
        char* end;  // past the bytes written
        std::uint32_t words;
        std::size_t lines;  // scanned: all, or up to the sentinel's
        bool sentinel;      // the scan met "lake": stop reading
    };
    BatchResult scan(std::span<const LineBuffer::Line> lines, WordBuffer::Room out) const;

    // Bytes of which each word and the sentinel hold one, when the scan
    // skips the lines that hold none; else null.
    const ByteSet* line_filter() const { return filter_; }

  private:
    struct LineResult {
        char* end;
        std::uint32_t words;
        bool sentinel;
    };
    template <unsigned kDepth>
    BatchResult scan_fast(std::span<const LineBuffer::Line> lines, char* out) const;
    // scan_fast() compiled for the plain instruction set, and with the bit
    // instructions for the vector ways.
    template <unsigned kDepth>
    BatchResult scan_fast_plain(std::span<const LineBuffer::Line> lines, char* out) const;
    template <unsigned kDepth>
#ifdef MORVANE_SCAN_X86
    __attribute__((target("bmi,bmi2,popcnt")))
#endif
    BatchResult
    scan_fast_bits(std::span<const LineBuffer::Line> lines, char* out) const;
    LineResult scan_slowly(const char* bytes, std::size_t len, char* out) const;
    bool may_hold_words(LineBuffer::Line line) const;
    std::size_t walk(const char* start, std::size_t limit) const;

    const VocabularySet& set_;
    const ByteSet* filter_;  // null: every line is scanned
    Path path_;
    std::uint32_t lake_ = 0;  // the sentinel's classes, in memory order
    bool high_half_ = false;  // some byte from 0x80 up has a class of its own
};

}  // namespace morvane
