// pcgraph: set-up, viewport, colours, lines, shapes, fills and images of the
// graphics interface.  Everything draws straight into the adapter's planes
// (pixel (x, y) is bit 7 - x % 8 of byte y * 80 + x / 8 in each plane) and
// marks the screen changed once per call; the screens present it later.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>

#include "platform/pcadapter.h"
#include "platform/pcfont.h"
#include "platform/pcgraph_impl.h"
#include "platform/pcscreen.h"

// The one state behind all the calls below. The viewport is stored in screen coordinates and the
// current position relative to it; cx0 to cy1 is the inclusive clip rectangle on the screen,
// derived by G3SET_CLIP.
g3_state g3;

namespace {

// Indexed by line style, with the user style left out. G3LINE reads a pattern from bit 15
// downwards, so 0xCCCC gives two pixels on and two off.
const uint16_t line_patterns[4] = {0xFFFF, 0xCCCC, 0xFC78, 0xF8F8};

// Indexed by fill style. G3SPAN picks the row by the screen y modulo 8 and puts bit 7 at the left
// of each screen byte, so patterns are anchored to the screen and adjoining fills match.
const uint8_t fill_patterns[12][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},   // empty
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},   // solid
    {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00},   // line
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},   // light slash
    {0xE0, 0xC1, 0x83, 0x07, 0x0E, 0x1C, 0x38, 0x70},   // slash
    {0xF0, 0x78, 0x3C, 0x1E, 0x0F, 0x87, 0xC3, 0xE1},   // backslash
    {0xA5, 0xD2, 0x69, 0xB4, 0x5A, 0x2D, 0x96, 0x4B},   // light backslash
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},   // hatch
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},   // cross hatch
    {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33},   // interleave
    {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00},   // wide dots
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},   // close dots
};

// C++ division rounds towards zero, so a negative quotient with a remainder needs one less: -7 / 2
// gives -3 and is corrected to -4.
__int128 G3FLOOR_DIV128(__int128 a, __int128 b) {   // b > 0
    __int128 q = a / b;
    if ((a % b) != 0 && a < 0) --q;
    return q;
}
__int128 G3CEIL_DIV128(__int128 a, __int128 b) { return -G3FLOOR_DIV128(-a, b); }

// Must run after each change of the viewport or the screen size. Even with viewport clipping off
// the screen edges remain the limit, because drawing writes straight into plane memory.
void G3SET_CLIP() {
    if (g3.vp.clip) {
        g3.cx0 = std::max<int32_t>(g3.vp.left, 0);
        g3.cy0 = std::max<int32_t>(g3.vp.top, 0);
        g3.cx1 = std::min<int32_t>(g3.vp.right, g3.width - 1);
        g3.cy1 = std::min<int32_t>(g3.vp.bottom, g3.height - 1);
    } else {
        g3.cx0 = 0;
        g3.cy0 = 0;
        g3.cx1 = g3.width - 1;
        g3.cy1 = g3.height - 1;
    }
}

const uint8_t *G3FILL_ROWS() {
    return g3.fillstyle == USER_FILL ? g3.userfill
                                     : fill_patterns[std::clamp(g3.fillstyle, 0, 11)];
}

// Fill screen row y from xa to xb (clipped) with the fill pattern: set bits
// in the fill colour, clear bits in colour 0.
void G3SPAN(int64_t y, int64_t xa, int64_t xb) {
    if (y < g3.cy0 || y > g3.cy1) return;
    xa = std::max<int64_t>(xa, g3.cx0);
    xb = std::min<int64_t>(xb, g3.cx1);
    // An empty span also arises from fillpoly, where a narrow gap between two edges may hold no
    // whole pixel.
    if (xa > xb) return;
    const uint8_t pat = G3FILL_ROWS()[y & 7];
    const uint32_t row = uint32_t(y) * 80u;
    for (int64_t bx = xa >> 3; bx <= (xb >> 3); ++bx) {
        const int64_t first = std::max<int64_t>(xa, bx * 8), last = std::min<int64_t>(xb, bx * 8 + 7);
        // The mask covers the pixels of the span within this byte. For x from 3 to 12 the first
        // byte gets 0x1F and the second 0xF8.
        const uint8_t mask = uint8_t((0xFFu >> (first & 7)) & (0xFFu << (7 - (last & 7))));
        for (int p = 0; p < 4; ++p) {
            uint8_t &b = pc_plane(p)[row + uint32_t(bx)];
            // A plane outside the fill colour is cleared under the mask, as are the clear pattern
            // bits, so the span replaces what was there.
            const uint8_t v = (g3.fillcolor & (1 << p)) ? pat : 0;
            b = uint8_t((b & ~mask) | (v & mask));
        }
    }
}

void G3LINE_STYLED(int64_t x1, int64_t y1, int64_t x2, int64_t y2, bool xor_mode,
                   bool skip_last) {
    G3LINE(x1, y1, x2, y2, g3.pattern, g3.color, xor_mode, skip_last);
    if (g3.thickness == THICK_WIDTH) {
        // Two more copies beside the line across its major axis.
        const bool x_major = std::llabs(x2 - x1) >= std::llabs(y2 - y1);
        // Each copy is shifted by one across the major axis, so the three lines share no pixel and
        // in XOR mode none of them cancels another.
        for (int o = -1; o <= 1; o += 2) {
            if (x_major)
                G3LINE(x1, y1 + o, x2, y2 + o, g3.pattern, g3.color, xor_mode, skip_last);
            else
                G3LINE(x1 + o, y1, x2 + o, y2, g3.pattern, g3.color, xor_mode, skip_last);
        }
    }
}

bool G3XOR() { return g3.writemode == XOR_PUT; }

