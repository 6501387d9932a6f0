// pcmouse: the mouse driver, in place of interrupt 33h.
//
// Positions are in the driver's units: pixels in graphics modes; in text
// mode a 640 x 200 grid in which a character cell is 8 x 8 units, positions
// being multiples of 8.  Units follow the current video mode.  The pointer
// is drawn by the screens on top of the picture and is never part of video
// memory.  A press and release that both happen between two status polls
// still reach the next poll as a held button, so no click is lost.
#pragma once

#include <cstdint>

// Function 0: reset.  Returns FFFFh (driver present) and the number of
// buttons; the pointer is hidden (counter -1) and centred.  Without a
// screen that has a mouse the answer is 0.
uint16_t pc_mouse_reset(uint16_t *buttons);
void pc_mouse_show(void);     // function 1: counter + 1, visible at 0
void pc_mouse_hide(void);     // function 2: counter - 1
// Function 3: button bits (1 left, 2 right, 4 middle) and position.  A poll
// that finds nothing new since the last one waits a few milliseconds for
// input, so polling loops use little CPU.
uint16_t pc_mouse_status(int16_t *x, int16_t *y);
void pc_mouse_set_position(int16_t x, int16_t y);   // function 4
// Function 5 (press) and 6 (release) information for button 0 (left),
// 1 (right) or 2 (middle): the current button bits; *count = presses
// (releases) since the last call for that button, which clears it;
// position of the last one.
uint16_t pc_mouse_press_info(int button, uint16_t *count, int16_t *x, int16_t *y);
uint16_t pc_mouse_release_info(int button, uint16_t *count, int16_t *x, int16_t *y);

// The register interface of interrupt 33h for functions 0 to 6; other
// functions change nothing.
void pc_mouse_int33(uint16_t *ax, uint16_t *bx, uint16_t *cx, uint16_t *dx);

// For the screens: where to draw the pointer, in pixels of the presented
// picture (text mode: 640 x 400).  False while it is hidden.
bool pc_mouse_pointer(int32_t *x, int32_t *y);
// For the window: a position set by the program that the screen should move
// its own pointer to (in mode units); true once per request.
bool pc_mouse_take_warp(int32_t *x, int32_t *y);
// For tests: forget everything (counter, position, press counts).
void pc_mouse_forget(void);
