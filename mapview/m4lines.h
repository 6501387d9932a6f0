// m4lines: the map's segment routine (colours and styles by layer and
// feature class, railroads as a triple line, street-label offers,
// view_code) and the segment cache, which replays the last complete pass
// for any view inside the one it was built for.  The cache is also the
// program's memory reserve: it is dropped whenever memory runs short.
#pragma once

#include <cstdint>

#include "mapview/m4plot.h"

int16_t draw_map_segment(void);
void draw_railroad(void);
// 1 when the cache still holds pieces afterwards, 0 when empty or damaged.
int16_t replay_segment_cache(segment_routine routine);
void free_segment_cache(void);
// True while the cache holds pieces.
bool segment_cache_filled(void);
// Bytes held by the cache's nodes now.
int64_t segment_cache_bytes(void);
// A node is added only while more than this much memory remains free.
constexpr int64_t CACHE_RESERVE = 50000;
