#include "vocabulary/vocabulary_loader.h"

#include <cstring>
#include <memory>

namespace {

// Reads every entry and hands it to `keep(slot, text, length)`.
template <typename Keep>
std::optional<Error> read_entries(TextInput& in, const std::string& path, Keep keep) {
    char line[BredTable::kSlotSize];
    std::size_t count = 0;
    long long line_number = 0;
    while (!in.eof()) {
        const std::size_t stored = in.getline(line, sizeof line);
        ++line_number;
        if (in.bad()) return in.read_error();
        if (in.fail()) {
            if (stored == sizeof line - 1) {
                return line_error(path, line_number,
                                  "the line is 100 bytes or longer (at most 99)");
            }
            break;  // nothing left to read: the end of the file, right after a line end
        }
        const std::size_t length = std::strlen(line);  // an entry ends at a NUL byte
        if (length == 0) {
            return line_error(
                path, line_number,
                stored == 0 ? "the line is empty" : "the line begins with a NUL byte");
        }
        if (count == BredTable::kSlots) {
            return line_error(path, line_number,
                              "more than " + std::to_string(BredTable::kSlots) + " entries");
        }
        keep(count++, line, length);
    }
    if (count == 0) return Error{path + ": the file holds no entry"};
    return std::nullopt;
}

template <typename Load>
std::optional<Error> with_file(const std::string& path, Load load) {
    std::unique_ptr<TextInput> in;
    if (auto err = TextInput::open(path, in)) return err;
    return load(*in);
}

}  // namespace

std::optional<Error> load_bred_table(TextInput& in, const std::string& path, BredTable& table) {
    table.set_count(0);
    std::uint32_t filled = 0;
    auto err = read_entries(in, path, [&](std::size_t slot, const char* text, std::size_t length) {
        std::memcpy(table.slot_buffer(slot), text, length + 1);
        table.set_length(slot, static_cast<std::uint8_t>(length));
        filled = static_cast<std::uint32_t>(slot + 1);
    });
    if (!err) table.set_count(filled);
    return err;
}

std::optional<Error> load_bred_table(const std::string& path, BredTable& table) {
    table.set_count(0);
    return with_file(path, [&](TextInput& in) { return load_bred_table(in, path, table); });
}

std::optional<Error> load_obr_table(TextInput& in, const std::string& path,
                                    std::vector<std::string>& entries) {
    entries.clear();
    auto err = read_entries(in, path, [&](std::size_t, const char* text, std::size_t length) {
        entries.emplace_back(text, length);
    });
    if (err) entries.clear();
    return err;
}

std::optional<Error> load_obr_table(const std::string& path, std::vector<std::string>& entries) {
    entries.clear();
    return with_file(path, [&](TextInput& in) { return load_obr_table(in, path, entries); });
}
