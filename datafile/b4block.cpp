// b4block: index blocks and the block cache shared by every open index.
//
// Invariants: a buffer in use is on exactly one list, the path or the spare
// list of one index; a path runs from its head (newer -1) through the older
// links to the root (older -1); a spare list runs from its head (newest,
// newer -1) to its tail (oldest, older -1) and holds spare_count buffers.  A
// buffer whose block number is -1 holds no valid block and is never found by
// a search of the spare list.  A block image never has a count outside
// 0 ... keys per block: every read checks it.
#include "datafile/b4block.h"

#include <cstring>

#include "datafile/d4file.h"
#include "datafile/i4index.h"
#include "datafile/u4report.h"

index_number b4cursor = -1;
int64_t b4reads = 0;

// Levels of a tree at most: a split leaves at least two entries in each
// half, so even 2^31 records never need this many.
static constexpr int B3MAX_DEPTH = 48;

index_block *b4buffer(int16_t b) { return h4entry<index_block>(block_table, b); }

int B3COMPARE(const uint8_t *a, const uint8_t *b, int32_t length, bool numeric) {
    if (numeric) {
        double x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const int c = std::memcmp(a, b, static_cast<size_t>(length));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

static bool B3IS_LEAF(const index_block *blk) {
    return D3GET32(blk->image + NDX_ENTRIES_AT) == 0;
}

// Takes buffer b off whatever list it is on, joining its neighbours.
static void B3UNLINK(int16_t b) {
    index_block *blk = b4buffer(b);
    if (blk->newer >= 0) b4buffer(blk->newer)->older = blk->older;
    if (blk->older >= 0) b4buffer(blk->older)->newer = blk->newer;
    blk->newer = blk->older = -1;
}

// Puts an unlinked buffer at the head of index i's path.
static void B3PUSH_PATH(index_entry *x, int16_t b) {
    index_block *blk = b4buffer(b);
    blk->newer = -1;
    blk->older = x->path_head;
    if (x->path_head >= 0) b4buffer(x->path_head)->newer = b;
    x->path_head = b;
}

// Takes buffer b off the spare list of index i.
static void B3UNSPARE(index_entry *x, int16_t b) {
    index_block *blk = b4buffer(b);
    if (x->spare_head == b) x->spare_head = blk->older;
    if (x->spare_tail == b) x->spare_tail = blk->newer;
    B3UNLINK(b);
    --x->spare_count;
}

// Returns an unlinked buffer to the pool.
static void B3RELEASE(int16_t b) {
    index_block *blk = b4buffer(b);
    blk->newer = blk->older = -1;
    (void)H4FREE(&block_table, b);
}

index_number b4next_index(index_number i) {
    const index_entry *x = I3ENTRY(i);
    if (x->older >= 0) return x->older;
    const database_number start = x->database;
    database_number db = start;
    for (;;) {
        db = h4links(database_table, db)->older;
        if (db < 0) db = newest_database;
        const database_entry *e = d4entry_of(db);
        if (e != nullptr && e->newest_index >= 0) return e->newest_index;
        if (db == start || db < 0) return i;
    }
}

// Gives up one spare buffer of some index when the pool is full, rotating
// over the indexes.  True when a buffer went back to the pool.
static bool B3EVICT(index_number i) {
    if (b4cursor < 0 || !i4is_open(b4cursor)) b4cursor = i;
    index_number v = b4cursor;
    do {
        if (I3ENTRY(v)->spare_count > 0) break;
        v = b4next_index(v);
    } while (v != b4cursor);
    index_entry *x = I3ENTRY(v);
    if (x->spare_count <= 0) return false;
    b4cursor = v;
    const int16_t tail = x->spare_tail;
    if (tail < 0) {
        u4report(950, "b4get", nullptr);
        return false;
    }
    // A spare that cannot be written keeps its changes: the pool grows.
    if (b4buffer(tail)->dirty && b4write(v, tail) < 0) return false;
    x = I3ENTRY(v);
    B3UNSPARE(x, tail);
    B3RELEASE(tail);
    if (x->spare_count < x->spare_limit) b4cursor = b4next_index(v);
    return true;
}

int16_t b4get(index_number i) {
    if (h4free_head(block_table) >= h4capacity(block_table)) (void)B3EVICT(i);
    const int16_t b = h4get(&block_table, -1);
    if (b < 0) return -1;
    index_block *blk = b4buffer(b);
    blk->dirty = 0;
    blk->current = 0;
    blk->block_no = -1;
    B3PUSH_PATH(I3ENTRY(i), b);
    return b;
}

int16_t b4down(index_number i, int side) {
    index_entry *x = I3ENTRY(i);
    int32_t block_no;
    if (x->path_head < 0) {
        block_no = x->header.root;
    } else {
        const index_block *head = b4buffer(x->path_head);
        const int16_t count = B3COUNT(head->image);
        if (B3IS_LEAF(head) || head->current < 0 || head->current > count) return -1;
        block_no = D3GET32(B3ENTRY(const_cast<uint8_t *>(head->image), head->current,
                                   x->header.group_length));
        if (block_no == 0) return -1;
    }

    // No sound tree is this deep; a child that leads back to a block
    // already on the path is a cycle, refused at once.
    int depth = 0;
    bool cycle = false;
    for (int16_t p = x->path_head; p >= 0; p = b4buffer(p)->older) {
        ++depth;
        if (b4buffer(p)->block_no == block_no) cycle = true;
    }
    if (depth >= B3MAX_DEPTH || cycle) {
        u4report(140, x->name, nullptr);
        return -2;
    }

    int16_t b = -1;
    for (int16_t s = x->spare_head; s >= 0; s = b4buffer(s)->older) {
        if (b4buffer(s)->block_no == block_no) {
            b = s;
            break;
        }
    }
    if (b >= 0) {
        B3UNSPARE(x, b);
        B3PUSH_PATH(x, b);
    } else {
        b = b4get(i);
        if (b < 0) return -2;
        x = I3ENTRY(i);
        index_block *blk = b4buffer(b);
        blk->block_no = -1;
        blk->dirty = 0;
        ++b4reads;
        const int64_t got = block_no > 0
            ? D3READ_AT(x->handle, int64_t{block_no} * NDX_BLOCK, blk->image, NDX_BLOCK)
            : -1;
        const int16_t count = B3COUNT(blk->image);
        if (got != NDX_BLOCK || count < 0 || count > x->header.keys_per_block) {
            // The buffer holds nothing valid: it goes back at once.
            x->path_head = blk->older;
            if (x->path_head >= 0) b4buffer(x->path_head)->newer = -1;
            B3RELEASE(b);
            u4report(140, x->name, nullptr);
            return -2;
        }
        blk->block_no = block_no;
    }
    index_block *blk = b4buffer(b);
    const int16_t count = B3COUNT(blk->image);
    if (side < 0)
        blk->current = 0;
    else if (B3IS_LEAF(blk))
        blk->current = count > 0 ? static_cast<int16_t>(count - 1) : 0;
    else
        blk->current = count;
    return b;
}

int16_t b4up(index_number i) {
    index_entry *x = I3ENTRY(i);
    const int16_t h = x->path_head;
    if (h < 0) return -2;
    index_block *blk = b4buffer(h);
    const int16_t parent = blk->older;
    if (parent < 0) return -1;
    x->path_head = parent;
    b4buffer(parent)->newer = -1;
    blk->newer = -1;
    blk->older = x->spare_head;
    if (x->spare_head >= 0) b4buffer(x->spare_head)->newer = h;
    else x->spare_tail = h;
    x->spare_head = h;
    ++x->spare_count;
    return parent;
}

int b4leaf(index_number i) {
    const index_entry *x = I3ENTRY(i);
    return x->path_head >= 0 && B3IS_LEAF(b4buffer(x->path_head)) ? 1 : 0;
}

uint8_t *b4entry(index_number i) {
    const index_entry *x = I3ENTRY(i);
    if (x->path_head < 0) return nullptr;
    index_block *blk = b4buffer(x->path_head);
    if (blk->current < 0 || blk->current > B3COUNT(blk->image)) return nullptr;
    return B3ENTRY(blk->image, blk->current, x->header.group_length);
}

int b4search(index_number i, const void *key) {
    if (I3ENTRY(i)->path_head < 0 && b4down(i, -1) < 0) return -1;
    const index_entry *x = I3ENTRY(i);
    index_block *blk = b4buffer(x->path_head);
    const bool numeric = x->header.numeric != 0;
    int32_t length = x->header.key_length;
    if (!numeric) {
        // A key of the full length need not be terminated: nothing past
        // the key length is read.
        const size_t given = strnlen(static_cast<const char *>(key), static_cast<size_t>(length));
        if (given < static_cast<size_t>(length)) length = static_cast<int32_t>(given);
    }
    const int16_t count = B3COUNT(blk->image);
    if (count <= 0) {
        blk->current = 0;
        return 3;
    }
    const int32_t group = x->header.group_length;
    const auto *want = static_cast<const uint8_t *>(key);
    int32_t low = -1, high = count;
    for (;;) {
        if (high - 1 <= low) {
            if (low < count - 1) {
                blk->current = static_cast<int16_t>(high);
                return 2;
            }
            blk->current = count;
            return 3;
        }
        const int32_t middle = (low + high) / 2;
        const int c = B3COMPARE(want, B3ENTRY(blk->image, middle, group) + 8, length, numeric);
        if (c < 0) {
            high = middle;
        } else if (c > 0) {
            low = middle;
        } else if (low + 1 >= middle) {
            blk->current = static_cast<int16_t>(middle);
            return length == x->header.key_length || numeric ? 0 : 1;
        } else {
            high = middle + 1;
        }
    }
}

int32_t b4move(index_number i, int32_t n) {
    const index_entry *x = I3ENTRY(i);
    if (x->path_head < 0) return 0;
    index_block *blk = b4buffer(x->path_head);
    const int32_t count = B3COUNT(blk->image);
    const int32_t current = blk->current;
    int32_t limit;
    if (n >= 0) {
        if (B3IS_LEAF(blk)) limit = current >= count ? 0 : count - current - 1;
        else limit = count - current;
        if (limit < 0) limit = 0;
        if (n > limit) n = limit;
    } else {
        limit = -current;
        if (limit > 0) limit = 0;
        if (n < limit) n = limit;
    }
    blk->current = static_cast<int16_t>(current + n);
    return n;
}

// Step 2 of an insert: room in the block.  Only the entries from the
// current one on and the trailing child move, so nothing passes the image.
static void B3PLACE(index_block *blk, const uint8_t *entry, int32_t group) {
    const int32_t count = B3COUNT(blk->image);
    const int32_t at = NDX_ENTRIES_AT + blk->current * group;
    const int32_t moved = (count - blk->current) * group + 4;
    std::memmove(blk->image + at + group, blk->image + at, static_cast<size_t>(moved));
    std::memcpy(blk->image + at, entry, static_cast<size_t>(group));
    D3PUT16(blk->image, static_cast<int16_t>(count + 1));
    blk->dirty = 1;
}

int b4insert(index_number i, const uint8_t *entry) {
    index_entry *x = I3ENTRY(i);
    if (x->path_head < 0) return -1;
    const int32_t group = x->header.group_length;
    const int16_t full_b = x->path_head;
    index_block *full = b4buffer(full_b);
    const int32_t count = B3COUNT(full->image);
    if (full->current < 0 || full->current > count) return -1;
    if (count < x->header.keys_per_block) {
        B3PLACE(full, entry, group);
        return 0;
    }

    // Split: the lower half goes to a new block at the end of the file.
    uint8_t held[NDX_BLOCK];   // the entry may live in a buffer that moves
    std::memcpy(held, entry, static_cast<size_t>(group));
    const int16_t copy_b = b4get(i);
    if (copy_b < 0) return -1;
    x = I3ENTRY(i);
    full = b4buffer(full_b);
    index_block *copy = b4buffer(copy_b);
    std::memcpy(copy->image, full->image, NDX_BLOCK);
    copy->current = full->current;
    full->dirty = copy->dirty = 1;
    const bool leaf = B3IS_LEAF(full);
    const int32_t m = count / 2;
    const int32_t at_m = NDX_ENTRIES_AT + m * group;
    std::memmove(full->image + NDX_ENTRIES_AT, full->image + at_m,
                 static_cast<size_t>((count - m) * group + 4));
    D3PUT16(full->image, static_cast<int16_t>(count - m));
    const bool lower = full->current < m;
    full->current = static_cast<int16_t>(full->current - m);
    D3PUT16(copy->image, static_cast<int16_t>(m));
    copy->block_no = x->header.next_free++;

    uint8_t separator[NDX_BLOCK];
    std::memcpy(separator, B3ENTRY(copy->image, m - 1, group), static_cast<size_t>(group));
    D3PUT32(separator, copy->block_no);
    D3PUT32(separator + 4, 0);
    if (!leaf) D3PUT16(copy->image, static_cast<int16_t>(m - 1));

    if (lower) {
        B3PLACE(copy, held, group);
        (void)b4up(i);
    } else {
        (void)b4up(i);
        B3PLACE(b4buffer(full_b), held, group);
    }

    // The separator goes to the parent, in front of the upper block's entry.
    if (b4up(i) >= 0) return b4insert(i, separator);

    // The split block was the root: a new root above it.
    const int16_t root_b = b4get(i);
    if (root_b < 0) return -1;
    x = I3ENTRY(i);
    // b4get put the new buffer at the head; it belongs above the old root.
    x->path_head = full_b;
    index_block *root = b4buffer(root_b);
    full = b4buffer(full_b);
    full->newer = -1;
    full->older = root_b;
    root->newer = full_b;
    root->older = -1;
    std::memset(root->image, 0, NDX_BLOCK);
    root->block_no = x->header.next_free++;
    x->header.root = root->block_no;
    D3PUT16(root->image, 1);
    std::memcpy(B3ENTRY(root->image, 0, group), separator, static_cast<size_t>(group));
    D3PUT32(B3ENTRY(root->image, 1, group), full->block_no);
    root->current = 1;
    root->dirty = full->dirty = 1;
    (void)b4up(i);
    return 0;
}

int b4remove(index_number i) {
    const index_entry *x = I3ENTRY(i);
    if (x->path_head < 0) return 0;
    index_block *blk = b4buffer(x->path_head);
    const int32_t group = x->header.group_length;
    blk->dirty = 1;
    const int32_t current = blk->current;
    if (current >= 0 && current < x->header.keys_per_block) {
        const int32_t from = (current + 1) * group;
        if (from < NDX_ENTRY_ROOM)
            std::memmove(blk->image + NDX_ENTRIES_AT + current * group,
                         blk->image + NDX_ENTRIES_AT + from,
                         static_cast<size_t>(NDX_ENTRY_ROOM - from));
    }
    const int32_t count = B3COUNT(blk->image) - 1;
    const bool leaf = B3IS_LEAF(blk);
    D3PUT16(blk->image, static_cast<int16_t>(count < 0 ? 0 : count));
    if (count < 0) return 0;
    return leaf ? count : count + 1;
}

int b4write(index_number i, int16_t b) {
    const index_entry *x = I3ENTRY(i);
    index_block *blk = b4buffer(b);
    if (D3WRITE_AT(x->handle, int64_t{blk->block_no} * NDX_BLOCK, blk->image, NDX_BLOCK) !=
        NDX_BLOCK) {
        u4report(160, x->name, nullptr);
        return -1;
    }
    blk->dirty = 0;
    return 0;
}

int b4free_all(index_number i) {
    int rc = 0;
    for (int list = 0; list < 2; ++list) {
        index_entry *x = I3ENTRY(i);
        int16_t b = list == 0 ? x->path_head : x->spare_head;
        while (b >= 0) {
            const int16_t next = b4buffer(b)->older;
            if (b4buffer(b)->dirty && b4buffer(b)->block_no > 0 && b4write(i, b) < 0) rc = -1;
            B3RELEASE(b);
            b = next;
        }
    }
    index_entry *x = I3ENTRY(i);
    x->path_head = x->spare_head = x->spare_tail = -1;
    x->spare_count = 0;
    return rc;
}
