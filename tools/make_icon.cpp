// make_icon: writes Morvane's icons: the program file's icon group
// morvane.ico (32 x 32 and 16 x 16, 4 bits per pixel, each with its
// transparency mask), the same two sizes as 16-colour palette PNGs
// (icon-32.png, icon-16.png), the sizes a Linux desktop asks for beyond them
// as antialiased RGBA PNGs (icon-48.png ... icon-256.png), and morvane.svg.
//
// The icon is a coral letter tile with an M on it; from 32 x 32 up a second
// tile, knocked askew, lies behind it and a question mark flies off. The
// 16 x 16 icon has the front tile alone, drawn to fit its pixels. Every size
// from 32 up is the one 32-unit design: the 32 px icon samples it once per
// pixel, the larger ones average 6 x 6 samples per pixel, and the SVG spells
// the same shapes out.
//
// The formats are written here by hand, without any image library. The
// palette PNGs' image data goes into stored (uncompressed) deflate blocks, as
// they are a few hundred bytes either way; the RGBA ones are compressed with
// fixed Huffman codes.
//
// Usage: make_icon [OUTPUT_DIRECTORY]      (default: the current directory)

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "glyphs.h"

namespace {

using morvane::tools::find_glyph;
using morvane::tools::Glyph;
using morvane::tools::in_rounded_rect;
using morvane::tools::kGlyphHeight;
using morvane::tools::kGlyphWidth;

using Bytes = std::vector<std::uint8_t>;

struct Rgb {
    std::uint8_t r, g, b;
};

// Sixteen colours; index 0 is transparent. The violet ones are spare, kept so
// that a tile of another hue can be drawn without changing the palette.
enum Colour : std::uint8_t {
    kNone,
    kOutline,
    kCoral,
    kCoralLight,
    kCoralDark,
    kTeal,
    kTealLight,
    kTealDark,
    kCream,
    kPaleTeal,
    kGold,
    kGoldDark,
    kViolet,
    kVioletLight,
    kVioletDark,
    kShadow,
};

constexpr std::array<Rgb, 16> kPalette{{
    {0, 0, 0},
    {30, 22, 54},
    {236, 100, 84},
    {246, 158, 146},
    {166, 62, 50},
    {40, 166, 170},
    {118, 202, 204},
    {24, 110, 114},
    {255, 246, 226},
    {200, 236, 232},
    {255, 204, 60},
    {190, 136, 24},
    {138, 102, 214},
    {188, 168, 234},
    {90, 62, 150},
    {62, 44, 96},
}};

// ----------------------------------------------------------------- design --

struct TileLook {
    Colour face, light, dark, ink;
};

// One letter tile: the rectangle [left, right) x [top, bottom) before it is
// turned by angle (radians) about its centre, with rounded corners, a bevel,
// a one-unit outline around it, and the letter drawn with cells of cell_w x
// cell_h units, mirrored if the tile lies face down.
struct Tile {
    double left, top, right, bottom;
    double angle;
    double corner;
    double bevel;
    char letter;
    double cell_w, cell_h;
    bool mirrored;
    TileLook look;
};

// A punctuation mark drawn with one-unit cells from (x, y), outlined where
// nothing else lies.
struct Mark {
    char glyph;
    int x, y;
    Colour colour;
};

// An icon as shapes on a size x size grid of units, painted in order: the
// tiles, each over the ones before it, then the marks.
struct Design {
    int size;
    std::vector<Tile> tiles;
    std::vector<Mark> marks;
};

constexpr TileLook kCoralTile{kCoral, kCoralLight, kCoralDark, kCream};
constexpr TileLook kTealTile{kTeal, kTealLight, kTealDark, kPaleTeal};

Design design_32() {
    return {32,
            {// Behind: a blank teal tile knocked askew.
             {2, 2, 17, 21, -0.35, 3, 1.2, ' ', 2, 2, false, kTealTile},
             // In front: the M.
             {10, 7, 31, 31, 0, 3, 1.2, 'M', 3, 3, false, kCoralTile}},
            {{'?', 25, 0, kGold}}};
}

Design design_16() {
    return {16, {{1, 1, 15, 15, 0, 2, 0.9, 'M', 2, 1.72, false, kCoralTile}}, {}};
}

// The colour of tile t at (x, y), or `under` where the tile leaves it.
Colour tile_colour(const Tile& t, double x, double y, Colour under) {
    const double cx = (t.left + t.right) / 2;
    const double cy = (t.top + t.bottom) / 2;
    const double hw = (t.right - t.left) / 2;
    const double hh = (t.bottom - t.top) / 2;
    const double c = std::cos(t.angle);
    const double s = std::sin(t.angle);
    const double ox = x - cx;
    const double oy = y - cy;
    double u = ox * c + oy * s;
    const double v = -ox * s + oy * c;
    if (!in_rounded_rect(u, v, hw, hh, t.corner)) {
        return in_rounded_rect(u, v, hw + 1, hh + 1, t.corner + 1) ? kOutline : under;
    }
    const double to_side = hw - std::abs(u);
    const double to_end = hh - std::abs(v);
    Colour colour = t.look.face;
    if (std::min(to_side, to_end) < t.bevel) {
        colour = (to_side < to_end ? u < 0 : v < 0) ? t.look.light : t.look.dark;
    }
    if (t.mirrored) {
        u = -u;
    }
    if (const Glyph* g = find_glyph(t.letter)) {
        const int gx = static_cast<int>(std::floor((u + kGlyphWidth * t.cell_w / 2) / t.cell_w));
        const int gy = static_cast<int>(std::floor((v + kGlyphHeight * t.cell_h / 2) / t.cell_h));
        if (g->ink(gx, gy)) {
            colour = t.look.ink;
        }
    }
    return colour;
}

Colour mark_colour(const Mark& m, double x, double y, Colour under) {
    const Glyph* g = find_glyph(m.glyph);
    if (g == nullptr) {
        return under;
    }
    const int gx = static_cast<int>(std::floor(x - m.x));
    const int gy = static_cast<int>(std::floor(y - m.y));
    if (g->ink(gx, gy)) {
        return m.colour;
    }
    if (under != kNone) {
        return under;
    }
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (g->ink(gx + dx, gy + dy)) {
                return kOutline;
            }
        }
    }
    return kNone;
}

