// b4block: the blocks of index files and the block cache shared by every
// open index.
//
// An .NDX file is a header block (block 0) and a B-tree of 512-byte blocks.
// A block is a count (int16), two unused bytes and count entries of group
// length bytes: child block (int32, 0 in a leaf), record number (int32, 0 in
// a branch block), the key, a pad byte for odd key lengths.  A branch block
// holds count + 1 children: one more child number follows its last entry.
//
// The cache is block_table, a pool of index_block buffers.  A buffer is free,
// on the path of one index (the current block at the head, its parent, and
// so on up to the root, joined through the older links), or on the spare
// list of one index (recently left blocks, newest first).  Every operation
// here works on the path head of one index.  Buffers are named by number:
// b4get may grow the pool, which moves every buffer.
#pragma once

#include <cstdint>

#include "datafile/d4base.h"

using index_number = int16_t;

constexpr int32_t NDX_BLOCK = 512;           // bytes per block
constexpr int32_t NDX_HEADER_BYTES = 280;    // header bytes the library keeps
constexpr int32_t NDX_ENTRIES_AT = 4;        // first entry of a block
constexpr int32_t NDX_ENTRY_ROOM = 508;      // bytes from the first entry on
constexpr int32_t NDX_TREE_ROOM = 504;       // keys x group length at most,
                                             // so the trailing child fits
constexpr int16_t B4SPARE_LIMIT = 20;

// One buffer of block_table.
struct index_block {
    int16_t newer, older;    // pool links; on a path, older leads to the parent
    int16_t dirty;           // the image differs from the file
    int16_t current;         // current entry: 0 ... count (count: trailing child)
    int32_t block_no;        // block of the file held; -1 while none is valid
    uint8_t image[NDX_BLOCK];
};
static_assert(sizeof(index_block) == 524, "a block buffer is 524 bytes");

// Block counts and lengths are signed 16-bit fields.
inline int16_t B3GET16(const uint8_t *p) { return static_cast<int16_t>(D3GET16(p)); }

// The eviction cursor: the index whose spare buffers go first when the pool
// is full; -1 at start and after that index is closed.
extern index_number b4cursor;
// Blocks read from index files since the start (for measurements).
extern int64_t b4reads;

// Buffer b of block_table (valid until the next b4get or b4down).
index_block *b4buffer(int16_t b);

// A buffer taken from the pool and put at the head of the index's path; its
// contents are not defined.  The buffer number, or -1.
int16_t b4get(index_number i);
// Reads the root (empty path) or the child of the current entry to the path
// head, entered at entry 0 (side < 0) or at its last position (side >= 0).
// The new head; -1 no child to read; -2 after a read error (reported; the
// buffer taken for it is given back, so the path is as it was).
int16_t b4down(index_number i, int side);
// The head leaves the path for the front of the spare list.  The new head;
// -1 when the head is the root; -2 when the path is empty.
int16_t b4up(index_number i);
// 1 when the current block is a leaf.
int b4leaf(index_number i);
// The current entry of the current block (0 ... count), null otherwise.
uint8_t *b4entry(index_number i);
// Binary search of the current block (the root is read first when the path
// is empty): 0 equal, 1 the text matched the start of a key, 2 positioned
// on the next greater key, 3 greater than every key (current = count); -1
// when the root cannot be read.  Finds the first of several equal keys.
int b4search(index_number i, const void *key);
// Moves the current entry by n as far as the block allows; the distance.
int32_t b4move(index_number i, int32_t n);
// Inserts a whole entry at the current entry, splitting as needed.  0 or -1.
int b4insert(index_number i, const uint8_t *entry);
// Removes the current entry; the children (branch) or keys (leaf) left.
int b4remove(index_number i);
// Writes buffer b to its block.  0, or -1 after error 160.
int b4write(index_number i, int16_t b);
// Writes every dirty buffer of the index and returns all of them to the
// pool.  0, or -1 when a write failed.
int b4free_all(index_number i);
// The next index in the round of all open indexes.
index_number b4next_index(index_number i);

// Count, entry and key comparison helpers on a block image.
inline int16_t B3COUNT(const uint8_t *image) { return B3GET16(image); }
inline uint8_t *B3ENTRY(uint8_t *image, int32_t k, int32_t group) {
    return image + NDX_ENTRIES_AT + k * group;
}
// Compares key bytes a and b: numeric keys as doubles, character keys as
// unsigned bytes over length.  -1, 0, 1.
int B3COMPARE(const uint8_t *a, const uint8_t *b, int32_t length, bool numeric);
