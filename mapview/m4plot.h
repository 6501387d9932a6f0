// m4plot: the projection and the plot pass: for every shown layer and
// every longitude band of the view, the lines of TIGER1.DBF that can reach
// into the view are cut into straight pieces at their shape points and
// handed to a segment routine.  Also the street files' open and close and
// the cursor read-out of the status line.
#pragma once

#include <cstdint>

// A segment routine: called once per piece with line_segment and the
// TIGER1.DBF record buffer set; 0 ends the current line's shape points.
using segment_routine = int16_t (*)(void);

void open_street_files(void);    // fatal when a street file is not sound
void close_street_files(void);
void world_to_screen(void);
void visible_bands(void);
// 10 ran through, 12 ended by Esc, 0 served from the segment cache.
int16_t plot_map_layers(segment_routine routine, int16_t show_progress);
int16_t walk_shape_points(segment_routine routine);
void show_cursor_position(void);

// Records read from TIGER1.DBF and TIGER2.DBF by plot passes (for the
// benchmark and the tests).
extern uint32_t plot_records_read;
// The same, per file.
extern uint32_t plot_tiger1_records, plot_tiger2_records;

// Record offsets of TIGER1.DBF (from the deletion flag at 0).
enum : int {
    T1_TLID = 1, T1_SEG_CODE = 11, T1_FEAT_NAME = 16, T1_CFCC = 56, T1_LAYER = 59,
    T1_BAND = 61, T1_SORT_LAT = 62, T1_MAXLAT_KEY = 70, T1_FRLONG = 79, T1_FRLAT = 88,
    T1_TOLONG = 96, T1_TOLAT = 105, T1_TIGER1X_NO = 113, T1_TIGER2_NO = 121,
    T1_RECORD_MIN = 129,
};
// Record offsets of TIGER2.DBF: point k (1-10) at T2_LONG1 / T2_LAT1 + 17 (k - 1).
enum : int { T2_TLID = 6, T2_LONG1 = 19, T2_LAT1 = 28, T2_POINT_STEP = 17, T2_RECORD_MIN = 189 };

// The fewest records the plot pass steps back before the first line at a
// view's bottom edge.
constexpr int32_t PLOT_MIN_LOOK_BACK = 55;
// Look-back of each layer and band: how far before the seek's landing
// record a line of that layer and band can start and still reach north past
// the lines stored after it.  Measured by one read of TIGER1.DBF at the
// first open of the run (PLOT_MIN_LOOK_BACK everywhere until then).
int32_t plot_look_back(int layer, int band);
// Whether the first open measures the look-back (the benchmark turns it
// off to time the start-up without it); true by default.
extern bool plot_measure_look_back;
// Measures the look-back now from TIGER1.DBF (tiger1_db open); records read.
int32_t plot_measure_look_backs(void);
// Forgets the run's once-only checks, so the next open_street_files checks
// TIGER1.NDX and measures again (for programs that open several areas).
void plot_forget_run(void);
