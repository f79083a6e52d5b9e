#include "io/output_file.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace morvane {

namespace {

std::string temporary_name(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    return target + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

}  // namespace

Status OutputFile::create(const std::string& target, std::unique_ptr<OutputFile>& out) {
    // "x": never reuse a file that happens to exist under the temporary name.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temporary = temporary_name(target);
        std::FILE* f = std::fopen(temporary.c_str(), "wbx");
        if (f != nullptr) {
            std::setvbuf(f, nullptr, _IONBF, 0);
            out.reset(new OutputFile(target, std::move(temporary), f));
            return {};
        }
        if (errno != EEXIST) return os_error(target, "cannot create", errno);
    }
    return os_error(target, "cannot create", EEXIST);
}

OutputFile::OutputFile(std::string target, std::string temporary, std::FILE* file)
    : target_(std::move(target)), temporary_(std::move(temporary)), file_(file) {}

OutputFile::~OutputFile() {
    discard();
}

void OutputFile::discard() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
        std::remove(temporary_.c_str());
    }
}

bool OutputFile::write(const char* data, std::size_t size) {
    if (!status_.ok()) return false;
    if (file_ == nullptr) {
        status_ = Status::error(target_ + ": cannot write: the file is already closed");
        return false;
    }
    if (size != 0 && std::fwrite(data, 1, size, file_) != size) {
        status_ = os_error(target_, "cannot write", errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

Status OutputFile::status() const {
    return status_;
}

Status OutputFile::commit() {
    if (!status_.ok()) {
        discard();
        return status_;
    }
    if (file_ == nullptr)
        return Status::error(target_ + ": cannot write: the file is already closed");
    std::FILE* f = file_;
    file_ = nullptr;
    if (std::fclose(f) != 0) {
        status_ = os_error(target_, "cannot close", errno);
        std::remove(temporary_.c_str());
        return status_;
    }
    std::error_code ec;
    std::filesystem::rename(temporary_, target_, ec);
    if (ec) {
        status_ = Status::error(target_ + ": cannot replace: " + ec.message());
        std::remove(temporary_.c_str());
        return status_;
    }
    return {};
}

}  // namespace morvane
