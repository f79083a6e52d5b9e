// The POSIX half of OutputFile: an unnamed temporary file (O_TMPFILE) where
// Linux offers one, a short hidden name elsewhere, linked into the target's
// folder and renamed over the target only at commit.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "io/output_file.h"

namespace morvane {

struct OutputFile::Native {
    int fd = -1;
    bool direct = false;  // a device, FIFO or socket: written in place
    bool socket = false;
    int folder_fd = -1;            // the folder the target is replaced in
    bool folder_can_sync = false;  // folder_fd is open for reading, not O_PATH only
    std::string folder;            // as messages name it
    std::string name;              // the target's name within the folder
    std::string temporary;         // the temporary file's name; empty while it has none
    std::size_t name_max = NAME_MAX;

    ~Native() {
        if (fd >= 0) ::close(fd);
        if (!temporary.empty()) ::unlinkat(folder_fd, temporary.c_str(), 0);
        if (folder_fd >= 0) ::close(folder_fd);
    }
};

namespace {

bool folder_refuses(int errnum) {
    return errnum == EACCES || errnum == EPERM || errnum == EROFS || errnum == ENOENT ||
           errnum == ENOTDIR;
}

// "<folder>: cannot <what> <name> in this folder: <reason>"
Status folder_error(const std::string& folder, const std::string& name, const std::string& what,
                    int errnum) {
    return os_error(folder, "cannot " + what + " " + shown_name(name) + " in this folder", errnum);
}

// Follows symbolic links from `target` to the file they lead to, which may
// not exist yet (a dangling link). Stops at the first name that is not a link.
Status resolve_links(const std::string& target, std::string& resolved) {
    std::string path = target;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        if (hops == 40) return os_error(target, "cannot write", ELOOP);
        std::vector<char> link(static_cast<std::size_t>(st.st_size) + PATH_MAX);
        const ssize_t size = ::readlink(path.c_str(), link.data(), link.size());
        if (size < 0) return os_error(target, "cannot write", errno);
        std::string next(link.data(), static_cast<std::size_t>(size));
        if (!next.empty() && next[0] != '/') {
            const std::size_t slash = path.rfind('/');
            if (slash != std::string::npos) next = path.substr(0, slash + 1) + next;
        }
        path = std::move(next);
    }
    resolved = std::move(path);
    return {};
}

std::string current_folder() {
    std::vector<char> buffer(PATH_MAX);
    return ::getcwd(buffer.data(), buffer.size()) != nullptr ? buffer.data() : ".";
}

int connect_socket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    for (const int type : {SOCK_STREAM, SOCK_SEQPACKET, SOCK_DGRAM}) {
        const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return fd;
        const int error = errno;
        ::close(fd);
        errno = error;
        if (error != EPROTOTYPE) return -1;
    }
    return -1;
}

// An unnamed file in the folder, or -1 when this folder or system has none.
int open_unnamed(int folder_fd, mode_t mode) {
#ifdef O_TMPFILE
    const int fd = ::openat(folder_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    // commit() names it through /proc; without /proc it could never get a name.
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    if (::access(proc.c_str(), F_OK) == 0) return fd;
    ::close(fd);
    errno = EOPNOTSUPP;
#else
    (void)folder_fd;
    (void)mode;
    errno = EOPNOTSUPP;
#endif
    return -1;
}

// A copy of our own standard output or error when `node` is the same file:
// reopening it through /dev/stdout may be refused (a pipe another user made)
// or impossible (a socket). -1 when it is neither.
int own_stream(const struct stat& node) {
    for (const int stream : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat own {};
        if (::fstat(stream, &own) == 0 && own.st_dev == node.st_dev && own.st_ino == node.st_ino)
            return ::fcntl(stream, F_DUPFD_CLOEXEC, 0);
    }
    return -1;
}

bool unnamed_unsupported(int errnum) {
    return errnum == EOPNOTSUPP || errnum == EISDIR || errnum == EINVAL;
}

}  // namespace

OutputFile::OutputFile(std::string target, std::unique_ptr<Native> native)
    : target_(std::move(target)), native_(std::move(native)) {}

OutputFile::~OutputFile() = default;

