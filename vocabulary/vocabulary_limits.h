#pragma once

// The vocabulary file's limits, named once: the tables and the set that are
// built from it size themselves from these and check them at compile time.

#include <cstddef>

namespace morvane {

// At most this many entries, one per line.
inline constexpr std::size_t kMaxVocabularyEntries = 17048;
// Each entry holds 1 to this many bytes.
inline constexpr std::size_t kMaxEntryLength = 99;
// A slot for the longest entry and its terminating NUL; also the count of the
// line read that loads the file.
inline constexpr std::size_t kEntrySlotSize = kMaxEntryLength + 1;

}  // namespace morvane
