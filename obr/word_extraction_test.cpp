#include "obr/word_extraction.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "obr/word_extractor.h"
#include "tests/extraction.h"
#include "tests/reference_scan.h"
#include "tests/temp_dir.h"

namespace morvane {

namespace {

using Ending = RunEnding;

// Random texts whose lines end in LF or CR LF and hold lone CRs, NULs, the
// sentinel now and then, a line too long or a 0x1A at times, scanned with 1 to
// 4 threads in chunks so small that their borders fall everywhere: inside a
// CR LF, right before a 0x1A, inside a long line, right after the sentinel.
TEST(WordExtraction, ThreadsAndChunksChangeNothing) {
    std::mt19937 random(20261213);
    const std::string alphabet = std::string("lakebrs\r\0 ", 10);
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::string> entries;
        for (int k = 0; k < 12; ++k) {
            std::string e(1 + random() % 4, ' ');
            for (char& c : e) c = "abers"[random() % 5];
            entries.push_back(e);
        }
        std::string text;
        const int lines = 10 + static_cast<int>(random() % 40);
        for (int k = 0; k < lines; ++k) {
            const unsigned kind = random() % 100;
            std::size_t length = random() % 120;
            if (kind < 3) length = 250 + random() % 12;  // about the longest line
            for (std::size_t n = 0; n < length; ++n) {
                // The sentinel's letters rarely make "lake" by chance: mostly others.
                text += random() % 4 == 0 ? alphabet[random() % alphabet.size()]
                                          : "brs ab"[random() % 6];
            }
            if (kind == 3) text += "lake";
            if (kind == 4) text += '\x1a';
            text += random() % 2 ? "\r\n" : "\n";
        }
        const ReferenceExtraction expected = reference_extraction(
            text, std::unordered_set<std::string>(entries.begin(), entries.end()));
        // Every other round with every line looked at by the line filter first.
        const VocabularySet set(entries, WordExtractor::kSentinel, 4,
                                round % 2 ? VocabularySet::LineFilter::always
                                          : VocabularySet::LineFilter::when_it_pays);
        for (unsigned threads = 1; threads <= 4; ++threads) {
            const std::size_t chunk = ExtractionOptions::kMinChunkBytes + random() % 300;
            SCOPED_TRACE(testing::Message() << threads << " threads, chunks of " << chunk);
            const Extraction e = extract_in_memory(set, text, {threads, chunk});
            ASSERT_EQ(e.output, expected.output);
            ASSERT_EQ(e.result.ending, expected.ending);
            ASSERT_EQ(e.result.lines, expected.lines);
        }
    }
}

// Vocabularies of rare bytes, over texts whose lines mostly hold none of
// them: the scan passes over such lines in blocks, and must count them, stop
// at a line too long among them (with or without its CR), and find the words
// and the sentinel in the lines between, wherever a block or chunk begins.
TEST(WordExtraction, QuietLinesPassedOverExactly) {
    std::mt19937 random(20261214);
    const std::vector<std::string> entries = {"Q", "QZ'", "Z'Z", "'Q'Q'Q'Q'"};
    const std::string quiet = std::string("xyz b\r\0-", 8);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        std::string text;
        const int lines = 5 + static_cast<int>(random() % 120);
        for (int k = 0; k < lines; ++k) {
            const unsigned kind = random() % 100;
            std::size_t length = random() % 90;
            if (kind < 4) length = 253 + random() % 6;  // about the longest line
            for (std::size_t n = 0; n < length; ++n) text += quiet[random() % quiet.size()];
            if (kind >= 4 && kind < 12) {  // a word, or the sentinel now and then
                const std::string word = kind == 4 ? "lake" : entries[random() % entries.size()];
                text.insert(text.size() - length + random() % (length + 1), "x" + word + "x");
            }
            text += random() % 2 ? "\r\n" : "\n";
        }
        if (random() % 2) text.pop_back();  // a last line with or without its LF
        const ReferenceExtraction expected = reference_extraction(
            text, std::unordered_set<std::string>(entries.begin(), entries.end()));
        // Every other round the filter looks at the blocks one byte at a time.
        const ByteSet::Path path = round % 2 || !ByteSet::supported(ByteSet::Path::avx2)
                                       ? ByteSet::Path::portable
                                       : ByteSet::Path::avx2;
        const VocabularySet set(entries, WordExtractor::kSentinel, 4,
                                VocabularySet::LineFilter::always, path);
        for (unsigned threads : {1u, 3u}) {
            const std::size_t chunk = ExtractionOptions::kMinChunkBytes + random() % 2000;
            SCOPED_TRACE(testing::Message() << threads << " threads, chunks of " << chunk);
            const Extraction e = extract_in_memory(set, text, {threads, chunk});
            ASSERT_EQ(e.output, expected.output);
            ASSERT_EQ(e.result.ending, expected.ending);
            ASSERT_EQ(e.result.lines, expected.lines);
        }
    }
}

