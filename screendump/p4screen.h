// p4screen: reading the displayed graphics screen from video memory.
//
// The caller names the memory organisation on screen by a layout code; the
// library reads pixels straight from the adapter's memory (CGA B800h,
// Hercules B000h, EGA/VGA planes at A000h through the graphics controller)
// and never changes the video mode.  Every adapter read goes through one
// counting helper, so benchmarks can tell how many were needed.
#pragma once

#include <cstdint>

enum : int16_t {
    P4_KIND_CGA4 = 0,   // CGA four-colour, two bits per pixel, two banks
    P4_KIND_CGA2 = 1,   // CGA two-colour, one bit per pixel, two banks
    P4_KIND_HERC = 2,   // Hercules, one bit per pixel, four banks
    P4_KIND_PLANAR = 3, // EGA/VGA, four planes
};

struct dump_screen_layout {
    int16_t last_x = 0;
    int16_t last_y = 0;
    int16_t kind = P4_KIND_PLANAR;
    uint16_t segment = 0xA000;
    int16_t bytes_per_line = 80;
    int16_t code = 18;
};

// The current layout.
extern dump_screen_layout screen_layout;
// Adapter byte reads made by the library since start (for benchmarks).
extern uint64_t dump_adapter_reads;

enum : int16_t { P4_BACKWARD = 0, P4_FORWARD = 1 };

// Makes the coded layout current.  1, or 0 for a code without a layout
// (10 to 12, negative), which changes nothing.
int16_t dump_set_video_mode(int16_t code);
// Size of the custom layouts (codes 19 and up) for later selections.
void dump_set_screen_size(int16_t width, int16_t height);
// Plane count of a layout code: 1..4.
int16_t dump_plane_count(int16_t code);

// Colour of pixel (x, y), which the caller keeps inside the layout.
int16_t read_pixel(int16_t x, int16_t y);
// Nearest column of row y from x in 'direction' whose colour is 'colour',
// or -1.
int16_t scan_row(int16_t x, int16_t y, int16_t colour, int16_t direction);
// EGA/VGA registers back to plain writing.
void reset_graphics_registers(void);
