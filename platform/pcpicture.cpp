// pcpicture: the presented picture.  pc_render_frame turns adapter memory of
// the current mode into RGB pixels (the window, the script screen's PNG
// pictures and the tests all use it); pc_graphics_cell draws console text
// into the planes in graphics modes.
//
// Layouts read: text modes, 80 x 25 (character, attribute) pairs drawn with
// the 8 x 16 face into 640 x 400; EGA/VGA, four planes, byte y * 80 + x / 8;
// CGA 320 x 200 (2 bits a pixel) and 640 x 200 (1 bit), even rows at B800:0000
// and odd rows at B800:2000, 80 bytes a row; Hercules 720 x 348, row y at
// B000:2000h * (y % 4) + 90 * (y / 4); the planar modes 0Dh to 12h with rows
// of width / 8 bytes.
#include <png.h>

#include <cstdio>

#include "platform/pcadapter.h"
#include "platform/pcfont.h"
#include "platform/pcmouse.h"
#include "platform/pcscreen.h"
#include "platform/pcscreen_impl.h"
#include "platform/pcvideo.h"

namespace {

// The pointer: an arrow 10 x 16, '#' white, '.' black edge.
const char *const pointer_shape[16] = {
    ".         ", "..        ", ".#.       ", ".##.      ", ".###.     ", ".####.    ",
    ".#####.   ", ".######.  ", ".#######. ", ".########.", ".#####....", ".##.##.   ",
    ".#. .##.  ", "..  .##.  ", "     .##. ", "      ..  ",
};

// Pixels are 0xRRGGBB, as throughout rgb. These four are fixed: P3CGA never consults the adapter
// palette, unlike P3PLANAR.
const uint32_t cga4_colours[4] = {0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF};

bool P3IS_TEXT(uint8_t mode) { return mode < 4 || mode == PC_MODE_MONO; }

// Draws with a fixed 640-pixel pitch and 25 rows, so the frame must already be 640 x 400 when this
// is called.
void P3TEXT(pc_frame *f, bool blink_on) {
    const uint8_t *mem = pc_text_memory();
    const uint8_t *font = pc_font_bitmap(16);
    // 0xFF lies outside the 25 x 80 grid, so a cursor position left at these starting values
    // matches no cell.
    uint8_t crow = 0xFF, ccol = 0xFF;
    pc_video_get_cursor(&crow, &ccol);
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80; ++col) {
            const uint8_t ch = mem[(row * 80 + col) * 2], at = mem[(row * 80 + col) * 2 + 1];
            // Attribute bit 7 means blink, which leaves three bits for the background: 0x9E is
            // colour 14 on colour 1, blinking.
            const uint32_t bg = pc_palette16[(at >> 4) & 7];
            uint32_t fg = pc_palette16[at & 15];
            // In the off phase a blinking character is painted in its own background, so the cell
            // stays filled but the glyph vanishes.
            if ((at & 0x80) && !blink_on) fg = bg;
            for (int gy = 0; gy < 16; ++gy) {
                uint8_t bits = font ? font[ch * 16 + gy] : 0;
                // The cursor is an underline on the bottom two scan lines (14 and 15) of its cell,
                // in the cell's foreground, and shares the blink phase with the text.
                if (blink_on && row == crow && col == ccol && gy >= 14) bits = 0xFF;
                uint32_t *out = &f->rgb[std::size_t((row * 16 + gy) * 640 + col * 8)];
                for (int gx = 0; gx < 8; ++gx) out[gx] = (bits & (0x80 >> gx)) ? fg : bg;
            }
        }
}

void P3PLANAR(pc_frame *f) {
    uint32_t colours[16];
    // Pixel values pass through the adapter's palette registers before the RGB table; doing it
    // once per frame keeps the pixel loop to one lookup.
    for (int i = 0; i < 16; ++i) colours[i] = pc_palette16[pc_adapter_palette(i)];
    const uint8_t *p0 = pc_plane(0), *p1 = pc_plane(1), *p2 = pc_plane(2), *p3 = pc_plane(3);
    const int32_t stride = f->width / 8;
    for (int32_t y = 0; y < f->height; ++y)
        for (int32_t bx = 0; bx < stride; ++bx) {
            const uint32_t off = uint32_t(y * stride + bx);
            const uint8_t a = p0[off], b = p1[off], c = p2[off], d = p3[off];
            uint32_t *out = &f->rgb[std::size_t(y) * std::size_t(f->width) + std::size_t(bx) * 8];
            for (int k = 0; k < 8; ++k) {
                const int s = 7 - k;
                // Plane 0 supplies the lowest bit of the colour number: a pixel set in planes 0
                // and 2 only gives 1 + 4 = 5. Bit 7 of a byte is its leftmost pixel.
                const int v = ((a >> s) & 1) | ((b >> s) & 1) << 1 | ((c >> s) & 1) << 2 |
                              ((d >> s) & 1) << 3;
                out[k] = colours[v];
            }
        }
}

