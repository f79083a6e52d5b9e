/*
 * Builds one-line messages by plain concatenation; the error number is an argument, so a caller
 * can save it early.
 */
#include "vocabulary/error.h"

#include <cstring>

Error os_error(const std::string& path, const std::string& what, int errnum) {
    return Error{path + ": " + what + ": " + std::strerror(errnum)};
}

Error line_error(const std::string& path, long long line, const std::string& what) {
    return Error{path + ":" + std::to_string(line) + ": " + what};
}
