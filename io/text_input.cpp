#include "io/text_input.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "io/native_path.h"

namespace morvane {

namespace {

// How often a read that waits for bytes looks at the stop flag.
constexpr int kStopCheckMilliseconds = 100;

// The file behind `path` ("-" is standard input), opened for reading; on
// POSIX `waits` tells a pipe, socket or terminal, which is left non-blocking
// when it was opened here.
std::FILE* open_input(const std::string& path, bool& waits) {
    waits = false;
#ifdef _WIN32
    if (path != "-") return open_file(path, "rb");
    const int fd = _dup(_fileno(stdin));
    if (fd < 0) return nullptr;
    _setmode(fd, _O_BINARY);
    std::FILE* file = _fdopen(fd, "rb");
    if (file == nullptr) _close(fd);
    return file;
#else
    // A FIFO opened without O_NONBLOCK would wait here for a writer, beyond
    // the reach of a stop.
    const int fd = path == "-" ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3)
                               : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) == 0) waits = !S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode);
    // Our own description of a file that never waits reads as a blocking one;
    // standard input's description is shared and keeps its flags.
    if (!waits && path != "-") ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
#endif
}

}  // namespace

TextInput TextInput::from_bytes(std::string_view bytes) {
    TextInput in;
    in.block_.reset(new char[bytes.size()]);
    in.block_size_ = bytes.size();
    std::memcpy(in.block_.get(), bytes.data(), bytes.size());
    in.end_ = bytes.size();
    return in;
}

Result<TextInput> TextInput::open(const std::string& path, std::size_t block_size,
                                  const StopFlag* stop) {
    assert(block_size >= 2 && "a CR and the byte after it must fit in one block");
    const std::string shown = path == "-" ? "standard input" : path;
    bool waits = false;
    std::FILE* f = open_input(path, waits);
    if (f == nullptr) return os_error(shown, "cannot open", errno);
    TextInput in;
    in.file_.reset(f);
    in.path_ = shown;
    in.waits_ = waits;
    in.stop_ = stop;
    in.block_.reset(new char[block_size]);
    in.block_size_ = block_size;
    return in;
}

std::uint64_t TextInput::size() const {
    if (file_ == nullptr) return 0;
#ifdef _WIN32
    std::error_code ec;
    const auto size = std::filesystem::file_size(native_path(path_), ec);
    return ec ? 0 : size;
#else
    struct stat st {};
    return ::fstat(::fileno(file_.get()), &st) == 0 && S_ISREG(st.st_mode)
               ? static_cast<std::uint64_t>(st.st_size)
               : 0;
#endif
}

long long TextInput::read_raw(char* out, std::size_t n) {
#ifdef _WIN32
    const std::size_t got = std::fread(out, 1, n, file_.get());
    if (got == 0 && std::ferror(file_.get())) return -1;
    return static_cast<long long>(got);
#else
    const int fd = ::fileno(file_.get());
    for (;;) {
        if (waits_) {
            pollfd ready{fd, POLLIN, 0};
            const int polled = ::poll(&ready, 1, stop_ ? kStopCheckMilliseconds : -1);
            if (polled < 0 && errno != EINTR) return -1;
            if (polled <= 0) {
                if (stop_ != nullptr && stop_->requested()) {
                    errno = ECANCELED;
                    return -1;
                }
                continue;
            }
        }
        const ssize_t got = ::read(fd, out, n);
        if (got >= 0) return got;
        if (errno != EINTR && errno != EAGAIN) return -1;
        if (stop_ != nullptr && stop_->requested()) {
            errno = ECANCELED;
            return -1;
        }
    }
#endif
}

Status TextInput::read_error() const {
    return os_error(path_, "cannot read", read_errno_);
}

// Makes at least `need` bytes available from pos_, unless the file ends first.
bool TextInput::fill(std::size_t need) {
    if (end_ - pos_ >= need) return true;
    if (file_ == nullptr || read_errno_ != 0) return false;
    std::memmove(block_.get(), block_.get() + pos_, end_ - pos_);
    consumed_ += pos_;
    end_ -= pos_;
    pos_ = 0;
    while (end_ < need) {
        const long long got = read_raw(block_.get() + end_, block_size_ - end_);
        if (got <= 0) {
            if (got < 0) read_errno_ = errno != 0 ? errno : EIO;
            return false;
        }
        end_ += static_cast<std::size_t>(got);
    }
    return true;
}

