#pragma once

// File names are UTF-8 everywhere in our code; these hand one to the OS. On
// Windows a narrow name would be read in the ANSI code page, so the name goes
// over as UTF-16 there; elsewhere it is passed on unchanged.

#include <cstdio>
#include <filesystem>
#include <string>

#include "io/status.h"

namespace morvane {

std::filesystem::path native_path(const std::string& utf8);

// std::fopen with a UTF-8 name.
std::FILE* open_file(const std::string& utf8, const char* mode);

// The running program's file, or an empty path where the system does not say.
std::filesystem::path running_executable();

#ifdef _WIN32
std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& wide);

// "<path>: <what>: <the reason for a GetLastError() code>", worded as on
// other systems where there is a counterpart ("No such file or directory").
Status windows_error(const std::string& path, const std::string& what, unsigned long code);
#endif

}  // namespace morvane
