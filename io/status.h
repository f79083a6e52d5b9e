#pragma once

// What a step tells its caller: success, or one human line that says where
// (file, and line when there is one) and why (the OS reason when there is
// one), for example "voc.txt:12: the line is empty". Callers decide how to
// show it. [[nodiscard]], so a failure cannot be dropped by accident.

#include <string>
#include <utility>

namespace morvane {

class [[nodiscard]] Status {
  public:
    // Success.
    Status() = default;
    static Status error(std::string message) { return Status(std::move(message)); }

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    // Empty for success.
    const std::string& message() const { return message_; }

  private:
    explicit Status(std::string message) : message_(std::move(message)), failed_(true) {}

    std::string message_;
    bool failed_ = false;
};

// A file name as messages show it: control characters escaped (\n, \t,
// \x1b) so that a message stays one line.
std::string shown_name(const std::string& path);

// "<path>: <what>: <the OS reason for errnum>"; for an empty path
// "<what>: the file name is empty".
Status os_error(const std::string& path, const std::string& what, int errnum);

// "<path>:<line>: <what>"
Status line_error(const std::string& path, long long line, const std::string& what);

// What a run stopped on request says of its output: a file it did not touch,
// or one written in place (a pipe, a device), where what it got stays.
Status cancelled_error(const std::string& output, bool written_in_place = false);

}  // namespace morvane
