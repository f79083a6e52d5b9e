#include "io/text_input.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/temp_dir.h"

namespace morvane {

namespace {

// One read: the bytes stored and the stream's state after it.
struct Read {
    std::string line;
    const char* state;  // "good", "eof", "fail", "eof+fail"
};

template <typename Stream>
const char* state_of(const Stream& in) {
    if (in.eof() && in.fail()) return "eof+fail";
    if (in.eof()) return "eof";
    if (in.fail()) return "fail";
    return "good";
}

std::vector<Read> read_all(TextInput& in, std::size_t n, int reads) {
    std::vector<Read> out;
    std::vector<char> buffer(n + 1, '#');
    for (int i = 0; i < reads; ++i) {
        const std::size_t stored = in.getline(buffer.data(), n);
        EXPECT_EQ(buffer[stored], n == 0 ? '#' : '\0')
            << "a NUL after the bytes, when there is room";
        out.push_back({std::string(buffer.data(), stored), state_of(in)});
    }
    return out;
}

bool operator==(const Read& a, const Read& b) {
    return a.line == b.line && std::string(a.state) == b.state;
}

void PrintTo(const Read& r, std::ostream* os) {
    *os << "{\"" << r.line << "\", " << r.state << "}";
}

TEST(TextInput, LineReadTable) {
    const std::string x99(99, 'x'), x100(100, 'x');
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<Read> reads;
        std::size_t n = 100;
    };
    const Case cases[] = {
        {"99-byte line is read whole", x99 + "\r\nb", {{x99, "good"}, {"b", "eof"}}},
        {"100-byte line fails at its 100th byte", x100 + "\r\nb", {{x99, "fail"}, {"", "fail"}}},
        {"CR LF becomes the line end", "abc\r\nde", {{"abc", "good"}, {"de", "eof"}}},
        {"bare LF ends a line too", "abc\nde", {{"abc", "good"}, {"de", "eof"}}},
        {"lone CR is a byte", "a\rb\r\n", {{"a\rb", "good"}, {"", "eof+fail"}}},
        {"lone CR at the very end", "x\r", {{"x\r", "eof"}, {"", "eof+fail"}}},
        {"0x1A ends the input",
         "ab\x1a"
         "cd\nef",
         {{"ab", "eof"}, {"", "eof+fail"}}},
        {"0x1A after a CR", "x\r\x1a", {{"x\r", "eof"}, {"", "eof+fail"}}},
        {"empty lines keep the stream good", "\n\r\nx", {{"", "good"}, {"", "good"}, {"x", "eof"}}},
        {"trailing line end gives one more, failed read",
         "x\r\n",
         {{"x", "good"}, {"", "eof+fail"}}},
        {"empty file", "", {{"", "eof+fail"}, {"", "eof+fail"}}},
        {"NUL is stored like any byte",
         std::string("a\0b\n", 4),
         {{std::string("a\0b", 3), "good"}}},
        {"n of 1 has room for a line end only", "\nab\n", {{"", "good"}, {"", "fail"}}, 1},
        {"n of 0 stores nothing but takes a line end",
         "\nab",
         {{"", "good"}, {"", "fail"}, {"", "fail"}},
         0},
        {"n of 0 at the end", "", {{"", "eof+fail"}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextInput in = TextInput::from_bytes(c.bytes);
        EXPECT_EQ(read_all(in, c.n, static_cast<int>(c.reads.size())), c.reads);
    }
}

// The first read of a too-long line leaves the byte that did not fit unread:
// nothing past it is consumed, and the position says so.
TEST(TextInput, FailedReadConsumesNothingMore) {
    TextInput in = TextInput::from_bytes("abcdef\n");
    char buffer[4];
    EXPECT_EQ(in.getline(buffer, sizeof buffer), 3u);
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(in.position(), 3u);
}

// The text-mode reading as std::istringstream::getline sees it once the
// conversion is done by hand: CR LF becomes LF and 0x1A ends the text.
std::string converted(const std::string& raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size() && raw[i] != '\x1a'; ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        out += raw[i];
    }
    return out;
}

// Random texts read with random line sizes n (0 and 1 among them), from memory
// and from a file read in blocks of a few bytes, so that CR LF pairs, lone CRs
// and 0x1A fall on every side of a block's end: every read stores the same
// bytes and leaves the same state as istringstream's getline on the
// converted text. Half of the texts are LF-only, which need no conversion.
TEST(TextInput, MatchesIstreamGetline) {
    TempDir dir;
    std::mt19937 random(20261213);
    const std::string alphabets[] = {"ab\n", "abc\n\n\n\0", "a\r\n", "ab\r\r\n\n\x1a"};
    const std::size_t sizes[] = {0, 1, 2, 3, 5, 8, 100};
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        const std::string& alphabet = alphabets[round % 4];
        std::string raw(random() % 60, ' ');
        for (char& c : raw) c = alphabet[random() % alphabet.size()];
        const std::size_t block = 2 + random() % 7;
        const std::string path = dir.put("input", raw);
        Result<TextInput> from_file = TextInput::open(path, block);
        ASSERT_TRUE(from_file.ok());
        TextInput from_memory = TextInput::from_bytes(raw);

        const std::string text = converted(raw);
        std::istringstream expected(text);
        std::size_t at = 0;  // bytes of `text` that istream has consumed
        for (int read = 0; read < 30; ++read) {
            const std::size_t n = sizes[random() % std::size(sizes)];
            SCOPED_TRACE(testing::Message()
                         << "read " << read << ", n " << n << ", block " << block);
            std::vector<char> buffer(n + 1);
            expected.getline(buffer.data(), static_cast<std::streamsize>(n));
            const auto consumed = static_cast<std::size_t>(expected.gcount());
            const bool took_lf = consumed > 0 && text[at + consumed - 1] == '\n';
            const Read wanted{text.substr(at, consumed - took_lf), state_of(expected)};
            at += consumed;
            EXPECT_EQ(read_all(*from_file, n, 1)[0], wanted);
            EXPECT_EQ(read_all(from_memory, n, 1)[0], wanted);
        }
    }
}

// Blocks come unconverted and end at the 0x1A (or go on past it, for a
// reader that looks for it itself), from memory and across the file's own
// blocks alike.
TEST(TextInput, ReadBlockStopsAtTheEndMark) {
    TempDir dir;
    const std::string head = std::string((1 << 20) + 5, 'a') + "\r\nb\rc\n";
    const std::string text = head + "\x1a" + "after";
    const std::string path = dir.put("input", text);
    // Large reads go straight to the caller's buffer, small ones through the
    // reader's block; mixed, each starts where the other left off.
    const std::vector<std::vector<std::size_t>> read_sizes = {
        {300000}, {4096}, {70000, 100}, {TextInput::kDirectRead - 1, TextInput::kDirectRead}};
    for (const std::vector<std::size_t>& sizes : read_sizes) {
        SCOPED_TRACE(sizes.front());
        Result<TextInput> file = TextInput::open(path);
        ASSERT_TRUE(file.ok());
        TextInput memory = TextInput::from_bytes(text);
        for (TextInput* in : {&*file, &memory}) {
            std::string got, block(300000, '\0');
            for (std::size_t k = 0;; ++k) {
                const std::size_t want = sizes[k % sizes.size()];
                const std::size_t n = in->read_block(block.data(), want);
                got.append(block.data(), n);
                if (n < want) break;
            }
            EXPECT_TRUE(got == head);
            EXPECT_EQ(in->position(), head.size());
            EXPECT_EQ(in->read_block(block.data(), block.size()), 0u);
        }
        // For a reader that ends the text at the mark itself: the file's
        // bytes as they are, the mark and what follows included.
        Result<TextInput> again = TextInput::open(path);
        ASSERT_TRUE(again.ok());
        TextInput memory_again = TextInput::from_bytes(text);
        for (TextInput* in : {&*again, &memory_again}) {
            ASSERT_TRUE(in->copies_end_mark());
            std::string got, block(300000, '\0');
            for (std::size_t k = 0;; ++k) {
                const std::size_t want = sizes[k % sizes.size()];
                const std::size_t n =
                    in->read_block(block.data(), want, TextInput::EndMark::copied);
                got.append(block.data(), n);
                if (n < want) break;
            }
            EXPECT_TRUE(got == text);
            EXPECT_EQ(in->position(), text.size());
        }
    }
}

TEST(TextInput, OpenFailureNamesFileAndReason) {
    TempDir dir;
    const Status status = TextInput::open(dir.file("missing.txt")).status();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.message(),
              dir.file("missing.txt") + ": cannot open: No such file or directory");
}

