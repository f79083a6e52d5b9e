// The Windows half of OutputFile: a temporary file beside the target (Windows
// has no unnamed one), flushed to the disk and moved over the target at
// commit. Devices such as NUL and pipes are written directly. Names go to the
// system as UTF-16.

#include <windows.h>

#include <string>
#include <utility>

#include "io/native_path.h"
#include "io/output_file.h"

namespace morvane {

struct OutputFile::Native {
    HANDLE file = INVALID_HANDLE_VALUE;
    std::wstring target;     // where the bytes go at commit
    std::wstring temporary;  // empty while there is no temporary file

    ~Native() {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        if (!temporary.empty()) DeleteFileW(temporary.c_str());
    }
};

namespace {

// Whether `name` is an existing device or pipe (NUL, CON, COM1, \\.\pipe\x).
bool is_device(const std::wstring& name) {
    const HANDLE probe = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return false;
    const DWORD type = GetFileType(probe);
    CloseHandle(probe);
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

// "<folder>: cannot create <name> in this folder: <reason>", as on POSIX.
Status folder_error(const std::filesystem::path& target, const std::string& name, DWORD error) {
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) {
        std::error_code ignored;
        folder = std::filesystem::current_path(ignored);
    }
    if (error == ERROR_PATH_NOT_FOUND) {
        return Status::error(shown_name(narrow(folder.wstring())) + ": cannot create " +
                             shown_name(name) + ": the folder does not exist");
    }
    return windows_error(narrow(folder.wstring()),
                         "cannot create " + shown_name(name) + " in this folder", error);
}

}  // namespace

void OutputFile::NativeDeleter::operator()(Native* native) const noexcept {
    delete native;
}

Result<OutputFile> OutputFile::open_native(const std::string& target, const OutputFileOptions&) {
    NativePtr native(new Native);
    if (target == "-") {
        // Standard output itself, whatever it is open on.
        const HANDLE process = GetCurrentProcess();
        const HANDLE standard = GetStdHandle(STD_OUTPUT_HANDLE);
        if (standard == nullptr || standard == INVALID_HANDLE_VALUE ||
            !DuplicateHandle(process, standard, process, &native->file, 0, FALSE,
                             DUPLICATE_SAME_ACCESS)) {
            return windows_error("standard output", "cannot write", ERROR_INVALID_HANDLE);
        }
        return OutputFile("standard output", std::move(native), true);
    }
    native->target = widen(target);
    if (is_device(native->target)) {
        native->file =
            CreateFileW(native->target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (native->file == INVALID_HANDLE_VALUE) {
            return windows_error(target, "cannot write", GetLastError());
        }
        return OutputFile(target, std::move(native), true);
    }

    const std::filesystem::path path = native_path(target);
    const std::string name = narrow(path.filename().wstring());
    for (int attempt = 0; attempt < 100; ++attempt) {
        // CREATE_NEW: never reuse a file that happens to exist under that name.
        const std::wstring temporary =
            (path.parent_path() / widen(hidden_name(name, 255))).wstring();
        native->file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
        if (native->file != INVALID_HANDLE_VALUE) {
            native->temporary = temporary;
            return OutputFile(target, std::move(native), false);
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            return folder_error(path, name, error);
        }
    }
    return folder_error(path, name, ERROR_FILE_EXISTS);
}

bool OutputFile::write_native(const char* data, std::size_t size) {
    while (size != 0) {
        const DWORD chunk = size < (1u << 30) ? static_cast<DWORD>(size) : (1u << 30);
        DWORD written = 0;
        if (!WriteFile(native_->file, data, chunk, &written, nullptr) || written == 0) {
            status_ = windows_error(target_, "cannot write", GetLastError());
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

Status OutputFile::commit_native() {
    Native& n = *native_;
    const HANDLE file = std::exchange(n.file, INVALID_HANDLE_VALUE);
    if (direct_) {
        CloseHandle(file);
        return {};
    }
    // The bytes reach the disk before the name points at them.
    if (!FlushFileBuffers(file)) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        return windows_error(target_, "cannot write", error);
    }
    CloseHandle(file);
    if (!MoveFileExW(n.temporary.c_str(), n.target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return windows_error(target_, "cannot replace", GetLastError());
    }
    n.temporary.clear();
    return {};
}

}  // namespace morvane
