// i4seek: key search, skip and update on an index's tree.
//
// All keys sit in the leaves; a branch entry's key is not smaller than any
// key below it.  Removals never lower those separators, so a search can
// descend into a child whose keys are all smaller than the one sought while
// greater (or equal) keys follow in the next leaf.  The search therefore goes
// on to the next key when it ends after the last key of a leaf that is not
// the rightmost one, so that seeks, finds and removals see every key.  An
// insertion goes after the last equal key, or in front of the next greater
// key, always inside a leaf whose separator is not smaller than the new
// key (the end of the child the plain search chose, or the leaf of the last
// equal key), so the separators stay valid.
#include "datafile/i4seek.h"

#include <cstring>

#include "datafile/b4block.h"
#include "datafile/i4index.h"
#include "datafile/u4report.h"

// Compare length of a given key: the key length, or the length of a shorter
// text for character indexes.
static int32_t I3GIVEN_LENGTH(const index_entry *x, const void *key) {
    if (x->header.numeric != 0) return x->header.key_length;
    const size_t given = strnlen(static_cast<const char *>(key),
                                 static_cast<size_t>(x->header.key_length));
    return static_cast<int32_t>(given);
}

static uint8_t *I3CURRENT_KEY(index_number i) {
    uint8_t *entry = b4entry(i);
    return entry == nullptr ? nullptr : entry + 8;
}

static int I3READ_FAILED(index_number i) {
    u4report(140, I3ENTRY(i)->name, nullptr);
    return -1;
}

// Descends from the path head to a leaf, entering each block at its first
// entry (side < 0) or its last position.  0, or -1 after a failed read.
static int I3DESCEND(index_number i, int side) {
    while (!b4leaf(i)) {
        const int16_t rc = b4down(i, side);
        if (rc == -2) return -1;
        if (rc < 0) return I3READ_FAILED(i);   // a branch entry without a child
    }
    return 0;
}

// True when some block above the path head can still move forward.
static bool I3HAS_NEXT(index_number i) {
    for (int16_t b = b4buffer(I3ENTRY(i)->path_head)->older; b >= 0; b = b4buffer(b)->older) {
        const index_block *blk = b4buffer(b);
        if (blk->current < B3COUNT(blk->image)) return true;
    }
    return false;
}

// Moves from the end of a leaf to the first key of the next non-empty leaf.
// 1 moved, 0 there is none (the position is left as it was), -1 error.
static int I3NEXT_LEAF(index_number i) {
    while (I3HAS_NEXT(i)) {
        for (;;) {
            if (b4up(i) < 0) return 0;
            if (b4move(i, 1) == 1) break;
        }
        if (I3DESCEND(i, -1) < 0) return -1;
        const index_block *blk = b4buffer(I3ENTRY(i)->path_head);
        if (B3COUNT(blk->image) > 0) return 1;
    }
    return 0;
}

// The seek; with jump set a search that ends after the last key of a leaf
// goes on to the next key.
static int I3SEEK(index_number i, const void *key, bool jump) {
    if (i4lock(i, 1) < 0) return -1;
    while (b4up(i) >= 0) {
    }
    for (;;) {
        const int rc = b4search(i, key);
        if (rc < 0) return -1;
        if (!b4leaf(i)) {
            const int16_t down = b4down(i, -1);
            if (down == -2) return -1;
            if (down < 0) return I3READ_FAILED(i);
            continue;
        }
        if (rc != 3) return rc;
        const index_entry *x = I3ENTRY(i);
        index_block *blk = b4buffer(x->path_head);
        blk->current = static_cast<int16_t>(B3COUNT(blk->image) + 1);
        if (!jump) return 3;
        const int next = I3NEXT_LEAF(i);
        if (next < 0) return -1;
        if (next == 0) return 3;
        x = I3ENTRY(i);
        const int32_t length = I3GIVEN_LENGTH(x, key);
        const bool numeric = x->header.numeric != 0;
        if (B3COMPARE(static_cast<const uint8_t *>(key), I3CURRENT_KEY(i), length, numeric) != 0)
            return 2;
        return numeric || length == x->header.key_length ? 0 : 1;
    }
}

int i4seek(index_number i, const void *key) { return I3SEEK(i, key, true); }

// The first (side < 0) or last key.
static int I3END(index_number i, int side) {
    if (i4lock(i, 1) < 0) return -1;
    if (I3ENTRY(i)->path_head >= 0) {
        while (b4up(i) >= 0) {
        }
        index_block *root = b4buffer(I3ENTRY(i)->path_head);
        const int16_t count = B3COUNT(root->image);
        const bool leaf = D3GET32(root->image + NDX_ENTRIES_AT) == 0;
        if (side < 0) root->current = 0;
        else root->current = leaf ? static_cast<int16_t>(count > 0 ? count - 1 : 0) : count;
    } else if (b4down(i, side) < 0) {
        return -1;
    }
    if (I3DESCEND(i, side) < 0) return -1;
    index_block *leaf = b4buffer(I3ENTRY(i)->path_head);
    const int16_t count = B3COUNT(leaf->image);
    if (count == 0) {
        leaf->current = 0;
        return 3;
    }
    leaf->current = side < 0 ? 0 : static_cast<int16_t>(count - 1);
    return 0;
}

int i4top(index_number i) { return I3END(i, -1); }
int i4bottom(index_number i) { return I3END(i, 1); }

