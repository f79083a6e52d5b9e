/*
 * Reads entries into one reused stack buffer and passes them on one at a time. The path overload
 * only opens the input; the checks are all in the stream overload, which stops at the first fault.
 */
#include "vocabulary/vocabulary_loader.h"

#include <cstring>
#include <memory>

namespace morvane {

Status read_vocabulary(TextInput& in, const std::string& path, const EntryHandler& keep) {
    char line[kEntrySlotSize];
    std::size_t count = 0;
    long long line_number = 0;
    while (!in.eof()) {
        const std::size_t stored = in.getline(line, sizeof line);
        ++line_number;
        // Tested before fail(), so a read error is not reported as an overlong line or taken for
        // the end.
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
        if (count == kMaxVocabularyEntries) {
            return line_error(path, line_number,
                              "more than " + std::to_string(kMaxVocabularyEntries) + " entries");
        }
        // The view points into line, which the next read overwrites, so a handler must copy what
        // it keeps. The limit check above keeps the number at 17047 or less.
        keep(count++, std::string_view(line, length));
    }
    if (count == 0) return Status::error(shown_name(path) + ": the file holds no entry");
    return {};
}

Status read_vocabulary(const std::string& path, const EntryHandler& keep, const StopFlag* stop) {
    Result<TextInput> in = TextInput::open(path, TextInput::kDefaultBlockSize, stop);
    if (!in.ok()) return in.status();
    return read_vocabulary(*in, path, keep);
}

}  // namespace morvane
