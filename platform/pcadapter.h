// pcadapter: the graphics half's own view of the adapter, for the layer's
// graphics interface, mouse, pictures and window.  Not for the system's code.
//
// The screens never present anything but adapter memory: pc_render_frame
// turns the memory of the current mode into RGB pixels, the same way for the
// window, the PNG pictures and the tests.
#pragma once

#include <cstdint>
#include <vector>

// The mode last set through pc_video_set_mode (pc_adapter_mode_changed).
uint8_t pc_adapter_mode(void);
// Width and height in pixels of the presented picture of a mode (text modes:
// 640 x 400, CGA 320/640 x 200, Hercules 720 x 348, planar 0Dh 320 x 200,
// 0Eh 640 x 200, 0Fh/10h 640 x 350, 11h/12h 640 x 480).  Planar rows are
// width / 8 bytes long.
void pc_adapter_size(uint8_t mode, int32_t *width, int32_t *height);

// Colour number 0..15 of a planar pixel (bit of each plane at y * 80 + x / 8),
// read straight from the planes: no latch, no register is touched.
uint8_t pc_adapter_pixel(int32_t x, int32_t y);

// The palette the screens show: colour number -> palette16 index.  Entry 0
// follows the graphics interface's background colour.
void pc_adapter_set_palette(int index, uint8_t colour);
uint8_t pc_adapter_palette(int index);

// The frame as presented: 0xRRGGBB pixels, row by row.  'blink_on' is the
// blink phase of text mode (blinking characters and the cursor show while it
// is true); with 'pointer' the mouse pointer is drawn over the picture, as the
// screens do (it is never part of adapter memory).
struct pc_frame {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> rgb;
};
void pc_render_frame(pc_frame *f, bool blink_on, bool pointer);
