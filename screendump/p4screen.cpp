// p4screen: layouts, pixel addresses and row scans over video memory.
//
// Planar screens are read through the graphics controller as on the real
// adapter: read mode 0 with read map select for one pixel, read mode 1 with
// colour compare for a row scan, so that one byte read marks eight pixels.
#include "screendump/p4screen.h"

#include "platform/pcvideo.h"

dump_screen_layout screen_layout;
uint64_t dump_adapter_reads = 0;

namespace {
struct P3ENTRY {
    int16_t last_x, last_y, kind;
    uint16_t segment;
    int16_t bytes_per_line;
};

P3ENTRY layouts[11] = {
    {319, 199, P4_KIND_CGA4, 0xB800, 80},
    {639, 199, P4_KIND_CGA2, 0xB800, 80},
    {719, 347, P4_KIND_HERC, 0xB000, 90},
    {319, 199, P4_KIND_PLANAR, 0xA000, 40},
    {639, 199, P4_KIND_PLANAR, 0xA000, 80},
    {639, 349, P4_KIND_PLANAR, 0xA000, 80},
    {639, 349, P4_KIND_PLANAR, 0xA000, 80},
    {639, 479, P4_KIND_PLANAR, 0xA000, 80},
    {639, 479, P4_KIND_PLANAR, 0xA000, 80},
    {0, 0, P4_KIND_PLANAR, 0xA000, 0},
    {0, 0, P4_KIND_PLANAR, 0xA000, 0},
};

// Layout entry of a code, or -1 for a code without one.
int P3ENTRY_OF(int16_t code) {
    if (code < 0) return -1;
    if (code <= 5 || code == 7 || code == 8) return 0;
    switch (code) {
    case 6: return 1;
    case 9: return 2;
    case 13: return 3;
    case 14: return 4;
    case 15: return 5;
    case 16: return 6;
    case 17: return 7;
    case 18: return 8;
    default: break;
    }
    if (code >= 19) return (code & 1) ? 10 : 9;
    return -1;
}

uint8_t P3PEEK(uint16_t offset) {
    ++dump_adapter_reads;
    return pc_peekb(screen_layout.segment, offset);
}

void P3OUT(uint16_t index_port, uint8_t index, uint8_t value) {
    pc_outp(index_port, index);
    pc_outp(uint16_t(index_port + 1), value);
}

// Register reset with the given mode register value (0: read mode 0 and
// write mode 0; 0Ah: read mode 1 for colour compare).
void P3RESET(uint8_t mode) {
    P3OUT(0x3C4, 2, 0xFF);   // map mask: all planes
    P3OUT(0x3CE, 3, 0);      // data rotate: none, replace
    P3OUT(0x3CE, 5, mode);
    P3OUT(0x3CE, 8, 0xFF);   // bit mask: all bits
}

// Offset of the byte holding pixel (x, y) in the layout's segment.
uint16_t P3OFFSET(int32_t x, int32_t y) {
    const int32_t bpl = screen_layout.bytes_per_line;
    switch (screen_layout.kind) {
    case P4_KIND_CGA4: return uint16_t((y & 1) * 0x2000 + (y / 2) * bpl + x / 4);
    case P4_KIND_CGA2: return uint16_t((y & 1) * 0x2000 + (y / 2) * bpl + x / 8);
    case P4_KIND_HERC: return uint16_t((y & 3) * 0x2000 + (y / 4) * bpl + x / 8);
    default: return uint16_t(y * bpl + x / 8);
    }
}
}  // namespace

int16_t dump_plane_count(int16_t code) {
    if (code <= 3) return 1;
    if (code <= 6) return 2;
    if (code == 7) return 1;
    if (code <= 9) return 2;
    if (code <= 16) return 4;
    if (code == 17) return 1;
    return 4;
}

