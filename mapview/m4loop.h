// m4loop: the main loop: the repaint (outer loop), the key reading and the
// one key table (inner loop), and the ending that writes the settings back.
#pragma once

#include <cstdint>

[[noreturn]] void run_main_loop(void);
void repaint(void);

// One pass of the inner loop's dispatch: carries out key k as the key table
// says (the cursor keys, clicks, the commands).  The loop calls it with the
// cursor drawn at (cursor_x, cursor_y); it sets redraw (and quit) when the
// loop is to end.
void handle_map_key(int32_t k);
// The next key of the inner loop: the queued key of a help-panel click, a
// key, or a mouse button as a click (5C00h left, 5D00h any other).  A closed
// window reads as F10, so the run ends through its normal ending.
int32_t read_map_key(void);
// The ending after the loop: thresholds, files, graphics, cache, cursor,
// objects, the packs when overlays were deleted, colours; exit code 1.
[[noreturn]] void end_map(void);
