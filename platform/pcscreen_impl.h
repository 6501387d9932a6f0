// pcscreen_impl: the seams between the layer's screens, its keyboard and
// clock, and the graphics half (adapter, graphics interface, mouse, window).
// Not for the system's code: only platform/ includes this.
#pragma once

#include <cstdint>

#include "platform/pcscreen.h"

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

// The layer's own screens (pcscript.cpp, pcterm.cpp).
const pc_screen_driver *pc_script_screen(void);
const pc_screen_driver *pc_terminal_screen(void);

// The screen now active, without starting one (PC_SCREEN_NONE before
// pc_start and after pc_stop).
pc_screen_kind pc_screen_now(void);

// Script screen: true when the key script is used up (nothing left to
// deliver), so that a wait for input can never be answered.
bool pc_script_ended(void);
// Script screen: the given text (as a PCL_SCRIPT file would hold it) becomes
// the key script, taken from its start.  0, or the number of its first bad
// line with the reason through why (the script is then empty); the run goes
// on either way.  For tests and fuzzing of the script parser.
int pc_script_use(const std::string &text, std::string *why);
// Ends the run because the script cannot answer: a one-line message on
// standard error and exit code PC_EXIT_SCRIPT_END.
[[noreturn]] void pc_script_end(const char *why);

// Real time in milliseconds from an arbitrary start (monotonic); for the
// screens' present rate and input timeouts, never virtual.
uint64_t pc_monotonic_ms(void);

// Waits for input on behalf of a blocking read (a key wait): the script
// screen then delivers its next input at once rather than as to a poll.
void pc_wait_input_blocking(uint32_t milliseconds);
bool pc_input_blocking(void);
// The keyboard took a key word out of the queue (the script screen's polls
// count from there).
void pc_script_key_taken(void);

// The close rule (pcscreen.cpp): true under PC_CLOSE_FLAG; raise the flag.
bool pc_close_flag_rule(void);
void pc_raise_close(void);

// The cheap poll (pc_key_poll): pumps the screen's input at most every 20 ms
// of real time and presents a changed picture at most a few times a second;
// calls in between return at once.  Not for the script screen, whose input
// is its script.
void pc_poll_input_bounded(void);
