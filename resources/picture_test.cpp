// Checks the committed picture and icons byte for byte: the layout the window
// relies on (a looping 320 x 240 GIF whose frames draw over each other), the
// icon formats the desktop reads, and that every icon size and the SVG show
// one design.
//
// giflib hides several things this file must get right (the colour
// resolution, the sort flag, the LZW code size, the exact order of the
// extensions), so the GIF's blocks are walked here by hand; giflib decodes
// the pixels.

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFrames = 60;
// The palette index that means "leave the pixel underneath" in a frame, not a colour to draw.
constexpr int kClear = 255;
// How many of the frames use kClear at least once.
constexpr int kSeeThroughFrames = 28;

// Reads the whole file as raw bytes; binary mode keeps line ends untranslated. An empty file gives
// an empty vector, and only a failed open throws.
Bytes read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error(std::string("cannot open ") + path);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Bounds-checked little- and big-endian reads over a byte string.
class Reader {
  public:
    // Keeps a reference and copies nothing, so the byte string must be a named object that
    // outlives the reader; a temporary would be gone after this statement.
    explicit Reader(const Bytes& bytes) : bytes_(bytes) {}

    std::size_t pos() const { return pos_; }
    // pos_ never passes the size, because seek() and need() both check first, so this subtraction
    // cannot wrap.
    std::size_t left() const { return bytes_.size() - pos_; }
    void seek(std::size_t pos) {
        // The end itself is allowed as a position; the next read there throws.
        if (pos > bytes_.size()) {
            throw std::runtime_error("offset past the end of the file");
        }
        pos_ = pos;
    }
    std::uint8_t u8() {
        need(1);
        return bytes_[pos_++];
    }
    unsigned le16() {
        // Read in a statement of its own because the operands of | have no fixed order, and the
        // low byte has to come first. The bytes 0x40 0x01 give 64 + 256 = 320.
        const unsigned lo = u8();
        return lo | unsigned(u8()) << 8;
    }
    std::uint32_t le32() {
        // The low half is fetched first for the same reason as in le16().
        const std::uint32_t lo = le16();
        return lo | std::uint32_t(le16()) << 16;
    }
    std::uint32_t be32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            // Earlier bytes move up as later ones arrive: 0, 0, 0, 32 gives 32, where le32() would
            // give 32 shifted up by 24 bits.
            v = v << 8 | u8();
        }
        return v;
    }
    Bytes take(std::size_t n) {
        // Checked before the copy, so a length field that is too large throws instead of building
        // iterators past the end.
        need(n);
        Bytes out(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_),
                  bytes_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
        pos_ += n;
        return out;
    }
    std::string text(std::size_t n) {
        const Bytes b = take(n);
        return {b.begin(), b.end()};
    }

  private:
    void need(std::size_t n) const {
        // Compares with what is left rather than adding n to pos_, so a huge n cannot overflow the
        // test.
        if (left() < n) {
            throw std::runtime_error("file ends in the middle of a block");
        }
    }
    const Bytes& bytes_;
    std::size_t pos_ = 0;
};

// ------------------------------------------------------------------- GIF --

struct ScreenDescriptor {
    std::string signature;
    unsigned width = 0, height = 0;
    bool global_table = false;
    int colour_resolution = 0;  // bits per primary colour
    bool sorted = false;
    // Entries as coded in the packed byte, set even when global_table is false; table holds the
    // entries really read.
    int table_size = 0;
    int background = 0;
    int aspect = 0;
    std::vector<std::array<std::uint8_t, 3>> table;
};

// One block after the screen descriptor, in file order.
struct Block {
    enum Kind { kExtension, kImage } kind = kExtension;
    int label = 0;                  // extension label (0xF9, 0xFF, 0xFE, 0x01, ...)
    std::vector<Bytes> sub_blocks;  // extension data
    unsigned left = 0, top = 0, width = 0, height = 0;  // image descriptor
    bool local_table = false;
    bool interlaced = false;
    // The code size byte in front of the pixel data; it stays 0 for an extension.
    int lzw_minimum = 0;
};

struct GifLayout {
    ScreenDescriptor screen;
    std::vector<Block> blocks;
    bool trailer = false;
    std::size_t after_trailer = 0;  // bytes after the trailer
};

