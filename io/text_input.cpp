#include "io/text_input.h"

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
constexpr char kEndMark = 0x1a;
}  // namespace

TextInput TextInput::from_bytes(std::string_view bytes) {
    TextInput in;
    in.block_.assign(bytes.begin(), bytes.end());
    in.end_ = in.block_.size();
    return in;
}

Status TextInput::open(const std::string& path, std::unique_ptr<TextInput>& out,
                       std::size_t block_size) {
    assert(block_size >= 2 && "a CR and the byte after it must fit in one block");
    std::FILE* f = open_file(path, "rb");
    if (f == nullptr) return os_error(path, "cannot open", errno);
    out.reset(new TextInput);
    out->file_ = f;
    out->path_ = path;
    out->block_.resize(block_size);
    return {};
}

TextInput::TextInput(TextInput&& other) noexcept {
    *this = std::move(other);
}

TextInput& TextInput::operator=(TextInput&& other) noexcept {
    if (this != &other) {
        if (file_ != nullptr) std::fclose(file_);
        file_ = std::exchange(other.file_, nullptr);
        path_ = std::move(other.path_);
        block_ = std::move(other.block_);
        pos_ = other.pos_;
        end_ = other.end_;
        pending_width_ = other.pending_width_;
        consumed_ = other.consumed_;
        at_end_mark_ = other.at_end_mark_;
        eof_ = other.eof_;
        fail_ = other.fail_;
        read_errno_ = other.read_errno_;
    }
    return *this;
}

TextInput::~TextInput() {
    if (file_ != nullptr) std::fclose(file_);
}

std::uint64_t TextInput::size() const {
    if (path_.empty()) return 0;
    std::error_code ec;
    const auto size = std::filesystem::file_size(native_path(path_), ec);
    return ec ? 0 : size;
}

Status TextInput::read_error() const {
    return os_error(path_, "cannot read", read_errno_);
}

// Makes at least `need` bytes available from pos_, unless the file ends first.
bool TextInput::fill(std::size_t need) {
    if (end_ - pos_ >= need) return true;
    if (file_ == nullptr || read_errno_ != 0) return false;
    std::memmove(block_.data(), block_.data() + pos_, end_ - pos_);
    consumed_ += pos_;
    end_ -= pos_;
    pos_ = 0;
    while (end_ < need) {
        const std::size_t got = std::fread(block_.data() + end_, 1, block_.size() - end_, file_);
        end_ += got;
        if (got == 0) {
            if (std::ferror(file_)) read_errno_ = errno != 0 ? errno : EIO;
            return false;
        }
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

std::size_t TextInput::read_block(char* out, std::size_t n) {
    std::size_t got = 0;
    while (got < n && !at_end_mark_) {
        if (pos_ == end_ && !fill(1)) {
            at_end_mark_ = true;
            break;
        }
        std::size_t take = std::min(end_ - pos_, n - got);
        const char* const from = block_.data() + pos_;
        if (const void* mark = std::memchr(from, kEndMark, take)) {
            take = static_cast<std::size_t>(static_cast<const char*>(mark) - from);
            at_end_mark_ = true;
        }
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
            const char* const from = block_.data() + pos_;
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
