// make_picture: writes the animation that Morvane's window shows.
//
// Fourteen letter tiles spell SCRAMBLED WORDS under an evening sky. They
// tumble apart (turning over, so some letters are seen mirrored from behind),
// punctuation bursts out of them, and they land as a line of nonsense made of
// fragments of the two words, some of them reversed: "MARCS, WO / SDR BLED!".
// Then the words hidden in the nonsense light up one after another, the way
// the obr module finds them, and the tiles tumble home again. The loop is
// seamless.
//
// The output is the same byte for byte on every run: no clock, and the only
// randomness is a fixed-seed generator of the tool's own.
//
// Usage: make_picture [OUTPUT.gif]      (default: picture.gif)

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "glyphs.h"

namespace {

using morvane::tools::find_glyph;
using morvane::tools::Glyph;
using morvane::tools::in_rounded_rect;
using morvane::tools::kGlyphHeight;
using morvane::tools::kGlyphWidth;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFrames = 60;
constexpr double kPi = std::numbers::pi;

// Index 255 is white, the screen's background colour, and the transparent
// colour of every frame. Nothing is ever drawn with it: a frame holds it only
// where it leaves the frame before showing through.
constexpr int kClear = 255;

// The frames written as changes over the frame before (pixels that did not
// change are transparent): the first seven after each quarter of the loop
// begins, 28 in all. The others, frame 0 among them, are whole pictures.
constexpr bool is_delta_frame(int frame) {
    return frame % 15 >= 1 && frame % 15 <= 7;
}

// ---------------------------------------------------------------- palette --

struct Rgb {
    double r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Where each group of colours sits in the 256-entry table.
constexpr int kSky = 0;  // the evening sky, top to bottom
constexpr int kSkySteps = 64;
constexpr int kShadow = 64;  // the same steps in a tile's shadow
constexpr int kTile = 128;   // kHues hues of kShades shades each
constexpr int kShades = 6;
enum Shade { kFace, kLight, kDark, kBackFace, kBackLight, kBackDark };
constexpr int kHues = 8;
constexpr int kGold = 7;  // the last hue: a tile of a word that was found
constexpr int kInk = 176;
constexpr int kInkBack = 177;
constexpr int kInkDark = 178;
constexpr int kOutline = 179;
constexpr int kSpark = 180;  // kSparks bright colours for punctuation
constexpr int kSparks = 8;
constexpr int kStarDim = 188;
constexpr int kStarBright = 189;
constexpr int kNearWhite = 254;

constexpr int tile_colour(int hue, Shade shade) {
    return kTile + hue * kShades + shade;
}

Rgb sky_colour(double t) {
    struct Stop {
        double at;
        Rgb rgb;
    };
    static constexpr std::array<Stop, 5> stops{{
        {0.00, {18, 20, 52}},
        {0.35, {42, 36, 92}},
        {0.65, {96, 58, 122}},
        {0.88, {188, 98, 128}},
        {1.00, {242, 156, 120}},
    }};
    for (std::size_t i = 1; i < stops.size(); ++i) {
        if (t <= stops[i].at) {
            return mix(stops[i - 1].rgb, stops[i].rgb,
                       (t - stops[i - 1].at) / (stops[i].at - stops[i - 1].at));
        }
    }
    return stops.back().rgb;
}

ColorMapObject* make_palette() {
    std::array<Rgb, 256> c{};
    for (int i = 0; i < 256; ++i) {  // unused entries: a grey ramp
        c[i] = {double(i), double(i), double(i)};
    }
    for (int i = 0; i < kSkySteps; ++i) {
        const Rgb sky = sky_colour(i / double(kSkySteps - 1));
        c[kSky + i] = sky;
        c[kShadow + i] = mix(sky, {8, 6, 26}, 0.45);
    }
    static constexpr std::array<Rgb, kHues> faces{{
        {236, 100, 84},   // coral
        {242, 164, 58},   // amber
        {112, 190, 112},  // leaf
        {40, 166, 170},   // teal
        {70, 138, 222},   // cornflower
        {138, 102, 214},  // violet
        {220, 92, 156},   // rose
        {255, 204, 60},   // gold
    }};
    const Rgb white{255, 255, 255};
    const Rgb black{0, 0, 0};
    const Rgb dusk{56, 44, 92};
    for (int h = 0; h < kHues; ++h) {
        const Rgb face = faces[h];
        const Rgb back = mix(face, dusk, 0.42);
        c[tile_colour(h, kFace)] = face;
        c[tile_colour(h, kLight)] = mix(face, white, 0.38);
        c[tile_colour(h, kDark)] = mix(face, black, 0.32);
        c[tile_colour(h, kBackFace)] = back;
        c[tile_colour(h, kBackLight)] = mix(back, white, 0.25);
        c[tile_colour(h, kBackDark)] = mix(back, black, 0.32);
    }
    c[kInk] = {255, 246, 226};
    c[kInkBack] = {214, 200, 214};
    c[kInkDark] = {78, 46, 28};
    c[kOutline] = {22, 16, 40};
    static constexpr std::array<Rgb, kSparks> sparks{{
        {255, 236, 180},
        {255, 208, 84},
        {120, 232, 220},
        {255, 138, 188},
        {190, 240, 108},
        {255, 158, 78},
        {196, 168, 255},
        {150, 200, 255},
    }};
    for (int i = 0; i < kSparks; ++i) {
        c[kSpark + i] = sparks[i];
    }
    c[kStarDim] = {150, 150, 196};
    c[kStarBright] = {255, 250, 220};
    c[kNearWhite] = {250, 248, 244};
    c[kClear] = white;

    std::array<GifColorType, 256> table{};
    for (int i = 0; i < 256; ++i) {
        table[i] = {static_cast<GifByteType>(std::lround(c[i].r)),
                    static_cast<GifByteType>(std::lround(c[i].g)),
                    static_cast<GifByteType>(std::lround(c[i].b))};
    }
    return GifMakeMapObject(256, table.data());
}

// ------------------------------------------------------------- randomness --

// SplitMix64: small, and the same everywhere.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    double uniform(double lo, double hi) {
        return lo + (hi - lo) * double(next() >> 11) * 0x1.0p-53;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

