// m4blocks: census block polygons filled under the map.
#pragma once
void draw_census_blocks(void);
