#pragma once

// What a failed step tells its caller: one human line that says where
// (file, and line when there is one) and why (the OS reason when there is one),
// for example "voc.txt:12: the line is empty". Callers decide how to show it.

#include <string>

struct Error {
    std::string message;
};

// "<path>: <what>: <strerror(errnum)>"
Error os_error(const std::string& path, const std::string& what, int errnum);

// "<path>:<line>: <what>"
Error line_error(const std::string& path, long long line, const std::string& what);