// The values v >= 0 (up to vmax) for which c + v or c - v lies in [lo, hi]:
// at most two runs, so a figure costs what its visible part costs.
int G3VISIBLE_RUNS(int64_t c, int64_t lo, int64_t hi, int64_t vmax, int64_t runs[4]) {
    // If c lies inside the range, both directions start at 0 and merge; if it lies outside, only
    // one can reach it. With c = -50, a range of 0 to 639 and vmax = 100, the single run is 50 to
    // 100.
    int n = 0;
    const int64_t a0 = std::max<int64_t>(0, lo - c), a1 = std::min<int64_t>(vmax, hi - c);
    const int64_t b0 = std::max<int64_t>(0, c - hi), b1 = std::min<int64_t>(vmax, c - lo);
    if (a0 <= a1) { runs[n++] = a0; runs[n++] = a1; }
    if (b0 <= b1) {
        // Runs that overlap or touch are joined, so the caller visits each offset once.
        if (n && b0 <= runs[1] + 1 && b1 >= runs[0] - 1) {
            runs[0] = std::min(runs[0], b0);
            runs[1] = std::max(runs[1], b1);
        } else {
            runs[n++] = b0;
            runs[n++] = b1;
        }
    }
    return n / 2;
}

// The largest m >= 1 with q^2 (2m - 1)^2 < num, or 0: the pixel nearest the
// curve along one axis (the curve passes above the midpoint m - 1/2).
int64_t G3NEAREST(__int128 q2, __int128 num, long double guess) {
    // The floating-point guess only chooses where to start. The exact integer test then moves m
    // down or up, so rounding in the guess cannot change the pixel chosen.
    int64_t m = int64_t(guess) + 1;
    if (m < 0) m = 0;
    // For a circle of radius 5 at x = 3, q2 is 25 and num is 1600, so (2k - 1) squared must stay
    // below 64: k = 4 passes with 49, k = 5 fails with 81, and the row is 4.
    auto inside = [&](int64_t k) { return k >= 1 && q2 * __int128(2 * k - 1) * __int128(2 * k - 1) < num; };
    while (m > 0 && !inside(m)) --m;
    while (inside(m + 1)) ++m;
    return m;
}

// The pixels of the ellipse with radii a, b about (cx, cy) between the
// angles st and en.  Each pixel is defined on its own: where the curve is
// flatter than 45 degrees one pixel a column, the row nearest the curve;
// where it is steeper one pixel a row.  So only the visible columns and
// rows are visited, whatever the radius, and clipping changes no pixel.
// Radii are limited to 2^30 pixels, which keeps the arithmetic in 128 bits.
void G3ELLIPSE_POINTS(int64_t cx, int64_t cy, int64_t a, int64_t b, int st, int en) {
    // A negative radius draws nothing, which G3ELLIPSE relies on when it draws the inner ring of a
    // thick figure of radius 0.
    if (a < 0 || b < 0) return;
    // With this limit the largest product, 4 a² b², is 2^122.
    a = std::min<int64_t>(a, int64_t(1) << 30);
    b = std::min<int64_t>(b, int64_t(1) << 30);
    // A figure whose bounding box misses the clip rectangle is dropped before any work.
    if (cx + a < g3.cx0 || cx - a > g3.cx1 || cy + b < g3.cy0 || cy - b > g3.cy1) return;
    // The arc runs counter-clockwise from st to en; a span of 360 degrees
    // or more (or none at all between equal angles, 0 to 360) is the whole.
    const int s = ((st % 360) + 360) % 360;
    int span = en - st;
    // Equal angles are not full: the span is 0 and only pixels at that very angle pass.
    const bool full = span >= 360 || span <= -360 || (span != 0 && span % 360 == 0);
    // The span is brought into 0 to 359, so an arc may cross zero: from 350 to 10 the difference
    // of -340 becomes 20, and a pixel at 5 degrees lies 15 into it.
    span = ((span % 360) + 360) % 360;
    auto plot = [&](int64_t dx, int64_t dy) {
        if (!full) {
            // Scaling by the opposite radius gives the angle on the ellipse's own parameter, not
            // the one seen from the centre. dy is negated because screen rows grow downwards, and
            // a zero radius is replaced by 1 to keep the other term.
            double ang = std::atan2(double(-dy) * double(a ? a : 1), double(dx) * double(b ? b : 1)) *
                         180.0 / 3.14159265358979323846;
            if (ang < 0) ang += 360.0;
            double rel = ang - s;
            if (rel < 0) rel += 360.0;
            // The small tolerance keeps a pixel lying exactly on the end angle from being lost to
            // rounding.
            if (rel > span + 1e-9) return;
        }
        // Curves are never drawn in XOR, whatever the write mode. This also makes it harmless that
        // the column and row passes may both set a pixel where they meet.
        G3PIXEL(cx + dx, cy + dy, g3.color, false);
    };
    // Mirrors one quadrant into four, leaving out the copies that would fall on the same pixel
    // when an offset is zero.
    auto plot4 = [&](int64_t x, int64_t y) {
        plot(x, y);
        if (x) plot(-x, y);
        if (y) plot(x, -y);
        if (x && y) plot(-x, -y);
    };
    int64_t runs[4];
    // Handled apart because the general case divides by both radii.
    if (a == 0 || b == 0) {   // a line along one axis
        for (int k = 0, n = G3VISIBLE_RUNS(cx, g3.cx0, g3.cx1, a, runs); k < n; ++k)
            for (int64_t x = runs[2 * k]; x <= runs[2 * k + 1]; ++x) plot4(x, 0);
        for (int k = 0, n = G3VISIBLE_RUNS(cy, g3.cy0, g3.cy1, b, runs); k < n; ++k)
            for (int64_t y = runs[2 * k]; y <= runs[2 * k + 1]; ++y) plot4(0, y);
        return;
    }
    using i128 = __int128;
    const i128 a2 = i128(a) * a, b2 = i128(b) * b;
    const long double la = (long double)a, lb = (long double)b;
    // The slope is 45 degrees at x = a² / diag and y = b² / diag. For radii of 5 that is 3.53, so
    // columns 0 to 4 and rows 0 to 4 are visited.
    const long double diag = std::sqrt(la * la + lb * lb);
    // Columns up to the 45-degree point (one further so the parts meet).
    const int64_t xs = std::min<int64_t>(a, int64_t(la * la / diag) + 1);
    for (int k = 0, n = G3VISIBLE_RUNS(cx, g3.cx0, g3.cx1, xs, runs); k < n; ++k)
        for (int64_t x = runs[2 * k]; x <= runs[2 * k + 1]; ++x) {
            const long double lx = (long double)x;
            // The curve's height at column x is b sqrt(1 - x² / a²). Squaring the midpoint test
            // and multiplying by 4 a² leaves integers only.
            const int64_t y = G3NEAREST(a2, 4 * b2 * (a2 - i128(x) * x),
                                        lb * std::sqrt(std::max(0.0L, la * la - lx * lx)) / la + 0.5L);
            plot4(x, y);
        }
    // The same with the axes exchanged, for the steep part near the left and right ends.
    const int64_t ys = std::min<int64_t>(b, int64_t(lb * lb / diag) + 1);
    for (int k = 0, n = G3VISIBLE_RUNS(cy, g3.cy0, g3.cy1, ys, runs); k < n; ++k)
        for (int64_t y = runs[2 * k]; y <= runs[2 * k + 1]; ++y) {
            const long double ly = (long double)y;
            const int64_t x = G3NEAREST(b2, 4 * a2 * (b2 - i128(y) * y),
                                        la * std::sqrt(std::max(0.0L, lb * lb - ly * ly)) / lb + 0.5L);
            plot4(x, y);
        }
}