#ifndef _WIN32
// "-" is standard input; a FIFO opens without waiting for a writer, a read
// that waits for one ends on a stop, and a writer that came and went is the end.
TEST(TextInput, ReadsPipesAndStandardInput) {
    TempDir dir;
    const std::string file = dir.put("in", "one\r\ntwo");
    const int saved = ::dup(STDIN_FILENO);
    const int opened_file = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ::dup2(opened_file, STDIN_FILENO);
    ::close(opened_file);
    Result<TextInput> in = TextInput::open("-");
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    ASSERT_TRUE(in.ok());
    char line[16];
    in->getline(line, sizeof line);
    EXPECT_STREQ(line, "one");
    in->getline(line, sizeof line);
    EXPECT_STREQ(line, "two");
    EXPECT_EQ(in->size(), 8u);

    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    StopFlag stop;
    stop.request();
    // Moved over the open standard input, which it closes.
    in = TextInput::open(fifo, 16, &stop);
    ASSERT_TRUE(in.ok());
    EXPECT_EQ(in->read_block(line, 4), 0u);
    EXPECT_TRUE(in->bad());
    EXPECT_EQ(in->read_error().message(), fifo + ": cannot read: Operation canceled");

    in = TextInput::open(fifo);
    ASSERT_TRUE(in.ok());
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_EQ(::write(writer, "ab", 2), 2);
    ::close(writer);
    EXPECT_EQ(in->read_block(line, 8), 2u);
    EXPECT_FALSE(in->bad());
    EXPECT_TRUE(in->eof());

    // A pipe's text ends at its mark even for a reader that would look for
    // it itself: the writer may keep the pipe open, and a read past the
    // mark would wait for bytes that never come.
    in = TextInput::open(fifo);
    ASSERT_TRUE(in.ok());
    EXPECT_FALSE(in->copies_end_mark());
    const int open_writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_EQ(::write(open_writer,
                      "ab\x1a"
                      "cd",
                      5),
              5);
    EXPECT_EQ(in->read_block(line, 8, TextInput::EndMark::copied), 2u);
    EXPECT_EQ(std::string(line, 2), "ab");
    EXPECT_TRUE(in->eof());
    ::close(open_writer);
}
#endif

}  // namespace

}  // namespace morvane
