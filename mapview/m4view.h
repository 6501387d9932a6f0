// m4view: the map's extent from TGRPARMS.DBF, the first view, and the view
// computation of every repaint (edges, spans and pixel sizes from the
// centre and the width), the cursor placement and screen-to-world.
#pragma once

#include <cstdint>

#include "mapview/m4state.h"

// Reads and checks TGRPARMS.DBF record 1 (the selected data file) into
// map_extent.  False when the record is not a sound extent (short record,
// south >= north, east >= west, bands outside 1-127 or first > last, no
// band width, fewer than 1 mile per degree of longitude).
bool read_map_extent(void);
// The first view from the extent, reference view 01 and the request; opens
// OVERLAYS.DBF for the run, reads LAYERSEL.DBF, closes TGRPARMS.DBF.
void set_up_first_view(void);
// Every number of current_view from centre, width, aspect, miles_per_lon_deg.
void compute_view(void);
void place_cursor(void);
bool view_contains_previous(void);
// World position (millionths of a degree) of the cursor: the map area, or
// the view shown in the inset when cursor_x > map_w + 3.
void cursor_world(double *lon, double *lat);
// The view's new centre is the point under the cursor (cursor_world,
// truncated), also kept in line_segment's start point; cursor_x = -1 so
// that the next repaint puts the cursor on it.
void centre_on_cursor(void);