void G3ELLIPSE(int64_t cx, int64_t cy, int st, int en, int64_t a, int64_t b) {
    G3ELLIPSE_POINTS(cx, cy, a, b, st, en);
    // Thickness is made of three nested ellipses, with both radii one smaller and one larger.
    if (g3.thickness == THICK_WIDTH) {
        G3ELLIPSE_POINTS(cx, cy, a - 1, b - 1, st, en);
        G3ELLIPSE_POINTS(cx, cy, a + 1, b + 1, st, en);
    }
}

void G3DEFAULTS() {
    const bool open = g3.open;
    const int driver = g3.driver, mode = g3.mode;
    const int32_t w = g3.width, h = g3.height;
    const int result = g3.result;
    // The whole state is replaced, so a field that must outlive a reset has to be saved above and
    // put back below.
    g3 = g3_state{};
    g3.open = open;
    g3.driver = driver;
    g3.mode = mode;
    g3.width = w;
    g3.height = h;
    g3.result = result;
    // With a closed screen w and h are 0, so the right and bottom edges become -1 and the clip
    // rectangle is empty; drawing calls then write nothing.
    g3.vp = viewporttype{0, 0, w - 1, h - 1, 1};
    g3.color = 15;
    g3.fillcolor = 15;
    G3SET_CLIP();
    // setbkcolor changes this palette entry in the adapter, so resetting the state alone would
    // leave the old background showing.
    pc_adapter_set_palette(0, 0);
}

bool G3DETECT_EGA() {
    const char *a = std::getenv("PCL_ADAPTER");
    if (!a) return false;
    // Matches exactly three letters in either case. The tests run left to right and stop at the
    // terminator, so a shorter value is not read past its end.
    return (a[0] == 'e' || a[0] == 'E') && (a[1] == 'g' || a[1] == 'G') &&
           (a[2] == 'a' || a[2] == 'A') && a[3] == 0;
}
}  // namespace

