#pragma once

// Reading the vocabulary file: one entry per line, read with the 100-byte
// line read. A read stops with a located error, and hands over nothing the
// caller may keep, when the file cannot be opened or read, when a line is 100
// bytes or longer, when a line is empty (a single line end after the last
// line is allowed and adds nothing), when there are more than 17048 entries,
// or when there is no entry at all.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "io/status.h"
#include "io/text_input.h"
#include "vocabulary/vocabulary_limits.h"

namespace morvane {

// Called once per entry, in file order, with its number from 0. On a failed
// read it may already have been called for the entries before the fault.
using EntryHandler = std::function<void(std::size_t number, std::string_view entry)>;

Status read_vocabulary(TextInput& in, const std::string& path, const EntryHandler& keep);
// Opens the file ("-" is standard input) and reads it; `stop` ends a read
// that waits on a pipe.
Status read_vocabulary(const std::string& path, const EntryHandler& keep,
                       const StopFlag* stop = nullptr);

}  // namespace morvane
