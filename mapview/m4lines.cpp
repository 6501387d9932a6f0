// m4lines: line drawing and segment cache (placeholder bodies; see m4lines.h).
#include "mapview/m4lines.h"

int16_t draw_map_segment(void) { return 1; }
void draw_railroad(void) {}
int16_t replay_segment_cache(segment_routine) { return 0; }
void free_segment_cache(void) {}
bool segment_cache_filled(void) { return false; }
int64_t segment_cache_bytes(void) { return 0; }
