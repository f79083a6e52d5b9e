#pragma once

// An output file that appears whole or not at all, and never leaves debris.
//
// For a regular file (or a new one) the bytes go to a temporary file in the
// target's folder; commit() flushes it to the disk and renames it over the
// target, so a run that fails or is stopped leaves whatever the target held
// before. On Linux the temporary file has no name until commit(), and then
// only between two system calls, and the replaced file's blocks are freed on
// a thread of its own, which the commit does not wait for; elsewhere it is a
// short hidden name (".test.Ab12Cd") removed on every failure path. What a
// killed process left under that name is removed by the next create() of the
// same target, where the file shows it is ours (an extended attribute) and
// its process dead (no lock on it). A symlink is written through: the file
// it points to is replaced and the link stays a link. The replaced file keeps
// its permission bits (and owner and group, where the process may set them);
// a file the user may not write is not replaced.
//
// Links are followed the way open(2) follows them, one at a time and each with
// the kernel's consent, so its protections (a link planted in a sticky
// world-writable folder) hold as for a shell redirection.
//
// Devices, FIFOs and sockets are written directly: no temporary file, no
// rename, the node stays what it is. So is one of the process's own
// descriptors named as a file ("-", /dev/stdout, /dev/fd/N, /proc/self/fd/N
// and links to them): the bytes go through that descriptor, whatever it is
// open on, with its flags (an append stays an append).
//
// create() refuses, before anything is written: an empty name, a folder, a
// target that is the same file as one of the run's inputs, and what the
// commit would be refused (a file that may not be written or replaced). Waits
// on a pipe or socket end soon after a stop is requested. Writes are passed
// straight to the OS: callers buffer in large blocks.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "io/byte_sink.h"
#include "io/result.h"
#include "io/status.h"
#include "io/stop_flag.h"

namespace morvane {

struct OutputFileOptions {
    // A file the run reads, which the output must not replace; `role` names it
    // in the message ("the vocabulary").
    struct Input {
        std::string path;
        std::string role;
    };
    std::vector<Input> inputs = {};
    // Always use a named hidden temporary file, as where the OS offers no
    // unnamed one (for tests of that path).
    bool named_temporary = false;
    // Ends a wait for a reader or for room in a pipe or socket, and a commit
    // that has not begun to replace the target.
    const StopFlag* stop = nullptr;
};

class OutputFile : public ByteSink {
  public:
    // Checks the target and opens the file the bytes go to; on failure
    // nothing was created and the error names the target or its folder.
    static Result<OutputFile> create(const std::string& target,
                                     const OutputFileOptions& options = {});

    OutputFile(OutputFile&&) noexcept = default;
    OutputFile& operator=(OutputFile&&) noexcept = default;
    // Without commit(), discards what was written: the target stays as it was.
    ~OutputFile() override = default;

    bool write(const char* data, std::size_t size) override;
    Status status() const override;

    // Puts the bytes in place: makes them durable and replaces the target.
    Status commit();

    // The bytes go straight to the target (a device, pipe, socket or one of
    // the process's descriptors), not to a file that replaces it.
    bool in_place() const;

  private:
    struct Native;  // the open file and what commit() needs, per platform
    // Closes the file and removes a temporary name; each platform's own.
    struct NativeDeleter {
        void operator()(Native* native) const noexcept;
    };
    using NativePtr = std::unique_ptr<Native, NativeDeleter>;

    OutputFile(std::string target, NativePtr native, bool direct)
        : target_(std::move(target)), native_(std::move(native)), direct_(direct) {}
    static Result<OutputFile> open_native(const std::string& target,
                                          const OutputFileOptions& options);
    bool write_native(const char* data, std::size_t size);
    Status commit_native();
    void discard();
    // A fresh hidden name for the temporary file of `name` (a name without
    // folder): ".name.XXXXXX", the name shortened to stay within `name_max`.
    static std::string hidden_name(const std::string& name, std::size_t name_max);

    std::string target_;
    NativePtr native_;
    bool direct_ = false;  // written in place: no temporary file
    Status status_;
    bool closed_ = false;
};

}  // namespace morvane