void G3LINE(int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint16_t pattern, int colour,
            bool xor_mode, bool skip_last) {
    // An empty clip rectangle, as after closegraph, leaves nothing to draw.
    if (g3.cx0 > g3.cx1 || g3.cy0 > g3.cy1) return;
    const int64_t dx = std::llabs(x2 - x1), dy = std::llabs(y2 - y1);
    const bool x_major = dx >= dy;
    // Major axis a, minor axis b; step i sets a = a1 + sa i and
    // b = b1 + sb floor((2 i db + da) / (2 da)).
    const int64_t a1 = x_major ? x1 : y1, b1 = x_major ? y1 : x1;
    const int64_t da = x_major ? dx : dy, db = x_major ? dy : dx;
    const int64_t sa = (x_major ? x2 - x1 : y2 - y1) < 0 ? -1 : 1;
    const int64_t sb = (x_major ? y2 - y1 : x2 - x1) < 0 ? -1 : 1;
    const int64_t amin = x_major ? g3.cx0 : g3.cy0, amax = x_major ? g3.cx1 : g3.cy1;
    const int64_t bmin = x_major ? g3.cy0 : g3.cx0, bmax = x_major ? g3.cy1 : g3.cx1;
    int64_t n = da;
    if (skip_last) {
        // A line of one pixel without its last pixel is empty; drawpoly depends on this for
        // repeated points.
        if (n == 0) return;
        --n;
    }
    // da is the larger difference, so 0 means both ends coincide. The division by 2 da below needs
    // this case out of the way.
    if (da == 0) {   // a single point
        if ((pattern & 0x8000) != 0) G3PIXEL(x1, y1, colour, xor_mode);
        return;
    }
    // Clipping narrows the range of steps i0 to i1 and leaves the end points alone, so a clipped
    // line sets the same pixels as the visible part of the whole line.
    int64_t i0 = 0, i1 = n;
    // Steps whose major coordinate is inside.
    if (sa > 0) {
        i0 = std::max(i0, amin - a1);
        i1 = std::min(i1, amax - a1);
    } else {
        i0 = std::max(i0, a1 - amax);
        i1 = std::min(i1, a1 - amin);
    }
    // Steps whose minor coordinate is inside: f(i) in [lo, hi].
    const int64_t lo = sb > 0 ? bmin - b1 : b1 - bmax;
    const int64_t hi = sb > 0 ? bmax - b1 : b1 - bmin;
    // Without minor movement f(i) is 0 throughout, and the divisions by db below would fail.
    if (db == 0) {
        if (lo > 0 || hi < 0) return;
    } else {
        // 128-bit: with 32-bit ends the products reach 2^65.
        using i128 = __int128;
        // Solves f(i) >= lo for the smallest step. With da = 10, db = 4 and lo = 1 it is the
        // ceiling of 10 / 8, which is 2: f(1) is 0 and f(2) is 1.
        const i128 first = G3CEIL_DIV128(2 * i128(da) * lo - da, 2 * i128(db));
        const i128 last = G3FLOOR_DIV128(2 * i128(da) * (i128(hi) + 1) - da - 1, 2 * i128(db));
        // Compared in 128 bits before narrowing. A bound beyond the range becomes one step past
        // its end, which makes the range empty.
        if (first > i0) i0 = first > i128(i1) ? i1 + 1 : int64_t(first);
        if (last < i1) i1 = last < i128(i0) ? i0 - 1 : int64_t(last);
    }
    if (i0 > i1) return;
    // Enters the stepping at i0 directly instead of walking there, so the hidden part of a long
    // line costs nothing.
    const __int128 q = 2 * __int128(i0) * db + da;
    int64_t m = int64_t(q / (2 * da)), r = int64_t(q % (2 * da));
    const uint32_t stride = 80;
    for (int64_t i = i0; i <= i1; ++i) {
        // The pattern is counted from the line's own start and not from the clip edge, so dashes
        // stay put when the clip changes.
        if ((pattern >> (15 - (i & 15))) & 1) {
            const int64_t a = a1 + sa * i, b = b1 + sb * m;
            const int64_t x = x_major ? a : b, y = x_major ? b : a;
            const uint32_t off = uint32_t(y) * stride + uint32_t(x >> 3);
            const uint8_t bit = uint8_t(0x80u >> (x & 7));
            for (int p = 0; p < 4; ++p) {
                uint8_t &byte = pc_plane(p)[off];
                if (xor_mode) {
                    if (colour & (1 << p)) byte ^= bit;
                } else if (colour & (1 << p)) {
                    byte |= bit;
                } else {
                    byte &= uint8_t(~bit);
                }
            }
        }
        // db is at most da, so the remainder passes 2 da at most once a step and a single
        // subtraction is enough.
        r += 2 * db;
        if (r >= 2 * da) {
            r -= 2 * da;
            ++m;
        }
    }
}

// ---- set-up ----

void detectgraph(int *graphdriver, int *graphmode) {
    // On a terminal the mode is left untouched; only the driver and the stored result carry the
    // failure.
    if (pc_screen() == PC_SCREEN_TERMINAL) {
        *graphdriver = grNotDetected;
        g3.result = grNotDetected;
        return;
    }
    if (G3DETECT_EGA()) {
        *graphdriver = EGA;
        *graphmode = EGAHI;
    } else {
        *graphdriver = VGA;
        *graphmode = VGAHI;
    }
}

void initgraph(int *graphdriver, int *graphmode, const char *) {
    int driver = *graphdriver, mode = *graphmode;
    // A failure is reported twice, in the caller's driver variable and through graphresult.
    auto fail = [&](int code) {
        g3.result = code;
        *graphdriver = code;
    };
    // An open screen is closed before the request is checked, so a failed call leaves graphics
    // closed.
    if (g3.open) closegraph();
    if (pc_screen() == PC_SCREEN_TERMINAL) return fail(grNotDetected);
    const bool ega_only = G3DETECT_EGA();
    if (driver == DETECT) {
        driver = ega_only ? EGA : VGA;
        mode = ega_only ? EGAHI : VGAHI;
    }
    int32_t height;
    // Only the 640-wide modes are accepted: 350 rows for EGA, 480 or 350 for VGA.
    if (driver == EGA || driver == EGA64) {
        if (mode != EGAHI) return fail(grInvalidMode);
        height = 350;
    } else if (driver == VGA) {
        if (ega_only) return fail(grNotDetected);
        if (mode == VGAHI) height = 480;
        else if (mode == VGAMED) height = 350;
        else return fail(grInvalidMode);
    } else if (driver > 0 && driver <= PC3270) {
        // A driver number in the known range is valid but its adapter is not present; other
        // numbers are invalid.
        return fail(grNotDetected);
    } else {
        return fail(grInvalidDriver);
    }
    // Tested before the mode switch, so a missing default font leaves the text screen as it was.
    if (!pc_font_bitmap(8)) return fail(grFontNotFound);
    pc_video_set_mode(height == 480 ? PC_MODE_VGA : PC_MODE_EGA);
    // G3DEFAULTS keeps these fields and derives the viewport and clip rectangle from the size, so
    // they have to be set first.
    g3.open = true;
    g3.driver = driver;
    g3.mode = mode;
    g3.width = 640;
    g3.height = height;
    g3.result = grOk;
    G3DEFAULTS();
    *graphdriver = driver;
    *graphmode = mode;
    pc_touch();
}

void closegraph(void) {
    if (!g3.open) return;
    g3.open = false;
    g3.mode = -1;
    // The size is zeroed before G3DEFAULTS so that the reset produces an empty clip rectangle; the
    // other order would leave drawing enabled in text mode.
    g3.width = 0;
    g3.height = 0;
    G3DEFAULTS();
    pc_video_set_mode(PC_MODE_TEXT80);
}

