// m4plot: the plot pass (placeholder bodies; see m4plot.h).
#include "mapview/m4plot.h"

uint32_t plot_records_read = 0;
void open_street_files(void) {}
void close_street_files(void) {}
void world_to_screen(void) {}
void visible_bands(void) {}
int16_t plot_map_layers(segment_routine, int16_t) { return 10; }
int16_t walk_shape_points(segment_routine) { return 1; }
void show_cursor_position(void) {}
