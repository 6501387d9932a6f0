// pcgraphtext: text of the graphics interface.  The default font is the
// 8 x 8 CP437 face, each dot a size x size block; the stroked fonts are the
// Hershey fonts of pcfont.h, drawn as exact one-pixel strokes.  Text is
// transparent, in the current colour, never in XOR, clipped per pixel.
//
// Justification, with (x, y) the point given and W, H the text's width and
// height (textwidth, textheight):
// - along the text: left starts the text at x, centre at x - W / 2, right at
//   x - W (horizontal; vertical text runs upward and bottom/centre/top start
//   it at y, y + W / 2, y + W);
// - across the text, stroked fonts place their baseline: bottom on y, centre
//   H / 2 below, top H below (vertical: right on x, centre and left H / 2 and
//   H right of x, the tops of the letters facing left);
// - the default font places its cells in whole pixels: across the text the
//   top row (top), the bottom row (bottom) or the row H / 2 above the top
//   (centre) lies on y; vertical text has its left column (left), right
//   column (right) or the column H / 2 left of it (centre) on x, and its
//   bottom row (bottom) or top row (top) on y, or its top row at y - W / 2
//   (centre); horizontal text starts at x, at x - W / 2, or ends at x - 1
//   (right).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/pcfont.h"
#include "platform/pcgraph_impl.h"
#include "platform/pcscreen.h"

namespace {

int64_t G3TRUNC(double v) {   // toward zero, saturating
    if (std::isnan(v)) return 0;
    if (v >= 9.2e18) return INT64_MAX;
    if (v <= -9.2e18) return INT64_MIN;
    return int64_t(v);
}
int64_t G3ROUND(double v) { return G3TRUNC(std::floor(v + 0.5)); }

int G3BITMAP_SIZE() { return g3.charsize < 1 ? 1 : g3.charsize; }

void G3SCALES(double *sx, double *sy) {
    const pc_stroke_font *f = pc_font_stroke(g3.font);
    const double base = f ? f->scale : 1.0;
    if (g3.charsize == 0) {
        *sx = base * double(g3.multx) / double(g3.divx ? g3.divx : 1);
        *sy = base * double(g3.multy) / double(g3.divy ? g3.divy : 1);
    } else {
        *sx = base * double(g3.charsize) / 4.0;
        *sy = *sx;
    }
}

const pc_stroke_glyph &G3GLYPH(const pc_stroke_font *f, uint8_t c) {
    return f->glyphs[(c >= 32 && c <= 126) ? c - 32 : 0];
}

int64_t G3STROKE_UNITS(const pc_stroke_font *f, const char *text) {
    int64_t units = 0;
    for (const char *p = text; *p; ++p) {
        const pc_stroke_glyph &g = G3GLYPH(f, uint8_t(*p));
        units += g.right - g.left;
    }
    return units;
}

void G3BITMAP_TEXT(int64_t x, int64_t y, const char *text) {
    const uint8_t *font = pc_font_bitmap(8);
    if (!font) return;
    const int s = G3BITMAP_SIZE();
    const int64_t n = int64_t(std::strlen(text));
    const int64_t W = 8 * s * n, H = 8 * s;
    const bool vert = g3.direction == VERT_DIR;
    int64_t x0, y0;   // horizontal: top-left; vertical: left column, bottom row
    if (!vert) {
        x0 = g3.horiz == CENTER_TEXT ? x - W / 2 : g3.horiz == RIGHT_TEXT ? x - W : x;
        y0 = g3.vert == TOP_TEXT ? y : g3.vert == CENTER_TEXT ? y - H / 2 : y - H + 1;
    } else {
        x0 = g3.horiz == LEFT_TEXT ? x : g3.horiz == CENTER_TEXT ? x - H / 2 : x - H + 1;
        y0 = g3.vert == BOTTOM_TEXT ? y : g3.vert == CENTER_TEXT ? y + W / 2 - 1 : y + W - 1;
    }
    for (int64_t k = 0; k < n; ++k) {
        const uint8_t *rows = font + 8 * uint8_t(text[k]);
        for (int gy = 0; gy < 8; ++gy)
            for (int gx = 0; gx < 8; ++gx) {
                if (!(rows[gy] & (0x80 >> gx))) continue;
                for (int a = 0; a < s; ++a)
                    for (int b = 0; b < s; ++b) {
                        if (!vert)
                            G3PIXEL(x0 + (8 * k + gx) * s + a, y0 + gy * s + b, g3.color, false);
                        else
                            G3PIXEL(x0 + gy * s + b, y0 - ((8 * k + gx) * s + a), g3.color, false);
                    }
            }
    }
}

void G3STROKE_TEXT(const pc_stroke_font *f, int64_t x, int64_t y, const char *text) {
    double sx, sy;
    G3SCALES(&sx, &sy);
    const int64_t W = G3ROUND(double(G3STROKE_UNITS(f, text)) * sx);
    const int64_t H = G3ROUND(PC_STROKE_CAP * sy);
    const bool vert = g3.direction == VERT_DIR;
    int64_t ox, oy;   // the origin of the first letter on the baseline
    if (!vert) {
        ox = g3.horiz == CENTER_TEXT ? x - W / 2 : g3.horiz == RIGHT_TEXT ? x - W : x;
        oy = g3.vert == BOTTOM_TEXT ? y : g3.vert == CENTER_TEXT ? y + H / 2 : y + H;
    } else {
        ox = g3.horiz == RIGHT_TEXT ? x : g3.horiz == CENTER_TEXT ? x + H / 2 : x + H;
        oy = g3.vert == BOTTOM_TEXT ? y : g3.vert == CENTER_TEXT ? y + W / 2 : y + W;
    }
    int64_t cum = 0;
    for (const char *p = text; *p; ++p) {
        const pc_stroke_glyph &g = G3GLYPH(f, uint8_t(*p));
        bool pen = false;
        int64_t px = 0, py = 0;
        for (std::size_t i = 0; i + 1 < g.points.size(); i += 2) {
            if (g.points[i] == PC_PEN_UP) {
                pen = false;
                continue;
            }
            const double u = double(cum + g.points[i] - g.left);
            const double v = double(PC_STROKE_BASELINE - g.points[i + 1]);
            const int64_t du = G3ROUND(u * sx), dv = G3ROUND(v * sy);
            const int64_t qx = vert ? ox - dv : ox + du, qy = vert ? oy - du : oy - dv;
            if (pen) G3LINE(px, py, qx, qy, 0xFFFF, g3.color, false, false);
            px = qx;
            py = qy;
            pen = true;
        }
        cum += g.right - g.left;
    }
}

}  // namespace

