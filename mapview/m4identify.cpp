// m4identify: nearest line and overlay searches and the identify commands
// (to come): nothing is found.
#include "mapview/m4identify.h"

bool named_roads_only = false;
int32_t nearest_recno = 0;

void find_nearest_line(void) { nearest_recno = 0; }
int32_t find_nearest_overlay(void) { return 0; }
int16_t identify_map_feature(void) { return 0; }
int16_t identify_overlay(void) { return 0; }
