// m4identify: what lies under the map cursor.  The nearest-line search runs
// the plot pass's record walk (or its cache replay) with a segment routine
// that measures each piece and draws nothing; the nearest-overlay search
// walks OVERLAYS.DBF in file order.  On top of them the I M command writes
// what is known of the nearest line into the panel below the inset, and
// I O shows the data record behind the nearest overlay.
//
// Every measure is taken in 32 bits or wider, so a piece or an overlay far
// off the view can never wrap onto the cursor.
#pragma once
#include <cstdint>

// While set, only lines whose CFCC begins with "A" and whose FEAT_NAME does
// not begin with a blank count (the H key sets it for its one search).
extern bool named_roads_only;

// Results of the last nearest-line search (until the next one).
extern int32_t nearest_recno;     // TIGER1.DBF record of the line found, 0 none
extern float nearest_distance;    // its distance in map-area pixels
extern char nearest_name[16];     // first 15 characters of its FEAT_NAME
extern char nearest_cfcc[5];      // its CFCC (3 characters)

// Records the last nearest-line search read from the street files (the
// plot pass's count; 0 when it was served from the segment cache).
extern uint32_t nearest_records_read;

// Runs the nearest-line search over the lines of the current view.
void find_nearest_line(void);
// The search's segment routine: 0 for a piece the named-road filter skips
// (the rest of that line's shape points are skipped too), 1 otherwise.
int16_t nearest_line_step(void);
// OVERLAYS.DBF record of the overlay nearest the cursor, 0 when none lies
// within map_w + map_h pixels (|dx| + |dy|).
int32_t find_nearest_overlay(void);
// The address range of a TIGER1X.DBF record's four 9-character address
// texts (right-aligned; a side is blank when its last character is): false
// when FRADDL and FRADDR are both blank (no address block), else the first
// and last address of the panel, terminated.
bool address_range(const char *fraddl, const char *toaddl, const char *fraddr,
                   const char *toaddr, char first[10], char last[10]);
// The I M command: the panel text, then a key or a button.  Asks for a
// repaint (redraw) when a failed open's report cleared the screen.
int16_t identify_map_feature(void);
// The I O command: in text mode between leave_graphics and
// reenter_graphics; graphics is restarted on every path that left it.
int16_t identify_overlay(void);
