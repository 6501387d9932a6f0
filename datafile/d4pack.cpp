// d4pack: deletion marks, pack and range removal.
//
// Pack and range removal hold the whole-file lock from their first step to
// their last, and empty the read-ahead block as soon as they hold it: the
// records they move must come from the file, never from a copy read before
// the lock.  A failure half-way leaves the file partly rewritten with its
// old count and the lock held; the lock goes at the next unlock or close.
#include "datafile/d4pack.h"

#include "datafile/d4cache.h"
#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "datafile/i4index.h"
#include "datafile/u4lock.h"
#include "datafile/u4report.h"
#include "platform/pcfile.h"

int d4mark_deleted(record_number n) {
    const int rc = d4fetch(n);
    if (rc != 0) return rc;
    d4entry()->record_buffer[0] = '*';
    return d4save(n) < 0 ? -1 : 0;
}

int d4isdeleted(void) {
    const database_entry *e = d4entry();
    if (e == nullptr) {
        u4report(240, nullptr);
        return -1;
    }
    return e->record_buffer[0] == '*' ? 1 : 0;
}

static int64_t P3OFFSET(const database_entry *e, int64_t index0) {
    return e->header_length + index0 * e->record_length;
}

int d4compact(void) {
    if (d4lock(-1, 1) != 0) return -1;
    read_ahead(ra_empty);
    const record_number count = d4count();
    record_number kept = 0;
    for (record_number i = 1; i <= count; ++i) {
        if (d4fetch(i) != 0) return -1;
        const database_entry *e = d4entry();
        if (e->record_buffer[0] != ' ') continue;
        const uint32_t reclen = static_cast<uint32_t>(e->record_length);
        if (D3WRITE_AT(e->handle, P3OFFSET(e, kept), e->record_buffer, reclen) != reclen) {
            u4report(160, e->name, nullptr);
            return -1;
        }
        ++kept;
    }
    return d4shrink(kept);
}

int d4remove_range(record_number first, record_number last) {
    database_entry *e = d4entry();
    if (e == nullptr) {
        u4report(240, nullptr);
        return -1;
    }
    if (d4lock(-1, 1) != 0) return -1;
    read_ahead(ra_empty);
    e = d4entry();
    const record_number count = d4count();
    if (last > count) last = count;
    if (first < 1) first = 1;
    record_number new_count = count;
    if (first <= last) {
        const int64_t gap = int64_t{last} - first + 1;
        const uint32_t reclen = static_cast<uint32_t>(e->record_length);
        for (int64_t i = int64_t{last} + 1; i <= count; ++i) {
            if (D3READ_AT(e->handle, P3OFFSET(e, i - 1), e->record_buffer, reclen) != reclen) {
                u4report(140, e->name, nullptr);
                return -1;
            }
            if (D3WRITE_AT(e->handle, P3OFFSET(e, i - 1 - gap), e->record_buffer, reclen) !=
                reclen) {
                u4report(160, e->name, nullptr);
                return -1;
            }
        }
        new_count = static_cast<record_number>(count - gap);
    }
    return d4shrink(new_count);
}

int d4shrink(record_number count) {
    database_entry *e = d4entry();
    if (e == nullptr) {
        u4report(240, nullptr);
        return -1;
    }
    const uint8_t end = DBF_FILE_END;
    if (D3WRITE_AT(e->handle, P3OFFSET(e, count), &end, 1) != 1) {
        u4report(160, e->name, nullptr);
        return -1;
    }
    uint8_t stored[4];
    D3PUT32(stored, count);
    if (D3WRITE_AT(e->handle, 4, stored, 4) != 4) {
        u4report(160, e->name, nullptr);
        return -1;
    }
    if (pc_set_length(e->handle, P3OFFSET(e, count) + 1) < 0) {
        u4report(280, e->name, nullptr);
        return -1;
    }
    read_ahead(ra_empty);
    D3STAMP(e);
    for (index_number i = e->newest_index; i >= 0; i = i4older(i))
        if (i4reindex(i) < 0) return -1;
    e = d4entry();
    e->current_record = 0;
    return d4unlock(-1);
}
