// m4mouse: the map program's mouse routines and its one-line text entry on
// the graphics screen.
//
// The mouse routines talk to the mouse driver through interrupt 33h and
// keep the mouse variables that every click handler of the program (and
// the data-file library's menu key reader) reads.  None of them hides or
// shows the pointer on its own: callers do that around their drawing.
#pragma once

#include <cstdint>

extern int16_t mouse_present;   // 1 when the driver answered the reset
extern int16_t mouse_buttons;   // buttons reported by the reset
// Left button at the last poll: 0 up, 1 down, 2 pressed again within 4
// BIOS ticks of its last release (a double click, on the poll that first
// sees the second press).
extern int16_t mouse_left;
extern int16_t mouse_right;     // 0 up, 2 down
extern int16_t mouse_x, mouse_y;   // driver units (text mode: 8 x 8 a cell)
extern int32_t release_tick;    // BIOS ticks at the last left release

int16_t mouse_reset(void);                 // function 0; -> mouse_present
void mouse_show(int16_t on);               // 1 shows, anything else hides
int16_t mouse_poll(void);                  // button bits; updates the variables
void mouse_moveto(int16_t x, int16_t y);   // function 4
int16_t mouse_last_press(void);            // function 5; presses since last call
int16_t mouse_press_here(void);            // function 5 then 3

// Results of graphics_entry.
enum : int16_t { ENTRY_ESC = 0, ENTRY_ENTER = 1, ENTRY_UP = 2, ENTRY_DOWN = 3 };

// One-line text entry at (x, y) of the current viewport in the current
// font: edits a work copy of 'text' (at most 80 characters) of at most
// 'max' characters (capped at 80) and copies it back unless Esc ends it.
// The text is left erased on the screen.
int16_t graphics_entry(int32_t x, int32_t y, char *text, int16_t max);
