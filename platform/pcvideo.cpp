// pcvideo: the video BIOS (interrupt 10h) over adapter memory, teletype
// output and the console.
//
// The BIOS state kept here: the mode, the cursor position and shape.  Text
// lives in pc_text_memory() as (character, attribute) pairs, 80 x 25; a mode
// change goes through pc_adapter_mode_changed (which clears the adapter) and
// then blanks text memory to spaces in attribute 07h as the BIOS does.  In
// graphics modes teletype output draws opaque character cells at the cursor
// and scrolls the planes.
#include "platform/pcvideo.h"

#include <cstring>

#include "platform/pcadapter.h"
#include "platform/pcscreen.h"
#include "platform/pcscreen_impl.h"
#include "platform/pcterm.h"

namespace {

uint8_t mode = PC_MODE_TEXT80;
uint8_t cur_row = 0, cur_col = 0;
uint8_t shape_first = 6, shape_last = 7;
bool text_ready = false;   // text memory blanked once at the first use

}  // namespace

// Unicode of every CP437 code (code 0, an empty cell, shows as a blank).
const uint16_t pc_cp437_unicode[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

namespace {

bool V3GRAPHICS(uint8_t m) { return !(m <= 3 || m == PC_MODE_MONO); }

void V3BLANK_TEXT() {
    uint8_t *t = pc_text_memory();
    for (int i = 0; i < 2000; ++i) {
        t[i * 2] = ' ';
        t[i * 2 + 1] = 0x07;
    }
    text_ready = true;
}

void V3READY() {
    if (!text_ready) {
        text_ready = true;
        if (!V3GRAPHICS(mode)) V3BLANK_TEXT();
    }
}

int V3ROWS() {
    if (mode == PC_MODE_VGA) return 30;
    return 25;
}

int V3CELL_HEIGHT() { return mode == PC_MODE_VGA ? 16 : mode == PC_MODE_EGA ? 14 : 8; }

// Scrolls the whole graphics screen up by one character row.
void V3GRAPHICS_SCROLL() {
    if (mode != PC_MODE_EGA && mode != PC_MODE_VGA) return;
    const int h = V3CELL_HEIGHT();
    const int lines = mode == PC_MODE_VGA ? 480 : 350;
    for (int p = 0; p < 4; ++p) {
        uint8_t *pl = pc_plane(p);
        std::memmove(pl, pl + h * 80, std::size_t((lines - h) * 80));
        std::memset(pl + (lines - h) * 80, 0, std::size_t(h * 80));
    }
    pc_touch();
}

}  // namespace

void pc_video_init(void) { V3READY(); }

void pc_video_set_mode(uint8_t m) {
    V3READY();
    mode = m;
    pc_adapter_mode_changed(m);
    cur_row = cur_col = 0;
    shape_first = (m == PC_MODE_MONO) ? 11 : 6;
    shape_last = (m == PC_MODE_MONO) ? 12 : 7;
    if (!V3GRAPHICS(m)) V3BLANK_TEXT();
    pc_touch();
}

void pc_video_get_mode(uint8_t *m, uint8_t *columns) {
    if (m) *m = mode == PC_MODE_HERC ? uint8_t(PC_MODE_MONO) : mode;
    if (columns) *columns = 80;
}

void pc_video_cursor_shape(uint8_t first, uint8_t last) {
    shape_first = first;
    shape_last = last;
    pc_touch();
}

void pc_video_get_cursor_shape(uint8_t *first, uint8_t *last) {
    if (first) *first = shape_first;
    if (last) *last = shape_last;
}

bool pc_video_cursor_visible(void) {
    if (V3GRAPHICS(mode)) return false;
    if (shape_first & 0x20) return false;
    return cur_row < 25 && cur_col < 80;
}

void pc_video_set_cursor(uint8_t row, uint8_t column) {
    cur_row = row;
    cur_col = column;
    pc_touch();
}

void pc_video_get_cursor(uint8_t *row, uint8_t *column) {
    if (row) *row = cur_row;
    if (column) *column = cur_col;
}

void pc_video_scroll(bool up, uint8_t lines, uint8_t top, uint8_t left, uint8_t bottom,
                     uint8_t right, uint8_t attribute) {
    V3READY();
    if (V3GRAPHICS(mode)) {
        // The planar modes scroll the rectangle of character cells in every
        // plane and fill what it leaves with the attribute's colour, as the
        // BIOS does; a count of 0 (or at least the height) blanks it.
        if (mode != PC_MODE_EGA && mode != PC_MODE_VGA) return;
        const int rows = V3ROWS();
        if (bottom >= rows) bottom = uint8_t(rows - 1);
        if (right > 79) right = 79;
        if (top > bottom || left > right) return;
        const int h = V3CELL_HEIGHT();
        const int height = bottom - top + 1;
        const int n = (lines == 0 || lines > height) ? height : lines;
        const std::size_t width = std::size_t(right - left + 1);
        for (int p = 0; p < 4; ++p) {
            uint8_t *pl = pc_plane(p);
            auto at = [&](int row, int y) { return pl + std::size_t((row * h + y) * 80 + left); };
            if (up) {
                for (int r = top; r + n <= bottom; ++r)
                    for (int y = 0; y < h; ++y) std::memmove(at(r, y), at(r + n, y), width);
            } else {
                for (int r = bottom; r - n >= top; --r)
                    for (int y = 0; y < h; ++y) std::memmove(at(r, y), at(r - n, y), width);
            }
            const uint8_t fill = (attribute >> p) & 1 ? 0xFF : 0x00;
            const int first = up ? bottom - n + 1 : top;
            for (int r = first; r < first + n; ++r)
                for (int y = 0; y < h; ++y) std::memset(at(r, y), fill, width);
        }
        pc_touch();
        return;
    }
    if (bottom > 24) bottom = 24;
    if (right > 79) right = 79;
    if (top > bottom || left > right) return;
    uint8_t *t = pc_text_memory();
    const int height = bottom - top + 1;
    const int n = (lines == 0 || lines > height) ? height : lines;
    const std::size_t width = std::size_t(right - left + 1) * 2;
    if (up) {
        for (int r = top; r + n <= bottom; ++r)
            std::memmove(t + (r * 80 + left) * 2, t + ((r + n) * 80 + left) * 2, width);
    } else {
        for (int r = bottom; r - n >= top; --r)
            std::memmove(t + (r * 80 + left) * 2, t + ((r - n) * 80 + left) * 2, width);
    }
    const int first = up ? bottom - n + 1 : top;
    for (int r = first; r < first + n; ++r)
        for (int c = left; c <= right; ++c) {
            t[(r * 80 + c) * 2] = ' ';
            t[(r * 80 + c) * 2 + 1] = attribute;
        }
    pc_touch();
}

void pc_video_tty(uint8_t ch) {
    V3READY();
    const bool graphics = V3GRAPHICS(mode);
    const int rows = V3ROWS();
    if (cur_row >= rows) cur_row = uint8_t(rows - 1);
    if (cur_col >= 80) cur_col = 79;
    switch (ch) {
    case 7:   // BEL: a PC beeps; the terminal has a bell of its own
        if (pc_screen_now() == PC_SCREEN_TERMINAL) pc_term_bell();
        return;
    case 8:
        if (cur_col > 0) --cur_col;
        pc_touch();
        return;
    case 10:
        break;
    case 13:
        cur_col = 0;
        pc_touch();
        return;
    default: {
        if (graphics) {
            pc_graphics_cell(cur_row, cur_col, ch, 15);
        } else {
            uint8_t *t = pc_text_memory();
            t[(cur_row * 80 + cur_col) * 2] = ch;   // the attribute stays
        }
        pc_touch();
        if (++cur_col < 80) return;
        cur_col = 0;
        break;
    }
    }
    // Line feed (also after the last column): down a row, scrolling at the bottom.
    if (cur_row + 1 < rows) {
        ++cur_row;
    } else if (graphics) {
        V3GRAPHICS_SCROLL();
    } else {
        const uint8_t attr = pc_text_memory()[(cur_row * 80 + cur_col) * 2 + 1];
        pc_video_scroll(true, 1, 0, 0, 24, 79, attr);
    }
    pc_touch();
}

void pc_console_write(const char *text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const uint8_t c = uint8_t(text[i]);
        if (c == '\n' && (i == 0 || text[i - 1] != '\r')) {
            pc_video_tty('\r');
            pc_video_tty('\n');
        } else if (c == '\t') {
            do pc_video_tty(' ');
            while (cur_col % 8 != 0);
        } else {
            pc_video_tty(c);
        }
    }
}

