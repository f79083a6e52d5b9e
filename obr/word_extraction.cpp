#include "obr/word_extraction.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "obr/word_extractor.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvane {

namespace {

constexpr std::uint64_t kProgressEvery = 1 << 20;

// One chunk of the input and what its scan found. The reading thread owns it
// until it hands it over for the scan; the scanning thread owns it until it
// marks it done; then the reading thread again, which commits it.
struct Chunk {
    // The last line may end at the chunk's end, where the input's padding
    // lies. Each word is at least one byte plus its space and never holds a
    // line's first byte, so the words of n bytes of lines fit in 2n bytes,
    // and at any line's start the output has the room of a whole line left.
    explicit Chunk(std::size_t capacity) : in(capacity), out(2 * capacity) {}

    LineBuffer in;
    std::size_t size = 0;      // whole lines, or the text's last line, or a long line's start
    std::uint64_t offset = 0;  // where in the input its first byte is

    WordBuffer out;
    std::size_t out_size = 0;
    std::uint64_t lines = 0;
    std::uint64_t words = 0;
    bool ends_scan = false;  // met the sentinel or a long line: ending says which
    RunEnding ending = RunEnding::completed;
    std::uint64_t end_offset = 0;  // with ends_scan: the input consumed up to there

    bool done = false;  // guarded by the pool's mutex while the chunk is away
};

constexpr char kEndMark = TextInput::kEndMark;

// The first LF, NUL or 0x1A in [p, end), or end. One pass for all three,
// where a line took two library calls (for its LF and then for a NUL in it),
// each with its own setup for lines that are mostly under 64 bytes. Reads
// only [p, end).
const char* first_lf_nul_or_mark(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i nul = _mm_setzero_si128();
    const __m128i mark = _mm_set1_epi8(kEndMark);
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, nul)), _mm_cmpeq_epi8(v, mark));
        const auto hits = static_cast<unsigned>(_mm_movemask_epi8(hit));
        if (hits != 0) return p + std::countr_zero(hits);
    }
#endif
    for (; p < end; ++p) {
        if (*p == '\n' || *p == '\0' || *p == kEndMark) return p;
    }
    return end;
}

// Scans the lines of a chunk, with a line read's rules: LF ends a line and
// a CR right before it goes with it; a NUL ends the line for the scan; a
// 0x1A ends the text (the chunk's bytes are the file's, the mark and what
// follows it included, where the input copies it).
// `filter`: the extractor's line filter with the 0x1A added, or none.
void scan_chunk(const WordExtractor& extractor, const ByteSet* filter, Chunk& chunk) {
    const char* p = chunk.in.data();
    const char* const end = p + chunk.size;
    char* out = chunk.out.data();
    chunk.lines = 0;
    chunk.words = 0;
    chunk.ends_scan = false;
    // The scan ends with `ending`, the input consumed up to `p`.
    const auto end_scan = [&](RunEnding ending) {
        chunk.ends_scan = true;
        chunk.ending = ending;
        chunk.end_offset = chunk.offset + static_cast<std::uint64_t>(p - chunk.in.data());
    };
    // The lines go to the scan in batches; after[j] is where the input goes
    // on after the batch's line j. Scans the batch; false when it met the
    // sentinel, which ends the scan after that line.
    LineBuffer::Line batch[kMaxBatchLines];
    const char* after[kMaxBatchLines];
    std::size_t batched = 0, batch_bytes = 0;
    const auto scan_batch = [&] {
        if (batched == 0) return true;
        const WordExtractor::BatchResult found =
            extractor.scan(std::span<const LineBuffer::Line>(batch, batched), chunk.out.room(out));
        out = found.end;
        chunk.words += found.words;
        chunk.lines += found.lines;
        batched = 0;
        batch_bytes = 0;
        if (!found.sentinel) return true;
        p = after[found.lines - 1];
        end_scan(RunEnding::sentinel);
        return false;
    };
    // Where the bytes are common after all, the blocks would be looked at
    // for nothing: after a pass that passed no line, the next waits for one
    // line, then for three, seven, ... up to kMostLinesBetweenPasses.
    constexpr unsigned kMostLinesBetweenPasses = 63;
    unsigned wait = 0, backoff = 0;
    while (p < end) {
        if (filter != nullptr && wait-- == 0) {
            // The lines it passes over are counted as it goes.
            if (!scan_batch()) break;
            const char* const from = p;
            // Over the lines that hold none of the filter's bytes, and so no
            // word and no sentinel; a line that may be longer than a line read
            // takes is left to the step below.
            p = filter->pass_runs_without(p, end, '\n', kMaxLine, chunk.lines);
            if (p == end) break;
            backoff = p == from ? std::min(2 * backoff + 1, kMostLinesBetweenPasses) : 0;
            wait = backoff;
        }
        // Mostly the line's LF comes first; where a NUL does, the line's end
        // is looked for on from it. A 0x1A ends the text, and the line there.
        const char* stop = first_lf_nul_or_mark(p, end);
        const bool nul_first = stop != end && *stop == '\0';
        const char* line_end = stop;
        if (nul_first) {
            const void* lf = std::memchr(stop, '\n', static_cast<std::size_t>(end - stop));
            const char* const before = lf != nullptr ? static_cast<const char*>(lf) : end;
            const void* mark = std::memchr(stop, kEndMark, static_cast<std::size_t>(before - stop));
            line_end = mark != nullptr ? static_cast<const char*>(mark) : before;
        }
        const bool marked = line_end != end && *line_end == kEndMark;
        if (marked && line_end == p) {  // the text ended with the line before
            if (scan_batch()) end_scan(RunEnding::completed);
            break;
        }
        const char* const lf = line_end != end && !marked ? line_end : nullptr;
        std::size_t length = static_cast<std::size_t>(line_end - p);
        const char* const next = lf != nullptr ? lf + 1 : line_end;
        if (lf != nullptr && length != 0 && p[length - 1] == '\r') --length;
        if (length > kMaxLine) {
            if (scan_batch()) end_scan(RunEnding::long_line);
            break;
        }
        // The NUL lies before the LF and is no CR, so it is inside the line.
        if (nul_first) length = static_cast<std::size_t>(stop - p);
        if (batched == kMaxBatchLines || batch_bytes + length > kMaxBatchBytes) {
            if (!scan_batch()) break;
        }
        batch[batched] = chunk.in.line(p, length);
        after[batched] = next;
        ++batched;
        batch_bytes += length;
        p = next;
        if (marked) {
            if (scan_batch()) end_scan(RunEnding::completed);
            break;
        }
    }
    if (!chunk.ends_scan) scan_batch();
    chunk.out_size = static_cast<std::size_t>(out - chunk.out.data());
}