  private:
    std::uint64_t state_;
};

// ----------------------------------------------------------------- canvas --

struct Canvas {
    std::vector<std::uint8_t> px = std::vector<std::uint8_t>(kWidth * kHeight);

    std::uint8_t& at(int x, int y) { return px[static_cast<std::size_t>(y) * kWidth + x]; }
    void put(int x, int y, int colour) {
        if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) {
            at(x, y) = static_cast<std::uint8_t>(colour);
        }
    }
};

// Where something stands in one frame: centre, turn in the picture's plane,
// turn about its own upright axis (past a quarter turn we see its back,
// mirrored), size, and how high it has been thrown (0 on the ground, 1 at the
// top of its arc).
struct Pose {
    double x = 0, y = 0;
    double angle = 0;
    double flip = 0;
    double scale = 1;
    double lift = 0;
};

// Calls paint(x, y, u, v) for every pixel within reach of the pose's centre
// (moved by dx, dy), with (u, v) the pixel's place in the object's own
// upright, unscaled frame.
template <class Paint>
void for_each_local(const Pose& p, double reach, double dx, double dy, Paint paint) {
    const double cx = p.x + dx;
    const double cy = p.y + dy;
    const double c = std::cos(p.angle);
    const double s = std::sin(p.angle);
    double sx = std::cos(p.flip);
    if (std::abs(sx) < 0.1) {  // seen edge-on: a thin sliver
        sx = std::copysign(0.1, sx);
    }
    const double r = reach * p.scale;
    const int x0 = std::max(0, static_cast<int>(std::floor(cx - r)));
    const int x1 = std::min(kWidth - 1, static_cast<int>(std::ceil(cx + r)));
    const int y0 = std::max(0, static_cast<int>(std::floor(cy - r)));
    const int y1 = std::min(kHeight - 1, static_cast<int>(std::ceil(cy + r)));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const double ox = x + 0.5 - cx;
            const double oy = y + 0.5 - cy;
            const double u = (ox * c + oy * s) / (p.scale * sx);
            const double v = (-ox * s + oy * c) / p.scale;
            paint(x, y, u, v);
        }
    }
}