// Resets settings only; the pixels on the screen stay.
void graphdefaults(void) { G3DEFAULTS(); }

int graphresult(void) {
    // Reading the result clears it, so a caller that needs it twice must keep it.
    const int r = g3.result;
    g3.result = grOk;
    return r;
}

const char *grapherrormsg(int errorcode) {
    switch (errorcode) {
    case grOk: return "No error";
    case grNoInitGraph: return "(BGI) graphics not installed";
    case grNotDetected: return "Graphics hardware not detected";
    case grFileNotFound: return "Device driver file not found";
    case grInvalidDriver: return "Invalid device driver file";
    case grNoLoadMem: return "Not enough memory to load driver";
    case grNoScanMem: return "Out of memory in scan fill";
    case grNoFloodMem: return "Out of memory in flood fill";
    case grFontNotFound: return "Font file not found";
    case grNoFontMem: return "Not enough memory to load font";
    case grInvalidMode: return "Invalid graphics mode for selected driver";
    case grError: return "Graphics error";
    case grIOerror: return "Graphics I/O error";
    case grInvalidFont: return "Invalid font file";
    case grInvalidFontNum: return "Invalid font number";
    case grInvalidVersion: return "Invalid version number";
    default: return "Graphics error";
    }
}

// While closed the answer is a negative error code, and the stored result is not changed.
int getgraphmode(void) { return g3.open ? g3.mode : grNoInitGraph; }
// With graphics closed this and getmaxy answer -1.
int32_t getmaxx(void) { return g3.width - 1; }
int32_t getmaxy(void) { return g3.height - 1; }
int getmaxcolor(void) { return 15; }

// Pixels are taller than wide at 350 rows, hence the smaller x figure. arc uses the ratio to
// shorten the vertical radius.
void getaspectratio(int *xasp, int *yasp) {
    *xasp = g3.height == 350 ? 7750 : 10000;
    *yasp = 10000;
}

// ---- viewport, colours, settings ----

void setviewport(int32_t left, int32_t top, int32_t right, int32_t bottom, int clip) {
    // The corners are screen coordinates, not relative to the old viewport. A refused call changes
    // nothing but the result, and with graphics closed the size of 0 refuses every call.
    if (left < 0 || top < 0 || right >= g3.width || bottom >= g3.height || left > right ||
        top > bottom) {
        g3.result = grError;
        return;
    }
    g3.vp = viewporttype{left, top, right, bottom, clip ? 1 : 0};
    // The current position is relative to the viewport, so it returns to the new origin.
    g3.cpx = 0;
    g3.cpy = 0;
    G3SET_CLIP();
}

void getviewsettings(viewporttype *vp) { *vp = g3.vp; }

void clearviewport(void) {
    const int style = g3.fillstyle, colour = g3.fillcolor;
    // The empty style's rows are all clear, so G3SPAN writes colour 0 whatever the fill colour is.
    g3.fillstyle = EMPTY_FILL;
    const int32_t sx0 = g3.cx0, sy0 = g3.cy0, sx1 = g3.cx1, sy1 = g3.cy1;
    // Clipping may be off, in which case the clip rectangle is the whole screen; it is set to the
    // viewport for the clearing and then restored.
    g3.cx0 = std::max<int32_t>(g3.vp.left, 0);
    g3.cy0 = std::max<int32_t>(g3.vp.top, 0);
    g3.cx1 = std::min<int32_t>(g3.vp.right, g3.width - 1);
    g3.cy1 = std::min<int32_t>(g3.vp.bottom, g3.height - 1);
    for (int64_t y = g3.cy0; y <= g3.cy1; ++y) G3SPAN(y, g3.cx0, g3.cx1);
    g3.cx0 = sx0; g3.cy0 = sy0; g3.cx1 = sx1; g3.cy1 = sy1;
    g3.fillstyle = style;
    g3.fillcolor = colour;
    g3.cpx = 0;
    g3.cpy = 0;
    pc_touch();
}

void cleardevice(void) {
    // Clears all four planes over the whole screen, regardless of the viewport. With graphics
    // closed the planes belong to text mode and are left alone.
    if (g3.height > 0)
        for (int p = 0; p < 4; ++p) std::memset(pc_plane(p), 0, std::size_t(g3.height) * 80);
    g3.cpx = 0;
    g3.cpy = 0;
    pc_touch();
}

void setcolor(int color) { g3.color = color & 15; }
int getcolor(void) { return g3.color; }
void setbkcolor(int color) {
    g3.bkcolor = color & 15;
    // Only palette entry 0 changes, so pixels already drawn in colour 0 take the new background
    // without being redrawn.
    pc_adapter_set_palette(0, uint8_t(color & 15));
    pc_touch();
}
int getbkcolor(void) { return g3.bkcolor; }
// Any mode other than XOR_PUT counts as copying.
void setwritemode(int mode) { g3.writemode = (mode == XOR_PUT) ? XOR_PUT : COPY_PUT; }

void setlinestyle(int linestyle, unsigned upattern, int thickness) {
    // Checked before anything is stored, so a refused call keeps the previous line settings.
    if (linestyle < SOLID_LINE || linestyle > USERBIT_LINE ||
        (thickness != NORM_WIDTH && thickness != THICK_WIDTH)) {
        g3.result = grError;
        return;
    }
    g3.linestyle = linestyle;
    g3.upattern = upattern & 0xFFFF;
    g3.thickness = thickness;
    // The caller's pattern is stored for getlinesettings with each style, but takes effect only
    // with the user style.
    g3.pattern = linestyle == USERBIT_LINE ? uint16_t(upattern) : line_patterns[linestyle];
}