// Fills chunks from the input, each cut after its last LF; the bytes after
// it begin the next chunk.
class ChunkReader {
  public:
    ChunkReader(TextInput& in, std::size_t capacity) : in_(in), capacity_(capacity) {}

    // False when a read failed (the input's bad() says why).
    bool fill(Chunk& chunk) {
        std::memcpy(chunk.in.data(), carry_.data(), carry_.size());
        const std::size_t want = capacity_ - carry_.size();
        // The 0x1A is looked for by the scan, in its passes over the bytes.
        const std::size_t got =
            in_.read_block(chunk.in.data() + carry_.size(), want, TextInput::EndMark::copied);
        const std::size_t filled = carry_.size() + got;
        // A read that failed past a 0x1A failed past the text's end: the
        // chunk's bytes so far end it (the read stopped short, so the chunk
        // is the last), and the scan ends at the mark.
        if (in_.bad() && std::memchr(chunk.in.data(), kEndMark, filled) == nullptr) return false;
        chunk.offset = offset_;
        chunk.size = filled;
        carry_.clear();
        if (got < want) {
            finished_ = true;  // the end of the text: its last line needs no LF
        } else {
            const std::size_t lf = std::string_view(chunk.in.data(), filled).rfind('\n');
            if (lf == std::string_view::npos) {
                finished_ = true;  // a line of capacity_ bytes or more: the scan ends there
            } else {
                chunk.size = lf + 1;
                carry_.assign(chunk.in.data() + chunk.size, filled - chunk.size);
            }
        }
        offset_ += chunk.size;
        return true;
    }

    bool finished() const { return finished_; }

  private:
    TextInput& in_;
    const std::size_t capacity_;
    std::string carry_;
    std::uint64_t offset_ = 0;
    bool finished_ = false;
};

// Threads that scan chunks as they are handed over, in the order handed over,
// and mark each done. Joined (after the chunks they hold are done) when it
// goes away.
class ScanPool {
  public:
    ScanPool(const WordExtractor& extractor, const ByteSet* filter, std::vector<Chunk>& chunks,
             unsigned threads)
        : extractor_(extractor), filter_(filter), chunks_(chunks) {
        threads_.reserve(threads);
        for (unsigned t = 0; t < threads; ++t) {
            try {
                threads_.emplace_back([this] { work(); });
            } catch (const std::system_error& e) {
                // The threads already started must be joined, not left to
                // std::terminate.
                close();
                throw std::system_error(e.code(), "cannot start scan thread " +
                                                      std::to_string(t + 1) + " of " +
                                                      std::to_string(threads));
            }
        }
    }
    ~ScanPool() { close(); }
    ScanPool(const ScanPool&) = delete;
    ScanPool& operator=(const ScanPool&) = delete;

