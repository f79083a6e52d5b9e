/*
 * Turns UTF-8 names into the form the system's calls take, and words Windows failures like those
 * elsewhere. The Windows open_file() passes both name and mode through widen(), while narrow()
 * goes the other way for text that Windows hands out. The functions share no state and need no
 * order of calls.
 */
#include "io/native_path.h"

#include <system_error>

#ifdef _WIN32
#include <windows.h>

#include <cerrno>
#include <system_error>

#include "io/status.h"
#endif

namespace morvane {

std::filesystem::path native_path(const std::string& utf8) {
    // The char8_t characters are what make path read the bytes as UTF-8.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::filesystem::path running_executable() {
#ifdef _WIN32
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) return {};
        // A name that does not fit comes back with the buffer's full size as its length, so only a
        // smaller length means a whole name. The buffer grows from 260 to 520, then 1040.
        if (length < name.size()) {
            name.resize(length);
            return name;
        }
        name.resize(name.size() * 2);  // cut short: try a longer buffer
    }
#elif defined(__linux__)
    // With an error code the failed read does not throw, and the empty path below is returned.
    std::error_code error;
    std::filesystem::path file = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) return file;
#endif
    return {};
}

#ifdef _WIN32

std::wstring widen(const std::string& utf8) {
    // The conversion call treats a length of 0 as an error, so empty text never reaches it.
    if (utf8.empty()) return {};
    // The first call only measures. Since the length is given, size counts no terminating null,
    // and the second call fills the string exactly.
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

std::string narrow(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size,
                        nullptr, nullptr);
    return utf8;
}

std::FILE* open_file(const std::string& utf8, const char* mode) {
    return _wfopen(widen(utf8).c_str(), widen(mode).c_str());
}

Status windows_error(const std::string& path, const std::string& what, unsigned long code) {
    int errnum = 0;
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            errnum = ENOENT;
            break;
        case ERROR_ACCESS_DENIED:
            errnum = EACCES;
            break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            errnum = ENOSPC;
            break;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            errnum = EEXIST;
            break;
        case ERROR_FILENAME_EXCED_RANGE:
            errnum = ENAMETOOLONG;
            break;
        default:
            break;
    }
    // Codes without a counterpart above keep errnum 0 and get the system's own text below.
    if (errnum != 0) return os_error(path, what, errnum);
    std::string reason = std::system_category().message(static_cast<int>(code));
    // System messages may end in a full stop and a line break, which would split the one-line
    // error.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == ' ' || reason.back() == '.')) {
        reason.pop_back();
    }
    return Status::error(shown_name(path) + ": " + what + ": " + reason);
}

#else

std::FILE* open_file(const std::string& utf8, const char* mode) {
    return std::fopen(utf8.c_str(), mode);
}

#endif

}  // namespace morvane
