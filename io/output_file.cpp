/*
 * Vets an output's target before anything is opened, then carries its writes to a commit or a
 * discard. create() turns down unusable targets and leaves the opening to open_native(). A failure
 * held in status_ makes later writes return false and keeps commit() from calling commit_native().
 * Either way commit() ends in discard(), after which no more bytes are taken.
 */
#include "io/output_file.h"

#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>

#include "io/native_path.h"

namespace morvane {

Result<OutputFile> OutputFile::create(const std::string& target, const OutputFileOptions& options) {
    if (target.empty()) return os_error(target, "cannot write", ENOENT);
    if (target == "-") return open_native(target, options);  // standard output
    std::error_code ec;
    // Through links: a link to a folder is refused as well.
    if (std::filesystem::is_directory(native_path(target), ec))
        return os_error(target, "cannot write", EISDIR);
    for (const OutputFileOptions::Input& input : options.inputs) {
        if (input.path == "-") continue;  // standard input is no file to replace
        // Compares the files themselves, not their spelling, so "./a" is caught as "a", and so is
        // a link to an input. Where the comparison fails, ec is set and the target is let through.
        if (std::filesystem::equivalent(native_path(target), native_path(input.path), ec) && !ec) {
            return Status::error(shown_name(target) + ": the output is the same file as " +
                                 input.role + " " + shown_name(input.path) +
                                 "; nothing was written");
        }
    }
    return open_native(target, options);
}

bool OutputFile::write(const char* data, std::size_t size) {
    if (!status_.ok()) return false;
    if (closed_) {
        status_ = Status::error(shown_name(target_) + ": cannot write: the file is already closed");
        return false;
    }
    return size == 0 || write_native(data, size);
}

Status OutputFile::status() const {
    return status_;
}

Status OutputFile::commit() {
    // A repeated commit() never reports success: after a good one it returns this error, after a
    // failed one the same failure again.
    if (closed_) {
        return status_.ok() ? Status::error(shown_name(target_) +
                                            ": cannot write: the file is already closed")
                            : status_;
    }
    if (status_.ok()) status_ = commit_native();
    discard();
    return status_;
}

bool OutputFile::in_place() const {
    return direct_;
}

void OutputFile::discard() {
    native_.reset();  // closes the file and removes a temporary name
    closed_ = true;
}

std::string OutputFile::hidden_name(const std::string& name, std::size_t name_max) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr std::size_t kRandom = 6;
    thread_local std::mt19937_64 random{std::random_device{}()};
    // "." + name + "." + six letters
    const std::size_t room = name_max > kRandom + 2 ? name_max - kRandom - 2 : 0;
    // Only the name is shortened, never the random part: a name_max of 255 leaves room for 247
    // bytes of it.
    std::string hidden = "." + name.substr(0, room) + ".";
    // The 1 taken off leaves out the literal's terminating null.
    for (std::size_t i = 0; i < kRandom; ++i) hidden += kLetters[random() % (sizeof kLetters - 1)];
    return hidden;
}

}  // namespace morvane
