// h4pool: entry pools and the library's one-time set-up.
//
// A pool is one block of at most 65504 bytes: an 8-byte header (free head,
// capacity, entry size, growth step) and its entries.  Free entries form a
// chain through word 0 ending at the capacity and carry H4_FREE_MARK in
// word 1, which no used entry can hold (a used entry's word 1 is -1 or an
// entry number), so a second free of the same entry is caught instead of
// looping the free chain.  Used entries form doubly linked lists through
// words 0 (newer) and 1 (older).
#include "datafile/h4pool.h"

#include <cstdlib>
#include <cstring>

#include "datafile/d4base.h"
#include "datafile/d4file.h"
#include "datafile/u4report.h"
#include "datafile/w4window.h"

entry_pool database_table = nullptr;
entry_pool index_table = nullptr;
entry_pool block_table = nullptr;
database_number newest_database = -1;
database_number selected_database = -1;
uint8_t *expr_work = nullptr;
uint8_t *expr_work_end = nullptr;
int32_t expr_work_size = 0;
int16_t read_ahead_size = 0;

static bool h3not_set_up = true;

// Header words and entry links are read and written byte-wise: entries of
// odd sizes put the links of every other entry at odd addresses.
static int16_t H3GET(const uint8_t *p) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
static void H3PUT(uint8_t *p, int16_t v) { std::memcpy(p, &v, 2); }

enum { H3_FREE_HEAD = 0, H3_CAPACITY = 2, H3_ENTRY_SIZE = 4, H3_STEP = 6 };

static int16_t H3HEAD(entry_pool pool, int field) { return H3GET(pool + field); }
static void H3SETHEAD(entry_pool pool, int field, int16_t v) { H3PUT(pool + field, v); }

static uint8_t *H3ENTRY(entry_pool pool, int16_t e) {
    return pool + 8 + static_cast<ptrdiff_t>(e) * H3HEAD(pool, H3_ENTRY_SIZE);
}
static int16_t H3NEWER(entry_pool pool, int16_t e) { return H3GET(H3ENTRY(pool, e)); }
static int16_t H3OLDER(entry_pool pool, int16_t e) { return H3GET(H3ENTRY(pool, e) + 2); }
static void H3SETNEWER(entry_pool pool, int16_t e, int16_t v) { H3PUT(H3ENTRY(pool, e), v); }
static void H3SETOLDER(entry_pool pool, int16_t e, int16_t v) { H3PUT(H3ENTRY(pool, e) + 2, v); }

// Chains entries first .. last into the free list in ascending order, the
// last one pointing at next.
static void H3CHAIN(entry_pool pool, int16_t first, int16_t last, int16_t next) {
    for (int32_t i = first; i <= last; ++i) {
        H3SETNEWER(pool, static_cast<int16_t>(i),
                   static_cast<int16_t>(i == last ? next : i + 1));
        H3SETOLDER(pool, static_cast<int16_t>(i), H4_FREE_MARK);
    }
}

void *h4alloc(uint32_t bytes) {
    void *p = std::calloc(bytes > 0 ? bytes : 1, 1);
    if (p == nullptr) u4report(900, nullptr);
    return p;
}

void *h4malloc(uint32_t bytes) { return std::malloc(bytes > 0 ? bytes : 1); }

void h4release(void *block) { std::free(block); }

int16_t h4create(entry_pool *pool, int16_t count, int16_t entry_size,
                 int16_t growth_step) {
    if (count < 1) count = 1;
    // Every entry holds its two link words, so no entry is smaller than them.
    if (entry_size < 4) entry_size = 4;
    if (growth_step < 1) growth_step = 1;
    const int32_t bytes = static_cast<int32_t>(count) * entry_size + 8;
    if (bytes > H4_MAX_BLOCK) {
        u4report(920, "h4create()", nullptr);
        return -1;
    }
    uint8_t *block = static_cast<uint8_t *>(h4alloc(static_cast<uint32_t>(bytes)));
    if (block == nullptr) return -1;
    H3SETHEAD(block, H3_FREE_HEAD, 0);
    H3SETHEAD(block, H3_CAPACITY, count);
    H3SETHEAD(block, H3_ENTRY_SIZE, entry_size);
    H3SETHEAD(block, H3_STEP, growth_step);
    H3CHAIN(block, 0, static_cast<int16_t>(count - 1), count);
    *pool = block;
    return 0;
}

// Grows a full pool by its step; 0, or -1 after the report.
static int H3GROW(entry_pool *pool) {
    entry_pool old = *pool;
    const int16_t capacity = H3HEAD(old, H3_CAPACITY);
    const int16_t size = H3HEAD(old, H3_ENTRY_SIZE);
    const int16_t step = H3HEAD(old, H3_STEP);
    const int32_t new_capacity = static_cast<int32_t>(capacity) + step;
    const int32_t bytes = new_capacity * size + 8;
    // The capacity is an int16 and the capacity itself is the chain's end
    // mark, so a pool of tiny entries also stops at 32767 entries.
    if (bytes > H4_MAX_BLOCK || new_capacity > INT16_MAX) {
        u4report(920, "h4create()", nullptr);
        return -1;
    }
    uint8_t *block = static_cast<uint8_t *>(h4alloc(static_cast<uint32_t>(bytes)));
    if (block == nullptr) return -1;
    std::memcpy(block, old, 8 + static_cast<size_t>(capacity) * size);
    h4release(old);
    H3CHAIN(block, capacity, static_cast<int16_t>(new_capacity - 1),
            static_cast<int16_t>(new_capacity));
    H3SETHEAD(block, H3_FREE_HEAD, capacity);
    H3SETHEAD(block, H3_CAPACITY, static_cast<int16_t>(new_capacity));
    *pool = block;
    return 0;
}

