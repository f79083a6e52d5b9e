// The Linux half of OutputFile: an unnamed temporary file (O_TMPFILE) where
// the file system offers one, a short hidden name elsewhere, linked into the
// target's folder and renamed over the target only at commit. It is Linux's
// own, not POSIX's: it walks links with O_PATH, names descriptors through
// /proc/self/fd, and marks its files with an extended attribute.

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "io/background_sync.h"
#include "io/output_file.h"

namespace morvane {

struct OutputFile::Native {
    int fd = -1;
    bool socket = false;
    bool waits = false;  // a pipe, socket or terminal: writes wait for room
    // An inherited open file that may block: at most PIPE_BUF bytes a write,
    // which a pipe with room takes without blocking.
    bool small_writes = false;
    const StopFlag* stop = nullptr;
    int folder_fd = -1;            // the folder the target is replaced in
    bool folder_can_sync = false;  // folder_fd is open for reading, not O_PATH only
    std::string folder;            // as messages name it
    std::string name;              // the target's name within the folder
    std::string temporary;         // the temporary file's name; empty while it has none
    std::size_t name_max = NAME_MAX;
    // Of the temporary file: the bytes written, and those already handed to
    // the disk's writeback.
    std::uint64_t written = 0, handed_over = 0;
    // Syncs what was handed over, behind the writes (its thread holds a
    // descriptor of its own, so it outlives the close below safely).
    std::optional<BackgroundSync> syncer;