// Reads pieces of a length byte and that many bytes until a length of 0, which is consumed too,
// leaving the reader at the next block. The loop extension's 11, eleven characters, 3, three
// bytes, 0 comes back as two pieces.
std::vector<Bytes> read_sub_blocks(Reader& r) {
    std::vector<Bytes> out;
    for (std::uint8_t n = r.u8(); n != 0; n = r.u8()) {
        out.push_back(r.take(n));
    }
    return out;
}

// Walks the file once from the signature to the trailer, recording the fields that the tests
// compare. It judges only the structure: running out of bytes or meeting an unknown block throws,
// while odd values are left for the tests to report.
GifLayout parse_gif(const Bytes& bytes) {
    Reader r(bytes);
    GifLayout gif;
    ScreenDescriptor& s = gif.screen;
    s.signature = r.text(6);
    s.width = r.le16();
    s.height = r.le16();
    const std::uint8_t packed = r.u8();
    s.global_table = (packed & 0x80) != 0;
    // Both sizes are stored less one step. A packed byte of 0xF7 reads as a global table, (7 + 1)
    // = 8 bits per primary, not sorted, and 1 << (7 + 1) = 256 entries.
    s.colour_resolution = ((packed >> 4) & 7) + 1;
    s.sorted = (packed & 0x08) != 0;
    s.table_size = 1 << ((packed & 7) + 1);
    s.background = r.u8();
    s.aspect = r.u8();
    if (s.global_table) {
        for (int i = 0; i < s.table_size; ++i) {
            // A braced list fixes the order of the three reads, so they land as red, green, blue.
            s.table.push_back({r.u8(), r.u8(), r.u8()});
        }
    }
    // Data that ends after a whole block without a trailer also ends the loop; trailer then stays
    // false for the test to see.
    while (r.left() > 0) {
        const std::uint8_t introducer = r.u8();
        if (introducer == 0x3B) {
            gif.trailer = true;
            // Recorded before leaving the loop, since nothing after the trailer is parsed.
            gif.after_trailer = r.left();
            break;
        }
        Block b;
        if (introducer == 0x21) {
            b.kind = Block::kExtension;
            b.label = r.u8();
            b.sub_blocks = read_sub_blocks(r);
        } else if (introducer == 0x2C) {
            b.kind = Block::kImage;
            b.left = r.le16();
            b.top = r.le16();
            b.width = r.le16();
            b.height = r.le16();
            const std::uint8_t image_packed = r.u8();
            b.local_table = (image_packed & 0x80) != 0;
            b.interlaced = (image_packed & 0x40) != 0;
            if (b.local_table) {
                // Skips a local colour table, three bytes an entry; size bits of 7 mean 3 << 8 =
                // 768 bytes. Without this the code size would be read from the table.
                r.take(3u << ((image_packed & 7) + 1));
            }
            b.lzw_minimum = r.u8();
            // Called only to move past the compressed pixels, so the result is dropped.
            read_sub_blocks(r);
        } else {
            // An unknown block has no length that could be used to step over it, so the walk
            // cannot go on.
            throw std::runtime_error("unknown block introducer " + std::to_string(introducer));
        }
        gif.blocks.push_back(std::move(b));
    }
    return gif;
}

const GifLayout& picture() {
    // Parsed on the first call and shared by the tests. If parsing throws, the static stays
    // uninitialised and the next call tries again, so each test that needs the layout fails by
    // itself.
    static const GifLayout layout = parse_gif(read_file(PICTURE_GIF));
    return layout;
}

// The pointers lead into the static layout, so they stay good after this function returns.
std::vector<const Block*> images() {
    std::vector<const Block*> out;
    for (const Block& b : picture().blocks) {
        if (b.kind == Block::kImage) {
            out.push_back(&b);
        }
    }
    return out;
}

TEST(pictureGif, ParsesToTheTrailerAndNoFurther) {
    ASSERT_NO_THROW(picture());
    EXPECT_TRUE(picture().trailer);
    EXPECT_EQ(picture().after_trailer, 0u);
}