void P3CGA(pc_frame *f, bool four) {
    const uint8_t *mem = pc_cga_memory();
    for (int32_t y = 0; y < 200; ++y) {
        // Row 5 is odd, so it starts at 2000h + 2 * 80 = 8352.
        const uint32_t row = uint32_t(y & 1) * 0x2000u + uint32_t(y >> 1) * 80u;
        for (int32_t x = 0; x < f->width; ++x) {
            uint32_t c;
            if (four) {
                const uint8_t b = mem[row + uint32_t(x >> 2)];
                // The leftmost pixel sits in the top two bits: x = 5 reads byte 1, shifted right
                // by 4.
                c = cga4_colours[(b >> (6 - 2 * (x & 3))) & 3];
            } else {
                c = (mem[row + uint32_t(x >> 3)] & (0x80 >> (x & 7))) ? 0xFFFFFF : 0x000000;
            }
            f->rgb[std::size_t(y) * std::size_t(f->width) + std::size_t(x)] = c;
        }
    }
}

void P3HERC(pc_frame *f) {
    const uint8_t *mem = pc_herc_memory();
    for (int32_t y = 0; y < 348; ++y) {
        // Four interleaved banks: row 5 is in bank 1, at 2000h + 90 = 8282. The last row, 347,
        // ends at byte 32405, inside 32 KB.
        const uint32_t row = uint32_t(y & 3) * 0x2000u + uint32_t(y >> 2) * 90u;
        for (int32_t x = 0; x < 720; ++x)
            f->rgb[std::size_t(y) * 720 + std::size_t(x)] =
                (mem[row + uint32_t(x >> 3)] & (0x80 >> (x & 7))) ? 0xFFFFFF : 0x000000;
    }
}

void P3POINTER(pc_frame *f) {
    int32_t px, py;
    if (!pc_mouse_pointer(&px, &py)) return;
    for (int r = 0; r < 16; ++r)
        for (int c = 0; pointer_shape[r][c]; ++c) {
            const char s = pointer_shape[r][c];
            if (s == ' ') continue;
            const int32_t x = px + c, y = py + r;
            // Clipped pixel by pixel, so an arrow partly over the right or bottom edge neither
            // wraps to the next row nor writes past the buffer.
            if (x < 0 || y < 0 || x >= f->width || y >= f->height) continue;
            f->rgb[std::size_t(y) * std::size_t(f->width) + std::size_t(x)] =
                s == '#' ? 0xFFFFFF : 0x000000;
        }
}
}  // namespace

// Sizes and clears the frame first, because the drawing functions index rgb without growing it. A
// mode not named here is drawn as planar.
void pc_render_frame(pc_frame *f, bool blink_on, bool pointer) {
    const uint8_t mode = pc_adapter_mode();
    pc_adapter_size(mode, &f->width, &f->height);
    f->rgb.assign(std::size_t(f->width) * std::size_t(f->height), 0);
    if (P3IS_TEXT(mode)) P3TEXT(f, blink_on);
    else if (mode == PC_MODE_CGA4) P3CGA(f, true);
    else if (mode == PC_MODE_CGA2) P3CGA(f, false);
    else if (mode == PC_MODE_HERC) P3HERC(f);
    else P3PLANAR(f);
    // Last, since the arrow overwrites finished pixels.
    if (pointer) P3POINTER(f);
}

// Returns 0, or -1 on failure, which can leave an incomplete file behind. The picture is taken in
// the visible blink phase, without the mouse pointer.
int pc_save_picture(const char *path) {
    pc_frame f;
    pc_render_frame(&f, true, false);
    FILE *out = std::fopen(path, "wb");
    if (!out) return -1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        if (png) png_destroy_write_struct(&png, nullptr);
        std::fclose(out);
        return -1;
    }
    // Built before setjmp, so that an error jump out of libpng skips no destructor.
    std::vector<uint8_t> row(std::size_t(f.width) * 3);
    // With no error handlers given, libpng reports a failure in any later call by jumping back
    // here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        return -1;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, png_uint_32(f.width), png_uint_32(f.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < f.height; ++y) {
        for (int32_t x = 0; x < f.width; ++x) {
            const uint32_t c = f.rgb[std::size_t(y) * std::size_t(f.width) + std::size_t(x)];
            row[std::size_t(x) * 3] = uint8_t(c >> 16);
            row[std::size_t(x) * 3 + 1] = uint8_t(c >> 8);
            row[std::size_t(x) * 3 + 2] = uint8_t(c);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered data may reach the disk only at fclose, so its result decides success.
    return std::fclose(out) == 0 ? 0 : -1;
}

// Row and column are character cells; a position off the grid is ignored.
void pc_graphics_cell(int row, int column, uint8_t ch, uint8_t colour) {
    const uint8_t mode = pc_adapter_mode();
    if (mode != PC_MODE_EGA && mode != PC_MODE_VGA) return;
    const int h = mode == PC_MODE_EGA ? 14 : 16;
    // 350 / 14 gives 25 rows, 480 / 16 gives 30.
    const int rows = (mode == PC_MODE_EGA ? 350 : 480) / h;
    if (row < 0 || row >= rows || column < 0 || column >= 80) return;
    const uint8_t *font = pc_font_bitmap(h);
    for (int gy = 0; gy < h; ++gy) {
        const uint8_t bits = font ? font[ch * h + gy] : 0;
        const uint32_t off = uint32_t(row * h + gy) * 80u + uint32_t(column);
        // All four planes are written, so the cell's old contents are replaced and its background
        // becomes colour 0. Colour 5 puts the glyph in planes 0 and 2 and clears 1 and 3.
        for (int p = 0; p < 4; ++p) pc_plane(p)[off] = (colour & (1 << p)) ? bits : 0;
    }
    // After the whole cell, because pc_touch may present at once.
    pc_touch();
}
