#pragma once

// The sizes the line scan and its buffers agree on, each derived from what
// it bounds; obr/DESIGN.md ("Memory contracts") tells who reads and writes
// past what.

#include <cstddef>

#include "vocabulary/vocabulary_limits.h"

namespace morvane {

// The longest line a line read with a count of 256 gives.
inline constexpr std::size_t kMaxLine = 255;

// A found word of up to four bytes is copied four bytes at once, whatever its
// length, and its space written over the first extra byte.
inline constexpr std::size_t kShortWordCopy = 4;

// Bytes past a line's end that the scan may read (and then ignore): a short
// word of one byte ends two bytes before the end at the latest (the line's
// last byte is no word's), so its copy reaches two bytes past it.
inline constexpr std::size_t kLineReadAhead = kShortWordCopy - 2;

// Room the scan needs at its output for one line: a word at each of the
// start positions 1 to len - 2, one byte and its space each, plus what the
// last short copy writes past its space.
inline constexpr std::size_t kMaxLineWords = kMaxLine - 2;
inline constexpr std::size_t kMaxLineOutput = 2 * kMaxLineWords + (kShortWordCopy - 2);

// The scan takes lines in batches of at most this many bytes, whose start
// positions go through its first pass as one run; and the room its output
// needs for one batch, by the same count as a line's.
inline constexpr std::size_t kMaxBatchBytes = 1024;
inline constexpr std::size_t kMaxBatchLines = kMaxBatchBytes / 4;
inline constexpr std::size_t kMaxBatchOutput = 2 * kMaxBatchBytes + (kShortWordCopy - 2);

static_assert(kShortWordCopy >= 2, "a copy holds at least a word and its space");
static_assert(kMaxBatchBytes >= kMaxLine, "a batch holds any line");
static_assert(kMaxBatchOutput >= kMaxLineOutput);
static_assert(kMaxEntryLength < kMaxLine, "an entry fits in a line with a byte on each side");

}  // namespace morvane
