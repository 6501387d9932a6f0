// u4report: the library's numbered error report and the out-of-memory stop.
//
// Every failure inside the library is shown here at the moment it happens;
// the failing operation then returns -1.  Errors 900, 920 and 950 end the
// program.  The graphics steps (leave graphics before the report, enter it
// again after) go through hooks that the map program registers, so programs
// without graphics link none.
#pragma once

#include <cstdint>

// u4report(number, text, text, ..., nullptr): the caller's detail texts, one
// per row, ended by a null pointer.  Result: the key pressed.
int32_t u4report(int number, ...);

// Stops the program when p is null: text mode, the message, a key, every
// data file closed, exit code 0.
void check_alloc(const void *p);

struct u4graphics_hooks {
    bool (*in_graphics)();    // is graphics mode on?
    void (*leave)();          // close graphics so the text screen shows
    void (*reenter)();        // start graphics again (driver, mode, no path)
    void (*restore_text)();   // restore the text mode saved at graphics start
};
void u4set_graphics_hooks(const u4graphics_hooks &hooks);

// The text of an error number from error_table, or null.
const char *u4error_text(int16_t number);
