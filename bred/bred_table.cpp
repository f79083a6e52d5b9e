#include "bred/bred_table.h"

#include "vocabulary/vocabulary_loader.h"

namespace morvane {

namespace {

template <typename Read>
Status fill(BredTable& table, Read read) {
    table.clear();
    // The reader numbers the entries from 0 in order, as the table adds them.
    Status status = read([&](std::size_t, std::string_view entry) { table.add_entry(entry); });
    if (status.ok()) table.keep_added();
    return status;
}

}  // namespace

Status load_bred_table(TextInput& in, const std::string& path, BredTable& table) {
    return fill(table, [&](const EntryHandler& keep) { return read_vocabulary(in, path, keep); });
}

Status load_bred_table(const std::string& path, BredTable& table, const StopFlag* stop) {
    return fill(table, [&](const EntryHandler& keep) { return read_vocabulary(path, keep, stop); });
}

}  // namespace morvane