TEST(pictureGif, LogicalScreenAndGlobalColourTable) {
    const ScreenDescriptor& s = picture().screen;
    EXPECT_EQ(s.signature, "GIF89a");
    EXPECT_EQ(s.width, unsigned(kWidth));
    EXPECT_EQ(s.height, unsigned(kHeight));
    EXPECT_TRUE(s.global_table);
    EXPECT_EQ(s.table_size, 256);
    EXPECT_EQ(s.colour_resolution, 8);
    EXPECT_FALSE(s.sorted);
    // The background index is the see-through one, which the table shows as white.
    EXPECT_EQ(s.background, kClear);
    EXPECT_EQ(s.aspect, 0);
    ASSERT_EQ(s.table.size(), 256u);
    EXPECT_EQ(s.table[kClear], (std::array<std::uint8_t, 3>{255, 255, 255}));
}

// The whole file after the colour table: the loop extension, then a graphic
// control extension before each of the frames, and nothing else.
TEST(pictureGif, BlockOrder) {
    const std::vector<Block>& blocks = picture().blocks;
    // Must stop the test on failure, because the loop indexes blocks by frame number. With 60
    // frames there are 121 blocks, and the last frame uses blocks 119 and 120.
    ASSERT_EQ(blocks.size(), std::size_t(1 + 2 * kFrames));
    EXPECT_EQ(blocks[0].kind, Block::kExtension);
    EXPECT_EQ(blocks[0].label, 0xFF);
    for (int f = 0; f < kFrames; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const Block& control = blocks[1 + 2 * f];
        const Block& image = blocks[2 + 2 * f];
        EXPECT_EQ(control.kind, Block::kExtension);
        EXPECT_EQ(control.label, 0xF9);
        EXPECT_EQ(image.kind, Block::kImage);
    }
}

TEST(pictureGif, NoCommentsPlainTextOrSecondApplicationExtension) {
    int applications = 0;
    for (const Block& b : picture().blocks) {
        if (b.kind != Block::kExtension) {
            continue;
        }
        EXPECT_NE(b.label, 0xFE) << "comment extension";
        EXPECT_NE(b.label, 0x01) << "plain-text extension";
        applications += b.label == 0xFF ? 1 : 0;
    }
    // Together with BlockOrder this means the one application extension is the loop block at the
    // front.
    EXPECT_EQ(applications, 1);
}

TEST(pictureGif, LoopsForever) {
    // at() throws when there are no blocks at all, where [] would read outside the vector.
    const Block& loop = picture().blocks.at(0);
    ASSERT_EQ(loop.label, 0xFF);
    ASSERT_EQ(loop.sub_blocks.size(), 2u);
    EXPECT_EQ(std::string(loop.sub_blocks[0].begin(), loop.sub_blocks[0].end()), "NETSCAPE2.0");
    // Sub-block 1 is the loop count (little endian); 0 means for ever.
    EXPECT_EQ(loop.sub_blocks[1], (Bytes{1, 0, 0}));
}

TEST(pictureGif, EachFrameDrawsOverTheLastWithTransparentIndex255AndNoDelay) {
    int seen = 0;
    for (const Block& b : picture().blocks) {
        if (b.kind != Block::kExtension || b.label != 0xF9) {
            continue;
        }
        SCOPED_TRACE("graphic control extension " + std::to_string(seen++));
        ASSERT_EQ(b.sub_blocks.size(), 1u);
        const Bytes& d = b.sub_blocks[0];
        // The fields below are read by position, so the size has to be settled first.
        ASSERT_EQ(d.size(), 4u);
        // The four checks on this byte leave a single value, 0x05: disposal 1 in bits 2 to 4, the
        // transparency flag in bit 0, the rest 0.
        EXPECT_EQ((d[0] >> 2) & 7, 1) << "disposal method";
        EXPECT_EQ(d[0] & 0x02, 0) << "user input flag";
        EXPECT_EQ(d[0] & 0x01, 1) << "transparency flag";
        EXPECT_EQ(d[0] >> 5, 0) << "reserved bits";
        // The delay is a little-endian pair; the shift binds tighter than |, so this is d[1] |
        // (d[2] << 8).
        EXPECT_EQ(d[1] | d[2] << 8, 0) << "delay";
        EXPECT_EQ(d[3], kClear) << "transparent index";
    }
    EXPECT_EQ(seen, kFrames);
}

