// m4blocks: census blocks (to come); the plot pass computes its own bands
// while this draws nothing.
#include "mapview/m4blocks.h"

#include "mapview/m4plot.h"

void draw_census_blocks(void) { visible_bands(); }
