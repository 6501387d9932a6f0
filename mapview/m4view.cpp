// m4view: extent and view (placeholder bodies; see m4view.h).
#include "mapview/m4view.h"

bool read_map_extent(void) { return false; }
void set_up_first_view(void) {}
void compute_view(void) {}
void place_cursor(void) {}
bool view_contains_previous(void) { return false; }
void cursor_world(double *lon, double *lat) { *lon = *lat = 0; }