void getlinesettings(linesettingstype *ls) { *ls = {g3.linestyle, g3.upattern, g3.thickness}; }

void setfillstyle(int pattern, int color) {
    // The user pattern cannot be chosen here, since its eight rows are given through
    // setfillpattern.
    if (pattern < EMPTY_FILL || pattern >= USER_FILL) {
        g3.result = grError;
        return;
    }
    g3.fillstyle = pattern;
    g3.fillcolor = color & 15;
}

void setfillpattern(const char *upattern, int color) {
    // The rows are copied, so the caller's array need not outlive the call.
    for (int i = 0; i < 8; ++i) g3.userfill[i] = uint8_t(upattern[i]);
    g3.fillstyle = USER_FILL;
    g3.fillcolor = color & 15;
}

void getfillsettings(fillsettingstype *fs) { *fs = {g3.fillstyle, g3.fillcolor}; }

// ---- lines and shapes ----

void moveto(int32_t x, int32_t y) { g3.cpx = x; g3.cpy = y; }
void moverel(int32_t dx, int32_t dy) { g3.cpx += dx; g3.cpy += dy; }
int32_t getx(void) { return int32_t(g3.cpx); }
int32_t gety(void) { return int32_t(g3.cpy); }

void line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // Widened to 64 bits before the viewport offset is added, so large coordinates do not
    // overflow. The current position is neither used nor moved.
    G3LINE_STYLED(int64_t(x1) + g3.vp.left, int64_t(y1) + g3.vp.top, int64_t(x2) + g3.vp.left,
                  int64_t(y2) + g3.vp.top, G3XOR(), false);
    pc_touch();
}

void lineto(int32_t x, int32_t y) {
    // The end pixel is included, and a following lineto starts on that same pixel; drawpoly is the
    // call that sets joints once.
    G3LINE_STYLED(g3.cpx + g3.vp.left, g3.cpy + g3.vp.top, int64_t(x) + g3.vp.left,
                  int64_t(y) + g3.vp.top, G3XOR(), false);
    g3.cpx = x;
    g3.cpy = y;
    pc_touch();
}

void linerel(int32_t dx, int32_t dy) { lineto(int32_t(g3.cpx + dx), int32_t(g3.cpy + dy)); }

void rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const int64_t l = int64_t(left) + g3.vp.left, t = int64_t(top) + g3.vp.top;
    const int64_t r = int64_t(right) + g3.vp.left, b = int64_t(bottom) + g3.vp.top;
    // Four sides, each leaving out its last pixel, so that every corner is
    // set once; a rectangle of no height or width is one line.
    if (l == r || t == b) {
        G3LINE_STYLED(l, t, r, b, G3XOR(), false);
    } else {
        // Going round in one direction, the pixel each side leaves out is the first of the next.
        // In XOR mode a corner set twice would vanish.
        G3LINE_STYLED(l, t, r, t, G3XOR(), true);
        G3LINE_STYLED(r, t, r, b, G3XOR(), true);
        G3LINE_STYLED(r, b, l, b, G3XOR(), true);
        G3LINE_STYLED(l, b, l, t, G3XOR(), true);
    }
    pc_touch();
}

void drawpoly(int numpoints, const int32_t *points) {
    if (numpoints < 1) return;
    const int64_t ox = g3.vp.left, oy = g3.vp.top;
    if (numpoints == 1) {
        G3LINE_STYLED(points[0] + ox, points[1] + oy, points[0] + ox, points[1] + oy, G3XOR(),
                      false);
        pc_touch();
        return;
    }
    // Each segment leaves out its end point, which the next one starts
    // with; the very last point is set unless it closes the figure.
    for (int i = 0; i + 1 < numpoints; ++i)
        G3LINE_STYLED(points[2 * i] + ox, points[2 * i + 1] + oy, points[2 * i + 2] + ox,
                      points[2 * i + 3] + oy, G3XOR(), true);
    const int last = numpoints - 1;
    // In a closed figure the first segment has already set the shared point, so setting it again
    // would cancel it in XOR mode.
    bool closed = points[0] == points[2 * last] && points[1] == points[2 * last + 1];
    if (closed) {   // a figure that never leaves its first point is that point
        bool moves = false;
        // When all points coincide, every segment above was empty and nothing has been drawn yet,
        // so the point still has to be set below.
        for (int i = 1; i < numpoints && !moves; ++i)
            moves = points[2 * i] != points[0] || points[2 * i + 1] != points[1];
        closed = moves;
    }
    if (!closed) {
        const int64_t x = points[2 * last] + ox, y = points[2 * last + 1] + oy;
        G3LINE_STYLED(x, y, x, y, G3XOR(), false);
    }
    pc_touch();
}

