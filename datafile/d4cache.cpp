// d4cache: the per-file record read-ahead cache.
//
// Entries form one singly linked list in the order the files were opened,
// each identified by its data file's handle.  A block holds the records
// first ... last (both 0 when it is empty), never more than capacity, and
// always at least one record of room; the copy in the block is never older
// than this program's own writes (d4save writes through, pack and range
// removal empty it).
#include "datafile/d4cache.h"

#include <cstring>

#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "datafile/u4report.h"

static read_ahead_entry *head = nullptr;
static read_ahead_entry *tail = nullptr;
uint32_t read_ahead_fills = 0;

const read_ahead_entry *d4cache_entry(int16_t handle) {
    for (read_ahead_entry *r = head; r != nullptr; r = r->next)
        if (r->handle == handle) return r;
    return nullptr;
}

static read_ahead_entry *R3FIND(int16_t handle) {
    return const_cast<read_ahead_entry *>(d4cache_entry(handle));
}

// Block size in bytes for a setting: 0 one record, -k k records, +b b
// bytes; either form at most 32000 bytes, and never less than one record.
static int64_t R3BLOCK_BYTES(int16_t setting, int32_t record_length) {
    int64_t bytes = record_length;
    if (setting < 0) bytes = -int64_t{setting} * record_length;
    else if (setting > 0) bytes = setting;
    if (bytes > READ_AHEAD_MAX_BYTES) bytes = READ_AHEAD_MAX_BYTES;
    return bytes < record_length ? record_length : bytes;
}

static int R3CREATE(database_entry *e) {
    auto *r = static_cast<read_ahead_entry *>(h4malloc(sizeof(read_ahead_entry)));
    if (r == nullptr) {
        // The file works without a block; the setting was for this open.
        read_ahead_size = 0;
        return 0;
    }
    const int32_t reclen = e->record_length;
    const int64_t bytes = R3BLOCK_BYTES(read_ahead_size, reclen);
    r->capacity = static_cast<int32_t>(bytes / reclen);
    r->block = static_cast<uint8_t *>(
        h4malloc(static_cast<uint32_t>(r->capacity) * static_cast<uint32_t>(reclen)));
    check_alloc(r->block);
    r->handle = e->handle;
    r->first = r->last = 0;
    r->next = nullptr;
    if (tail) tail->next = r;
    else head = r;
    tail = r;
    read_ahead_size = 0;
    return 1;
}

static int R3READ(database_entry *e, read_ahead_entry *r) {
    const int32_t rec = e->current_record;
    const size_t reclen = static_cast<size_t>(e->record_length);
    if (rec >= 1 && r->first <= rec && rec <= r->last) {
        std::memcpy(e->record_buffer, r->block + static_cast<size_t>(rec - r->first) * reclen,
                    reclen);
        return 1;
    }
    // Refill.  Reading backwards, the new block ends right before the old.
    int32_t start = rec;
    if (r->first > 0 && rec < r->first) {
        const int32_t s = r->first - r->capacity;
        if (s >= 1 && rec >= s) start = s;
    }
    // d4fetch has just seen that rec is within the count, so a one-record
    // block needs no second look at the file length.
    const int32_t count = r->capacity == 1 ? start : D3COUNT(selected_database);
    int32_t n = count - start + 1;
    if (n > r->capacity) n = r->capacity;
    r->first = r->last = 0;
    if (n < 1) return 0;
    ++read_ahead_fills;
    const int64_t got = D3READ_AT(e->handle,
                                  e->header_length + int64_t{start - 1} * e->record_length,
                                  r->block, static_cast<uint32_t>(n) * static_cast<uint32_t>(reclen));
    // The block keeps only the records actually read.
    const int32_t whole = got > 0 ? static_cast<int32_t>(got / static_cast<int64_t>(reclen)) : 0;
    if (whole < 1) return 0;
    r->first = start;
    r->last = start + whole - 1;
    if (rec > r->last) return 0;
    std::memcpy(e->record_buffer, r->block + static_cast<size_t>(rec - r->first) * reclen, reclen);
    return 1;
}

static void R3RELEASE(read_ahead_entry *r) {
    read_ahead_entry *before = nullptr;
    for (read_ahead_entry *p = head; p != nullptr && p != r; p = p->next) before = p;
    if (before) before->next = r->next;
    else head = r->next;
    if (tail == r) tail = before;
    h4release(r->block);
    h4release(r);
}

int read_ahead(read_ahead_op op) {
    database_entry *e = d4entry();
    if (e == nullptr) return 0;
    if (op == ra_create) return R3CREATE(e);
    read_ahead_entry *r = R3FIND(e->handle);
    if (r == nullptr) return 0;
    switch (op) {
    case ra_read:
        return R3READ(e, r);
    case ra_write: {
        const int32_t rec = e->current_record;
        if (rec >= 1 && r->first <= rec && rec <= r->last)
            std::memcpy(r->block + static_cast<size_t>(rec - r->first) * static_cast<size_t>(e->record_length),
                        e->record_buffer, static_cast<size_t>(e->record_length));
        return 1;
    }
    case ra_empty:
        r->first = r->last = 0;
        return 1;
    case ra_release:
        R3RELEASE(r);
        return 1;
    default:
        return 0;
    }
}