TEST(pictureGif, EveryFrameCoversTheScreenWithTheGlobalColours) {
    const std::vector<const Block*> frames = images();
    ASSERT_EQ(frames.size(), std::size_t(kFrames));
    for (int f = 0; f < kFrames; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const Block& b = *frames[f];
        EXPECT_EQ(b.left, 0u);
        EXPECT_EQ(b.top, 0u);
        EXPECT_EQ(b.width, unsigned(kWidth));
        EXPECT_EQ(b.height, unsigned(kHeight));
        EXPECT_FALSE(b.local_table);
        EXPECT_FALSE(b.interlaced);
        // 8 bits a pixel, matching the 256-entry global table.
        EXPECT_EQ(b.lzw_minimum, 8);
    }
}

// ---------------------------------------------------- the decoded pixels --

struct Decoded {
    int width = 0, height = 0, count = 0;
    // One palette index per pixel, row by row, as stored in the file; no frame is laid over
    // another here.
    std::vector<Bytes> frames;
};

// Decodes the GIF once, on first use, and copies out what the tests need so that the giflib handle
// can be closed at once.
const Decoded& decoded() {
    static const Decoded d = [] {
        int error = 0;
        GifFileType* gif = DGifOpenFileName(PICTURE_GIF, &error);
        // No handle exists at this point, so the reason is in error and there is nothing to close.
        if (gif == nullptr) {
            throw std::runtime_error(GifErrorString(error));
        }
        if (DGifSlurp(gif) != GIF_OK) {
            // The message is copied before closing, as the handle that holds the error code is
            // freed by DGifCloseFile().
            const std::string what = GifErrorString(gif->Error);
            DGifCloseFile(gif, &error);
            throw std::runtime_error(what);
        }
        Decoded out;
        out.width = gif->SWidth;
        out.height = gif->SHeight;
        out.count = gif->ImageCount;
        for (int i = 0; i < gif->ImageCount; ++i) {
            const SavedImage& image = gif->SavedImages[i];
            const auto n = static_cast<std::size_t>(image.ImageDesc.Width) *
                           static_cast<std::size_t>(image.ImageDesc.Height);
            // Copies the pixels, because closing the file releases the saved images.
            out.frames.emplace_back(image.RasterBits, image.RasterBits + n);
        }
        DGifCloseFile(gif, &error);
        return out;
    }();
    return d;
}

bool uses_clear(const Bytes& frame) {
    return std::find(frame.begin(), frame.end(), kClear) != frame.end();
}

TEST(pictureFrames, GiflibReadsTheSameFrames) {
    ASSERT_NO_THROW(decoded());
    EXPECT_EQ(decoded().width, kWidth);
    EXPECT_EQ(decoded().height, kHeight);
    EXPECT_EQ(decoded().count, kFrames);
    for (const Bytes& f : decoded().frames) {
        // 320 x 240 makes 76800 indices.
        EXPECT_EQ(f.size(), std::size_t(kWidth * kHeight));
    }
}

TEST(pictureFrames, FirstFrameIsWholeAndExactly28LetTheFrameBeforeShowThrough) {
    const std::vector<Bytes>& frames = decoded().frames;
    ASSERT_EQ(frames.size(), std::size_t(kFrames));
    EXPECT_FALSE(uses_clear(frames[0])) << "the first frame has nothing under it to show through";
    int see_through = 0;
    for (const Bytes& f : frames) {
        // Counts frames, not pixels: one kClear anywhere makes a frame see-through.
        see_through += uses_clear(f) ? 1 : 0;
    }
    EXPECT_EQ(see_through, kSeeThroughFrames);
}

// Laying the frames over each other as a viewer does (disposal 1: leave in
// place) must give a picture with no hole in it that changes as it plays.
TEST(pictureFrames, FramesComposeIntoAMovingPicture) {
    const std::vector<Bytes>& frames = decoded().frames;
    ASSERT_EQ(frames.size(), std::size_t(kFrames));
    // The first frame is the starting screen, and each later one changes only the pixels where it
    // is not kClear.
    Bytes screen = frames[0];
    int changed = 0;
    std::set<std::uint8_t> colours(screen.begin(), screen.end());
    for (int f = 1; f < kFrames; ++f) {
        Bytes next = screen;
        for (std::size_t i = 0; i < next.size(); ++i) {
            // One index serves screen and frame alike because every frame covers the full screen,
            // which the tests above check.
            if (frames[f][i] != kClear) {
                next[i] = frames[f][i];
            }
        }
        // Compared before the screen is replaced, so this counts the steps that altered at least
        // one pixel, out of 59.
        changed += next != screen ? 1 : 0;
        colours.insert(next.begin(), next.end());
        screen = std::move(next);
    }
    // Later frames never write kClear, so finding it here would mean a hole left by the first
    // frame.
    EXPECT_EQ(colours.count(kClear), 0u);
    EXPECT_GE(changed, kFrames / 2);
    EXPECT_GE(colours.size(), 64u) << "a picture of a handful of colours";
}