// Whether the glyph, drawn with square cells of the given size and centred
// on (0, 0), has ink at (u, v).
bool glyph_ink(const Glyph& g, double cell, double u, double v) {
    const int gx = static_cast<int>(std::floor((u + kGlyphWidth * cell / 2) / cell));
    const int gy = static_cast<int>(std::floor((v + kGlyphHeight * cell / 2) / cell));
    return g.ink(gx, gy);
}

// ------------------------------------------------------------------ tiles --

constexpr double kTileHalfW = 14;
constexpr double kTileHalfH = 18;
constexpr double kTileCorner = 4;
constexpr double kTileBevel = 2.5;
constexpr double kLetterCell = 4;
const double kTileReach = std::hypot(kTileHalfW, kTileHalfH) + 1;

bool in_tile(double u, double v) {
    return in_rounded_rect(u, v, kTileHalfW, kTileHalfH, kTileCorner);
}

void draw_tile_shadow(Canvas& canvas, const Pose& p) {
    const double dx = 3 + 12 * p.lift;
    const double dy = 4 + 18 * p.lift;
    for_each_local(p, kTileReach, dx, dy, [&](int x, int y, double u, double v) {
        std::uint8_t& px = canvas.at(x, y);
        if (px < kSky + kSkySteps && in_tile(u, v)) {
            px = static_cast<std::uint8_t>(px - kSky + kShadow);
        }
    });
}

void draw_tile(Canvas& canvas, const Pose& p, char letter, int hue) {
    const Glyph* g = find_glyph(letter);
    const bool back = std::cos(p.flip) < 0;
    const double facing = back ? -1 : 1;
    for_each_local(p, kTileReach, 0, 0, [&](int x, int y, double u, double v) {
        if (!in_tile(u, v)) {
            return;
        }
        int colour;
        if (g != nullptr && glyph_ink(*g, kLetterCell, u, v)) {
            colour = hue == kGold ? kInkDark : back ? kInkBack : kInk;
        } else {
            const double to_side = kTileHalfW - std::abs(u);
            const double to_end = kTileHalfH - std::abs(v);
            Shade shade = kFace;
            if (std::min(to_side, to_end) < kTileBevel) {
                // The light comes from the top left of the screen, whichever side of
                // the tile faces us.
                const bool lit = to_side < to_end ? u * facing < 0 : v < 0;
                shade = lit ? kLight : kDark;
            }
            if (back) {
                shade = static_cast<Shade>(shade + kBackFace);
            }
            colour = tile_colour(hue, shade);
        }
        canvas.at(x, y) = static_cast<std::uint8_t>(colour);
    });
}

// A loose punctuation mark: bright, with a dark outline so that it reads on
// any part of the sky.
void draw_mark(Canvas& canvas, const Pose& p, char mark, double cell, int colour) {
    const Glyph* g = find_glyph(mark);
    if (g == nullptr || cell <= 0) {
        return;
    }
    const double reach = std::hypot(kGlyphWidth * cell / 2 + 2, kGlyphHeight * cell / 2 + 2);
    constexpr double kRim = 1.4;
    for_each_local(p, reach, 0, 0, [&](int x, int y, double u, double v) {
        if (glyph_ink(*g, cell, u, v)) {
            canvas.at(x, y) = static_cast<std::uint8_t>(colour);
        } else if (glyph_ink(*g, cell, u - kRim, v) || glyph_ink(*g, cell, u + kRim, v) ||
                   glyph_ink(*g, cell, u, v - kRim) || glyph_ink(*g, cell, u, v + kRim) ||
                   glyph_ink(*g, cell, u - kRim, v - kRim) ||
                   glyph_ink(*g, cell, u + kRim, v + kRim) ||
                   glyph_ink(*g, cell, u - kRim, v + kRim) ||
                   glyph_ink(*g, cell, u + kRim, v - kRim)) {
            canvas.at(x, y) = kOutline;
        }
    });
}