int16_t dump_set_video_mode(int16_t code) {
    const int e = P3ENTRY_OF(code);
    if (e < 0) return 0;
    const P3ENTRY &t = layouts[e];
    screen_layout.last_x = t.last_x;
    screen_layout.last_y = t.last_y;
    screen_layout.kind = t.kind;
    if (code >= 13) {
        screen_layout.segment = 0xA000;
        screen_layout.bytes_per_line = int16_t((t.last_x + 1) / 8);
    } else {
        screen_layout.segment = t.segment;
        screen_layout.bytes_per_line = t.kind == P4_KIND_HERC ? 90 : 80;
    }
    screen_layout.code = code;
    return 1;
}

void dump_set_screen_size(int16_t width, int16_t height) {
    for (int e = 9; e <= 10; ++e) {
        layouts[e].last_x = int16_t(width - 1);
        layouts[e].last_y = int16_t(height - 1);
        layouts[e].bytes_per_line = int16_t(width / 8);
    }
}

void reset_graphics_registers(void) { P3RESET(0); }

int16_t read_pixel(int16_t x, int16_t y) {
    const uint16_t off = P3OFFSET(x, y);
    switch (screen_layout.kind) {
    case P4_KIND_CGA4:
        return int16_t((P3PEEK(off) >> (2 * (3 - (x & 3)))) & 3);
    case P4_KIND_CGA2:
    case P4_KIND_HERC:
        return int16_t((P3PEEK(off) >> (7 - (x & 7))) & 1);
    default: break;
    }
    P3RESET(0);
    pc_outp(0x3CE, 4);                        // read map select
    int16_t colour = 0;
    for (int plane = 3; plane >= 0; --plane) {
        pc_outp(0x3CF, uint8_t(plane));
        colour = int16_t((colour << 1) | ((P3PEEK(off) >> (7 - (x & 7))) & 1));
    }
    pc_outp(0x3CE, 8);
    return colour;
}

int16_t scan_row(int16_t x, int16_t y, int16_t colour, int16_t direction) {
    const bool four = screen_layout.kind == P4_KIND_CGA4;
    const int ppb = four ? 4 : 8;
    const uint16_t at = P3OFFSET(x, y);
    const uint16_t first = uint16_t(at - x / ppb);
    const int32_t count = screen_layout.bytes_per_line;
    bool never = false;
    uint8_t repeat = 0;
    switch (screen_layout.kind) {
    case P4_KIND_PLANAR:
        P3OUT(0x3CE, 2, uint8_t(colour & 15));   // colour compare
        P3RESET(0x0A);
        never = colour < 0 || colour > 15;
        break;
    case P4_KIND_CGA4:
        never = colour < 0 || colour > 3;
        repeat = uint8_t((colour & 3) * 0x55);
        break;
    default:
        never = colour < 0 || colour > 1;
        break;
    }
    if (never) return -1;
    // Marked pixels of one byte, leftmost pixel in the top bit of 'ppb' bits.
    auto marks = [&](uint16_t off) -> unsigned {
        const uint8_t b = P3PEEK(off);
        if (screen_layout.kind == P4_KIND_PLANAR) return b;
        if (!four) return colour == 0 ? uint8_t(~b) : b;
        unsigned m = 0;
        for (int i = 0; i < 4; ++i) {
            const int shift = 2 * (3 - i);
            if (((b >> shift) & 3) == ((repeat >> shift) & 3)) m |= 8u >> i;
        }
        return m;
    };
    const int place = x % ppb;
    const unsigned top = 1u << (ppb - 1);
    const unsigned all = (1u << ppb) - 1;
    if (direction == P4_FORWARD) {
        unsigned mask = (all >> place);
        for (int32_t i = x / ppb; i < count; ++i) {
            const unsigned m = marks(uint16_t(first + i)) & mask;
            mask = all;
            if (!m) continue;
            for (int b = 0; b < ppb; ++b)
                if (m & (top >> b)) return int16_t(i * ppb + b);
        }
        return -1;
    }
    unsigned mask = all & ~(all >> (place + 1));
    for (int32_t i = x / ppb; i >= 0; --i) {
        const unsigned m = marks(uint16_t(first + i)) & mask;
        mask = all;
        if (!m) continue;
        for (int b = ppb - 1; b >= 0; --b)
            if (m & (top >> b)) return int16_t(i * ppb + b);
    }
    return -1;
}
