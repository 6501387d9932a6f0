// mapdata_check: reads a map data set back through the data-file library
// and checks the rules that the map's plot pass, block pass and searches
// rely on: TIGER1.DBF stored in its index order (LAYER, BAND, SORT_LAT),
// TIGER1.NDX and FEANME1.NDX naming every line once in that order,
// TIGER1X_NO and TIGER2_NO in range, the shape records of a line
// consecutive and ending at the first "00000000" latitude, SORT_LAT and
// MAXLAT_KEY equal to the southern- and northernmost points, every point
// inside the extent, every line filed under the band of its westernmost
// point and touching at most the next band east, bands below 128 that
// together are wider than the extent, and the census blocks' point counts
// and bands.  It counts the lines that reach north past the 55 records that
// the plot pass looks back over (views with their bottom edge there miss
// them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct mapdata_report {
    bool ok = false;
    std::string error;                 // first fault found
    int32_t south = 0, east = 0, north = 0, west = 0;
    int first_band = 0, last_band = 0;
    int32_t band_width = 0;
    std::string area_name;             // trailing blanks removed
    int32_t lines = 0;                 // TIGER1.DBF records
    int32_t per_layer[10] = {};
    int32_t points = 0;                // end points and shape points
    int32_t shape_records = 0;         // TIGER2.DBF records
    int32_t blocks = 0, block_points = 0;
    int32_t names = 0;                 // distinct non-blank FEAT_NAMEs of roads
    int32_t max_lines_in_band = 0;     // most lines of one layer and band
    int32_t max_shape_records = 0;     // most TIGER2.DBF records of one line
    int32_t blocks_across_bands = 0;   // blocks with FIRST_BAND < LAST_BAND
    int32_t shared_prefix_names = 0;   // distinct names whose first 15 agree with another's
    int32_t beyond_reach = 0;          // lines more than 55 records before a seek they reach
};

// Checks the data set in directory dir (the library is set up if needed).
mapdata_report mapdata_check(const std::string &dir);