// A 0x1A ends the text wherever it stands: the scan reads the file's bytes
// past it and must end there itself, with the lines and words before it, in
// the line step and in the pass over quiet lines, on one thread or more.
TEST(WordExtraction, TheEndMarkEndsTheText) {
    const std::string quiet_lines = [] {
        std::string lines;
        for (int k = 0; k < 200; ++k) lines += "xyz\n";
        return lines;
    }();
    const struct {
        const char* name;
        std::string text;
        std::uint64_t scanned;  // bytes before the mark, or before a long line
    } cases[] = {
        {"at the start", "\x1axabx\nxQx\n", 0},
        {"at a line's start", "xabx\n\x1axabx\n", 5},
        {"after a CR", "xabx\r\x1axab\n", 5},
        {"after a NUL", std::string("x\0ab\x1axab\nxab\n", 13), 4},
        {"in a line, longer after it",
         std::string(200, 'x') + "ab\x1a" + std::string(100, 'x') + "\nxab\n", 202},
        {"past the longest line", std::string(300, 'x') + "\x1a\n", 0},
        {"after quiet lines", quiet_lines + "\x1axQx\n" + quiet_lines, 800},
        {"after quiet lines, mid-line", quiet_lines + "xy\x1aQx\n", 802},
        {"in a quiet line", quiet_lines + "xy\x1az\n" + quiet_lines + "xQx\n", 802},
    };
    const std::vector<std::string> entries = {"ab", "Q"};
    const std::unordered_set<std::string> vocabulary(entries.begin(), entries.end());
    for (const auto filter :
         {VocabularySet::LineFilter::always, VocabularySet::LineFilter::when_it_pays}) {
        const VocabularySet set(entries, WordExtractor::kSentinel, 4, filter);
        for (const auto& c : cases) {
            const ReferenceExtraction expected = reference_extraction(c.text, vocabulary);
            for (unsigned threads : {1u, 2u}) {
                for (std::size_t chunk :
                     {ExtractionOptions::kMinChunkBytes, std::size_t{1} << 20}) {
                    SCOPED_TRACE(testing::Message()
                                 << c.name << ", " << threads << " threads, chunks of " << chunk);
                    const Extraction e = extract_in_memory(set, c.text, {threads, chunk});
                    EXPECT_EQ(e.output, expected.output);
                    EXPECT_EQ(e.result.ending, expected.ending);
                    EXPECT_EQ(e.result.lines, expected.lines);
                    EXPECT_EQ(e.result.bytes_scanned, c.scanned);
                }
            }
        }
    }
}

// One text, every chunk size over a span longer than its lines, so that a
// chunk border falls on each of its bytes.
TEST(WordExtraction, ChunkBorderAtEveryByte) {
    const std::vector<std::string> entries = {"ab", "b", "abc", "r\r"};
    const std::string text = "xabcx\r\nxab\rx\r\n" + std::string(200, 'y') + "ab\r\n\r\nyr\rx\n" +
                             std::string(255, 'a') +
                             std::string("\r\nxb\0bx\nxlakex abx\nxabx", 23);
    const ReferenceExtraction expected =
        reference_extraction(text, std::unordered_set<std::string>(entries.begin(), entries.end()));
    ASSERT_EQ(expected.ending, Ending::sentinel);
    const VocabularySet set(entries, WordExtractor::kSentinel);
    for (std::size_t chunk = ExtractionOptions::kMinChunkBytes; chunk < 800; ++chunk) {
        for (unsigned threads : {1u, 3u}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, chunks of " << chunk);
            const Extraction e = extract_in_memory(set, text, {threads, chunk});
            ASSERT_EQ(e.output, expected.output);
            ASSERT_EQ(e.result.ending, expected.ending);
        }
    }
}

class Recorder : public ObrProgress {
  public:
    void scanned(std::uint64_t bytes, std::uint64_t) override {
        reports.push_back(bytes);
        if (stop_after != 0 && reports.size() == stop_after) stop->request();
    }
    std::vector<std::uint64_t> reports;
    std::size_t stop_after = 0;  // request a stop at this report
    StopFlag* stop = nullptr;
};

std::string long_text() {
    std::string text;
    while (text.size() < (7u << 19)) text += "xabx xab abx\r\n";  // 3.5 MB
    return text;
}

