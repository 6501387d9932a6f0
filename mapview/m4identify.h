// m4identify: the nearest map line and the nearest overlay, and the I M /
// I O identify commands.
#pragma once
#include <cstdint>
extern bool named_roads_only;
extern int32_t nearest_recno;     // TIGER1.DBF record of the line found, 0 none
void find_nearest_line(void);
int32_t find_nearest_overlay(void);
int16_t identify_map_feature(void);
int16_t identify_overlay(void);