void settextstyle(int font, int direction, int charsize) {
    if (font < DEFAULT_FONT || font > GOTHIC_FONT) {
        g3.result = grInvalidFontNum;
        return;
    }
    if (font != DEFAULT_FONT && !pc_font_stroke(font)) {
        g3.result = grFontNotFound;
        font = DEFAULT_FONT;
    }
    g3.font = font;
    g3.direction = direction == VERT_DIR ? VERT_DIR : HORIZ_DIR;
    g3.charsize = std::clamp(charsize, 0, 10);
}

void setusercharsize(int multx, int divx, int multy, int divy) {
    if (multx <= 0 || divx <= 0 || multy <= 0 || divy <= 0) return;
    g3.multx = multx;
    g3.divx = divx;
    g3.multy = multy;
    g3.divy = divy;
}

void settextjustify(int horiz, int vert) {
    if (horiz < LEFT_TEXT || horiz > RIGHT_TEXT || vert < BOTTOM_TEXT || vert > TOP_TEXT) {
        g3.result = grError;
        return;
    }
    g3.horiz = horiz;
    g3.vert = vert;
}

void gettextsettings(textsettingstype *ts) {
    *ts = {g3.font, g3.direction, g3.charsize, g3.horiz, g3.vert};
}

int32_t textwidth(const char *text) {
    if (g3.font == DEFAULT_FONT) return int32_t(8 * G3BITMAP_SIZE() * int64_t(std::strlen(text)));
    const pc_stroke_font *f = pc_font_stroke(g3.font);
    if (!f) return 0;
    double sx, sy;
    G3SCALES(&sx, &sy);
    return int32_t(G3ROUND(double(G3STROKE_UNITS(f, text)) * sx));
}

int32_t textheight(const char *) {
    if (g3.font == DEFAULT_FONT) return 8 * G3BITMAP_SIZE();
    double sx, sy;
    G3SCALES(&sx, &sy);
    return int32_t(G3ROUND(PC_STROKE_CAP * sy));
}

void outtextxy(int32_t x, int32_t y, const char *text) {
    const int64_t ax = int64_t(x) + g3.vp.left, ay = int64_t(y) + g3.vp.top;
    const pc_stroke_font *f = g3.font == DEFAULT_FONT ? nullptr : pc_font_stroke(g3.font);
    if (f)
        G3STROKE_TEXT(f, ax, ay, text);
    else
        G3BITMAP_TEXT(ax, ay, text);
    pc_touch();
}

void outtext(const char *text) {
    outtextxy(int32_t(g3.cpx), int32_t(g3.cpy), text);
    if (g3.direction == HORIZ_DIR && g3.horiz == LEFT_TEXT) g3.cpx += textwidth(text);
    if (g3.direction == VERT_DIR && g3.vert == BOTTOM_TEXT) g3.cpy -= textwidth(text);
}