void fillpoly(int numpoints, const int32_t *points) {
    if (numpoints < 2) return;
    const int64_t ox = g3.vp.left, oy = g3.vp.top;
    int64_t ymin = INT64_MAX, ymax = INT64_MIN;
    for (int i = 0; i < numpoints; ++i) {
        ymin = std::min<int64_t>(ymin, points[2 * i + 1] + oy);
        ymax = std::max<int64_t>(ymax, points[2 * i + 1] + oy);
    }
    // Only rows inside the clip rectangle are scanned, so a huge polygon costs no more than its
    // visible rows.
    ymin = std::max<int64_t>(ymin, g3.cy0);
    ymax = std::min<int64_t>(ymax, g3.cy1);
    struct crossing { double x; int64_t first, last; };
    std::vector<crossing> xs;
    for (int64_t y = ymin; y <= ymax; ++y) {
        xs.clear();
        for (int i = 0; i < numpoints; ++i) {
            // The last point connects back to the first. If the caller already closed the figure,
            // that edge has no height and is skipped.
            const int j = (i + 1) % numpoints;
            int64_t x0 = points[2 * i] + ox, y0 = points[2 * i + 1] + oy;
            int64_t x1 = points[2 * j] + ox, y1 = points[2 * j + 1] + oy;
            if (y0 == y1) continue;
            if (y0 > y1) { std::swap(x0, x1); std::swap(y0, y1); }
            // An edge covers its upper end but not its lower one. A vertex between two edges is
            // therefore counted once when the outline passes through it, and the crossings in a
            // row always come in pairs.
            if (y < y0 || y >= y1) continue;
            // x = x0 + (y - y0)(x1 - x0) / (y1 - y0), exactly.
            const __int128 num = __int128(y - y0) * (x1 - x0), den = y1 - y0;
            // Each crossing is kept rounded both ways, so a span starts and ends inside the
            // figure. At x = 2.5 a left edge starts at 3 and a right edge ends at 2.
            xs.push_back({double(x0) + double(num) / double(den),
                          x0 + int64_t(G3CEIL_DIV128(num, den)),
                          x0 + int64_t(G3FLOOR_DIV128(num, den))});
        }
        std::sort(xs.begin(), xs.end(), [](const crossing &a, const crossing &b) { return a.x < b.x; });
        // Pairing the sorted crossings is the even-odd rule: where a figure overlaps itself twice,
        // the area stays unfilled.
        for (std::size_t k = 0; k + 1 < xs.size(); k += 2) G3SPAN(y, xs[k].first, xs[k + 1].last);
    }
    // The outline in the line settings, never in XOR.
    const int wm = g3.writemode;
    // In XOR the outline would invert against the fill just painted under it; the caller's mode is
    // put back afterwards.
    g3.writemode = COPY_PUT;
    // The outline needs an explicit closing point. The points go on without the viewport offset,
    // because drawpoly adds it.
    std::vector<int32_t> closed(points, points + 2 * numpoints);
    if (closed[0] != closed[std::size_t(2 * numpoints - 2)] ||
        closed[1] != closed[std::size_t(2 * numpoints - 1)]) {
        closed.push_back(points[0]);
        closed.push_back(points[1]);
    }
    drawpoly(int(closed.size() / 2), closed.data());
    g3.writemode = wm;
    pc_touch();
}

void bar(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    int64_t l = int64_t(left) + g3.vp.left, t = int64_t(top) + g3.vp.top;
    int64_t r = int64_t(right) + g3.vp.left, b = int64_t(bottom) + g3.vp.top;
    // The corners may come in any order.
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    // Rows are clipped here to keep the loop short; G3SPAN clips the columns.
    t = std::max<int64_t>(t, g3.cy0);
    b = std::min<int64_t>(b, g3.cy1);
    for (int64_t y = t; y <= b; ++y) G3SPAN(y, l, r);
    pc_touch();
}

void ellipse(int32_t x, int32_t y, int stangle, int endangle, int32_t xradius, int32_t yradius) {
    G3ELLIPSE(int64_t(x) + g3.vp.left, int64_t(y) + g3.vp.top, stangle, endangle, xradius, yradius);
    pc_touch();
}

void arc(int32_t x, int32_t y, int stangle, int endangle, int32_t radius) {
    int xasp, yasp;
    getaspectratio(&xasp, &yasp);
    // At 350 rows a radius of 100 becomes 77 vertically; at 480 rows it stays 100.
    const int64_t yr = int64_t(radius) * xasp / yasp;
    G3ELLIPSE(int64_t(x) + g3.vp.left, int64_t(y) + g3.vp.top, stangle, endangle, radius, yr);
    pc_touch();
}

void circle(int32_t x, int32_t y, int32_t radius) { arc(x, y, 0, 360, radius); }

void floodfill(int32_t x, int32_t y, int border) {
    const int64_t sx = int64_t(x) + g3.vp.left, sy = int64_t(y) + g3.vp.top;
    // A start outside the clip rectangle, or on the border colour, fills nothing.
    if (sx < g3.cx0 || sx > g3.cx1 || sy < g3.cy0 || sy > g3.cy1) return;
    border &= 15;
    if (pc_adapter_pixel(int32_t(sx), int32_t(sy)) == border) return;
    // The runs found so far, per row (start -> end).  They never overlap, so
    // a pixel is taken when the run starting at or before it reaches it.
    // Kept per found row, so the fill costs in proportion to the region and
    // not to the viewport around it.
    std::unordered_map<int32_t, std::map<int32_t, int32_t>> runs;
    auto taken = [&](int32_t px, int32_t py) {
        const auto row = runs.find(py);
        if (row == runs.end()) return false;
        // upper_bound finds the first run starting after px, so the one before it is the only run
        // that could contain the pixel.
        auto it = row->second.upper_bound(px);
        if (it == row->second.begin()) return false;
        --it;
        return px <= it->second;
    };
    auto inside = [&](int32_t px, int32_t py) {
        return pc_adapter_pixel(px, py) != border && !taken(px, py);
    };
    // Span fill: take whole runs, queue the rows above and below.
    std::vector<std::pair<int32_t, int32_t>> stack{{int32_t(sx), int32_t(sy)}};
    std::vector<std::array<int32_t, 3>> spans;   // row, first, last
    while (!stack.empty()) {
        auto [px, py] = stack.back();
        stack.pop_back();
        // The same place can be queued from the row above and the row below, or be swallowed by
        // another run meanwhile, so it is tested again here.
        if (!inside(px, py)) continue;
        int32_t xa = px, xb = px;
        while (xa > g3.cx0 && inside(xa - 1, py)) --xa;
        while (xb < g3.cx1 && inside(xb + 1, py)) ++xb;
        // Recorded before the neighbouring rows are examined, so the search cannot come back to
        // these pixels and must end.
        runs[py][xa] = xb;
        spans.push_back({py, xa, xb});
        for (int d = -1; d <= 1; d += 2) {
            const int32_t ny = py + d;
            if (ny < g3.cy0 || ny > g3.cy1) continue;
            bool run = false;
            for (int32_t i = xa; i <= xb; ++i) {
                const bool in = inside(i, ny);
                // One entry for each stretch of open pixels is enough, because it is widened in
                // both directions when it is taken from the stack.
                if (in && !run) stack.push_back({i, ny});
                run = in;
            }
        }
    }
    // Painted once the region is known, so the fill colour never stands in
    // for the border during the search.
    std::sort(spans.begin(), spans.end());
    for (const auto &sp : spans) G3SPAN(sp[0], sp[1], sp[2]);
    pc_touch();
}

