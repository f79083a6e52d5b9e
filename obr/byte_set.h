#pragma once

// A set of byte values and one question about it: does a run of bytes hold
// any of them? The obr scan asks it of every line when the vocabulary lets
// it skip the lines that hold none of the bytes every word needs.
//
// Two ways to answer, the same answers: a table lookup per byte, and on
// x86-64 processors with AVX2 a test of 32 bytes at a time (each byte's low
// nibble picks a row of a 16 x 16 bit table and its high nibble a bit of the
// row, two shuffles and a blend). The same for where they are in blocks of
// 64 bytes, with a second byte found alongside; and, from those, a pass over
// the runs that this byte ends and that hold none of the set (the obr scan's
// lines that cannot hold a word). The best one the processor has is chosen
// at run time; tests pick each.

#include <cstddef>
#include <cstdint>

namespace morvane {

class ByteSet {
  public:
    enum class Path : std::uint8_t { portable, avx2 };
    // AVX2 where the processor (and the system) support it, else portable.
    static Path best_path();
    static bool supported(Path path);

    explicit ByteSet(Path path = best_path());

    void insert(unsigned char byte);
    bool contains(unsigned char byte) const { return table_[byte] != 0; }
    Path path() const { return path_; }

    bool found_in(const char* bytes, std::size_t size) const {
        return path_ == Path::avx2 ? found_in_avx2(bytes, size) : found_in_portable(bytes, size);
    }
    bool found_in_portable(const char* bytes, std::size_t size) const;
    // Reads only [bytes, bytes + size); needs supported(Path::avx2).
    bool found_in_avx2(const char* bytes, std::size_t size) const;

    // Where the set's bytes and the byte `mark` are among the 64 x `blocks`
    // bytes at `bytes`: bit k of held[b] and marks[b] for byte 64 b + k. Reads
    // only those bytes.
    void find_in_blocks(const char* bytes, std::size_t blocks, char mark, std::uint64_t* held,
                        std::uint64_t* marks) const;

    // From `run`, the start of a run of bytes that `mark` ends: passes over
    // the runs that hold none of the set's bytes, 64 bytes at a time, and
    // adds their number to `runs`. Returns the start of the first run that
    // holds one, whose mark lies more than `longest` bytes after its start,
    // or that reaches within 64 bytes of `end`. Reads only [run, end); needs
    // `longest` of 63 or more.
    const char* pass_runs_without(const char* run, const char* end, char mark, std::size_t longest,
                                  std::uint64_t& runs) const;

  private:
    Path path_;
    std::uint8_t table_[256] = {};
    // Bit (high nibble mod 8) of low_rows_[low nibble] (high nibble below 8)
    // or high_rows_[low nibble] (8 and up): the byte is in the set.
    alignas(16) std::uint8_t low_rows_[16] = {};
    alignas(16) std::uint8_t high_rows_[16] = {};
};

}  // namespace morvane
