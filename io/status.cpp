/*
 * Builds the one-line texts of failed steps; a path put into a message goes through shown_name
 * first, while `what` and the system's reason are appended unescaped.
 */
#include "io/status.h"

#include <system_error>

namespace morvane {

std::string shown_name(const std::string& path) {
    std::string shown;
    shown.reserve(path.size());
    for (const char c : path) {
        // Unsigned, so that UTF-8 bytes such as 0xc3 compare above 0x20 and pass unchanged; as a
        // negative char they would be escaped.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            shown += c;
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\t') {
            shown += "\\t";
        } else {
            static const char digits[] = "0123456789abcdef";
            shown += "\\x";
            // High half first: 0x1b gives digits[1] and digits[11], so "\x1b".
            shown += digits[byte >> 4];
            shown += digits[byte & 15];
        }
    }
    return shown;
}

Status os_error(const std::string& path, const std::string& what, int errnum) {
    // Without this case the message would begin with a bare ": ".
    if (path.empty()) return Status::error(what + ": the file name is empty");
    // generic_category's message is safe to call from any thread.
    return Status::error(shown_name(path) + ": " + what + ": " +
                         std::generic_category().message(errnum));
}

Status line_error(const std::string& path, long long line, const std::string& what) {
    return Status::error(shown_name(path) + ":" + std::to_string(line) + ": " + what);
}

// Both branches return a failure, so ok() is false for a requested stop too.
Status cancelled_error(const std::string& output, bool written_in_place) {
    if (written_in_place) {
        return Status::error(shown_name(output) +
                             ": cancelled; what was written to it before the stop stays");
    }
    return Status::error(shown_name(output) + ": cancelled; the file was left as it was");
}

}  // namespace morvane
