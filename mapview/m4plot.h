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
