// What the picture tools both draw: a 5 x 7 bitmap font for letters and
// punctuation, and the rounded letter tile's outline. There are no fonts to be
// had when writing a GIF or an icon by hand, so each glyph is spelled out here
// row by row ('#' is ink).
#pragma once

#include <array>
#include <cmath>
#include <string_view>

namespace morvane::tools {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;

struct Glyph {
    char ch;
    std::array<std::string_view, kGlyphHeight> rows;

    [[nodiscard]] constexpr bool ink(int x, int y) const {
        return x >= 0 && x < kGlyphWidth && y >= 0 && y < kGlyphHeight && rows[y][x] == '#';
    }
};

// clang-format off
inline constexpr std::array kGlyphs{
    Glyph{'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    Glyph{'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    Glyph{'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
    Glyph{'D', {"###  ", "#  # ", "#   #", "#   #", "#   #", "#  # ", "###  "}},
    Glyph{'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    Glyph{'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    Glyph{'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
    Glyph{'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    Glyph{'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    Glyph{'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
    Glyph{'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    Glyph{'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    Glyph{'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    Glyph{'N', {"#   #", "#   #", "##  #", "# # #", "#  ##", "#   #", "#   #"}},
    Glyph{'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    Glyph{'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    Glyph{'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    Glyph{'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    Glyph{'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    Glyph{'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    Glyph{'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    Glyph{'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    Glyph{'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "}},
    Glyph{'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    Glyph{'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    Glyph{'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    Glyph{'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
    Glyph{',', {"     ", "     ", "     ", "     ", " ##  ", "  #  ", " #   "}},
    Glyph{'!', {"  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "     ", "  #  "}},
    Glyph{'?', {" ### ", "#   #", "    #", "   # ", "  #  ", "     ", "  #  "}},
    Glyph{';', {"     ", " ##  ", " ##  ", "     ", " ##  ", "  #  ", " #   "}},
    Glyph{':', {"     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     "}},
    Glyph{'\'', {"  #  ", "  #  ", " #   ", "     ", "     ", "     ", "     "}},
    Glyph{'"', {" # # ", " # # ", "     ", "     ", "     ", "     ", "     "}},
    Glyph{'-', {"     ", "     ", "     ", " ### ", "     ", "     ", "     "}},
};
// clang-format on

// The glyph of ch, or nullptr for a character the table does not hold.
[[nodiscard]] constexpr const Glyph* find_glyph(char ch) {
    for (const Glyph& g : kGlyphs) {
        if (g.ch == ch) {
            return &g;
        }
    }
    return nullptr;
}

// Whether (u, v) lies inside the rectangle of half sizes half_w x half_h
// centred on (0, 0) whose corners are rounded with radius corner.
[[nodiscard]] inline bool in_rounded_rect(double u, double v, double half_w, double half_h,
                                          double corner) {
    const double qx = std::abs(u) - (half_w - corner);
    const double qy = std::abs(v) - (half_h - corner);
    if (qx > corner || qy > corner) {
        return false;
    }
    return qx <= 0 || qy <= 0 || qx * qx + qy * qy <= corner * corner;
}

}  // namespace morvane::tools