Status OutputFile::open_native(const std::string& target, const OutputFileOptions& options,
                               std::unique_ptr<OutputFile>& out) {
    auto native = std::make_unique<Native>();
    Native& n = *native;

    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        n.direct = true;
        n.socket = S_ISSOCK(st.st_mode);
        n.fd = own_stream(st);
        if (n.fd < 0) {
            n.fd = n.socket ? connect_socket(target)
                            : ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        }
        if (n.fd < 0) return os_error(target, "cannot write", errno);
        out.reset(new OutputFile(target, std::move(native)));
        return {};
    }

    std::string path;
    if (Status resolved = resolve_links(target, path); !resolved.ok()) return resolved;
    const std::size_t slash = path.rfind('/');
    n.name = slash == std::string::npos ? path : path.substr(slash + 1);
    n.folder = slash == std::string::npos ? current_folder()
               : slash == 0               ? "/"
                                          : path.substr(0, slash);
    if (n.name.empty() || n.name == "." || n.name == "..")
        return os_error(target, "cannot write", EISDIR);

    const char* folder_path = slash == std::string::npos ? "." : n.folder.c_str();
    n.folder_fd = ::open(folder_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    n.folder_can_sync = n.folder_fd >= 0;
    if (n.folder_fd < 0 && errno == EACCES)  // a folder we may enter but not list
        n.folder_fd = ::open(folder_path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (n.folder_fd < 0) return folder_error(n.folder, n.name, "create", errno);
    if (const long max = ::fpathconf(n.folder_fd, _PC_NAME_MAX); max > 0)
        n.name_max = static_cast<std::size_t>(max);
    if (n.name.size() > n.name_max) return os_error(target, "cannot create", ENAMETOOLONG);

    struct stat old {};
    const bool exists = ::fstatat(n.folder_fd, n.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists) {
        if (!S_ISREG(old.st_mode)) return os_error(target, "cannot write", EISDIR);
        // Refused where writing in place would be refused.
        if (::faccessat(n.folder_fd, n.name.c_str(), W_OK, AT_EACCESS) != 0)
            return os_error(target, "cannot write", errno);
    }

    // An existing file's bits are copied below; until then nobody else may read.
    const mode_t mode = exists ? 0600 : 0666;
    n.fd = options.named_temporary ? -1 : open_unnamed(n.folder_fd, mode);
    if (n.fd < 0 && (options.named_temporary || unnamed_unsupported(errno))) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string hidden = hidden_name(n.name, n.name_max);
            n.fd = ::openat(n.folder_fd, hidden.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
            if (n.fd >= 0) {
                n.temporary = std::move(hidden);
                break;
            }
            if (errno != EEXIST) break;
        }
    }
    if (n.fd < 0) {
        const int error = errno;
        if (folder_refuses(error)) return folder_error(n.folder, n.name, "create", error);
        return os_error(target, "cannot create", error);
    }
    if (exists) {
        // Owner and group where we may set them (root may; an owner may pick
        // one of its groups), then the bits, which a change of owner clears.
        if (::fchown(n.fd, old.st_uid, old.st_gid) != 0) (void)::fchown(n.fd, -1, old.st_gid);
        (void)::fchmod(n.fd, old.st_mode & 07777);
    }
    out.reset(new OutputFile(target, std::move(native)));
    return {};
}

bool OutputFile::write_native(const char* data, std::size_t size) {
    Native& n = *native_;
    while (size != 0) {
        const std::size_t chunk = size < (std::size_t{1} << 30) ? size : std::size_t{1} << 30;
        // A reader that went away is an error for a socket, not a signal.
        const ssize_t done =
            n.socket ? ::send(n.fd, data, chunk, MSG_NOSIGNAL) : ::write(n.fd, data, chunk);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            status_ = os_error(target_, "cannot write", done < 0 ? errno : EIO);
            return false;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

Status OutputFile::commit_native() {
    Native& n = *native_;
    if (n.direct) {
        const int fd = std::exchange(n.fd, -1);
        if (::close(fd) != 0 && errno != EINTR) return os_error(target_, "cannot write", errno);
        return {};
    }
    // Durable before it replaces the old file: after a crash the target holds
    // the old bytes or the new ones, never an empty or short file.
    if (::fdatasync(n.fd) != 0) return os_error(target_, "cannot write", errno);
    if (n.temporary.empty()) {
        const std::string proc = "/proc/self/fd/" + std::to_string(n.fd);
        for (int attempt = 0; attempt < 100 && n.temporary.empty(); ++attempt) {
            std::string hidden = hidden_name(n.name, n.name_max);
            if (::linkat(AT_FDCWD, proc.c_str(), n.folder_fd, hidden.c_str(), AT_SYMLINK_FOLLOW) ==
                0) {
                n.temporary = std::move(hidden);
            } else if (errno != EEXIST) {
                const int error = errno;
                if (folder_refuses(error)) return folder_error(n.folder, n.name, "replace", error);
                return os_error(target_, "cannot replace", error);
            }
        }
        if (n.temporary.empty()) return os_error(target_, "cannot replace", EEXIST);
    }
    if (::close(std::exchange(n.fd, -1)) != 0 && errno != EINTR)
        return os_error(target_, "cannot write", errno);
    if (::renameat(n.folder_fd, n.temporary.c_str(), n.folder_fd, n.name.c_str()) != 0) {
        const int error = errno;
        if (folder_refuses(error)) return folder_error(n.folder, n.name, "replace", error);
        return os_error(target_, "cannot replace", error);
    }
    n.temporary.clear();
    // The new name itself survives a crash once the folder is on the disk.
    if (n.folder_can_sync) (void)::fsync(n.folder_fd);
    return {};
}

void OutputFile::discard() {
    native_.reset();  // closes the file and removes a temporary name
    closed_ = true;
}

}  // namespace morvane
