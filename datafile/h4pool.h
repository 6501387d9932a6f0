// h4pool: entry pools, the library's growable tables of fixed-size entries.
//
// A pool is one block: an 8-byte header (free head, capacity, entry size,
// growth step, int16 each) and then its entries.  Every entry starts with two
// int16 links.  A free entry's word 0 is the next free entry (the capacity
// ends the chain) and its word 1 is H4_FREE_MARK; a used entry's word 0 is
// the next newer entry of its list and word 1 the next older one, -1 ending
// either direction.  The block never passes 65504 bytes and moves when the
// pool grows, so clients keep entry numbers, never addresses, across any call
// that may take an entry.
#pragma once

#include <cstddef>
#include <cstdint>

using entry_pool = uint8_t *;

constexpr int32_t H4_MAX_BLOCK = 65504;
constexpr int16_t H4_FREE_MARK = INT16_MIN;

struct pool_links {
    int16_t newer;   // word 0
    int16_t older;   // word 1
};

// Count and growth step below 1 count as 1; an entry is at least 4 bytes
// (its two links).  0, or -1 when no memory was returned.
int16_t h4create(entry_pool *pool, int16_t count, int16_t entry_size,
                 int16_t growth_step);
int16_t h4get(entry_pool *pool, int16_t after);
int16_t H4FREE(entry_pool *pool, int16_t e);
void h4freechain(entry_pool *pool, int16_t e);
int16_t h4unlink(entry_pool *pool, int16_t e);
int16_t h4link(entry_pool *pool, int16_t a, int16_t e, int16_t before);
void *h4alloc(uint32_t bytes);      // zero-filled; error 900 when exhausted
void *h4malloc(uint32_t bytes);     // not cleared, no report
void h4release(void *block);

int16_t h4capacity(entry_pool pool);
int16_t h4entry_size(entry_pool pool);
int16_t h4free_head(entry_pool pool);
bool h4in_use(entry_pool pool, int16_t e);

// Address of entry e; valid until the next call that may grow the pool.
inline uint8_t *h4addr(entry_pool pool, int16_t e) {
    const int16_t size = reinterpret_cast<const int16_t *>(pool)[2];
    return pool + 8 + static_cast<ptrdiff_t>(e) * size;
}
template <class T> inline T *h4entry(entry_pool pool, int16_t e) {
    return reinterpret_cast<T *>(h4addr(pool, e));
}
inline pool_links *h4links(entry_pool pool, int16_t e) {
    return h4entry<pool_links>(pool, e);
}
