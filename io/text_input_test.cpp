#include "io/text_input.h"

#include <gtest/gtest.h>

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

const char* state_of(const TextInput& in) {
    if (in.eof() && in.fail()) return "eof+fail";
    if (in.eof()) return "eof";
    if (in.fail()) return "fail";
    return "good";
}

std::vector<Read> read_all(TextInput& in, std::size_t n, int reads) {
    std::vector<Read> out;
    std::vector<char> buffer(n);
    for (int i = 0; i < reads; ++i) {
        const std::size_t stored = in.getline(buffer.data(), n);
        EXPECT_EQ(buffer[stored], '\0');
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextInput in = TextInput::from_bytes(c.bytes);
        EXPECT_EQ(read_all(in, 100, static_cast<int>(c.reads.size())), c.reads);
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

// A CR LF pair split across two blocks of the file is still one line end, and
// a lone CR at a block's end is still a byte.
TEST(TextInput, ConversionAcrossBlockBoundaries) {
    TempDir dir;
    const std::size_t block = 1 << 20;
    std::string bytes;
    while (bytes.size() < block - 1 - 8) bytes += "abcdefg\n";
    bytes.resize(block - 1, 'y');
    const std::string text =
        bytes + "\r\nz\r" + std::string(block, 'q').substr(0, block - 3) + "\rw";
    const std::string path = dir.put("input", text);

    std::unique_ptr<TextInput> in;
    ASSERT_TRUE(TextInput::open(path, in).ok());
    std::vector<char> buffer(block + 10);
    std::string converted;
    while (in->good()) {
        const std::size_t n = in->getline(buffer.data(), buffer.size());
        if (in->fail()) break;
        converted.append(buffer.data(), n);
        if (!in->eof()) converted += '\n';
    }
    std::string expected = text;
    expected.replace(block - 1, 2, "\n");
    EXPECT_EQ(converted.size(), expected.size());
    EXPECT_TRUE(converted == expected);
    EXPECT_EQ(in->position(), text.size());
}

// Blocks come unconverted and end at the 0x1A, from memory and across the
// file's own blocks alike.
TEST(TextInput, ReadBlockStopsAtTheEndMark) {
    TempDir dir;
    const std::string head = std::string((1 << 20) + 5, 'a') + "\r\nb\rc\n";
    const std::string text = head + "\x1a" + "after";
    std::unique_ptr<TextInput> file;
    ASSERT_TRUE(TextInput::open(dir.put("input", text), file).ok());
    TextInput memory = TextInput::from_bytes(text);
    for (TextInput* in : {file.get(), &memory}) {
        std::string got, block(300000, '\0');
        std::size_t n;
        while ((n = in->read_block(block.data(), block.size())) == block.size()) got += block;
        got.append(block.data(), n);
        EXPECT_TRUE(got == head);
        EXPECT_EQ(in->position(), head.size());
        EXPECT_EQ(in->read_block(block.data(), block.size()), 0u);
    }
}

TEST(TextInput, OpenFailureNamesFileAndReason) {
    TempDir dir;
    std::unique_ptr<TextInput> in;
    const Status status = TextInput::open(dir.file("missing.txt"), in);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.message(),
              dir.file("missing.txt") + ": cannot open: No such file or directory");
}

}  // namespace

}  // namespace morvane