int TextInput::peek() {
    if (at_end_mark_) return -1;
    if (!fill(1)) {
        at_end_mark_ = true;
        return -1;
    }
    const char c = block_[pos_];
    pending_width_ = 1;
    if (c == kEndMark) {
        at_end_mark_ = true;
        return -1;
    }
    if (c == '\r' && fill(2) && block_[pos_ + 1] == '\n') {
        pending_width_ = 2;
        return '\n';
    }
    return static_cast<unsigned char>(c);
}

std::size_t TextInput::before_end_mark(const char* bytes, std::size_t n, EndMark end_mark) {
    if (end_mark == EndMark::copied && copies_end_mark()) return n;
    const void* mark = std::memchr(bytes, kEndMark, n);
    if (mark == nullptr) return n;
    at_end_mark_ = true;
    return static_cast<std::size_t>(static_cast<const char*>(mark) - bytes);
}

std::size_t TextInput::read_block(char* out, std::size_t n, EndMark mark) {
    std::size_t got = 0;
    while (got < n && !at_end_mark_) {
        if (pos_ == end_ && n - got >= kDirectRead && file_ != nullptr && read_errno_ == 0) {
            // Straight into `out`: through the block would be one more copy.
            const long long raw = read_raw(out + got, n - got);
            if (raw <= 0) {
                if (raw < 0) read_errno_ = errno != 0 ? errno : EIO;
                at_end_mark_ = true;
                break;
            }
            const std::size_t take =
                before_end_mark(out + got, static_cast<std::size_t>(raw), mark);
            consumed_ += take;
            got += take;
            continue;
        }
        if (pos_ == end_ && !fill(1)) {
            at_end_mark_ = true;
            break;
        }
        const char* const from = block_.get() + pos_;
        const std::size_t take = before_end_mark(from, std::min(end_ - pos_, n - got), mark);
        std::memcpy(out + got, from, take);
        got += take;
        pos_ += take;
    }
    if (got < n) eof_ = true;
    return got;
}

std::size_t TextInput::getline(char* buffer, std::size_t n) {
    if (!good()) {
        if (n > 0) buffer[0] = '\0';
        fail_ = true;
        return 0;
    }
    if (n == 0) {
        // No room even for the NUL, so nothing is stored; like istream, a
        // line end right here is still consumed and the read succeeds.
        const int c = peek();
        if (c == '\n') {
            advance();
        } else {
            eof_ = c < 0;
            fail_ = true;
        }
        return 0;
    }
    std::size_t stored = 0;
    bool consumed = false;
    for (;;) {
        // Plain bytes straight from the block: up to the first LF, CR or 0x1A
        // (found with memchr, which is fast on long runs), copied at once.
        // The CR and 0x1A cases and the block's end go the careful way
        // through peek().
        const std::size_t room = std::min(end_ - pos_, n - 1 - stored);
        if (room != 0) {
            const char* const from = block_.get() + pos_;
            std::size_t run = room;
            const void* lf = std::memchr(from, '\n', room);
            if (lf != nullptr) run = static_cast<std::size_t>(static_cast<const char*>(lf) - from);
            if (const void* cr = std::memchr(from, '\r', run)) {
                run = static_cast<std::size_t>(static_cast<const char*>(cr) - from);
            }
            if (const void* mark = std::memchr(from, kEndMark, run)) {
                run = static_cast<std::size_t>(static_cast<const char*>(mark) - from);
            }
            std::memcpy(buffer + stored, from, run);
            stored += run;
            pos_ += run;
            consumed = consumed || run != 0;
            if (lf != nullptr && static_cast<const char*>(lf) == from + run) {
                ++pos_;
                buffer[stored] = '\0';
                return stored;
            }
            // A CR right before the LF: the line end of a file written on
            // Windows, the usual case, taken here without peek().
            if (lf != nullptr && static_cast<const char*>(lf) == from + run + 1 &&
                from[run] == '\r') {
                pos_ += 2;
                buffer[stored] = '\0';
                return stored;
            }
        }
        const int c = peek();
        if (c < 0) {
            eof_ = true;
            break;
        }
        if (c == '\n') {
            advance();
            consumed = true;
            break;
        }
        if (stored + 1 >= n) {
            fail_ = true;
            break;
        }
        advance();
        buffer[stored++] = static_cast<char>(c);
        consumed = true;
    }
    buffer[stored] = '\0';
    if (!consumed) fail_ = true;
    return stored;
}

}  // namespace morvane