// ---- pixels and images ----

void putpixel(int32_t x, int32_t y, int color) {
    G3PIXEL(int64_t(x) + g3.vp.left, int64_t(y) + g3.vp.top, color & 15, false);
    pc_touch();
}

unsigned getpixel(int32_t x, int32_t y) {
    const int64_t ax = int64_t(x) + g3.vp.left, ay = int64_t(y) + g3.vp.top;
    // The limit is the screen and not the viewport, so pixels outside the viewport can be read;
    // off the screen the answer is 0.
    if (ax < 0 || ay < 0 || ax >= g3.width || ay >= g3.height) return 0;
    return pc_adapter_pixel(int32_t(ax), int32_t(ay));
}

uint32_t imagesize(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const int64_t w = std::llabs(int64_t(right) - left) + 1, h = std::llabs(int64_t(bottom) - top) + 1;
    // Four header bytes, then for each row four planes of whole bytes. An image 10 wide and 5 high
    // takes 4 + 5 * 4 * 2 = 44 bytes.
    const int64_t size = 4 + h * 4 * ((w + 7) / 8);
    // A size beyond 32 bits is reported as the largest value instead of wrapping to a small one.
    return size > 0xFFFFFFFFll ? 0xFFFFFFFFu : uint32_t(size);
}

void getimage(int32_t left, int32_t top, int32_t right, int32_t bottom, void *bitmap) {
    const int64_t l = std::min(left, right), t = std::min(top, bottom);
    const int64_t w = std::llabs(int64_t(right) - left) + 1, h = std::llabs(int64_t(bottom) - top) + 1;
    uint8_t *out = static_cast<uint8_t *>(bitmap);
    // Width and height are stored less one, low byte first, in 16 bits each. The buffer must hold
    // as many bytes as imagesize gives for the same corners.
    out[0] = uint8_t((w - 1) & 0xFF);
    out[1] = uint8_t(((w - 1) >> 8) & 0xFF);
    out[2] = uint8_t((h - 1) & 0xFF);
    out[3] = uint8_t(((h - 1) >> 8) & 0xFF);
    const int64_t bpr = (w + 7) / 8;
    uint8_t *p = out + 4;
    // Bits are only ever added below, so the area must start clear; pixels off the screen thereby
    // read as colour 0.
    std::memset(p, 0, std::size_t(h * 4 * bpr));
    for (int64_t row = 0; row < h; ++row) {
        const int64_t sy = t + row + g3.vp.top;
        for (int64_t col = 0; col < w; ++col) {
            const int64_t sx = l + col + g3.vp.left;
            if (sx < 0 || sy < 0 || sx >= g3.width || sy >= g3.height) continue;
            const uint8_t c = pc_adapter_pixel(int32_t(sx), int32_t(sy));
            // The four planes of a row follow one another, bpr bytes each, and putimage reads them
            // in the same layout.
            for (int pl = 0; pl < 4; ++pl)
                if (c & (1 << pl)) p[(row * 4 + pl) * bpr + col / 8] |= uint8_t(0x80 >> (col & 7));
        }
    }
}

void putimage(int32_t left, int32_t top, const void *bitmap, int op) {
    const uint8_t *in = static_cast<const uint8_t *>(bitmap);
    const int64_t w = int64_t(in[0] | (in[1] << 8)) + 1, h = int64_t(in[2] | (in[3] << 8)) + 1;
    const int64_t bpr = (w + 7) / 8;
    const uint8_t *p = in + 4;
    for (int64_t row = 0; row < h; ++row) {
        const int64_t sy = int64_t(top) + row + g3.vp.top;
        // Clipping is to the screen edges only; the viewport moves the image but does not cut it.
        if (sy < 0 || sy >= g3.height) continue;
        for (int64_t col = 0; col < w; ++col) {
            const int64_t sx = int64_t(left) + col + g3.vp.left;
            if (sx < 0 || sx >= g3.width) continue;
            int src = 0;
            for (int pl = 0; pl < 4; ++pl)
                if (p[(row * 4 + pl) * bpr + col / 8] & (0x80 >> (col & 7))) src |= 1 << pl;
            const int dst = pc_adapter_pixel(int32_t(sx), int32_t(sy));
            int v;
            switch (op) {
            case XOR_PUT: v = dst ^ src; break;
            case OR_PUT: v = dst | src; break;
            case AND_PUT: v = dst & src; break;
            // Inverting sets the high bits too, so the value is cut back to four: 5 becomes 10.
            case NOT_PUT: v = ~src & 15; break;
            default: v = src; break;
            }
            const uint32_t off = uint32_t(sy) * 80u + uint32_t(sx >> 3);
            const uint8_t bit = uint8_t(0x80u >> (sx & 7));
            // Every plane is written, clearing as well as setting, because the operation has
            // already been worked into v.
            for (int pl = 0; pl < 4; ++pl) {
                uint8_t &b = pc_plane(pl)[off];
                b = (v & (1 << pl)) ? uint8_t(b | bit) : uint8_t(b & ~bit);
            }
        }
    }
    pc_touch();
}
