// d4cache: the per-file record read-ahead cache.
//
// Every open data file may have one block of consecutive records in memory,
// from which record reads are served; a run of reads then costs one read of
// the file per block.  The block holds at least one record and, for a
// setting of k records, max(record length, min(k x record length, 32000))
// bytes (for b bytes, max(record length, min(b, 32000))).  The program's
// own writes reach the block through write-through; pack and range removal
// empty it.
#pragma once

#include <cstdint>

#include "datafile/d4base.h"

constexpr int32_t READ_AHEAD_MAX_BYTES = 32000;

struct read_ahead_entry {
    int16_t handle;          // identifies the entry (the data file's handle)
    int32_t first;           // first record in the block, 0 when empty
    int32_t last;            // last record in the block, 0 when empty
    int32_t capacity;        // records the block can hold, at least 1
    uint8_t *block;          // capacity x record length bytes
    read_ahead_entry *next;
};

enum read_ahead_op : int16_t {
    ra_create = 0,   // d4openfile: new entry from read_ahead_size (reset to 0)
    ra_read = 1,     // d4fetch: 1 when the current record came from the block
    ra_write = 2,    // d4save: copy the buffer into the block when inside it
    ra_empty = 3,    // pack, range removal: the block holds nothing
    ra_release = 4,  // d4closefile: entry and block given back
};

// Works on the selected data file and its current record.  1 when done, 0
// when the data file has no entry (for ra_read: 0 also when the record was
// not served from the block).
int read_ahead(read_ahead_op op);

// The entry of a data file's handle, or null (for inspection).
const read_ahead_entry *d4cache_entry(int16_t handle);
// Number of block reads made since the program started (for inspection).
extern uint32_t read_ahead_fills;
