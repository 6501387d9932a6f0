// pcgraph_impl: the graphics interface's state and pixel primitives, shared
// by its modules (pcgraph.cpp: set-up, lines, shapes, fills, images;
// pcgraphtext.cpp: text).  Not for the system's code.
#pragma once

#include <cstdint>

#include "platform/pcgraph.h"
#include "platform/pcvideo.h"

struct g3_state {
    bool open = false;
    int driver = 0, mode = -1;
    int32_t width = 0, height = 0;     // 0 x 0 while closed: nothing is drawn
    int result = grOk;
    viewporttype vp{0, 0, 0, 0, 1};
    int32_t cx0 = 0, cy0 = 0, cx1 = -1, cy1 = -1;   // clip rectangle, screen coordinates
    int color = 15, bkcolor = 0, writemode = COPY_PUT;
    int linestyle = SOLID_LINE, thickness = NORM_WIDTH;
    unsigned upattern = 0xFFFF;
    uint16_t pattern = 0xFFFF;          // the pattern of the current line style
    int fillstyle = SOLID_FILL, fillcolor = 15;
    uint8_t userfill[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    int64_t cpx = 0, cpy = 0;           // current position, viewport coordinates
    int font = DEFAULT_FONT, direction = HORIZ_DIR, charsize = 1;
    int multx = 1, divx = 1, multy = 1, divy = 1;
    int horiz = LEFT_TEXT, vert = TOP_TEXT;
};
extern g3_state g3;

// A pixel at screen coordinates, inside the clip rectangle only.
inline void G3PIXEL(int64_t x, int64_t y, int colour, bool xor_mode) {
    if (x < g3.cx0 || x > g3.cx1 || y < g3.cy0 || y > g3.cy1) return;
    const uint32_t off = uint32_t(y) * 80u + uint32_t(x >> 3);
    const uint8_t bit = uint8_t(0x80u >> (x & 7));
    for (int p = 0; p < 4; ++p) {
        uint8_t &b = pc_plane(p)[off];
        if (xor_mode) {
            if (colour & (1 << p)) b ^= bit;
        } else if (colour & (1 << p)) {
            b |= bit;
        } else {
            b &= uint8_t(~bit);
        }
    }
}

// A thin line between screen points in the given pattern (bit 15 first,
// restarting at the line's first pixel), clipped exactly: the pixels are
// those of the whole line that fall in the clip rectangle.  With
// 'skip_last' the end point is left out (polyline corners are set once).
void G3LINE(int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint16_t pattern, int colour,
            bool xor_mode, bool skip_last);
