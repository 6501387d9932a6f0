// p4table: the printer table file PRX_TBL.BIN and the current printer.
//
// The file is a plain series of records: a 44-byte header (printer number,
// entry length, 12 parameter bytes) followed by an entry of nine escape
// sequences, each ended by FFh.  Loading one printer copies its parameters
// and keeps its entry; the nine sequence starts always lie inside the entry
// and every sequence ends at an FFh inside it, so no walk through a sequence
// can leave the loaded bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Offsets in the 12-byte parameter block.
enum : int {
    P4_PASSES = 0,        // pass count plus one (column-band printers)
    P4_REVERSE = 1,       // reverse the bit order of image bytes
    P4_SHIFT = 2,         // shift image bytes left
    P4_OR = 3,            // OR into image bytes
    P4_ADD = 4,           // add to image bytes
    P4_DOUBLE = 5,        // image byte sent twice when equal to this
    P4_DOTS_PER_BYTE = 6,
    P4_DOTS_PER_BAND = 7, // 1 = raster printer
    P4_HRES = 8,          // int16 dots per inch across
    P4_VRES = 10,         // int16 dots per inch down
};

enum : int {
    P4_HEADER_SIZE = 44,
    P4_PARAMS_AT = 32,
    P4_PARAMS_SIZE = 12,
    P4_SEQUENCES = 9,
};

// The nine sequences of an entry, by role.
enum : int {
    P4_SEQ_JOB_START = 0,
    P4_SEQ_JOB_END = 1,
    P4_SEQ_BEFORE_IMAGE = 2,
    P4_SEQ_AFTER_IMAGE = 3,
    P4_SEQ_BAND_START = 4,
    P4_SEQ_BAND_END = 5,
    P4_SEQ_OPTION_16 = 6,
    P4_SEQ_POSITION = 7,
    P4_SEQ_OPTION_32 = 8,
};

struct dump_printer_state {
    bool loaded = false;                 // an entry has been loaded
    int16_t number = 0;
    std::string output;                  // where the dump goes, the whole name
    uint8_t params[P4_PARAMS_SIZE] = {};
    uint16_t transform_sum = 0;          // sum of parameter bytes 1 to 5
    std::vector<uint8_t> entry;          // the nine sequences
    uint32_t seq_start[P4_SEQUENCES] = {};  // offset of each sequence in entry
    uint32_t seq_end[P4_SEQUENCES] = {};    // offset of each sequence's FFh
    int16_t x_value = 0, y_value = 0;    // X and Y items, set by positioning
};

// The current printer of the library.
extern dump_printer_state dump_printer;

// Finds printer 'number' in the table file and makes it the current printer.
// 'output' is where the dump will go ("LPT1" or a file name); null keeps the
// name of the previous load; the name is kept whole, whatever its length,
// so the dump never writes to a shortened name.  1 loaded; 0 failed with
// dump_error 15 (table file not openable) or 1 (not found, no memory, a
// damaged record, or parameters that cannot print: a resolution below 1,
// dots per byte outside 1 to 8, no dots per band, or a column-band printer
// without a pass).
[[nodiscard]] int16_t dump_load_printer(int16_t number, const char *output);
// Sets the table file's name (copied; null returns to "PRX_TBL.BIN").
void dump_set_table_file(const char *name);
const char *dump_table_file(void);

// Parameter helpers.
uint8_t p4param(int offset);
int16_t p4param16(int offset);
