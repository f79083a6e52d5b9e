/*
 * Both overloads share collect(), which hands the vocabulary reader a handler that appends each
 * entry and returns the list, or only the reader's status when it fails.
 */
#include "obr/obr_table.h"

#include <string_view>

#include "vocabulary/vocabulary_loader.h"

namespace morvane {

namespace {

template <typename Read>
Result<std::vector<std::string>> collect(Read read) {
    std::vector<std::string> entries;
    // The entry arrives as a view, so a string of its own is kept.
    Status status = read([&](std::size_t, std::string_view entry) { entries.emplace_back(entry); });
    if (!status.ok()) return status;
    return entries;
}

}  // namespace

Result<std::vector<std::string>> load_obr_table(TextInput& in, const std::string& path) {
    return collect([&](const EntryHandler& keep) { return read_vocabulary(in, path, keep); });
}

Result<std::vector<std::string>> load_obr_table(const std::string& path, const StopFlag* stop) {
    return collect([&](const EntryHandler& keep) { return read_vocabulary(path, keep, stop); });
}

}  // namespace morvane