// ---------------------------------------------------------------- motion --

struct Point {
    double x, y;
};

// One throw from a place to another: when it starts, how many frames it takes,
// how high it goes, and how many whole turns it makes on the way in the
// picture's plane (spins) and about its own axis (flips).
struct Flight {
    int start = 0;
    int frames = 1;
    double height = 0;
    int spins = 0;
    int flips = 0;
    double wobble = 0;
};

double ease(double t) {
    return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
}

Pose along(Point from, Point to, const Flight& f, int frame) {
    const double t = std::clamp((frame - f.start) / double(f.frames), 0.0, 1.0);
    const double e = ease(t);
    const double arc = std::sin(kPi * e);
    Pose p;
    p.x = from.x + (to.x - from.x) * e;
    p.y = from.y + (to.y - from.y) * e - f.height * arc;
    p.angle = 2 * kPi * f.spins * e + f.wobble * std::sin(2 * kPi * e);
    p.flip = 2 * kPi * f.flips * e;
    p.scale = 1 + 0.32 * arc;
    p.lift = arc;
    return p;
}

// The story, in frames.
constexpr int kScatter = 8;    // tiles start flying apart
constexpr int kFindArcs = 28;  // "ARCS" lights up, one letter a frame
constexpr int kFindBled = 33;  // then "BLED"
constexpr int kFindEnd = 40;   // the lights go out
constexpr int kGather = 42;    // tiles start flying home
constexpr int kLoopEnd = 58;   // everything is home again by here

constexpr double kPitch = 32;
constexpr std::array<double, 2> kRowY{86, 152};

Point cell(int row, int col) {
    return {32 + col * kPitch, kRowY[row]};
}

struct Tile {
    char letter;
    int hue;
    Point home;
    Point away;
    int found_at;  // frame from which it is lit as part of a found word, or -1
    Flight out;
    Flight back;

    Pose pose(int frame) const {
        return frame < kGather ? along(home, away, out, frame) : along(away, home, back, frame);
    }
    int hue_at(int frame) const {
        return found_at >= 0 && frame >= found_at && frame < kFindEnd ? kGold : hue;
    }
};

struct LooseMark {
    char mark;
    int colour;
    Point home;  // where it sits in the nonsense
    Point from;  // off screen, where it comes from
    Point to;    // off screen, where it leaves to
    Flight in;
    Flight out;

    Pose pose(int frame) const {
        return frame < kGather ? along(from, home, in, frame) : along(home, to, out, frame);
    }
};

// A spark of punctuation thrown out of the tumbling tiles; it fizzles out.
struct Spark {
    char mark;
    int colour;
    int launch;
    int life;
    Point at;
    Point velocity;
    double spin;
    double cell;
};

constexpr double kGravity = 1.1;

struct Star {
    int x, y;
    bool bright;
    int twinkle;  // -1, or the phase of a 20-frame twinkle
};

struct Scene {
    std::vector<Tile> tiles;
    std::vector<LooseMark> marks;
    std::vector<Spark> sparks;
    std::vector<Star> stars;
};

