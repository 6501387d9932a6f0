// m4labels: street labels, one per distinct name, spread over a 4 x 4 grid.
//
// While a plot pass draws the map, draw_map_segment offers the first piece
// of every named road line; the table keeps one entry per distinct
// 15-character name, moved to a later piece only when that piece lies in a
// grid cell with at least two labels fewer.  After the pass every label is
// written at once in the small stroked font along its piece.
//
// Invariants: cell_counts[c] is the number of entries whose cell is c; no
// table outlives the pass that built it (free_label_table); a growth that
// fails leaves no table and every count at 0, and turns street names off.
#pragma once

#include <cstddef>
#include <cstdint>

struct street_label {
    char name[16];                 // first 15 characters of FEAT_NAME, NUL
    int32_t x1, y1, x2, y2;        // the piece, map-area pixels
    int16_t cell;                  // grid cell 0-15 of the piece's midpoint
};

extern int16_t cell_counts[16];
extern street_label *label_table;  // null while there is no table
extern int32_t label_count;
extern char label_name[16];

void consider_street_label(void);
void add_street_label(void);
int16_t label_cell(void);          // of the piece in line_segment
void draw_street_labels(void);
void free_label_table(void);

// The table's bytes now and the most it held since the last reset (for the
// benchmark).
int64_t label_table_bytes(void);
extern int64_t label_peak_bytes;

// The table grows through this (std::realloc unless a test puts a failing
// allocator in its place).
extern void *(*label_realloc)(void *p, std::size_t bytes);
