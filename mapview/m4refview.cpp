// m4refview: reference views.  view_path and the reading of view 01 for the
// first view are here; showing, storing and applying views come with the
// reference-view work (until then the inset stays as its frame left it).
#include "mapview/m4refview.h"

std::string view_path;
int16_t current_no = 0, last_no = 0;
map_view shown_view;
bool shown_view_read = false;

void count_reference_views(void) {}
void show_reference_view(int16_t) {}
int16_t save_reference_view(void) { return 0; }
void apply_reference_view(void) {}