Scene make_scene() {
    Random rnd(0x6D6F7276616E65ULL);
    Scene scene;

    // Where each letter of SCRAMBLED WORDS goes in the nonsense
    // "MARCS, WO" / "SDR BLED!": SCRAM reversed, WO, RDS reversed, BLED.
    struct Letter {
        char ch;
        int row, col;  // at home
        int away_row, away_col;
        int found_at;
    };
    static constexpr std::array<Letter, 14> letters{{
        {'S', 0, 0, 0, 4, kFindArcs + 3},
        {'C', 0, 1, 0, 3, kFindArcs + 2},
        {'R', 0, 2, 0, 2, kFindArcs + 1},
        {'A', 0, 3, 0, 1, kFindArcs + 0},
        {'M', 0, 4, 0, 0, -1},
        {'B', 0, 5, 1, 4, kFindBled + 0},
        {'L', 0, 6, 1, 5, kFindBled + 1},
        {'E', 0, 7, 1, 6, kFindBled + 2},
        {'D', 0, 8, 1, 7, kFindBled + 3},
        {'W', 1, 2, 0, 7, -1},
        {'O', 1, 3, 0, 8, -1},
        {'R', 1, 4, 1, 2, -1},
        {'D', 1, 5, 1, 1, -1},
        {'S', 1, 6, 1, 0, -1},
    }};
    static constexpr std::array<int, 3> kTurns{-1, 0, 1};
    for (std::size_t i = 0; i < letters.size(); ++i) {
        const Letter& l = letters[i];
        Tile t{l.ch,
               static_cast<int>(i % 7),
               cell(l.row, l.col),
               cell(l.away_row, l.away_col),
               l.found_at,
               {},
               {}};
        t.out.start = kScatter + l.col / 2 + rnd.below(2);
        t.out.frames = 11 + rnd.below(3);
        t.out.height = rnd.uniform(22, 56);
        t.out.spins = kTurns[rnd.below(3)];
        t.out.flips = i % 3 == 1 ? 0 : kTurns[rnd.below(2) * 2];  // most tiles turn over once
        t.out.wobble = rnd.uniform(-0.6, 0.6);
        t.back.start = kGather + l.away_col / 2 + rnd.below(2);
        t.back.frames = 10 + rnd.below(2);
        t.back.height = rnd.uniform(22, 56);
        t.back.spins = kTurns[rnd.below(3)];
        t.back.flips = i % 3 == 2 ? 0 : kTurns[rnd.below(2) * 2];
        t.back.wobble = rnd.uniform(-0.6, 0.6);
        scene.tiles.push_back(t);
    }

    // The comma and the exclamation mark that end up in the nonsense.
    scene.marks.push_back({',',
                           kSpark + 1,
                           cell(0, 5),
                           {-30, 20},
                           {-30, 200},
                           {kScatter + 3, 14, 30, 0, 0, 1.5},
                           {kGather + 1, 12, 20, 0, 0, -1.2}});
    scene.marks.push_back({'!',
                           kSpark + 0,
                           cell(1, 8),
                           {350, 226},
                           {350, 30},
                           {kScatter + 5, 13, 40, 0, 0, -1.5},
                           {kGather + 3, 11, 30, 0, 0, 1.2}});

    // Bursts of punctuation as the tiles take off, both ways.
    static constexpr std::string_view kMarks = ".,;:!?'\"-";
    for (int burst = 0; burst < 2; ++burst) {
        const int first = burst == 0 ? kScatter : kGather;
        for (int i = 0; i < 14; ++i) {
            Spark s{};
            s.mark = kMarks[static_cast<std::size_t>(rnd.below(static_cast<int>(kMarks.size())))];
            s.colour = kSpark + rnd.below(kSparks);
            s.launch = first + rnd.below(6);
            s.life = 9 + rnd.below(4);
            s.at = {rnd.uniform(50, 270), rnd.uniform(80, 160)};
            const double side = s.at.x < 160 ? -1 : 1;
            s.velocity = {side * rnd.uniform(2, 9), rnd.uniform(-13, -6)};
            s.spin = rnd.uniform(-0.5, 0.5);
            s.cell = rnd.uniform(3.5, 5);
            scene.sparks.push_back(s);
        }
    }

    for (int i = 0; i < 46; ++i) {
        Star s{rnd.below(kWidth), rnd.below(140), rnd.below(4) == 0, -1};
        if (i % 5 == 0) {
            s.twinkle = rnd.below(20);
        }
        scene.stars.push_back(s);
    }
    return scene;
}

