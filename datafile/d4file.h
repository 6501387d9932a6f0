// d4file: dBASE III data files: format, open and close, selection.
//
// A .DBF file is a header (10 bytes of version, update date, record count
// and header length, 22 more bytes, then one 32-byte descriptor per field
// and 0Dh), then the records at header length + (k - 1) x record length,
// then 1Ah.  Every open data file is one entry of database_table; the open
// files form one list in the pool, newest_database at its newest end.  The
// record count always comes from the file length; the header's count is
// looked at only when the file is opened (to repair the length).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "datafile/d4base.h"

// Layout of the stored file.
constexpr int32_t DBF_HEADER_FIXED = 32;      // bytes before the descriptors
constexpr int32_t DBF_DESCRIPTOR = 32;        // bytes per field descriptor
constexpr uint8_t DBF_DESCRIPTOR_END = 0x0D;
constexpr uint8_t DBF_FILE_END = 0x1A;
constexpr int32_t DBF_MAX_RECORD = 32767;     // record length limit
constexpr int32_t DBF_MAX_HEADER = 32767;     // header length limit
constexpr int DBF_HEADER_COPY = 10;           // header bytes kept in memory

// One field as the library keeps it.
struct field_descriptor {
    char name[11];      // up to 10 characters, always NUL-terminated
    char type;          // C D N F L, or any other letter (no field operations)
    int16_t length;
    int16_t decimals;
    int16_t offset;     // position in the record; the first field is at 1
};

// Lock states of a data file (database_entry::lock_state).
enum : int16_t { lock_none = 0, lock_whole = 1, lock_header = 2 };

// One open data file (an entry of database_table).  It begins with the two
// pool links.  The entry is moved byte-wise when the pool grows, so it holds
// only plain values and pointers to blocks of its own.
struct database_entry {
    int16_t newer, older;       // pool links
    char *name;                 // normalised name, full length, NUL-terminated
    int16_t handle;             // PC layer file handle
    int16_t lock_state;         // lock_none, lock_whole, lock_header
    int32_t locked_record;      // record whose lock is held, 0 none
    int16_t memo_handle;        // always -1 (no memo files)
    int16_t record_length;      // 1 + the field lengths
    int32_t current_record;     // 0 before the first, -1 past the end
    int32_t header_length;      // from header bytes 8-9
    uint8_t *record_block;      // 2 x record length + 1 bytes
    uint8_t *record_buffer;     // second half of record_block, NUL after it
    int16_t field_count;
    int16_t newest_index;       // -1 none
    field_descriptor *fields;
    int16_t selected_index;     // -1 record-number order
    int16_t filters;            // newest filter entry, -1 none
    int16_t relations;          // newest relation entry, -1 none
    uint8_t header[DBF_HEADER_COPY];   // header bytes 0-9 as read at open;
                                       // bytes 1-3 are the in-memory date
    uint64_t device, inode;     // identity of the open file
};
static_assert(sizeof(database_entry) <= 160, "database entries stay small");
static_assert(offsetof(database_entry, newer) == 0 &&
              offsetof(database_entry, older) == 2,
              "a pool entry begins with its two links");

// Open a data file by name (".DBF" added when the last part has no ".").
// The number, or -1.  An already-open file returns its number without
// changing the selection.
database_number d4openfile(const char *name);
// True when the last d4openfile added a data file (false for a file that
// was already open, under whatever name, and for a failed open): callers
// close again only what their own open added.
extern bool d4open_added;
// Close the selected data file; 0 or -1 (the file is closed either way).
int d4closefile(void);
// Close every data file; 0, or -1 when a close failed (all are closed).
int d4closefiles(void);
// Select n when it is open; the number selected before the call.
database_number d4choose(database_number n);
// The open data file with that (normalised) name, or -1.
database_number d4named(const char *name);
// The selected data file's entry, or null (no report).
database_entry *d4entry(void);
// Entry of data file n when it is open, else null (no report).
database_entry *d4entry_of(database_number n);
// True when n names an open data file.
bool d4is_open(database_number n);

// Helpers for the modules of the library (record reads, writes, counts).
// Read/write count bytes at a 64-bit offset; the bytes moved, or negative.
[[nodiscard]] int64_t D3READ_AT(int16_t handle, int64_t offset, void *buf, uint32_t count);
[[nodiscard]] int64_t D3WRITE_AT(int16_t handle, int64_t offset, const void *buf,
                   uint32_t count);
// Set the in-memory update date of e to today.
void D3STAMP(database_entry *e);

// Decimal text of v for the detail lines of error reports (21 bytes are
// always enough).  Returns out.
char *D3DECIMAL(int64_t v, char out[21]);
