// p4dump: the dump pipeline, the library's front.
//
// One dump: create the output (file or printer device in raw mode), choose
// the band routine, clip the area, compute the scaling and the scale map,
// send the printer's sequences around the image that the band routine
// makes, flush and close.  The options, unit, band slots, current printer,
// layout and dump_error persist between dumps; everything else is rebuilt.
// After any error no further byte reaches the output, though the dump runs
// to its end.
#pragma once

#include <cstdint>
#include <vector>

#include "screendump/p4band.h"
#include "screendump/p4screen.h"
#include "screendump/p4table.h"

// The library's last error, 0 when none.  Only dump_load_printer clears it.
extern int16_t dump_error;

enum : int16_t {
    P4_ERR_PRINTER = 1,    // printer not in the table, no memory, bad record
    P4_ERR_BANDS = 6,      // no band routine, no memory, scale out of range
    P4_ERR_OPEN = 15,      // table file or output cannot be opened
    P4_ERR_FORMAT = 513,   // item format character outside the table
    P4_ERR_WRITE = 516,    // short write
};

// Option bits.
enum : int16_t {
    P4_OPT_UPRIGHT = 1,
    P4_OPT_DITHER = 2,
    P4_OPT_ORDER = 4,
    P4_OPT_NONE = 8,
    P4_OPT_SEQ6 = 16,
    P4_OPT_SEQ8 = 32,
};
extern int16_t dump_options;

// Units of the layout.
enum : int16_t { P4_UNIT_MM10 = 1, P4_UNIT_INCH100 = 2, P4_UNIT_PERCENT = 3 };

struct dump_layout {
    int16_t width = 0;      // 0: from the height by the 4:3 shape
    int16_t height = 0;     // both 0: one printer dot per screen pixel
    int16_t x_offset = 0;
    int16_t y_offset = 0;
};

struct dump_corner {
    int16_t x = 0, y = 0;
};

// Band routines: slots 1 (raster rows) and 2 (column bands); slot 3 is the
// progress routine, which also serves as the band routine of printers whose
// job start begins with "PJ".
using dump_band_routine = int16_t (*)(void);
using dump_progress_routine = int16_t (*)(int16_t x, int16_t y, int16_t first_row,
                                          int16_t last_down);
extern dump_band_routine dump_band_slots[3];   // slots 0 (unused), 1, 2
extern dump_progress_routine dump_progress_slot;

// The state of the running dump, for the band routines.
struct dump_state_t {
    int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // area, inclusive screen pixels
    int16_t last_col = 0, last_row = 0;      // last printer column / row index
    int16_t last_across = 0, last_down = 0;
    int16_t hscale = 1000, vscale = 1000;    // printer dots per 1000 pixels
    std::vector<uint8_t> scale_map;          // ends with two zero bytes
    int handle = -1;
    std::vector<uint8_t> big_buffer;         // 1024 bytes when available
    uint8_t small_buffer[64] = {};
    uint8_t *buffer = nullptr;
    uint32_t buffer_size = 0, fill = 0;
    int16_t planes = 1;                      // plane count of the dump
    int16_t plane = 0;                       // current plane, 1-based
    int16_t c_value = 0, w_value = 0;
};
extern dump_state_t dump_state;

// Output statistics since start (for benchmarks): write calls and bytes.
extern uint64_t dump_write_calls;
extern uint64_t dump_bytes_written;
// Test hook: true makes every dump use the 64-byte fallback buffer.
void dump_use_small_buffer(bool small);

void dump_install_bands(void);
void dump_set_options(int16_t upright, int16_t dither, int16_t order, int16_t eight,
                      int16_t seq6, int16_t seq8);
int16_t dump_set_units(int16_t unit);
int16_t dump_screen(dump_layout layout);
int16_t dump_area(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const dump_layout *layout);
int16_t dump_region(dump_corner first, dump_corner second, dump_layout layout);
// a x b / c with a 32-bit product, rounded to nearest, halves away from
// zero; 0 when c is 0; saturated to the int16 range.
int16_t mul_div_round(int16_t a, int16_t b, int16_t c);

// For the band routines.
void put_byte(uint8_t value);
void flush_output(void);
// Scaling of the current area for a layout's width and height, and the
// scale map built from it (false: a step beyond 15 pixels).
void setup_scaling(int16_t width, int16_t height);
[[nodiscard]] bool build_scale_map(void);
// Sends sequence k of the current printer.
void send_sequence(int k);
// Sends bytes [begin, end) of the loaded entry as a sequence.
void send_bytes(uint32_t begin, uint32_t end);
// Printer column of screen x (relative to the area) and back.
int16_t p4col_to_x(int32_t c);
int16_t p4row_to_y(int32_t r);
int16_t p4x_to_col(int32_t x);