    // Chunks are handed over in sequence, chunk number n in chunks_[n % size].
    void hand_over(Chunk& chunk) {
        {
            std::lock_guard lock(mutex_);
            chunk.done = false;
            ++handed_;
        }
        work_ready_.notify_one();
    }
    void wait_done(const Chunk& chunk) {
        std::unique_lock lock(mutex_);
        chunk_done_.wait(lock, [&] { return chunk.done; });
    }

  private:
    void close() {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        work_ready_.notify_all();
        for (std::thread& t : threads_) t.join();
        threads_.clear();
    }
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_ready_.wait(lock, [this] { return closing_ || taken_ < handed_; });
            if (closing_) return;
            Chunk& chunk = chunks_[taken_++ % chunks_.size()];
            lock.unlock();
            scan_chunk(extractor_, filter_, chunk);
            lock.lock();
            chunk.done = true;
            chunk_done_.notify_all();
        }
    }

    const WordExtractor& extractor_;
    const ByteSet* const filter_;
    std::vector<Chunk>& chunks_;
    std::mutex mutex_;
    std::condition_variable work_ready_, chunk_done_;
    std::uint64_t handed_ = 0, taken_ = 0;  // guarded by mutex_
    bool closing_ = false;                  // guarded by mutex_
    std::vector<std::thread> threads_;
};

ObrResult ended(RunEnding ending, Status status = {}) {
    ObrResult result;
    result.ending = ending;
    result.status = std::move(status);
    return result;
}

}  // namespace

unsigned default_scan_threads() {
    return std::max(1u, std::thread::hardware_concurrency());
}

ObrResult extract_words(const VocabularySet& set, TextInput& in, ByteSink& out,
                        ObrProgress& progress, const StopFlag& stop,
                        const ExtractionOptions& options) {
    assert(options.chunk_bytes >= ExtractionOptions::kMinChunkBytes);
    const std::size_t capacity = std::max(options.chunk_bytes, ExtractionOptions::kMinChunkBytes);
    const unsigned threads = std::max(1u, options.threads);
    const WordExtractor extractor(set, options.path);
    // The pass over lines that hold none of the filter's bytes stops at a
    // 0x1A too, for the line step to end the text there.
    std::optional<ByteSet> filter_with_mark;
    if (extractor.line_filter() != nullptr) {
        filter_with_mark.emplace(*extractor.line_filter());
        filter_with_mark->insert(static_cast<unsigned char>(kEndMark));
    }
    const ByteSet* const filter = filter_with_mark ? &*filter_with_mark : nullptr;
    const std::uint64_t total = in.size();

    // One chunk scanned in place with one thread; else two per thread, so
    // that the threads have work while the oldest chunk is committed.
    std::vector<Chunk> chunks;
    const std::size_t slots = threads == 1 ? 1 : 2 * std::size_t{threads};
    chunks.reserve(slots);
    for (std::size_t k = 0; k < slots; ++k) chunks.emplace_back(capacity);
    std::unique_ptr<ScanPool> pool;
    if (threads > 1) pool = std::make_unique<ScanPool>(extractor, filter, chunks, threads);

    ChunkReader reader(in, capacity);
    ObrResult result = ended(RunEnding::completed);
    std::uint64_t handed = 0, committed = 0;
    std::uint64_t next_report = kProgressEvery;
    // A read that failed while chunks before it were still being scanned:
    // it fails the run only if none of them ends the text. One thread, which
    // reads no further than the chunk it scans, would never have got to it.
    bool read_failed = false;
    for (;;) {
        while (!reader.finished() && !read_failed && handed < committed + slots) {
            if (stop.requested()) return ended(RunEnding::cancelled);
            Chunk& chunk = chunks[handed % slots];
            if (!reader.fill(chunk)) {
                read_failed = true;
                break;
            }
            ++handed;
            if (pool) {
                pool->hand_over(chunk);
            } else {
                scan_chunk(extractor, filter, chunk);
                break;
            }
        }
        if (committed == handed) break;
        Chunk& chunk = chunks[committed % slots];
        if (pool) pool->wait_done(chunk);
        ++committed;
        if (!out.write(chunk.out.data(), chunk.out_size))
            return ended(RunEnding::error, out.status());
        result.lines += chunk.lines;
        result.words += chunk.words;
        if (chunk.ends_scan) {
            result.ending = chunk.ending;
            result.bytes_scanned = chunk.end_offset;
            read_failed = false;  // past the text's end
            break;                // the chunks after it are dropped
        }
        result.bytes_scanned = chunk.offset + chunk.size;
        if (result.bytes_scanned >= next_report) {
            progress.scanned(result.bytes_scanned, total);
            next_report = result.bytes_scanned + kProgressEvery;
        }
    }
    if (read_failed) return ended(RunEnding::error, in.read_error());
    // A stop asked for after the last poll still wins over a finished scan.
    if (stop.requested()) return ended(RunEnding::cancelled);
    progress.scanned(result.bytes_scanned, total);
    return result;
}

}  // namespace morvane