// ----------------------------------------------------------------- icons --

std::uint32_t crc32(const std::uint8_t* data, std::size_t n) {
    std::uint32_t crc = 0xFFFFFFFFU;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) {
            crc = (crc & 1) != 0 ? 0xEDB88320U ^ (crc >> 1) : crc >> 1;
        }
    }
    return ~crc;
}

TEST(pictureIcons, CrcMatchesTheKnownValue) {
    const std::string check = "123456789";
    // The standard check value for these nine digits, so a mistake in crc32() shows here and not
    // as a bad checksum in every icon.
    EXPECT_EQ(crc32(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()),
              0xCBF43926U);
}

TEST(pictureIcons, PngsAre16ColourPalettesOfTheirSize) {
    struct Case {
        const char* path;
        std::uint32_t size;
    };
    for (const Case& c : {Case{ICON_PNG_32, 32}, Case{ICON_PNG_16, 16}}) {
        SCOPED_TRACE(c.path);
        const Bytes bytes = read_file(c.path);
        Reader r(bytes);
        ASSERT_EQ(r.take(8), (Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
        std::vector<std::string> order;
        Bytes ihdr, plte;
        while (r.left() > 0) {
            const std::uint32_t length = r.be32();
            // Marks the chunk type, where the checksum starts: it covers the 4 type bytes and the
            // data but not the length before them.
            const std::size_t start = r.pos();
            const std::string type = r.text(4);
            const Bytes data = r.take(length);
            const std::uint32_t crc = r.be32();
            EXPECT_EQ(crc, crc32(bytes.data() + start, 4 + length)) << type << " chunk checksum";
            order.push_back(type);
            if (type == "IHDR") {
                ihdr = data;
            } else if (type == "PLTE") {
                plte = data;
            }
        }
        // At least IHDR, PLTE, IDAT and IEND; it also keeps front() and back() off an empty list.
        ASSERT_GE(order.size(), 4u);
        EXPECT_EQ(order.front(), "IHDR");
        EXPECT_EQ(order.back(), "IEND");
        const auto at = [&](const char* t) {
            // The place of the first chunk of that type, or order.size() if there is none.
            return std::find(order.begin(), order.end(), t) - order.begin();
        };
        // A missing palette fails here as well, since its place is then the list's size, which is
        // below nothing in the list.
        EXPECT_LT(at("PLTE"), at("IDAT")) << "the palette must come before the image data";
        EXPECT_LT(at("IDAT"), std::ptrdiff_t(order.size()));

        // The 13 bytes are two sizes of 4 and five single bytes, read in order below.
        ASSERT_EQ(ihdr.size(), 13u);
        Reader h(ihdr);
        EXPECT_EQ(h.be32(), c.size);
        EXPECT_EQ(h.be32(), c.size);
        EXPECT_EQ(h.u8(), 4) << "bit depth";
        EXPECT_EQ(h.u8(), 3) << "colour type (palette)";
        EXPECT_EQ(h.u8(), 0) << "compression";
        EXPECT_EQ(h.u8(), 0) << "filter";
        EXPECT_EQ(h.u8(), 0) << "interlace";
        // 16 entries of three bytes make 48.
        EXPECT_EQ(plte.size(), 16u * 3) << "palette entries";
    }
}

struct IcoImage {
    int width, height, colours, planes, bits;
    // Length of the image data and its position from the start of the file.
    std::uint32_t bytes, offset;
};

TEST(pictureIcons, IcoHoldsBothSizesAtFourBitsWithMasks) {
    const Bytes bytes = read_file(ICON_ICO);
    Reader r(bytes);
    EXPECT_EQ(r.le16(), 0u) << "reserved";
    EXPECT_EQ(r.le16(), 1u) << "type: icon";
    const unsigned count = r.le16();
    ASSERT_EQ(count, 2u);
    std::vector<IcoImage> entries;
    for (unsigned i = 0; i < count; ++i) {
        IcoImage e{};
        const int width = r.u8();
        const int height = r.u8();
        // A size byte cannot hold 256, so the format writes it as 0.
        e.width = width == 0 ? 256 : width;
        e.height = height == 0 ? 256 : height;
        e.colours = r.u8();
        // Has to be read although unused, or the fields after it would be taken one byte early.
        r.u8();  // reserved
        e.planes = static_cast<int>(r.le16());
        e.bits = static_cast<int>(r.le16());
        e.bytes = r.le32();
        e.offset = r.le32();
        entries.push_back(e);
    }
    std::set<int> sizes;
    for (const IcoImage& e : entries) {
        SCOPED_TRACE("icon of width " + std::to_string(e.width));
        sizes.insert(e.width);
        EXPECT_EQ(e.height, e.width);
        EXPECT_EQ(e.colours, 16);
        EXPECT_EQ(e.planes, 1);
        EXPECT_EQ(e.bits, 4);
        // The image must lie inside the file before the reader is moved to it.
        ASSERT_LE(std::size_t(e.offset) + e.bytes, bytes.size());

        // A BITMAPINFOHEADER whose height counts the colour bitmap and the mask,
        // the 16-colour palette, the 4-bit colour rows, and the 1-bit mask rows,
        // every row padded to 4 bytes.
        const int n = e.width;
        // Two pixels share a byte, and the sum is rounded up to a multiple of 4: 16 bytes at width
        // 32 and 8 at width 16.
        const std::size_t colour_row = (std::size_t(n) / 2 + 3) / 4 * 4;
        // Eight pixels share a byte. Width 32 fills 4 bytes; width 16 needs only 2 and is padded
        // to 4.
        const std::size_t mask_row = ((std::size_t(n) + 7) / 8 + 3) / 4 * 4;
        // Width 32 gives 40 + 64 + (16 + 4) * 32 = 744 bytes, and width 16 gives 40 + 64 + (8 + 4)
        // * 16 = 296.
        EXPECT_EQ(e.bytes, 40 + 16 * 4 + (colour_row + mask_row) * std::size_t(n));
        r.seek(e.offset);
        EXPECT_EQ(r.le32(), 40u) << "header size";
        EXPECT_EQ(r.le32(), std::uint32_t(n));
        // 64 for the icon of width 32, as the two bitmaps are stored one after the other under one
        // header.
        EXPECT_EQ(r.le32(), std::uint32_t(2 * n)) << "height of colours and mask";
        EXPECT_EQ(r.le16(), 1u) << "planes";
        EXPECT_EQ(r.le16(), 4u) << "bits per pixel";
        EXPECT_EQ(r.le32(), 0u) << "compression";

        // The icon is shaped: the mask (1 = transparent) has both kinds of pixel.
        r.seek(e.offset + 40 + 16 * 4 + colour_row * std::size_t(n));
        int transparent = 0;
        for (int y = 0; y < n; ++y) {
            const Bytes row = r.take(mask_row);
            for (int x = 0; x < n; ++x) {
                // The leftmost pixel is the top bit of its byte: x = 10 is byte 1, shifted right
                // by 5. The order of the rows does not matter to a count.
                transparent += (row[std::size_t(x) / 8] >> (7 - x % 8)) & 1;
            }
        }
        EXPECT_GT(transparent, 0);
        // Less than half may be transparent, which a mask with its bits inverted would be likely
        // to break.
        EXPECT_LT(transparent, n * n / 2);
    }
    // A set, so either order in the file will do, but the same size twice would leave one missing.
    EXPECT_EQ(sizes, (std::set<int>{16, 32}));
}

// ------------------------------------------------------------ icon pixels --

// A PNG's pixels, for the two kinds the icons use: 4-bit palette and 8-bit
// RGBA, not interlaced. zlib inflates; the row filters are undone here.
struct Png {
    std::uint32_t width = 0, height = 0;
    int depth = 0, colour_type = 0;
    Bytes palette, alpha;  // PLTE and tRNS
    Bytes rows;            // unfiltered, without their filter bytes

    // Bytes in a row without its filter byte: 4 a pixel for RGBA, so 192 at width 48, and half a
    // byte a pixel for the palette kind, rounded up, so 16 at width 32.
    std::size_t row_bytes() const { return colour_type == 6 ? width * 4 : (width * depth + 7) / 8; }

    // Straight red, green, blue, alpha.
    std::array<int, 4> rgba(std::uint32_t x, std::uint32_t y) const {
        // x and y must lie inside the picture; rows is not checked here.
        const std::uint8_t* row = &rows[y * row_bytes()];
        if (colour_type == 6) {
            return {row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]};
        }
        // The left pixel of a pair is the high half of the byte, so x = 5 takes the low half of
        // row[2].
        const unsigned index = (row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0xF;
        // at() throws for an index beyond the palette. tRNS may list fewer entries than the
        // palette has, and those it leaves out are opaque.
        return {palette.at(3 * index), palette.at(3 * index + 1), palette.at(3 * index + 2),
                index < alpha.size() ? alpha[index] : 255};
    }
};

// Returns whichever neighbour is nearest to left + up - up_left. For 10, 20 and 12 the estimate is
// 18, the distances are 8, 2 and 6, and up wins. Ties go to left, then up; PNG fixes that order,
// and another would decode wrong bytes.
int paeth(int left, int up, int up_left) {
    const int p = left + up - up_left;
    const int pa = std::abs(p - left);
    const int pb = std::abs(p - up);
    const int pc = std::abs(p - up_left);
    return pa <= pb && pa <= pc ? left : pb <= pc ? up : up_left;
}

// Gathers the chunks first, then inflates and unfilters the image data in one go. Any mismatch
// throws, so a returned picture has rows of exactly the size its header states.
Png decode_png(const Bytes& bytes) {
    Reader r(bytes);
    if (r.take(8) != Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}) {
        throw std::runtime_error("not a PNG");
    }
    Png png;
    Bytes idat;
    while (r.left() > 0) {
        const std::uint32_t length = r.be32();
        const std::size_t start = r.pos();
        const std::string type = r.text(4);
        const Bytes data = r.take(length);
        // The checksum read also moves the reader to the next chunk.
        if (r.be32() != crc32(bytes.data() + start, 4 + length)) {
            throw std::runtime_error(type + " chunk checksum");
        }
        if (type == "IHDR") {
            Reader h(data);
            png.width = h.be32();
            png.height = h.be32();
            png.depth = h.u8();
            png.colour_type = h.u8();
            // The three bytes are compression, filter method and interlace, in that order. ||
            // reads them left to right, and stopping early does no harm as the function then
            // throws.
            if (h.u8() != 0 || h.u8() != 0 || h.u8() != 0) {
                throw std::runtime_error("unknown compression or filter method, or interlaced");
            }
        } else if (type == "PLTE") {
            png.palette = data;
        } else if (type == "tRNS") {
            png.alpha = data;
        } else if (type == "IDAT") {
            // The image data may be split over several chunks that form one zlib stream, so they
            // are joined before inflating.
            idat.insert(idat.end(), data.begin(), data.end());
        }
    }
    // Checked after the loop, so a file without an IHDR, with depth and type still 0, is refused
    // here too.
    if (!(png.colour_type == 6 && png.depth == 8) && !(png.colour_type == 3 && png.depth == 4)) {
        throw std::runtime_error("neither 4-bit palette nor 8-bit RGBA");
    }
    const std::size_t row = png.row_bytes();
    const std::size_t unit = png.colour_type == 6 ? 4 : 1;  // bytes a filter reaches back
    // Each row has one filter byte in front: a 48-pixel RGBA picture inflates to 48 * 193 = 9264
    // bytes.
    Bytes raw(png.height * (row + 1));
    uLongf size = raw.size();
    // size goes in as the room available and comes back as the bytes written. Too much data makes
    // uncompress() fail; too little shows only in the comparison.
    if (uncompress(raw.data(), &size, idat.data(), idat.size()) != Z_OK || size != raw.size()) {
        throw std::runtime_error("the image data does not inflate to the image's size");
    }
    png.rows.resize(png.height * row);
    for (std::size_t y = 0; y < png.height; ++y) {
        const std::uint8_t filter = raw[y * (row + 1)];
        const std::uint8_t* in = &raw[y * (row + 1) + 1];
        std::uint8_t* out = &png.rows[y * row];
        // Points at the finished row above, not at the filtered input. Filters predict from
        // restored bytes, so rows go top to bottom and bytes left to right.
        const std::uint8_t* above = y > 0 ? out - row : nullptr;
        for (std::size_t i = 0; i < row; ++i) {
            // Neighbours outside the picture count as 0, so the first pixel and the first row need
            // no special case.
            const int left = i >= unit ? out[i - unit] : 0;
            const int up = above != nullptr ? above[i] : 0;
            const int up_left = above != nullptr && i >= unit ? above[i - unit] : 0;
            int predicted = 0;
            switch (filter) {
                case 0:
                    break;
                case 1:
                    predicted = left;
                    break;
                case 2:
                    predicted = up;
                    break;
                case 3:
                    // Added as int before halving: 200 and 100 average to 150, where a sum kept in
                    // one byte would have wrapped.
                    predicted = (left + up) / 2;
                    break;
                case 4:
                    predicted = paeth(left, up, up_left);
                    break;
                default:
                    throw std::runtime_error("unknown row filter");
            }
            // The cast keeps the sum modulo 256, as the filters require: 250 + 10 is stored as 4.
            out[i] = static_cast<std::uint8_t>(in[i] + predicted);
        }
    }
    return png;
}

// The RGBA sizes and the SVG are one drawing: librsvg (what desktops draw SVG
// icons with) renders the SVG at each size as the PNG of that size shows it,
// but for antialiasing at the edges. The PNGs come from the same shapes as
// the 32 px one, which the tool samples once per pixel instead.
TEST(pictureIcons, LargerPngsShowWhatTheSvgDraws) {
    struct Case {
        const char* path;
        std::uint32_t size;
    };
    for (const Case& c : {Case{ICON_PNG_48, 48}, Case{ICON_PNG_64, 64}, Case{ICON_PNG_128, 128},
                          Case{ICON_PNG_256, 256}}) {
        SCOPED_TRACE(c.path);
        Png png;
        ASSERT_NO_THROW(png = decode_png(read_file(c.path)));
        ASSERT_EQ(png.width, c.size);
        ASSERT_EQ(png.height, c.size);
        EXPECT_EQ(png.colour_type, 6) << "RGBA";

        const std::string drawn =
            std::string(SVG_DRAWN_DIR) + "/morvane-" + std::to_string(c.size) + ".png";
        // The quotes keep a path with spaces in it as one argument.
        const std::string command = std::string("'") + RSVG_CONVERT + "' -w " +
                                    std::to_string(c.size) + " -h " + std::to_string(c.size) +
                                    " -o '" + drawn + "' '" + ICON_SVG + "'";
        // Must stop here on failure, or the code below could read a picture left by an earlier
        // run.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        Png svg;
        // decode_png() also checks the converter's output: it must be one of the two kinds it
        // knows, with sound checksums.
        ASSERT_NO_THROW(svg = decode_png(read_file(drawn.c_str())));
        ASSERT_EQ(svg.width, c.size);
        ASSERT_EQ(svg.height, c.size);

        std::uint32_t differing = 0;
        for (std::uint32_t y = 0; y < c.size; ++y) {
            for (std::uint32_t x = 0; x < c.size; ++x) {
                const std::array<int, 4> a = svg.rgba(x, y);
                const std::array<int, 4> b = png.rgba(x, y);
                // Premultiplied, so that a transparent pixel's colour does not count.
                int worst = std::abs(a[3] - b[3]);
                for (int k = 0; k < 3; ++k) {
                    // The products reach 255 * 255, and dividing brings the difference back to 0
                    // to 255. Red 255 against 0 at alpha 30 in both gives 7650 / 255 = 30, which
                    // is within the limit of 32.
                    worst = std::max(worst, std::abs(a[k] * a[3] - b[k] * b[3]) / 255);
                }
                // A pixel counts once, by its worst channel, however many channels differ.
                differing += worst > 32 ? 1 : 0;
            }
        }
        // A letter cell out of place costs about 20 pixels at 48 px.
        EXPECT_LE(differing, c.size * c.size / 500) << "pixels unlike the SVG's";
    }
}

}  // namespace
