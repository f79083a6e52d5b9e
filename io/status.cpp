#include "io/status.h"

#include <system_error>

namespace morvane {

Status os_error(const std::string& path, const std::string& what, int errnum) {
    // generic_category's message is safe to call from any thread.
    return Status::error(path + ": " + what + ": " + std::generic_category().message(errnum));
}

Status line_error(const std::string& path, long long line, const std::string& what) {
    return Status::error(path + ":" + std::to_string(line) + ": " + what);
}

}  // namespace morvane
