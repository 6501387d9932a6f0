// d4pack: deletion marks, pack and range removal.
//
// Pack and range removal hold the whole-file lock from their first step to
// their last, and empty the read-ahead block as soon as they hold it: the
// records they move must come from the file, never from a copy read before
// the lock.  A failure half-way leaves the file partly rewritten with its
// old count and the lock held; the lock goes at the next unlock or close.
#include "datafile/d4pack.h"

#include <cstring>
#include <string>
#include <vector>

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

void (*d4pack_seam)(const char *step) = nullptr;

static void P3SEAM(const char *step) {
    if (d4pack_seam != nullptr) d4pack_seam(step);
}

// The rollback journal.  Beside the data file, named after it with the
// extension ".JNL":
//   0   8 bytes  "DBFJRNL1", written (and flushed) last: a journal without
//                it was cut off before the first move and is only removed
//   8   int32 x 2  old file length (low, high)
//   16  int32 x 2  offset from which the old bytes are kept (low, high)
//   24  int16    number of index names, then each: int16 length, the bytes
//   ...  32 bytes of the file header as it was, then the old bytes from the
//        kept offset to the old end.
// It is written and flushed before the first byte of the file moves, and
// removed only after the file is cut and every index rebuilt, so an
// interrupted pack or range removal can always be put back as before.
static constexpr char P3MAGIC[9] = "DBFJRNL1";
static constexpr uint32_t P3COPY_BYTES = 65536;

std::string d4journal_name(const char *data_name) {
    std::string s = data_name ? data_name : "";
    const size_t part = s.find_last_of("/\\:");
    const size_t dot = s.find_last_of('.');
    if (dot != std::string::npos && (part == std::string::npos || dot > part)) s.resize(dot);
    return s + ".JNL";
}

// Copies count bytes from one handle to another.  True when all moved.
static bool P3COPY(int16_t from, int64_t from_at, int16_t to, int64_t to_at, int64_t count,
                   std::vector<uint8_t> &buffer) {
    buffer.resize(P3COPY_BYTES);
    while (count > 0) {
        const uint32_t n = count < P3COPY_BYTES ? static_cast<uint32_t>(count) : P3COPY_BYTES;
        if (D3READ_AT(from, from_at, buffer.data(), n) != n) return false;
        if (D3WRITE_AT(to, to_at, buffer.data(), n) != n) return false;
        from_at += n;
        to_at += n;
        count -= n;
    }
    return true;
}

// Writes the journal of the selected data file, keeping the bytes from
// offset 'from' on.  0, or -1 after error 160.
static int P3JOURNAL_BEGIN(int64_t from) {
    database_entry *e = d4entry();
    const std::string name = d4journal_name(e->name);
    const int16_t journal = u4openfile(name.c_str(), open_replace);
    if (journal < 0) return -1;
    e = d4entry();
    const int64_t length = pc_length(e->handle);
    std::vector<uint8_t> head(26, 0);
    D3PUT32(head.data() + 8, static_cast<int32_t>(length & 0xFFFFFFFF));
    D3PUT32(head.data() + 12, static_cast<int32_t>(length >> 32));
    D3PUT32(head.data() + 16, static_cast<int32_t>(from & 0xFFFFFFFF));
    D3PUT32(head.data() + 20, static_cast<int32_t>(from >> 32));
    int16_t names = 0;
    for (index_number i = e->newest_index; i >= 0; i = i4older(i)) {
        const std::string index = i4name(i);
        const size_t at = head.size();
        head.resize(at + 2 + index.size());
        D3PUT16(head.data() + at, static_cast<int32_t>(index.size()));
        std::memcpy(head.data() + at + 2, index.data(), index.size());
        ++names;
    }
    D3PUT16(head.data() + 24, names);
    const int64_t at = static_cast<int64_t>(head.size());
    std::vector<uint8_t> buffer;
    const bool written =
        length >= from && length >= DBF_HEADER_FIXED &&
        D3WRITE_AT(journal, 0, head.data(), static_cast<uint32_t>(head.size())) ==
            static_cast<int64_t>(head.size()) &&
        P3COPY(e->handle, 0, journal, at, DBF_HEADER_FIXED, buffer) &&
        P3COPY(e->handle, from, journal, at + DBF_HEADER_FIXED, length - from, buffer) &&
        pc_sync(journal) >= 0 &&
        D3WRITE_AT(journal, 0, P3MAGIC, 8) == 8 && pc_sync(journal) >= 0;
    pc_close(journal);
    if (!written) {
        (void)pc_delete(name.c_str());
        u4report(160, name.c_str(), nullptr);
        return -1;
    }
    P3SEAM("journal");
    return 0;
}

