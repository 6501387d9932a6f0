// m4search: the street, intersection and address search of the F3 key.
//
// The user picks a street of the view's SEG_CODE from TGSTREET.DBF, may go on
// to its intersections (TGRISECT.DBF, F3) or addresses (TGRADDR.DBF, F4), and
// confirms one entry; the search then leaves the street's name in
// highlight_name, the view before any change in previous_view, the cursor
// request (cursor_x -1 with the position in line_segment.from_lon/from_lat)
// and, when the position lies outside the view, the view recentred on it.
//
// Files are found through the PATH search.  The search closes only what its
// own opens added, and leaves no file and no window behind it.
#pragma once
#include <cstdint>

// The whole dialogue, in text mode between leaving and re-entering graphics;
// expects highlight_name already emptied.  0 when the street list was left
// with Esc (or could not be shown), 1 when an entry was confirmed.
int16_t street_search(void);

// Brings the map to a found position (millionths of a degree, longitude
// positive west): previous_view = current_view, the cursor request at the
// position, and the view recentred only when the position lies outside it
// (a position on an edge is inside).
void search_goto(int32_t lon, int32_t lat);
