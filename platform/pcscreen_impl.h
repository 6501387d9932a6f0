// pcscreen_impl: the seams between the layer's screens, its keyboard and
// clock, and the graphics half (adapter, graphics interface, mouse, window).
// Not for the system's code: only platform/ includes this.
#pragma once

#include <cstdint>

// A screen presents adapter memory and turns its input into key words
// (pc_key_push) and mouse events (pc_mouse_event).
struct pc_screen_driver {
    const char *name;
    bool (*open)();                     // false when not available here
    void (*close)();                    // restore whatever it changed
    void (*present)();                  // show adapter memory now
    void (*wait_input)(uint32_t ms);    // pump input for at most ms
};

// The window screen (SDL), or null where it is not built or no display exists.
const pc_screen_driver *pc_window_screen(void);

// Mouse events from a screen: position in the current mode's mouse units,
// and the button bits (1 left, 2 right, 4 middle) now held.
void pc_mouse_event(int32_t x, int32_t y, unsigned buttons);

// A picture of the screen as it is presented (text or graphics) as PNG.
// 0, or -1 when it cannot be written.
int pc_save_picture(const char *path);

// Console text in graphics modes: one opaque character cell at the BIOS
// cursor (8 x 16 cells, 8 x 14 at 350 lines), foreground colour 'colour'.
void pc_graphics_cell(int row, int column, uint8_t ch, uint8_t colour);

// Called by pc_video_set_mode so the graphics half can reset its state.
void pc_adapter_mode_changed(uint8_t mode);