TEST(WordExtraction, ReportsProgressAboutOncePerMegabyte) {
    const VocabularySet set({"ab"}, WordExtractor::kSentinel);
    const std::string text = long_text();
    for (unsigned threads : {1u, 2u}) {
        SCOPED_TRACE(threads);
        Recorder progress;
        const StopFlag stop;
        const Extraction e = extract_in_memory(set, text, {threads, 1 << 18}, progress, stop);
        EXPECT_EQ(e.result.bytes_scanned, text.size());
        ASSERT_GE(progress.reports.size(), 4u);
        EXPECT_LE(progress.reports.size(), 5u);
        EXPECT_GE(progress.reports.front(), 1u << 20);
        EXPECT_TRUE(std::is_sorted(progress.reports.begin(), progress.reports.end()));
        EXPECT_EQ(progress.reports.back(), text.size());
    }
}

TEST(WordExtraction, StopsWhenAsked) {
    const VocabularySet set({"ab"}, WordExtractor::kSentinel);
    const std::string text = long_text();
    for (unsigned threads : {1u, 2u}) {
        SCOPED_TRACE(threads);
        StopFlag stop;
        Recorder progress;
        progress.stop = &stop;
        progress.stop_after = 1;
        const Extraction e = extract_in_memory(set, text, {threads, 1 << 18}, progress, stop);
        EXPECT_EQ(e.result.ending, Ending::cancelled);
        EXPECT_EQ(progress.reports.size(), 1u);  // no report after the stop
    }
}

// An output that takes the first block and refuses the next.
class FullDisk : public ByteSink {
  public:
    bool write(const char*, std::size_t) override { return ++writes == 1; }
    Status status() const override { return Status::error("ok.txt: cannot write: disk full"); }
    int writes = 0;
};

TEST(WordExtraction, OutputFailureEndsTheScan) {
    const VocabularySet set({"ab"}, WordExtractor::kSentinel);
    const std::string text = long_text();
    for (unsigned threads : {1u, 2u}) {
        SCOPED_TRACE(threads);
        TextInput in = TextInput::from_bytes(text);
        FullDisk out;
        ObrProgress quiet;
        const StopFlag stop;
        const ObrResult result = extract_words(set, in, out, quiet, stop, {threads, 1 << 18});
        EXPECT_EQ(result.ending, Ending::error);
        EXPECT_EQ(result.status.message(), "ok.txt: cannot write: disk full");
        EXPECT_EQ(out.writes, 2);
    }
}

#ifndef _WIN32
// A read that fails past the sentinel, or past a line too long, failed past
// the text's end: the run ends there on any number of threads, as it does on
// one, which reads no further than the chunk it scans. Before the text's end
// it fails the run on any number. The input is a FIFO whose writer stays
// open after a few chunks' bytes, read with a stop of its own asked for, so
// that the read that finds the FIFO empty fails.
TEST(WordExtraction, AReadThatFailsPastTheEndFailsNothing) {
    const VocabularySet set({"ab"}, WordExtractor::kSentinel);
    const std::string line = std::string(40, 'b') + "abb\n";
    const std::string before = line + line;
    std::string after;  // the first chunk's end and some of the second's
    for (int k = 0; k < 30; ++k) after += line;
    const struct {
        const char* name;
        std::string text;
        Ending ending;
    } cases[] = {
        {"sentinel", before + "xlake ab\n" + after, Ending::sentinel},
        {"long line", before + std::string(300, 'b') + "\n" + after, Ending::long_line},
        {"no end before the failure", before + after, Ending::error},
    };
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& c : cases) {
        for (unsigned threads = 1; threads <= 3; ++threads) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << threads << " threads");
            StopFlag stop_reading;
            stop_reading.request();
            Result<TextInput> in =
                TextInput::open(fifo, TextInput::kDefaultBlockSize, &stop_reading);
            ASSERT_TRUE(in.ok());
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(writer, 0);
            ASSERT_EQ(::write(writer, c.text.data(), c.text.size()),
                      static_cast<ssize_t>(c.text.size()));
            StringSink out;
            ObrProgress quiet;
            const StopFlag stop;
            const ObrResult result = extract_words(set, *in, out, quiet, stop, {threads, 1024});
            ::close(writer);
            EXPECT_EQ(result.ending, c.ending);
            if (c.ending == Ending::error) {
                EXPECT_EQ(result.status.message(), fifo + ": cannot read: Operation canceled");
            } else {
                EXPECT_TRUE(result.status.ok());
                EXPECT_EQ(out.bytes, "ab ab ");
            }
        }
    }
}
#endif

}  // namespace

}  // namespace morvane