int32_t i4skip(index_number i, int32_t n) {
    // A failure answers -n, the sign opposite to any move; for the one n
    // whose negation does not fit, the nearest value of that sign.
    const int32_t failed = n == INT32_MIN ? INT32_MAX : -n;
    // A lock failure answers it like every other failure, so that a caller
    // can never take it for a move of one key.
    if (i4lock(i, 1) < 0) return failed;
    const int d = n >= 0 ? 1 : -1;
    const index_entry *x = I3ENTRY(i);
    int rc = 0;
    if (x->path_head < 0) {
        rc = i4top(i);
    } else {
        const index_block *head = b4buffer(x->path_head);
        if (head->current >= B3COUNT(head->image)) rc = i4bottom(i);
        else if (D3GET32(head->image + NDX_ENTRIES_AT) != 0) rc = i4top(i);
    }
    if (rc < 0) return failed;
    if (rc == 3) return 0;

    int64_t remaining = n;
    for (;;) {
        if (I3DESCEND(i, d > 0 ? -1 : 1) < 0) return failed;
        const int32_t moved = b4move(i, static_cast<int32_t>(remaining));
        remaining -= moved;
        if (remaining == 0) return n;
        bool stepped = false;
        for (;;) {
            const int16_t up = b4up(i);
            if (up == -2) {
                u4report(950, "i4skip", nullptr);
                return failed;
            }
            if (up == -1) break;
            if (b4move(i, d) == d) {
                stepped = true;
                break;
            }
        }
        if (!stepped) {
            // The end of the index.
            if (d > 0) {
                index_block *head = b4buffer(I3ENTRY(i)->path_head);
                ++head->current;
            } else if (I3END(i, -1) < 0) {
                return failed;
            }
            return static_cast<int32_t>(n - remaining);
        }
        remaining -= d;
    }
}

int i4compare(index_number i, const void *a, const void *b) {
    const index_entry *x = I3ENTRY(i);
    return B3COMPARE(static_cast<const uint8_t *>(a), static_cast<const uint8_t *>(b),
                     x->header.key_length, x->header.numeric != 0);
}

int I3FIND(index_number i, const void *key, int32_t record) {
    const int rc = i4seek(i, key);
    if (rc < 0 || rc == 2 || rc == 3) return rc;
    const index_entry *x = I3ENTRY(i);
    const int32_t length = rc == 1 ? I3GIVEN_LENGTH(x, key) : x->header.key_length;
    const bool numeric = x->header.numeric != 0;
    for (;;) {
        if (i4recno(i) == record) return 0;
        const int32_t moved = i4skip(i, 1);
        if (moved < 0) return -1;
        if (moved == 0) return 4;
        // Equal over the compare length as bytes, whatever the key type.
        (void)numeric;
        if (std::memcmp(key, I3CURRENT_KEY(i), static_cast<size_t>(length)) != 0) return 1;
    }
}

int I3ADD(index_number i, const void *key, int32_t record) {
    int rc = I3FIND(i, key, record);
    if (rc < 0) return -1;
    if (rc == 0) return 2;
    if ((rc == 1 || rc == 4) && I3ENTRY(i)->header.unique != 0) return 1;
    // A key not yet present goes to the point the plain search gives: in
    // front of the next greater key of the child the search chose, or after
    // that child's last key.
    if (rc == 2 || rc == 3) {
        rc = I3SEEK(i, key, false);
        if (rc < 0) return -1;
    }
    if (rc == 1 && b4buffer(I3ENTRY(i)->path_head)->current == 0) {
        // The step past the equal keys crossed into the next leaf, whose
        // left separator may be greater than this key: the key goes after
        // the last equal key in that key's own leaf instead, the same place
        // in key order.
        if (i4skip(i, -1) != -1) return -1;
        ++b4buffer(I3ENTRY(i)->path_head)->current;
    }
    if (rc == 3 || rc == 4) {
        if (!b4leaf(i) && i4bottom(i) < 0) return -1;
        index_block *leaf = b4buffer(I3ENTRY(i)->path_head);
        leaf->current = B3COUNT(leaf->image);
    }
    index_entry *x = I3ENTRY(i);
    x->header.change_counter = static_cast<int16_t>(x->counter_seen + 1);
    uint8_t entry[NDX_BLOCK] = {};
    D3PUT32(entry, 0);
    D3PUT32(entry + 4, record);
    const size_t length = static_cast<size_t>(x->header.key_length);
    if (x->header.numeric != 0) {
        std::memcpy(entry + 8, key, 8);
    } else {
        // A text shorter than the key is padded with blanks.
        const size_t given = strnlen(static_cast<const char *>(key), length);
        std::memcpy(entry + 8, key, given);
        std::memset(entry + 8 + given, ' ', length - given);
    }
    return b4insert(i, entry);
}

int I3REMOVE(index_number i, const void *key, int32_t record) {
    const int rc = i4seek(i, key);
    if (rc < 0) return -1;
    if (rc == 2 || rc == 3) return 1;
    while (i4recno(i) != record) {
        const int32_t moved = i4skip(i, 1);
        if (moved < 0) return -1;
        if (moved == 0 || i4compare(i, key, I3CURRENT_KEY(i)) != 0) return 1;
    }
    index_entry *x = I3ENTRY(i);
    x->header.change_counter = static_cast<int16_t>(x->counter_seen + 1);
    for (;;) {
        if (b4remove(i) > 0) return 0;
        const int16_t up = b4up(i);
        if (up == -2) {
            u4report(950, "I3REMOVE", nullptr);
            return -1;
        }
        if (up == -1) {
            // The root emptied: it becomes an empty leaf.
            index_block *root = b4buffer(I3ENTRY(i)->path_head);
            D3PUT16(root->image, 0);
            D3PUT32(root->image + NDX_ENTRIES_AT, 0);
            D3PUT32(root->image + NDX_ENTRIES_AT + 4, 0);
            root->current = 0;
            root->dirty = 1;
            return 0;
        }
    }
}