// Links the unlinked entry e directly after (newer than) a; a < 0 leaves e
// a list of its own.
static void H3LINK_AFTER(entry_pool pool, int16_t a, int16_t e) {
    if (a < 0) {
        H3SETNEWER(pool, e, -1);
        H3SETOLDER(pool, e, -1);
        return;
    }
    const int16_t next = H3NEWER(pool, a);
    H3SETOLDER(pool, e, a);
    H3SETNEWER(pool, e, next);
    H3SETNEWER(pool, a, e);
    if (next >= 0) H3SETOLDER(pool, next, e);
}

// Takes e out of its list, joining its neighbours; e's links are left as
// they were.  Result: the older neighbour, else the newer, else -1.
static int16_t H3UNLINK(entry_pool pool, int16_t e) {
    const int16_t newer = H3NEWER(pool, e);
    const int16_t older = H3OLDER(pool, e);
    if (newer >= 0) H3SETOLDER(pool, newer, older);
    if (older >= 0) H3SETNEWER(pool, older, newer);
    return older >= 0 ? older : newer;
}

int16_t h4get(entry_pool *pool, int16_t after) {
    if (*pool == nullptr) return -1;
    if (H3HEAD(*pool, H3_FREE_HEAD) == H3HEAD(*pool, H3_CAPACITY)) {
        if (H3GROW(pool) < 0) return -1;
    }
    entry_pool p = *pool;
    const int16_t e = H3HEAD(p, H3_FREE_HEAD);
    H3SETHEAD(p, H3_FREE_HEAD, H3NEWER(p, e));
    if (after >= 0 && !h4in_use(p, after)) after = -1;
    H3LINK_AFTER(p, after, e);
    const int16_t size = H3HEAD(p, H3_ENTRY_SIZE);
    if (size > 4) std::memset(H3ENTRY(p, e) + 4, 0, static_cast<size_t>(size - 4));
    return e;
}

int16_t H4FREE(entry_pool *pool, int16_t e) {
    entry_pool p = *pool;
    if (p == nullptr || e < 0 || e >= H3HEAD(p, H3_CAPACITY) ||
        H3OLDER(p, e) == H4_FREE_MARK) {
        u4report(950, "H4FREE", nullptr);
        return -1;
    }
    const int16_t neighbour = H3UNLINK(p, e);
    H3SETNEWER(p, e, H3HEAD(p, H3_FREE_HEAD));
    H3SETOLDER(p, e, H4_FREE_MARK);
    H3SETHEAD(p, H3_FREE_HEAD, e);
    return neighbour;
}

void h4freechain(entry_pool *pool, int16_t e) {
    while (e >= 0) e = H4FREE(pool, e);
}

int16_t h4unlink(entry_pool *pool, int16_t e) {
    entry_pool p = *pool;
    if (e < 0 || !h4in_use(p, e)) return -1;
    const int16_t neighbour = H3UNLINK(p, e);
    H3SETNEWER(p, e, -1);
    H3SETOLDER(p, e, -1);
    return neighbour;
}

int16_t h4link(entry_pool *pool, int16_t a, int16_t e, int16_t before) {
    entry_pool p = *pool;
    if (e == a || e < 0 || !h4in_use(p, e)) return e;
    if (a >= 0 && !h4in_use(p, a)) a = -1;
    // e may still sit in a list: take it out first so its old neighbours
    // stay joined.
    h4unlink(pool, e);
    if (before != 0 && a >= 0) {
        H3LINK_AFTER(p, a, e);
        h4unlink(pool, a);
        H3LINK_AFTER(p, e, a);
    } else {
        H3LINK_AFTER(p, a, e);
    }
    return e;
}

int16_t h4capacity(entry_pool pool) {
    return pool == nullptr ? 0 : H3HEAD(pool, H3_CAPACITY);
}

int16_t h4entry_size(entry_pool pool) {
    return pool == nullptr ? 0 : H3HEAD(pool, H3_ENTRY_SIZE);
}

int16_t h4free_head(entry_pool pool) {
    return pool == nullptr ? 0 : H3HEAD(pool, H3_FREE_HEAD);
}

bool h4in_use(entry_pool pool, int16_t e) {
    return pool != nullptr && e >= 0 && e < H3HEAD(pool, H3_CAPACITY) &&
           H3OLDER(pool, e) != H4_FREE_MARK;
}

int d4startup(void) { return d4startup_sized(10, 10, 12, 3000); }

int d4startup_sized(int16_t databases, int16_t indexes, int16_t blocks,
                    int16_t expression_bytes) {
    if (!h3not_set_up) return -1;
    h3not_set_up = false;
    if (h4create(&database_table, databases, static_cast<int16_t>(sizeof(database_entry)),
                 5) < 0)
        return -1;
    newest_database = -1;
    selected_database = -1;
    if (w4setup(5, 0, 0) < 0) return -1;
    if (h4create(&index_table, indexes, INDEX_ENTRY_SIZE, 5) < 0) return -1;
    if (h4create(&block_table, blocks, INDEX_BLOCK_SIZE, 5) < 0) return -1;
    const int32_t size = expression_bytes > 0 ? expression_bytes : 0;
    expr_work = static_cast<uint8_t *>(h4alloc(static_cast<uint32_t>(size)));
    if (expr_work == nullptr) return -1;
    expr_work_size = size;
    expr_work_end = expr_work + size;
    return 0;
}