// The colour of the design at (x, y), in units.
Colour colour_at(const Design& d, double x, double y) {
    Colour colour = kNone;
    for (const Tile& t : d.tiles) {
        colour = tile_colour(t, x, y, colour);
    }
    for (const Mark& m : d.marks) {
        colour = mark_colour(m, x, y, colour);
    }
    return colour;
}

// ----------------------------------------------------------------- images --

// A palette image: the design sampled once at the centre of each unit.
struct Image {
    int size;
    std::vector<std::uint8_t> px;

    explicit Image(int n) : size(n), px(static_cast<std::size_t>(n) * n, kNone) {}
    std::uint8_t at(int x, int y) const { return px[static_cast<std::size_t>(y) * size + x]; }
    std::uint8_t& at(int x, int y) { return px[static_cast<std::size_t>(y) * size + x]; }
};

Image sample(const Design& d) {
    Image img(d.size);
    for (int y = 0; y < img.size; ++y) {
        for (int x = 0; x < img.size; ++x) {
            img.at(x, y) = colour_at(d, x + 0.5, y + 0.5);
        }
    }
    return img;
}

// An RGBA image (straight alpha, rows top first) of n x n pixels: each pixel
// the average of samples x samples points of the design.
struct RgbaImage {
    int size;
    Bytes px;
};

