// m4blocks: census block polygons filled under the map.
//
// draw_census_blocks reads TGRBLK1.DBF from its first record to its last
// and fills every block whose longitude bands meet the view's bands with
// its FILL_COLOR, outlined in colour 14; the points come from TGRBLK2.DBF.
// It leaves map_extent.band_from / band_to computed for the plot pass of
// the same repaint, reads no keys, and skips a block whose record cannot
// describe a polygon inside TGRBLK2.DBF.
#pragma once

#include <cstddef>
#include <cstdint>

void draw_census_blocks(void);

// Record offsets of TGRBLK1.DBF and TGRBLK2.DBF (from the deletion flag).
enum : int {
    B1_FIRST_PT = 16, B1_NUM_PTS = 24, B1_FIRST_BAND = 27, B1_LAST_BAND = 28,
    B1_FILL_COLOR = 29, B1_RECORD_MIN = 31,
    B2_LONG = 1, B2_LAT = 10, B2_RECORD_MIN = 18,
};

// What the last pass did (for the benchmark and the tests).
extern int32_t blocks_drawn;          // polygons filled
extern int32_t block_points_read;     // TGRBLK2.DBF records read

// The point buffers come from this (std::malloc unless a test puts a
// failing allocator in its place); released with std::free.
extern void *(*block_alloc)(std::size_t bytes);
