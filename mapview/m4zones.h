// m4zones: the mouse zones of the map program's text screens.
//
// Three rows; each row has a y value in mouse units (the text-mode grid of
// 640 x 200, 8 units a character cell, so screen row r is y = 8 r) and up to
// five zones, each an x limit with its key.  A click on a row's y gives the
// key of the first zone whose limit is greater than the click's x.  A row
// whose y is 0 and whose limits are all 0 is empty.  Each caller fills the
// rows before it calls the record browser or reads keys itself; the record
// browser reads only the first row.
#pragma once

#include <cstdint>

constexpr int CLICK_ROWS = 3;
constexpr int CLICK_ZONES = 5;

struct click_zone { int16_t limit; int32_t key; };
struct click_row { int16_t y; click_zone zones[CLICK_ZONES]; };

extern click_row click_zones[CLICK_ROWS];

// Empties every row.
void click_zones_clear(void);
// Sets zone z of row r.
void click_zone_set(int r, int z, int16_t limit, int32_t key);
// The key of a click at (x, y) in mouse units over rows first .. last
// (0-based, inclusive), or 0 when no zone of those rows takes it.
int32_t click_zone_key(int16_t x, int16_t y, int first, int last);