RgbaImage render(const Design& d, int n, int samples) {
    RgbaImage img{n, Bytes(static_cast<std::size_t>(n) * n * 4, 0)};
    const double unit = static_cast<double>(d.size) / n;
    const int total = samples * samples;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            int covered = 0;
            std::array<int, 3> sum{};
            for (int j = 0; j < samples; ++j) {
                for (int i = 0; i < samples; ++i) {
                    const Colour c = colour_at(d, (x + (i + 0.5) / samples) * unit,
                                               (y + (j + 0.5) / samples) * unit);
                    if (c != kNone) {
                        ++covered;
                        sum[0] += kPalette[c].r;
                        sum[1] += kPalette[c].g;
                        sum[2] += kPalette[c].b;
                    }
                }
            }
            std::uint8_t* p = &img.px[(static_cast<std::size_t>(y) * n + x) * 4];
            if (covered > 0) {
                for (int k = 0; k < 3; ++k) {
                    p[k] = static_cast<std::uint8_t>((2 * sum[k] + covered) / (2 * covered));
                }
                p[3] = static_cast<std::uint8_t>((2 * 255 * covered + total) / (2 * total));
            }
        }
    }
    return img;
}

// -------------------------------------------------------------------- PNG --

std::uint32_t crc32(const std::uint8_t* data, std::size_t n, std::uint32_t crc = 0) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
            }
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) {
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

std::uint32_t adler32(const Bytes& data) {
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (std::uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

void put_be32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

void put_le16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_le32(Bytes& out, std::uint32_t v) {
    put_le16(out, v & 0xFFFF);
    put_le16(out, v >> 16);
}

void put_chunk(Bytes& out, std::string_view type, const Bytes& data) {
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    put_be32(out, crc32(out.data() + start, out.size() - start));
}

// A zlib stream holding data in stored blocks.
Bytes zlib_stored(const Bytes& data) {
    Bytes out{0x78, 0x01};
    std::size_t pos = 0;
    do {
        const std::size_t n = std::min<std::size_t>(data.size() - pos, 65535);
        const bool last = pos + n == data.size();
        out.push_back(last ? 1 : 0);
        put_le16(out, static_cast<std::uint32_t>(n));
        put_le16(out, static_cast<std::uint32_t>(~n & 0xFFFF));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(pos),
                   data.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    } while (pos < data.size());
    put_be32(out, adler32(data));
    return out;
}

// ---------------------------------------------------------------- deflate --

// Writes bits into bytes the way deflate wants them: least significant first.
class BitWriter {
  public:
    void bits(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            bit(value >> i & 1);
        }
    }
    // A Huffman code goes out most significant bit first.
    void code(std::uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            bit(value >> i & 1);
        }
    }
    Bytes finish() {
        if (used_ > 0) {
            out_.push_back(current_);
        }
        return std::move(out_);
    }

  private:
    void bit(std::uint32_t b) {
        current_ = static_cast<std::uint8_t>(current_ | b << used_);
        if (++used_ == 8) {
            out_.push_back(current_);
            current_ = 0;
            used_ = 0;
        }
    }
    Bytes out_;
    std::uint8_t current_ = 0;
    int used_ = 0;
};

void put_literal(BitWriter& w, int symbol) {
    if (symbol < 144) {
        w.code(0x30 + symbol, 8);
    } else if (symbol < 256) {
        w.code(0x190 + symbol - 144, 9);
    } else if (symbol < 280) {
        w.code(symbol - 256, 7);
    } else {
        w.code(0xC0 + symbol - 280, 8);
    }
}

void put_match(BitWriter& w, int length, int distance) {
    static constexpr std::array<int, 29> kLengthBase{3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                     15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                     67, 83, 99, 115, 131, 163, 195, 227, 258};
    static constexpr std::array<int, 29> kLengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static constexpr std::array<int, 30> kDistanceBase{
        1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
        193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    int l = 28;
    while (kLengthBase[l] > length) {
        --l;
    }
    put_literal(w, 257 + l);
    w.bits(static_cast<std::uint32_t>(length - kLengthBase[l]), kLengthExtra[l]);
    int d = 29;
    while (kDistanceBase[d] > distance) {
        --d;
    }
    w.code(static_cast<std::uint32_t>(d), 5);
    w.bits(static_cast<std::uint32_t>(distance - kDistanceBase[d]), d < 4 ? 0 : d / 2 - 1);
}

// One fixed-Huffman deflate block: greedy LZ77 over the last 32 KiB, finding
// earlier matches through a hash of the next three bytes.
Bytes deflate_fixed(const Bytes& data) {
    constexpr int kWindow = 32768;
    constexpr int kMaxLength = 258;
    constexpr int kChain = 128;
    const int n = static_cast<int>(data.size());
    std::vector<int> head(1 << 15, -1);
    std::vector<int> previous(data.size(), -1);
    const auto hash = [&](int i) {
        return ((data[i] << 10) ^ (data[i + 1] << 5) ^ data[i + 2]) & 0x7FFF;
    };
    const auto insert = [&](int i) {
        if (i + 2 < n) {
            const int h = hash(i);
            previous[i] = head[h];
            head[h] = i;
        }
    };
    BitWriter w;
    w.bits(1, 1);  // the last block
    w.bits(1, 2);  // fixed Huffman codes
    int i = 0;
    while (i < n) {
        int best = 0;
        int best_distance = 0;
        if (i + 2 < n) {
            const int limit = std::min(kMaxLength, n - i);
            int candidate = head[hash(i)];
            for (int chain = 0; candidate >= 0 && i - candidate <= kWindow && chain < kChain;
                 ++chain, candidate = previous[candidate]) {
                int length = 0;
                while (length < limit && data[candidate + length] == data[i + length]) {
                    ++length;
                }
                if (length > best) {
                    best = length;
                    best_distance = i - candidate;
                }
            }
        }
        if (best >= 3) {
            put_match(w, best, best_distance);
            for (int k = 0; k < best; ++k) {
                insert(i + k);
            }
            i += best;
        } else {
            put_literal(w, data[i]);
            insert(i);
            ++i;
        }
    }
    put_literal(w, 256);  // end of block
    return w.finish();
}

Bytes png(const Image& img) {
    Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    put_be32(ihdr, static_cast<std::uint32_t>(img.size));
    put_be32(ihdr, static_cast<std::uint32_t>(img.size));
    ihdr.insert(ihdr.end(),
                {4, 3, 0, 0, 0});  // 4 bits, palette, deflate, no filter, not interlaced
    put_chunk(out, "IHDR", ihdr);
    Bytes plte;
    for (const Rgb& c : kPalette) {
        plte.insert(plte.end(), {c.r, c.g, c.b});
    }
    put_chunk(out, "PLTE", plte);
    put_chunk(out, "tRNS", {0});  // colour 0 is fully transparent, the rest opaque
    Bytes raw;
    for (int y = 0; y < img.size; ++y) {
        raw.push_back(0);  // filter: none
        for (int x = 0; x < img.size; x += 2) {
            raw.push_back(static_cast<std::uint8_t>(img.at(x, y) << 4 | img.at(x + 1, y)));
        }
    }
    put_chunk(out, "IDAT", zlib_stored(raw));
    put_chunk(out, "IEND", {});
    return out;
}

Bytes png(const RgbaImage& img) {
    Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    put_be32(ihdr, static_cast<std::uint32_t>(img.size));
    put_be32(ihdr, static_cast<std::uint32_t>(img.size));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, not interlaced
    put_chunk(out, "IHDR", ihdr);
    // Each row filtered by its left neighbour ("sub"): flat runs become zeros.
    Bytes raw;
    const std::size_t row = static_cast<std::size_t>(img.size) * 4;
    for (std::size_t y = 0; y < static_cast<std::size_t>(img.size); ++y) {
        const std::uint8_t* p = &img.px[y * row];
        raw.push_back(1);
        for (std::size_t i = 0; i < row; ++i) {
            raw.push_back(static_cast<std::uint8_t>(p[i] - (i >= 4 ? p[i - 4] : 0)));
        }
    }
    Bytes idat{0x78, 0x01};
    const Bytes compressed = deflate_fixed(raw);
    idat.insert(idat.end(), compressed.begin(), compressed.end());
    put_be32(idat, adler32(raw));
    put_chunk(out, "IDAT", idat);
    put_chunk(out, "IEND", {});
    return out;
}

// -------------------------------------------------------------------- SVG --

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", v);
    return text;
}

std::string hex(Colour c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", kPalette[c].r, kPalette[c].g, kPalette[c].b);
    return text;
}

// A path of one square per inked cell of g, each cell w x h from (x, y),
// grown by `grow` cells on every side. One path, not a rectangle per cell, so
// that no seams show where cells meet.
std::string cells_path(const Glyph& g, double x, double y, double w, double h, int grow) {
    std::string d;
    for (int gy = 0; gy < kGlyphHeight; ++gy) {
        for (int gx = 0; gx < kGlyphWidth; ++gx) {
            if (g.ink(gx, gy)) {
                d += "M" + number(x + (gx - grow) * w) + " " + number(y + (gy - grow) * h) + "h" +
                     number((1 + 2 * grow) * w) + "v" + number((1 + 2 * grow) * h) + "h" +
                     number(-(1 + 2 * grow) * w) + "z";
            }
        }
    }
    return d;
}

std::string rounded_rect(double half_w, double half_h, double corner, Colour fill) {
    return "<rect x=\"" + number(-half_w) + "\" y=\"" + number(-half_h) + "\" width=\"" +
           number(2 * half_w) + "\" height=\"" + number(2 * half_h) + "\" rx=\"" + number(corner) +
           "\"" + (fill == kNone ? "" : " fill=\"" + hex(fill) + "\"") + "/>";
}

// The design as SVG shapes: each tile in its own frame (centre, turn), its
// outline under it, the bevel's light and dark halves clipped to its corners
// and meeting on the diagonals, its face and its letter; a mark's outline lies
// under everything, which leaves it only where nothing else is.
std::string svg(const Design& d) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(d.size) + "\" height=\"" +
           number(d.size) + "\" viewBox=\"0 0 " + number(d.size) + " " + number(d.size) + "\">\n";
    for (const Mark& m : d.marks) {
        if (const Glyph* g = find_glyph(m.glyph)) {
            out += "<path fill=\"" + hex(kOutline) + "\" d=\"" + cells_path(*g, m.x, m.y, 1, 1, 1) +
                   "\"/>\n";
        }
    }
    int id = 0;
    for (const Tile& t : d.tiles) {
        const double hw = (t.right - t.left) / 2;
        const double hh = (t.bottom - t.top) / 2;
        const double b = t.bevel;
        const std::string clip = "tile" + std::to_string(++id);
        out += "<g transform=\"translate(" + number((t.left + t.right) / 2) + " " +
               number((t.top + t.bottom) / 2) + ") rotate(" +
               number(t.angle * 180 / std::numbers::pi) + ")\">\n";
        out += "  " + rounded_rect(hw + 1, hh + 1, t.corner + 1, kOutline) + "\n";
        out += "  <clipPath id=\"" + clip + "\">" + rounded_rect(hw, hh, t.corner, kNone) +
               "</clipPath>\n";
        out += "  <g clip-path=\"url(#" + clip + ")\">\n";
        out += "    " + rounded_rect(hw, hh, t.corner, t.look.dark) + "\n";
        out += "    <path fill=\"" + hex(t.look.light) + "\" d=\"M" + number(-hw) + " " +
               number(-hh) + "H" + number(hw) + "L" + number(hw - b) + " " + number(-hh + b) + "L" +
               number(-hw + b) + " " + number(hh - b) + "L" + number(-hw) + " " + number(hh) +
               "z\"/>\n";
        out += "    " + rounded_rect(hw - b, hh - b, 0, t.look.face) + "\n";
        if (const Glyph* g = find_glyph(t.letter)) {
            out += std::string("    <path") + (t.mirrored ? " transform=\"scale(-1 1)\"" : "") +
                   " fill=\"" + hex(t.look.ink) + "\" d=\"" +
                   cells_path(*g, -kGlyphWidth * t.cell_w / 2, -kGlyphHeight * t.cell_h / 2,
                              t.cell_w, t.cell_h, 0) +
                   "\"/>\n";
        }
        out += "  </g>\n</g>\n";
    }
    for (const Mark& m : d.marks) {
        if (const Glyph* g = find_glyph(m.glyph)) {
            out += "<path fill=\"" + hex(m.colour) + "\" d=\"" + cells_path(*g, m.x, m.y, 1, 1, 0) +
                   "\"/>\n";
        }
    }
    out += "</svg>\n";
    return out;
}

