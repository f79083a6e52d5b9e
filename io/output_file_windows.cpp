// The Windows half of OutputFile: a hidden temporary file beside the target,
// renamed over it at commit. Devices, links and kept attributes are not
// handled here yet.

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "io/output_file.h"

namespace morvane {

struct OutputFile::Native {
    std::FILE* file = nullptr;
    std::filesystem::path temporary;

    ~Native() {
        if (file != nullptr) {
            std::fclose(file);
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
        }
    }
};

OutputFile::OutputFile(std::string target, std::unique_ptr<Native> native)
    : target_(std::move(target)), native_(std::move(native)) {}

OutputFile::~OutputFile() = default;

Status OutputFile::open_native(const std::string& target, const OutputFileOptions&,
                               std::unique_ptr<OutputFile>& out) {
    auto native = std::make_unique<Native>();
    const std::filesystem::path path(target);
    const std::string name = path.filename().string();
    for (int attempt = 0; attempt < 100; ++attempt) {
        native->temporary = path.parent_path() / hidden_name(name, 255);
        // "x": never reuse a file that happens to exist under that name.
        native->file = std::fopen(native->temporary.string().c_str(), "wbx");
        if (native->file != nullptr) {
            std::setvbuf(native->file, nullptr, _IONBF, 0);
            out.reset(new OutputFile(target, std::move(native)));
            return {};
        }
        if (errno != EEXIST) return os_error(target, "cannot create", errno);
    }
    return os_error(target, "cannot create", EEXIST);
}

bool OutputFile::write_native(const char* data, std::size_t size) {
    if (std::fwrite(data, 1, size, native_->file) != size) {
        status_ = os_error(target_, "cannot write", errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

Status OutputFile::commit_native() {
    Native& n = *native_;
    std::FILE* file = std::exchange(n.file, nullptr);
    std::error_code ec;
    if (std::fclose(file) != 0) {
        const int error = errno;
        std::filesystem::remove(n.temporary, ec);
        return os_error(target_, "cannot write", error);
    }
    std::filesystem::rename(n.temporary, target_, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(n.temporary, ignored);
        return Status::error(shown_name(target_) + ": cannot replace: " + ec.message());
    }
    return {};
}

void OutputFile::discard() {
    native_.reset();  // closes the file and removes the temporary file
    closed_ = true;
}

}  // namespace morvane