// Whether every throw lands before the next part of the story begins, so
// that the words hidden in the nonsense light up on tiles at rest and the
// last frame joins the first without a jump.
bool story_fits(const Scene& scene) {
    const auto ends = [](const Flight& f) { return f.start + f.frames; };
    for (const Tile& t : scene.tiles) {
        if (ends(t.out) > kFindArcs || ends(t.back) > kLoopEnd) {
            return false;
        }
    }
    for (const LooseMark& m : scene.marks) {
        if (ends(m.in) > kFindArcs || ends(m.out) > kLoopEnd) {
            return false;
        }
    }
    for (const Spark& s : scene.sparks) {
        if (s.launch + s.life - 1 > kLoopEnd) {  // last seen at launch + life - 1
            return false;
        }
    }
    return true;
}

// --------------------------------------------------------------- drawing --

// The sky's steps are blended with a 4 x 4 ordered dither so that no bands show.
void draw_sky(Canvas& canvas) {
    static constexpr std::array<std::array<int, 4>, 4> kBayer{
        {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}}};
    for (int y = 0; y < kHeight; ++y) {
        const double level = y * double(kSkySteps - 1) / (kHeight - 1);
        const int step = static_cast<int>(level);
        const double frac = level - step;
        for (int x = 0; x < kWidth; ++x) {
            const bool up = frac > (kBayer[y % 4][x % 4] + 0.5) / 16;
            canvas.at(x, y) =
                static_cast<std::uint8_t>(kSky + std::min(kSkySteps - 1, step + (up ? 1 : 0)));
        }
    }
}

void draw_stars(Canvas& canvas, const std::vector<Star>& stars, int frame) {
    for (const Star& s : stars) {
        const bool flash = s.twinkle >= 0 && (frame + s.twinkle) % 20 < 3;
        canvas.put(s.x, s.y, s.bright || flash ? kStarBright : kStarDim);
        if (flash) {
            canvas.put(s.x - 1, s.y, kStarDim);
            canvas.put(s.x + 1, s.y, kStarDim);
            canvas.put(s.x, s.y - 1, kStarDim);
            canvas.put(s.x, s.y + 1, kStarDim);
        }
    }
}

// The bar under a found word, growing letter by letter.
void draw_find_bar(Canvas& canvas, int row, int first_col, int lit_at, int frame) {
    if (frame < lit_at || frame >= kFindEnd) {
        return;
    }
    const int letters = std::min(4, frame - lit_at + 1);
    const int x0 = static_cast<int>(cell(row, first_col).x - kTileHalfW);
    const int x1 = static_cast<int>(cell(row, first_col + letters - 1).x + kTileHalfW);
    const int y0 = static_cast<int>(kRowY[row] + kTileHalfH + 6);
    for (int y = y0; y < y0 + 3; ++y) {
        for (int x = x0; x < x1; ++x) {
            canvas.put(x, y, y == y0 ? tile_colour(kGold, kLight) : tile_colour(kGold, kFace));
        }
    }
}

Canvas draw_frame(const Scene& scene, int frame) {
    Canvas canvas;
    draw_sky(canvas);
    draw_stars(canvas, scene.stars, frame);
    draw_find_bar(canvas, 0, 1, kFindArcs, frame);
    draw_find_bar(canvas, 1, 4, kFindBled, frame);

    struct Placed {
        const Tile* tile;
        Pose pose;
    };
    std::vector<Placed> placed;
    for (const Tile& t : scene.tiles) {
        placed.push_back({&t, t.pose(frame)});
    }
    // Higher tiles are nearer to us: draw them last.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& a, const Placed& b) { return a.pose.lift < b.pose.lift; });
    for (const Placed& p : placed) {
        draw_tile_shadow(canvas, p.pose);
    }
    for (const Placed& p : placed) {
        draw_tile(canvas, p.pose, p.tile->letter, p.tile->hue_at(frame));
    }

    for (const LooseMark& m : scene.marks) {
        draw_mark(canvas, m.pose(frame), m.mark, kLetterCell, m.colour);
    }
    for (const Spark& s : scene.sparks) {
        const int t = frame - s.launch;
        if (t < 0 || t >= s.life) {
            continue;
        }
        Pose p;
        p.x = s.at.x + s.velocity.x * t;
        p.y = s.at.y + s.velocity.y * t + kGravity * t * t / 2;
        p.angle = s.spin * t;
        // Full size until the last four frames of its life, then it fizzles out.
        const double size = s.cell * std::min(1.0, (s.life - t) / 4.0);
        draw_mark(canvas, p, s.mark, size, s.colour);
    }
    return canvas;
}

