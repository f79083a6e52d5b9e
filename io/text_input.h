#pragma once

// TextInput reads a file the way a text-mode stream does, with the conversion
// done here rather than by the C library, so every platform sees the same
// bytes: CR LF becomes LF, a CR not followed by LF stays a byte, and a byte
// 0x1A ends the input. getline() follows istream::getline(buf, n) exactly:
// it stores at most n - 1 bytes, consumes but does not store the LF, and sets
// the same good / eof / fail states in the same order.
//
// read_block() is the other way in, for readers that do the line work
// themselves on large blocks: the bytes as they are on disk (CR LF kept),
// ending where the text ends, at a 0x1A.
//
// The file is read in large blocks, so memory stays flat whatever its size.
// "-" is standard input. A pipe, socket or terminal is waited on in a way that
// a stop ends: opening a FIFO never waits for its writer, and a read that
// waits for bytes looks at the stop flag now and then.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "io/result.h"
#include "io/status.h"
#include "io/stop_flag.h"

namespace morvane {

class TextInput {
  public:
    // Reads from a copy of the given bytes (tests and small inputs).
    static TextInput from_bytes(std::string_view bytes);
    static constexpr std::size_t kDefaultBlockSize = 1 << 20;
    // A read_block() of at least this many bytes, with none left in the
    // block, reads straight into the caller's buffer.
    static constexpr std::size_t kDirectRead = 1 << 16;

    // Opens the file, to be read `block_size` raw bytes at a time (at least
    // 2); an error names the file with the OS reason. A read that `stop` ends
    // fails with ECANCELED.
    static Result<TextInput> open(const std::string& path,
                                  std::size_t block_size = kDefaultBlockSize,
                                  const StopFlag* stop = nullptr);

    // Stores up to n - 1 bytes of the next line and a terminating NUL; returns
    // the number of bytes stored.
    std::size_t getline(char* buffer, std::size_t n);

    // The byte that ends a text.
    static constexpr char kEndMark = 0x1a;
    // What read_block() does at a 0x1A.
    enum class EndMark : std::uint8_t {
        ends_text,  // the text ends before it
        // The bytes are copied as they are, the mark and what follows it
        // too, for a reader that looks for it in its own pass over them and
        // ends the text there. Only where reads never wait (a file or bytes
        // in memory): on a pipe the bytes after a mark may never come.
        copied,
    };
    // True where read_block() may copy a 0x1A and the bytes after it.
    bool copies_end_mark() const { return !waits_; }

    // Copies up to n bytes of the text unconverted; fewer only at the end of
    // the text (or when a read fails: bad()). With EndMark::copied and
    // copies_end_mark(), the end is the file's.
    std::size_t read_block(char* out, std::size_t n, EndMark mark = EndMark::ends_text);

    bool good() const { return !eof_ && !fail_; }
    bool eof() const { return eof_; }
    bool fail() const { return fail_; }
    // A read of the file failed (not merely its end); read_error() says why.
    bool bad() const { return read_errno_ != 0; }
    Status read_error() const;

    // The file's size in bytes (0 when unknown, or for bytes in memory).
    std::uint64_t size() const;

    // Bytes of the file consumed so far, before conversion.
    std::uint64_t position() const { return consumed_ + pos_; }

  private:
    TextInput() = default;
    // The converted byte at the read position, or -1 at the end of the input.
    int peek();
    // Moves past the byte peek() returned.
    void advance() { pos_ += pending_width_; }
    bool fill(std::size_t need);
    // How many of the n bytes at `bytes` come before a 0x1A; meeting one ends
    // the input. All of them where the mark is the caller's to find.
    std::size_t before_end_mark(const char* bytes, std::size_t n, EndMark mark);
    // Up to n raw bytes from the file: 0 at its end, -1 (errno set) when it fails.
    long long read_raw(char* out, std::size_t n);

    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::string path_;
    bool waits_ = false;  // a pipe, socket or terminal: reads may wait
    const StopFlag* stop_ = nullptr;
    // Left unfilled until read into: zeroing a 1 MB block to read a
    // vocabulary a fifth that size cost more than reading it.
    std::unique_ptr<char[]> block_;
    std::size_t block_size_ = 0;
    std::size_t pos_ = 0, end_ = 0;
    std::size_t pending_width_ = 1;  // raw bytes behind the last peeked byte (2 for CR LF)
    std::uint64_t consumed_ = 0;     // raw bytes dropped from the block before pos_ 0
    bool at_end_mark_ = false;       // met a 0x1A or the end of the file
    bool eof_ = false, fail_ = false;
    int read_errno_ = 0;
};

}  // namespace morvane
