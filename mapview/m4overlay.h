// m4overlay: overlay plotting: the overlay pass over the displayed objects'
// data files and the free-standing overlays, the deferred lines drawn over
// the streets, and the text overlays of the T key.
//
// The pass reads and never writes.  It leaves open exactly what was open
// before it: a data file, OVERLAY2.DBF or an index is closed only when the
// pass's own open added it.  Missing OVERLAY2.DBF/NDX or OVERLAYS.NDX take
// away only what needs them (shapes, or the data-file walk); the rest is
// drawn.  Screen positions are 32-bit map-area pixels (m4pixel), so a far
// overlay saturates off the screen and never wraps onto it.
#pragma once
#include <cstdint>
#include <vector>

void plot_overlays(void);
// Draws the current record of OVERLAYS.DBF; file_name is the data file's
// 13-byte slot being walked, or " " for free-standing and text overlays.
void plot_overlay_record(const char *file_name);
void draw_icon_xor(int32_t x, int32_t y, const char *image, int colour);
void plot_text_overlays(void);
void draw_deferred_lines(void);
bool deferred_lines_exist(void);

// Deferred polylines: per entry the colour, the point count n, then n
// pairs x, y.  deferred_used is the number of words in use.
extern std::vector<int32_t> deferred_lines;
int32_t deferred_used(void);

// Counts of the last passes since the counters were cleared (benchmarks
// and tests read them).
struct overlay_pass_counts {
    int64_t data_records;      // records of the plot files walked
    int64_t criteria_calls;    // criteria_match evaluations
    int64_t overlay_seeks;     // seeks in OVERLAYS.NDX
    int64_t overlay_records;   // OVERLAYS.DBF records walked for free-standing ones
    int64_t overlays_drawn;    // plot_overlay_record calls that drew
    int64_t point_records;     // OVERLAY2.DBF records read
};
extern overlay_pass_counts overlay_counts;