// ---------------------------------------------------------------- writing --

[[noreturn]] void fail(const std::string& what, int error) {
    std::fprintf(stderr, "make_picture: %s: %s\n", what.c_str(), GifErrorString(error));
    std::exit(1);
}

void check(GifFileType* gif, int result, const char* what) {
    if (result != GIF_OK) {
        fail(what, gif->Error);
    }
}

int write_to_file(GifFileType* gif, const GifByteType* data, int length) {
    return static_cast<int>(std::fwrite(data, 1, static_cast<std::size_t>(length),
                                        static_cast<std::FILE*>(gif->UserData)));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: make_picture [OUTPUT.gif]\n");
        return 2;
    }
    const std::string out = argc == 2 ? argv[1] : "picture.gif";

    const Scene scene = make_scene();
    if (!story_fits(scene)) {
        std::fprintf(stderr, "make_picture: a throw overruns its part of the loop\n");
        return 1;
    }
    std::vector<Canvas> frames;
    for (int f = 0; f < kFrames; ++f) {
        frames.push_back(draw_frame(scene, f));
    }

    std::FILE* file = std::fopen(out.c_str(), "wb");
    if (file == nullptr) {
        std::perror(out.c_str());
        return 1;
    }
    int error = 0;
    GifFileType* gif = EGifOpen(file, write_to_file, &error);
    if (gif == nullptr) {
        fail(out, error);
    }
    EGifSetGifVersion(gif, true);
    ColorMapObject* palette = make_palette();
    check(gif, EGifPutScreenDesc(gif, kWidth, kHeight, 8, kClear, palette), "screen descriptor");
    GifFreeMapObject(palette);

    // Loop for ever.
    static constexpr GifByteType kNetscape[] = {'N', 'E', 'T', 'S', 'C', 'A',
                                                'P', 'E', '2', '.', '0'};
    static constexpr GifByteType kLoopForever[] = {1, 0, 0};
    check(gif, EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE), "loop extension");
    check(gif, EGifPutExtensionBlock(gif, sizeof kNetscape, kNetscape), "loop extension");
    check(gif, EGifPutExtensionBlock(gif, sizeof kLoopForever, kLoopForever), "loop extension");
    check(gif, EGifPutExtensionTrailer(gif), "loop extension");

    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    gcb.DelayTime = 0;
    gcb.TransparentColor = kClear;
    GifByteType gce[4];
    const auto gce_size = static_cast<int>(EGifGCBToExtension(&gcb, gce));

    int see_through = 0;
    std::vector<GifPixelType> line(kWidth);
    for (int f = 0; f < kFrames; ++f) {
        const Canvas& now = frames[f];
        const bool delta = f > 0 && is_delta_frame(f);
        bool clear_used = false;
        check(gif, EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, gce_size, gce), "graphic control");
        check(gif, EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr),
              "image descriptor");
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * kWidth + x;
                line[x] = now.px[i];
                if (delta && now.px[i] == frames[f - 1].px[i]) {
                    line[x] = kClear;
                }
                clear_used = clear_used || line[x] == kClear;
            }
            check(gif, EGifPutLine(gif, line.data(), kWidth), "image data");
        }
        if (clear_used != delta) {
            std::fprintf(stderr, "make_picture: frame %d %s the transparent colour\n", f,
                         delta ? "does not use" : "uses");
            return 1;
        }
        see_through += clear_used ? 1 : 0;
    }
    if (EGifCloseFile(gif, &error) != GIF_OK) {
        fail(out, error);
    }
    if (std::fclose(file) != 0) {
        std::perror(out.c_str());
        return 1;
    }
    std::printf("%s: %d frames, %d of them drawn over the one before\n", out.c_str(), kFrames,
                see_through);
    return 0;
}
