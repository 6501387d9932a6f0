// m4lines: the map's segment routine (colours and styles by layer and
// feature class, railroads as a triple line, street-label offers,
// view_code) and the segment cache, which replays the last complete pass
// for any view inside the one it was built for.  The cache is also the
// program's memory reserve: it is dropped whenever memory runs short.
#pragma once

#include <cstdint>

#include "mapview/m4plot.h"
#include "mapview/m4state.h"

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

// One cached piece, in drawing order.  `check` holds CACHE_NODE_CHECK in
// every sound node: map data cannot produce a damaged node's mark, so a
// blank CFCC is cached and replayed like any other.
struct segment_cache_node {
    char name[15];        // first 15 characters of FEAT_NAME, not terminated
    char cfcc[3];
    char seg_code[5];
    uint8_t first_piece;
    int32_t to_lon, to_lat;
    int32_t from_lon, from_lat;
    int32_t recno;
    int16_t layer;
    uint32_t check;
    segment_cache_node *next;
};
constexpr uint32_t CACHE_NODE_CHECK = 0x4D34C0DEu;
extern segment_cache_node *cache_head, *cache_tail;

// The plot pass that reads the map files starts recording here (the view
// and layer flags of current_view are what the cache will serve) and
// declares the chain complete when it ran through.
void segment_cache_start(void);
void segment_cache_finish(void);