// -------------------------------------------------------------------- ICO --

// One image of an .ico file: a BITMAPINFOHEADER (whose height counts the
// colour bitmap and the mask together), the palette, the 4-bit colour bitmap
// and the 1-bit AND mask (1 = transparent), both bottom row first with rows
// padded to four bytes.
Bytes ico_bitmap(const Image& img) {
    const int n = img.size;
    const int colour_row = (n / 2 + 3) / 4 * 4;
    const int mask_row = ((n + 7) / 8 + 3) / 4 * 4;
    Bytes out;
    put_le32(out, 40);
    put_le32(out, static_cast<std::uint32_t>(n));
    put_le32(out, static_cast<std::uint32_t>(2 * n));
    put_le16(out, 1);  // planes
    put_le16(out, 4);  // bits per pixel
    put_le32(out, 0);  // no compression
    put_le32(out, static_cast<std::uint32_t>((colour_row + mask_row) * n));
    put_le32(out, 0);
    put_le32(out, 0);
    put_le32(out, 16);  // colours used
    put_le32(out, 0);
    for (const Rgb& c : kPalette) {
        out.insert(out.end(), {c.b, c.g, c.r, 0});
    }
    for (int y = n - 1; y >= 0; --y) {
        Bytes row(static_cast<std::size_t>(colour_row), 0);
        for (int x = 0; x < n; ++x) {
            row[static_cast<std::size_t>(x / 2)] |=
                static_cast<std::uint8_t>(img.at(x, y) << (x % 2 == 0 ? 4 : 0));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    for (int y = n - 1; y >= 0; --y) {
        Bytes row(static_cast<std::size_t>(mask_row), 0);
        for (int x = 0; x < n; ++x) {
            if (img.at(x, y) == kNone) {
                row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

Bytes ico(const std::vector<Image>& images) {
    Bytes out;
    put_le16(out, 0);  // reserved
    put_le16(out, 1);  // an icon
    put_le16(out, static_cast<std::uint32_t>(images.size()));
    std::vector<Bytes> bitmaps;
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (const Image& img : images) {
        bitmaps.push_back(ico_bitmap(img));
        out.push_back(static_cast<std::uint8_t>(img.size));
        out.push_back(static_cast<std::uint8_t>(img.size));
        out.push_back(16);  // colours
        out.push_back(0);
        put_le16(out, 1);  // planes
        put_le16(out, 4);  // bits per pixel
        put_le32(out, static_cast<std::uint32_t>(bitmaps.back().size()));
        put_le32(out, offset);
        offset += static_cast<std::uint32_t>(bitmaps.back().size());
    }
    for (const Bytes& b : bitmaps) {
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

bool save(const std::string& path, const Bytes& data) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    f.close();
    if (!f) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s: %zu bytes\n", path.c_str(), data.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: make_icon [OUTPUT_DIRECTORY]\n");
        return 2;
    }
    const std::string dir = argc == 2 ? std::string(argv[1]) + "/" : "";
    const Design design = design_32();
    const Image big = sample(design);
    const Image small = sample(design_16());
    bool ok = save(dir + "icon-32.png", png(big)) && save(dir + "icon-16.png", png(small)) &&
              save(dir + "morvane.ico", ico({big, small}));
    for (int size : {48, 64, 128, 256}) {
        ok =
            ok && save(dir + "icon-" + std::to_string(size) + ".png", png(render(design, size, 6)));
    }
    const std::string text = svg(design);
    return ok && save(dir + "morvane.svg", Bytes(text.begin(), text.end())) ? 0 : 1;
}