int d4journal_restore(database_number n, std::vector<std::string> *indexes) {
    database_entry *e = d4entry_of(n);
    const std::string name = d4journal_name(e->name);
    if (!pc_exists(name.c_str())) return 0;
    // Under the whole-file lock; another program may have put the file
    // back meanwhile.
    if (D3LOCK(n, -1, 1) != 0) return -1;
    if (!pc_exists(name.c_str())) return 0;
    const int journal = pc_open(name.c_str(), PC_READ_WRITE);
    if (journal < 0) {
        u4report(120, name.c_str(), nullptr);
        return -1;
    }
    e = d4entry_of(n);
    const int16_t handle = e->handle;
    uint8_t head[26];
    const bool complete = D3READ_AT(static_cast<int16_t>(journal), 0, head, 26) == 26 &&
                          std::memcmp(head, P3MAGIC, 8) == 0;
    if (!complete) {
        // Cut off before the first move: the file is as it was.
        pc_close(journal);
        (void)pc_delete(name.c_str());
        return 0;
    }
    const int64_t length = (static_cast<int64_t>(D3GET32(head + 12)) << 32) |
                           static_cast<uint32_t>(D3GET32(head + 8));
    const int64_t from = (static_cast<int64_t>(D3GET32(head + 20)) << 32) |
                         static_cast<uint32_t>(D3GET32(head + 16));
    int64_t at = 26;
    bool ok = length >= from && from >= 0;
    const int names = D3GET16(head + 24);
    for (int k = 0; ok && k < names; ++k) {
        uint8_t size[2];
        ok = D3READ_AT(static_cast<int16_t>(journal), at, size, 2) == 2;
        const uint16_t bytes = ok ? D3GET16(size) : 0;
        std::string index(bytes, '\0');
        ok = ok && D3READ_AT(static_cast<int16_t>(journal), at + 2, index.data(), bytes) == bytes;
        at += 2 + bytes;
        if (ok) indexes->push_back(index);
    }
    std::vector<uint8_t> buffer;
    ok = ok && P3COPY(static_cast<int16_t>(journal), at, handle, 0, DBF_HEADER_FIXED, buffer) &&
         P3COPY(static_cast<int16_t>(journal), at + DBF_HEADER_FIXED, handle, from, length - from,
                buffer) &&
         pc_set_length(handle, length) >= 0 && pc_sync(handle) >= 0;
    pc_close(journal);
    if (!ok) {
        u4report(140, name.c_str(), nullptr);
        return -1;
    }
    return 1;
}

int d4journal_finish(database_number n, const std::vector<std::string> &indexes) {
    const database_number selected = d4choose(n);
    int rc = 0;
    for (const std::string &index : indexes) {
        const index_number i = I3OPEN_FOR_REBUILD(index.c_str());
        if (i < 0) {
            rc = -1;
            continue;
        }
        if (i4reindex(i) < 0) rc = -1;
        if (i4closefile(i) < 0) rc = -1;
    }
    const std::string name = d4journal_name(d4entry_of(n)->name);
    if (rc == 0) (void)pc_delete(name.c_str());
    (void)d4choose(selected);
    return rc;
}

int d4compact(void) {
    if (d4lock(-1, 1) != 0) return -1;
    read_ahead(ra_empty);
    const record_number count = d4count();
    record_number kept = 0;
    // Records before the first deleted one stay where they are; the
    // journal keeps everything from there on.
    bool moving = false;
    for (record_number i = 1; i <= count; ++i) {
        if (d4fetch(i) != 0) return -1;
        const database_entry *e = d4entry();
        if (e->record_buffer[0] != ' ') {
            if (!moving && P3JOURNAL_BEGIN(P3OFFSET(e, i - 1)) < 0) return -1;
            moving = true;
            continue;
        }
        if (moving) {
            e = d4entry();
            const uint32_t reclen = static_cast<uint32_t>(e->record_length);
            if (D3WRITE_AT(e->handle, P3OFFSET(e, kept), e->record_buffer, reclen) != reclen) {
                u4report(160, e->name, nullptr);
                return -1;
            }
            P3SEAM("move");
        }
        ++kept;
    }
    if (!moving && P3JOURNAL_BEGIN(P3OFFSET(d4entry(), count)) < 0) return -1;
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
    if (P3JOURNAL_BEGIN(P3OFFSET(e, first <= last ? first - 1 : count)) < 0) return -1;
    e = d4entry();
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
            P3SEAM("move");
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
    P3SEAM("shrink");
    for (index_number i = e->newest_index; i >= 0; i = i4older(i)) {
        if (i4reindex(i) < 0) return -1;
        P3SEAM("reindex");
    }
    e = d4entry();
    e->current_record = 0;
    // File and indexes are complete: the journal goes.
    const std::string journal = d4journal_name(e->name);
    if (pc_exists(journal.c_str())) {
        P3SEAM("done");
        if (pc_sync(e->handle) < 0 || pc_delete(journal.c_str()) < 0) {
            u4report(180, journal.c_str(), nullptr);
            (void)d4unlock(-1);
            return -1;
        }
    }
    return d4unlock(-1);
}