void pc_video_mode_info(pc_mode_info *info) {
    info->mode = mode;
    info->graphics = V3GRAPHICS(mode);
    pc_adapter_size(mode, &info->width, &info->height);
    info->columns = 80;
    info->rows = mode == PC_MODE_VGA ? 30 : 25;
}

void pc_cp437_utf8(uint8_t ch, std::string &out) {
    const uint32_t u = pc_cp437_unicode[ch];
    if (u < 0x80) {
        out += char(u);
    } else if (u < 0x800) {
        out += char(0xC0 | (u >> 6));
        out += char(0x80 | (u & 0x3F));
    } else {
        out += char(0xE0 | (u >> 12));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    }
}

int pc_utf8_cp437(const char *text, size_t length, size_t *used) {
    *used = 0;
    if (length == 0) return -1;
    const uint8_t b0 = uint8_t(text[0]);
    uint32_t u;
    size_t n;
    if (b0 < 0x80) { u = b0; n = 1; }
    else if ((b0 & 0xE0) == 0xC0) { u = b0 & 0x1F; n = 2; }
    else if ((b0 & 0xF0) == 0xE0) { u = b0 & 0x0F; n = 3; }
    else if ((b0 & 0xF8) == 0xF0) { u = b0 & 0x07; n = 4; }
    else { *used = 1; return -1; }
    if (length < n) return -1;   // *used stays 0: the character goes on
    for (size_t i = 1; i < n; ++i) {
        const uint8_t b = uint8_t(text[i]);
        if ((b & 0xC0) != 0x80) { *used = i; return -1; }
        u = (u << 6) | (b & 0x3F);
    }
    *used = n;
    // Only the shortest form of a scalar value is a character: an overlong
    // form (C0 9B for Esc), a surrogate or a value past 10FFFFh is refused,
    // so no byte sequence can slip a control character past a check.
    static const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (u < least[n] || (u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) return -1;
    if (u < 0x80) return int(u);   // ASCII, control characters included, stand for themselves
    for (int i = 1; i < 256; ++i)
        if (pc_cp437_unicode[i] == u) return i;
    if (u == 0x00A0) return 0xFF;
    return -1;
}
