#pragma once

// The two loaders of the vocabulary file: one line per entry, read with the
// 100-byte line read. Both stop with a located error, and fill nothing the
// caller may use, when the file cannot be opened or read, when a line is 100
// bytes or longer, when a line is empty (a single line end after the last line
// is allowed and adds nothing), when there are more than 17048 entries, or when
// there is no entry at all.

#include <optional>
#include <string>
#include <vector>

#include "vocabulary/bred_table.h"
#include "vocabulary/error.h"
#include "vocabulary/text_input.h"

// Fills the table from slot 0; on success count() is the number of entries.
std::optional<Error> load_bred_table(const std::string& path, BredTable& table);
std::optional<Error> load_bred_table(TextInput& in, const std::string& path, BredTable& table);

// The obr module's table: the entries in file order, duplicates kept.
std::optional<Error> load_obr_table(const std::string& path, std::vector<std::string>& entries);
std::optional<Error> load_obr_table(TextInput& in, const std::string& path,
                                    std::vector<std::string>& entries);
