// i4index: open index files, their choice for a data file, the key of the
// current record, and the header lock by which several programs share one
// index file.
//
// Every open index is one entry of index_table, linked into its data file's
// list, newest first from database_entry::newest_index.  The header lock is
// one byte at lock_base: a program holds it from the first read of the tree
// to the write-back.  Locking re-reads the header and drops every cached
// block when another program changed the index (its change counter, root or
// next free block moved); unlocking writes every dirty block and, when the
// index changed, the header with the counter raised by one.
#pragma once

#include <cstdint>

#include "datafile/b4block.h"
#include "datafile/d4base.h"

// Block 0 of an index file (its first 280 bytes), decoded.
struct ndx_header {
    int32_t root;
    int32_t next_free;
    uint8_t reserved[4];       // bytes 8-11: kept as they are
    int16_t key_length;        // 1 ... 100
    int16_t keys_per_block;    // 4 ... 50
    int16_t numeric;           // non-zero: 8-byte double keys
    int16_t group_length;      // bytes per entry
    int16_t change_counter;
    int16_t unique;
    char expression[256];      // bytes 24-279, NUL-terminated
};

// One open index (an entry of index_table).  Plain values only: the entry
// is moved byte-wise when the pool grows.
struct index_entry {
    int16_t newer, older;      // the data file's index list
    char *name;                // normalised name, whole, NUL-terminated
    int16_t handle;
    int16_t header_locked;
    int16_t database;          // data file the index belongs to
    int16_t path_head;         // current block buffer, -1 none
    int16_t spare_tail, spare_head, spare_count, spare_limit;
    int16_t counter_seen;      // change counter last read or written
    char key_type;             // 'C', 'N' or 'D'
    uint8_t *key_expression;   // compiled against the data file
    uint64_t device, inode;    // identity of the open file
    ndx_header header;
};

// Header fields from / to the stored bytes (at least 280 / 512 bytes).
void I3HEADER_READ(const uint8_t *bytes, ndx_header *h);
void I3HEADER_WRITE(const ndx_header &h, uint8_t *bytes);

// The entry of index i; valid until the next open of an index.
index_entry *I3ENTRY(index_number i);
// True when i is an open index.
bool i4is_open(index_number i);

// Opens an index for the selected data file; it becomes that file's newest
// and selected index.  A name already open returns its number and changes
// nothing.  The number, or -1.
index_number i4openfile(const char *name);
// True when the last i4openfile added an index (false for one already open
// and for a failed open).
extern bool i4open_added;
// i4openfile for an index about to be rebuilt: its root and next free
// block are not looked at (a build cut off midway may leave them wrong).
index_number I3OPEN_FOR_REBUILD(const char *name);
int i4closefile(index_number i);            // 0, or -1 (error 310)
index_number i4named(const char *name);     // -1 none
index_number i4current(void);               // the index ordering the selection
index_number i4choose(index_number i);      // the previous choice
int i4lock(index_number i, int16_t wait);   // 0, -2, -1
int i4unlock(index_number i);               // -1: every index of selected_database
// The key of the current record (null after an error): text for C, an
// 8-byte double for N, the Julian day number as a double for D.
const void *i4key(index_number i);
char i4type(index_number i);
// Evaluates a compiled key on the current records; its type letter through
// *type.  A date becomes its Julian day number in place (1.0E+100 for the
// empty date).  Null after an error (reported).
const void *I3KEY_OF(const uint8_t *expression, char *type);
int16_t i4keylength(index_number i);

// Queries for the record layer (no reports).
index_number i4older(index_number i);   // next older index of the same data file
bool i4unique(index_number i);          // the index refuses duplicate keys
const char *i4name(index_number i);     // the index file's name
// Record of the index's current entry; 0 when it stands on no key.
record_number i4recno(index_number i);

// The search, skip and update operations and the build are declared with
// their modules; the record layer sees them through this header.
#include "datafile/i4build.h"
#include "datafile/i4seek.h"
