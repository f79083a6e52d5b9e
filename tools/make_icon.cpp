// make_icon: writes Morvane's program icon in the three files the desktop
// wants: icon-32.png, icon-16.png (16-colour palette PNGs) and morvane.ico
// (both sizes, 4 bits per pixel, each with its transparency mask).
//
// The icon is a coral letter tile with an M on it; at 32 x 32 a second tile,
// knocked askew, lies behind it and a question mark flies off.
//
// Both formats are written here by hand, without any image library. The PNG
// image data goes into stored (uncompressed) deflate blocks: an icon is a few
// hundred bytes either way.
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

// ------------------------------------------------------------------ image --

struct Image {
    int size;
    std::vector<std::uint8_t> px;

    explicit Image(int n) : size(n), px(static_cast<std::size_t>(n) * n, kNone) {}
    std::uint8_t at(int x, int y) const { return px[static_cast<std::size_t>(y) * size + x]; }
    std::uint8_t& at(int x, int y) { return px[static_cast<std::size_t>(y) * size + x]; }
};

struct TileLook {
    Colour face, light, dark, ink;
};

// One letter tile: the rectangle [left, right) x [top, bottom) before it is
// turned by angle (radians) about its centre, with rounded corners, a bevel,
// a one-pixel outline around it, and the letter drawn with cells of cell_w x
// cell_h pixels, mirrored if the tile lies face down.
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

void draw(Image& img, const Tile& t) {
    const double cx = (t.left + t.right) / 2;
    const double cy = (t.top + t.bottom) / 2;
    const double hw = (t.right - t.left) / 2;
    const double hh = (t.bottom - t.top) / 2;
    const double c = std::cos(t.angle);
    const double s = std::sin(t.angle);
    const Glyph* g = find_glyph(t.letter);
    for (int y = 0; y < img.size; ++y) {
        for (int x = 0; x < img.size; ++x) {
            const double ox = x + 0.5 - cx;
            const double oy = y + 0.5 - cy;
            double u = ox * c + oy * s;
            const double v = -ox * s + oy * c;
            if (!in_rounded_rect(u, v, hw, hh, t.corner)) {
                if (in_rounded_rect(u, v, hw + 1, hh + 1, t.corner + 1)) {
                    img.at(x, y) = kOutline;
                }
                continue;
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
            if (g != nullptr) {
                const int gx =
                    static_cast<int>(std::floor((u + kGlyphWidth * t.cell_w / 2) / t.cell_w));
                const int gy =
                    static_cast<int>(std::floor((v + kGlyphHeight * t.cell_h / 2) / t.cell_h));
                if (g->ink(gx, gy)) {
                    colour = t.look.ink;
                }
            }
            img.at(x, y) = colour;
        }
    }
}

// A punctuation mark drawn pixel for pixel at (x, y), outlined.
void draw_mark(Image& img, char mark, int x0, int y0, Colour colour) {
    const Glyph* g = find_glyph(mark);
    if (g == nullptr) {
        return;
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (int gy = 0; gy < kGlyphHeight; ++gy) {
            for (int gx = 0; gx < kGlyphWidth; ++gx) {
                if (!g->ink(gx, gy)) {
                    continue;
                }
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        if (pass == 1 && (dx != 0 || dy != 0)) {
                            continue;
                        }
                        const int x = x0 + gx + dx;
                        const int y = y0 + gy + dy;
                        if (x >= 0 && x < img.size && y >= 0 && y < img.size &&
                            (pass == 1 || img.at(x, y) == kNone)) {
                            img.at(x, y) = pass == 0 ? kOutline : colour;
                        }
                    }
                }
            }
        }
    }
}

constexpr TileLook kCoralTile{kCoral, kCoralLight, kCoralDark, kCream};
constexpr TileLook kTealTile{kTeal, kTealLight, kTealDark, kPaleTeal};

Image icon_32() {
    Image img(32);
    // Behind: a blank teal tile knocked askew.
    draw(img, {2, 2, 17, 21, -0.35, 3, 1.2, ' ', 2, 2, false, kTealTile});
    // In front: the M.
    draw(img, {10, 7, 31, 31, 0, 3, 1.2, 'M', 3, 3, false, kCoralTile});
    draw_mark(img, '?', 25, 0, kGold);
    return img;
}

Image icon_16() {
    Image img(16);
    draw(img, {1, 1, 15, 15, 0, 2, 0.9, 'M', 2, 1.72, false, kCoralTile});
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
    const Image big = icon_32();
    const Image small = icon_16();
    const bool ok = save(dir + "icon-32.png", png(big)) && save(dir + "icon-16.png", png(small)) &&
                    save(dir + "morvane.ico", ico({big, small}));
    return ok ? 0 : 1;
}