    ~Native() {
        if (fd >= 0) ::close(fd);
        if (!temporary.empty()) ::unlinkat(folder_fd, temporary.c_str(), 0);
        if (folder_fd >= 0) ::close(folder_fd);
    }
};

namespace {

// The temporary file's bytes go to the disk as they come, a stretch this
// long at a time, rather than all in the commit's fdatasync: a five-second
// bred run writes over a gigabyte, which the commit would otherwise wait for.
// With each stretch synced behind the writes, the commit waits for the last
// one: 4 MB took 4 % off a 22 MB bred run into a file against 8 MB.
constexpr std::uint64_t kWriteBehindBytes = std::uint64_t{4} << 20;

// How often a wait on a pipe, socket or reader looks at the stop flag.
constexpr int kStopCheckMilliseconds = 100;
constexpr long kProcMagic = 0x9fa0;  // statfs(2)'s f_type of /proc

// Lets go of a replaced file's last reference on a thread of its own. Its
// blocks are freed then, which on a disk mounted with `discard` takes about
// half a millisecond a megabyte: half a second for a five-second bred run's
// file, which the commit need not wait for.
void release_later(int fd) {
    if (fd < 0) return;
    try {
        std::thread([fd] { ::close(fd); }).detach();
    } catch (const std::system_error&) {
        ::close(fd);  // no thread to spare: freed here instead
    }
}

bool stop_requested(const StopFlag* stop) {
    return stop != nullptr && stop->requested();
}

bool folder_refuses(int errnum) {
    return errnum == EACCES || errnum == EPERM || errnum == EROFS || errnum == ENOENT ||
           errnum == ENOTDIR;
}

// "<folder>: cannot <what> <name> in this folder: <reason>"
Status folder_error(const std::string& folder, const std::string& name, const std::string& what,
                    int errnum) {
    if (errnum == ENOENT)
        return Status::error(shown_name(folder) + ": cannot " + what + " " + shown_name(name) +
                             ": the folder does not exist");
    return os_error(folder, "cannot " + what + " " + shown_name(name) + " in this folder", errnum);
}

std::string current_folder() {
    std::vector<char> buffer(PATH_MAX);
    return ::getcwd(buffer.data(), buffer.size()) != nullptr ? buffer.data() : ".";
}

// "a/b/c" is "a/b" and "c"; "c" is "" and "c"; "/c" is "/" and "c".
void split(const std::string& path, std::string& folder, std::string& name) {
    const std::size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? "" : slash == 0 ? "/" : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Opens a folder relative to `base`; the kernel follows every link on the way.
int open_folder(int base, const std::string& folder, bool& can_sync) {
    const char* path = folder.empty() ? "." : folder.c_str();
    int fd = ::openat(base, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    can_sync = fd >= 0;
    if (fd < 0 && errno == EACCES)  // a folder we may enter but not list
        fd = ::openat(base, path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd;
}

bool same_node(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the folder is in /proc, and if so whether it is the process's own
// descriptor folder (/proc/self/fd, /proc/thread-self/fd).
bool in_proc(int folder_fd, bool& own_descriptors) {
    own_descriptors = false;
    struct statfs fs {};
    if (::fstatfs(folder_fd, &fs) != 0 || fs.f_type != kProcMagic) return false;
    struct stat folder {};
    if (::fstat(folder_fd, &folder) != 0) return true;
    for (const char* own : {"/proc/self/fd", "/proc/thread-self/fd"}) {
        struct stat st {};
        if (::stat(own, &st) == 0 && same_node(st, folder)) own_descriptors = true;
    }
    return true;
}

// A descriptor number as /proc names it: decimal digits, no sign, no zeros in front.
int descriptor_number(const std::string& name) {
    if (name.empty() || name.size() > 9 || (name[0] == '0' && name.size() > 1)) return -1;
    int number = 0;
    for (const char c : name) {
        if (c < '0' || c > '9') return -1;
        number = number * 10 + (c - '0');
    }
    return number;
}

bool has_capability(int capability) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    return (data[capability / 32].effective & (1u << (capability % 32))) != 0;
}

// The attributes that forbid replacing a file (or any name in a folder).
const char* attribute_refusal(int folder_fd, const char* name) {
    struct statx sx {};
    if (::statx(folder_fd, name, AT_SYMLINK_NOFOLLOW | AT_EMPTY_PATH, 0, &sx) != 0) return nullptr;
    const auto set = [&](std::uint64_t bit) {
        return (sx.stx_attributes_mask & bit) != 0 && (sx.stx_attributes & bit) != 0;
    };
    if (set(STATX_ATTR_IMMUTABLE)) return "immutable";
    if (set(STATX_ATTR_APPEND)) return "append-only";
    return nullptr;
}

void sleep_milliseconds(int milliseconds) {
    struct timespec pause {
        0, milliseconds * 1'000'000L
    };
    ::nanosleep(&pause, nullptr);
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

// A FIFO opened for writing without blocking: while it has no reader, tries
// again until one comes or a stop is requested (ECANCELED).
int open_fifo(int folder_fd, const std::string& name, const StopFlag* stop) {
    for (;;) {
        const int fd =
            ::openat(folder_fd, name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0 || (errno != ENXIO && errno != EINTR)) return fd;
        if (stop_requested(stop)) {
            errno = ECANCELED;
            return -1;
        }
        sleep_milliseconds(kStopCheckMilliseconds);
    }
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
// reopening it may be refused (a pipe another user made) or impossible (a
// socket). -1 when it is neither.
int own_stream(const struct stat& node) {
    for (const int stream : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat own {};
        if (::fstat(stream, &own) == 0 && same_node(own, node))
            return ::fcntl(stream, F_DUPFD_CLOEXEC, 0);
    }
    return -1;
}

// A temporary file of this tool carries this attribute and, while the
// process that writes it lives, an open file description lock. A hidden file
// with the attribute and without the lock was left by a run that was killed.
constexpr const char* kTemporaryMark = "user.morvane.temporary";

void mark_temporary(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // The lock first: a marked file is never seen without its lock while the
    // run lives.
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) (void)::fsetxattr(fd, kTemporaryMark, "1", 1, 0);
}

bool is_alnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Removes the hidden files "<prefix>XXXXXX" in the folder that a killed run of
// this tool left: ours (one link, the mark, owned by us or by the target's
// owner, whom a run gives it), and dead (no process holds the lock). Anything
// else of that shape stays.
void remove_stale_temporaries(int folder_fd, const std::string& prefix, uid_t target_owner) {
    const int listing_fd = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing_fd < 0) return;
    DIR* listing = ::fdopendir(listing_fd);
    if (listing == nullptr) {
        ::close(listing_fd);
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        bool random_tail = true;
        for (std::size_t i = prefix.size(); i < name.size(); ++i)
            random_tail = random_tail && is_alnum(name[i]);
        if (!random_tail) continue;
        const int fd = ::openat(folder_fd, name.c_str(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) continue;
        struct stat st {
        }, named{};
        char mark = 0;
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        const bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                           (st.st_uid == ::geteuid() || st.st_uid == target_owner) &&
                           st.st_nlink == 1 && ::fgetxattr(fd, kTemporaryMark, &mark, 1) == 1 &&
                           mark == '1' && ::fcntl(fd, F_OFD_GETLK, &lock) == 0 &&
                           lock.l_type == F_UNLCK;
        if (stale && ::fstatat(folder_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            same_node(st, named))
            ::unlinkat(folder_fd, name.c_str(), 0);
        ::close(fd);
    }
    ::closedir(listing);
}

bool unnamed_unsupported(int errnum) {
    return errnum == EOPNOTSUPP || errnum == EISDIR || errnum == EINVAL;
}

// Where the target leads: the folder and the name of the file the bytes
// replace, or the process's own descriptor it names, or a name in /proc. The
// kernel opens every folder; a link as the last name is followed only where
// the kernel would follow it for this process (it says so by opening it).
struct Destination {
    int folder_fd = -1;
    bool folder_can_sync = false;
    std::string folder;   // as messages name it
    std::string name;     // within the folder
    int descriptor = -1;  // one of the process's own descriptors
    bool proc = false;    // a name in /proc: opened by its full name, in place

    Destination() = default;
    Destination(const Destination&) = delete;
    Destination& operator=(const Destination&) = delete;
    ~Destination() {
        if (folder_fd >= 0) ::close(folder_fd);
    }
};

Status find_destination(const std::string& target, Destination& d) {
    std::string folder;
    split(target, folder, d.name);
    if (d.name.empty()) {
        // "name/" names a folder, which an output never is.
        struct stat st {};
        const int error = ::stat(target.c_str(), &st) == 0 ? EISDIR : errno;
        if (error == ENOENT)
            return Status::error(shown_name(target) + ": cannot write: the folder does not exist");
        return os_error(target, "cannot write", error);
    }
    d.folder = folder.empty() ? current_folder() : folder;
    d.folder_fd = open_folder(AT_FDCWD, folder, d.folder_can_sync);
    if (d.folder_fd < 0) return folder_error(d.folder, d.name, "create", errno);
    for (int hops = 0;; ++hops) {
        bool own_descriptors = false;
        if (in_proc(d.folder_fd, own_descriptors)) {
            d.proc = !own_descriptors;
            if (own_descriptors) {
                d.descriptor = descriptor_number(d.name);
                if (d.descriptor < 0) return os_error(target, "cannot write", ENOENT);
            }
            return {};
        }
        if (d.name.empty() || d.name == "." || d.name == "..")
            return os_error(target, "cannot write", EISDIR);
        struct stat st {};
        if (::fstatat(d.folder_fd, d.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) return {};  // a new file
            return os_error(target, errno == ENAMETOOLONG ? "cannot create" : "cannot write",
                            errno);
        }
        if (!S_ISLNK(st.st_mode)) return {};
        if (hops == 40) return os_error(target, "cannot write", ELOOP);
        // O_PATH needs no permission on the file itself: a refusal here is the
        // kernel refusing to follow the link (or to search a folder on its way).
        const int probe = ::openat(d.folder_fd, d.name.c_str(), O_PATH | O_CLOEXEC);
        if (probe >= 0) {
            ::close(probe);
        } else if (errno != ENOENT) {
            return os_error(target, "cannot write", errno);
        }
        std::vector<char> link(static_cast<std::size_t>(st.st_size) + PATH_MAX);
        const ssize_t size = ::readlinkat(d.folder_fd, d.name.c_str(), link.data(), link.size());
        if (size < 0) return os_error(target, "cannot write", errno);
        const std::string text(link.data(), static_cast<std::size_t>(size));
        std::string link_folder;
        split(text, link_folder, d.name);
        if (!link_folder.empty()) {
            bool can_sync = false;
            const int next = open_folder(d.folder_fd, link_folder, can_sync);
            const std::string shown =
                link_folder[0] == '/' ? link_folder : d.folder + "/" + link_folder;
            if (next < 0) return folder_error(shown, d.name, "create", errno);
            ::close(d.folder_fd);
            d.folder_fd = next;
            d.folder_can_sync = can_sync;
            d.folder = shown;
        }
    }
}

}  // namespace

void OutputFile::NativeDeleter::operator()(Native* native) const noexcept {
    delete native;
}

Result<OutputFile> OutputFile::open_native(const std::string& target,
                                           const OutputFileOptions& options) {
    NativePtr native(new Native);
    Native& n = *native;
    n.stop = options.stop;
    const std::string shown_target = target == "-" ? "standard output" : target;

    Destination found;
    if (target == "-") {
        found.descriptor = STDOUT_FILENO;
    } else if (Status status = find_destination(target, found); !status.ok()) {
        return status;
    }
    n.folder_fd = std::exchange(found.folder_fd, -1);
    n.folder_can_sync = found.folder_can_sync;
    n.folder = found.folder;
    n.name = found.name;

    if (found.descriptor >= 0) {
        // Written through the descriptor itself, as a shell's redirection is.
        const int flags = ::fcntl(found.descriptor, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
            return os_error(shown_target, "cannot write", EBADF);
        n.fd = ::fcntl(found.descriptor, F_DUPFD_CLOEXEC, 3);
        if (n.fd < 0) return os_error(shown_target, "cannot write", errno);
        struct stat st {};
        if (::fstat(n.fd, &st) != 0) return os_error(shown_target, "cannot write", errno);
        n.socket = S_ISSOCK(st.st_mode);
        n.waits = !S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode);
        n.small_writes = n.waits && !n.socket && (flags & O_NONBLOCK) == 0;
        if (n.small_writes && S_ISFIFO(st.st_mode)) {
            // A pipe's own non-blocking description takes large writes in
            // part instead of blocking; the bytes go into the same pipe.
            const std::string proc = "/proc/self/fd/" + std::to_string(n.fd);
            const int own = ::open(proc.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (own >= 0) {
                ::close(std::exchange(n.fd, own));
                n.small_writes = false;
            }
        }
        return OutputFile(shown_target, std::move(native), true);
    }

    struct stat old {};
    const bool exists =
        found.proc ? ::stat(target.c_str(), &old) == 0
                   : ::fstatat(n.folder_fd, n.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (found.proc || (exists && !S_ISREG(old.st_mode))) {
        n.socket = exists && S_ISSOCK(old.st_mode);
        n.waits = !exists || !(S_ISREG(old.st_mode) || S_ISBLK(old.st_mode));
        n.fd = exists ? own_stream(old) : -1;
        if (n.fd >= 0) {
            const int flags = ::fcntl(n.fd, F_GETFL);
            n.small_writes = n.waits && !n.socket && flags >= 0 && (flags & O_NONBLOCK) == 0;
        } else if (n.socket) {
            n.fd = connect_socket(target);
        } else if (exists && S_ISFIFO(old.st_mode) && !found.proc) {
            n.fd = open_fifo(n.folder_fd, n.name, n.stop);
        } else {
            const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | (n.waits ? O_NONBLOCK : 0);
            n.fd = found.proc ? ::open(target.c_str(), flags)
                              : ::openat(n.folder_fd, n.name.c_str(), flags);
        }
        if (n.fd < 0) {
            if (errno == ECANCELED) return cancelled_error(target, true);
            return os_error(target, "cannot write", errno);
        }
        return OutputFile(target, std::move(native), true);
    }

    if (const long max = ::fpathconf(n.folder_fd, _PC_NAME_MAX); max > 0)
        n.name_max = static_cast<std::size_t>(max);
    if (n.name.size() > n.name_max) return os_error(target, "cannot create", ENAMETOOLONG);

    // What the commit would be refused is refused now, before the run.
    if (const char* attribute = attribute_refusal(n.folder_fd, "")) {
        return Status::error(shown_name(n.folder) + ": cannot replace " + shown_name(n.name) +
                             " in this folder: the folder is " + attribute);
    }
    if (exists) {
        if (const char* attribute = attribute_refusal(n.folder_fd, n.name.c_str())) {
            return Status::error(shown_name(target) + ": cannot replace: the file is " + attribute);
        }
        if (::faccessat(n.folder_fd, n.name.c_str(), W_OK, AT_EACCESS) != 0)
            return os_error(target, "cannot write", errno);
        // In a sticky folder only the file's owner, the folder's owner and
        // whoever holds CAP_FOWNER may replace a file, as rename(2) checks.
        struct stat folder {};
        const uid_t user = ::geteuid();
        if (::fstat(n.folder_fd, &folder) == 0 && (folder.st_mode & S_ISVTX) != 0 &&
            user != old.st_uid && user != folder.st_uid && !has_capability(CAP_FOWNER)) {
            return Status::error(shown_name(n.folder) + ": cannot replace " + shown_name(n.name) +
                                 " in this folder: the folder is sticky, and neither it nor "
                                 "the file belongs to you");
        }
    }

    {
        const std::string hidden = hidden_name(n.name, n.name_max);
        remove_stale_temporaries(n.folder_fd, hidden.substr(0, hidden.size() - 6),
                                 exists ? old.st_uid : ::geteuid());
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
    mark_temporary(n.fd);
    if (exists) {
        // Owner and group where we may set them (root may; an owner may pick
        // one of its groups), then the bits, which a change of owner clears.
        if (::fchown(n.fd, old.st_uid, old.st_gid) != 0) (void)::fchown(n.fd, -1, old.st_gid);
        if (::fchmod(n.fd, old.st_mode & 07777) != 0)
            return os_error(target, "cannot keep the permission bits", errno);
    }
    return OutputFile(target, std::move(native), false);
}

bool OutputFile::write_native(const char* data, std::size_t size) {
    Native& n = *native_;
    while (size != 0) {
        std::size_t chunk = size < (std::size_t{1} << 30) ? size : std::size_t{1} << 30;
        if (n.small_writes && chunk > PIPE_BUF) chunk = PIPE_BUF;
        if (n.waits) {
            // Until there is room, looking at the stop flag now and then.
            pollfd ready{n.fd, POLLOUT, 0};
            const int polled = ::poll(&ready, 1, n.stop ? kStopCheckMilliseconds : -1);
            if (polled <= 0) {
                if (polled < 0 && errno != EINTR) {
                    status_ = os_error(target_, "cannot write", errno);
                    return false;
                }
                if (stop_requested(n.stop)) {
                    status_ = cancelled_error(target_, true);
                    return false;
                }
                continue;
            }
        }
        // A reader that went away is an error for a socket, not a signal.
        const ssize_t done = n.socket ? ::send(n.fd, data, chunk, MSG_NOSIGNAL | MSG_DONTWAIT)
                                      : ::write(n.fd, data, chunk);
        if (done < 0 && (errno == EINTR || errno == EAGAIN)) {
            if (stop_requested(n.stop)) {
                status_ = cancelled_error(target_, direct_);
                return false;
            }
            continue;
        }
        if (done <= 0) {
            status_ = os_error(target_, "cannot write", done < 0 ? errno : EIO);
            return false;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
        if (!direct_) {
            n.written += static_cast<std::uint64_t>(done);
            if (n.written - n.handed_over >= kWriteBehindBytes) {
                // Starts the writes without waiting for them (at most for
                // room in the disk's queue); a failure only leaves the bytes
                // to the commit's fdatasync, which reports any error.
                (void)::sync_file_range(n.fd, static_cast<off_t>(n.handed_over),
                                        static_cast<off_t>(n.written - n.handed_over),
                                        SYNC_FILE_RANGE_WRITE);
                n.handed_over = n.written;
                // And makes them durable as they land, so that the commit's
                // fdatasync has only the last stretch to wait for.
                if (!n.syncer) n.syncer.emplace(n.fd);
                n.syncer->request();
            }
        }
    }
    return true;
}

Status OutputFile::commit_native() {
    Native& n = *native_;
    if (direct_) {
        const int fd = std::exchange(n.fd, -1);
        if (::close(fd) != 0 && errno != EINTR) return os_error(target_, "cannot write", errno);
        return {};
    }
    // Durable before it replaces the old file: after a crash the target holds
    // the old bytes or the new ones, never an empty or short file.
    if (n.syncer) {
        if (const int error = n.syncer->finish(); error != 0)
            return os_error(target_, "cannot write", error);
    }
    if (::fdatasync(n.fd) != 0) return os_error(target_, "cannot write", errno);
    // The last moment a stop keeps the old file.
    if (stop_requested(n.stop)) return cancelled_error(target_);
    if (n.temporary.empty()) {
        // Named only for the moment between these two calls: a process killed
        // right there leaves the complete new file under its hidden name.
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
    // A reference to the file being replaced, if any, so that the rename
    // only unlinks it (see release_later()).
    const int replaced = ::openat(n.folder_fd, n.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (::renameat(n.folder_fd, n.temporary.c_str(), n.folder_fd, n.name.c_str()) != 0) {
        const int error = errno;
        if (replaced >= 0) ::close(replaced);
        if (folder_refuses(error)) return folder_error(n.folder, n.name, "replace", error);
        return os_error(target_, "cannot replace", error);
    }
    n.temporary.clear();
    (void)::fremovexattr(n.fd, kTemporaryMark);
    // The bytes are on the disk already (fdatasync), so closing cannot lose them.
    ::close(std::exchange(n.fd, -1));
    // The new name itself survives a crash once the folder is on the disk.
    if (n.folder_can_sync) (void)::fsync(n.folder_fd);
    // Only now: freed before the folder's sync, the old blocks would join
    // its journal commit, which on a disk mounted with `discard` then waits
    // for them to be discarded (12 ms for 27 MB).
    release_later(replaced);
    return {};
}

}  // namespace morvane
