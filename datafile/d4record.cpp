// d4record: record navigation and writing on the selected data file.
//
// Every fetch locks its record (releasing the previous record lock) before
// it reads; every append holds the header byte lock from before the count
// is read until the new count is written, so two appending programs never
// write the same record.  A write reaches the read-ahead block right after
// it reaches the file, before any index is touched, so a failing index
// update cannot leave the block older than the disk.
//
// Locks are taken in one order for the whole library: the data file's
// (header, record, whole file) first, the index headers after them.  No
// call waits for a data-file lock while it holds an index lock, and every
// call gives back the index locks it took before it returns, so programs
// sharing the files never wait for each other for ever.
#include "datafile/d4record.h"

#include <cstring>
#include <vector>

#include "datafile/c4date.h"
#include "datafile/d4cache.h"
#include "datafile/d4file.h"
#include "datafile/i4index.h"
#include "datafile/u4lock.h"
#include "datafile/u4report.h"
#include "platform/pcfile.h"

static database_entry *D3SELECTED() {
    database_entry *e = d4entry();
    if (e == nullptr) u4report(240, nullptr);
    return e;
}

static void D3BLANK(database_entry *e) {
    std::memset(e->record_buffer, ' ', static_cast<size_t>(e->record_length));
}

static int64_t D3OFFSET(const database_entry *e, record_number n) {
    return e->header_length + int64_t{n - 1} * e->record_length;
}

static int D3FETCH(record_number n, bool counted);

record_number D3COUNT(database_number db) {
    database_entry *e = d4entry_of(db);
    if (e == nullptr) return -1;
    const int64_t length = pc_length(e->handle);
    if (length < 0) {
        u4report(950, nullptr);
        return -1;
    }
    if (length <= e->header_length) return 0;
    const int64_t count = (length - e->header_length) / e->record_length;
    return count > INT32_MAX ? INT32_MAX : static_cast<record_number>(count);
}

record_number d4count(void) { return D3COUNT(selected_database); }

record_number d4current(void) {
    const database_entry *e = d4entry();
    if (e == nullptr || e->current_record < 0) return 0;
    return e->current_record;
}

// The fetch; 'counted' when the caller has just seen n within the count,
// so that a step asks the file length once, not twice.
static int D3FETCH(record_number n, bool counted) {
    database_entry *e = D3SELECTED();
    if (e == nullptr) return -1;
    if (!counted && (n < 1 || n > d4count())) {
        D3BLANK(e);
        return fetch_missing;
    }
    e->current_record = n;
    if (d4lock(n, 1) != 0) return -1;
    e = d4entry();
    if (read_ahead(ra_read) == 1) return 0;
    const uint32_t reclen = static_cast<uint32_t>(e->record_length);
    if (D3READ_AT(e->handle, D3OFFSET(e, n), e->record_buffer, reclen) != reclen) {
        char number[21];
        u4report(140, e->name, "Record: ", D3DECIMAL(n, number), nullptr);
        return -1;
    }
    return 0;
}

int d4fetch(record_number n) { return D3FETCH(n, false); }

// Gives back the header locks of every index of data file db, writing
// their changes first.  Every call of this module that takes an index lock
// ends here, and takes a record lock only after it: locks are always taken
// in the one order data file, then index headers, so two programs can never
// wait for each other.
static int D3RELEASE_INDEXES(database_number db) {
    const database_entry *e = d4entry_of(db);
    int rc = 0;
    for (index_number i = e ? e->newest_index : -1; i >= 0; i = i4older(i))
        if (i4unlock(i) < 0) rc = -1;
    return rc;
}

// The result of a call, after its index locks are given back.
static int D3DONE(database_number db, int rc) {
    if (D3RELEASE_INDEXES(db) < 0 && rc >= 0) return -1;
    return rc;
}

// Reads record n from the file itself (never from the read-ahead block)
// into buffer, under the record's lock.  0 or -1.
static int D3READ_STORED(database_number db, record_number n, uint8_t *buffer) {
    if (D3LOCK(db, n, 1) != 0) return -1;
    const database_entry *e = d4entry_of(db);
    const uint32_t reclen = static_cast<uint32_t>(e->record_length);
    if (D3READ_AT(e->handle, D3OFFSET(e, n), buffer, reclen) != reclen) {
        char number[21];
        u4report(140, e->name, "Record: ", D3DECIMAL(n, number), nullptr);
        return -1;
    }
    return 0;
}

// Fetches the record of index i's current entry, for the ends of the index.
// The index locks go first: a record lock is never waited for while an
// index lock is held.
static int D3FETCH_INDEXED(index_number i) {
    const record_number n = i4recno(i);
    if (D3RELEASE_INDEXES(selected_database) < 0) return -1;
    const int rc = d4fetch(n);
    if (rc == fetch_missing) {
        u4report(335, i4name(i), nullptr);
        return -1;
    }
    return rc;
}

static int D3END(database_entry *e) {
    D3BLANK(e);
    e->current_record = -1;
    return move_end;
}

static int D3ENDS(bool first) {
    database_entry *e = D3SELECTED();
    if (e == nullptr) return -1;
    const index_number i = e->selected_index;
    if (i >= 0) {
        const int rc = first ? i4top(i) : i4bottom(i);
        if (rc < 0) return -1;
        if (rc != seek_end) return D3FETCH_INDEXED(i);
    } else {
        const record_number count = d4count();
        if (count >= 1) return d4fetch(first ? 1 : count);
    }
    return D3END(d4entry());
}

int d4first(void) {
    const database_number db = selected_database;
    return D3DONE(db, D3ENDS(true));
}
int d4last(void) {
    const database_number db = selected_database;
    return D3DONE(db, D3ENDS(false));
}

// Puts index i back on the current record when it stands elsewhere, and
// leaves its header locked for the step that follows.
static int D3RESYNC(database_entry *e, index_number i) {
    const database_number db = selected_database;
    const record_number current = e->current_record;
    // Lock (and so refresh) first: the cached blocks may be older than the
    // index another program has just changed, and the skip that follows
    // would otherwise start from a position that no longer holds.
    if (i4lock(i, 1) < 0) return -1;
    if (i4recno(i) == current && current > 0) return 0;
    // The record is read again from the file, for the key it holds now;
    // its lock is taken with no index lock held.
    if (D3RELEASE_INDEXES(db) < 0) return -1;
    e = d4entry_of(db);
    if (current < 1 || current > d4count()) {
        D3BLANK(e);
    } else {
        if (D3READ_STORED(db, current, e->record_buffer) < 0) return -1;
        e = d4entry_of(db);
        e->current_record = current;
        read_ahead(ra_write);
    }
    if (i4lock(i, 1) < 0) return -1;
    const void *key = i4key(i);
    if (key == nullptr) return -1;
    const int rc = I3FIND(i, key, current);
    if (rc < 0) return -1;
    if (rc != 0) {
        char text[80], padded[8];
        c4key_text(key, text, i4type(i));
        c4ltoa(current, padded, 7);
        padded[7] = '\0';
        u4report(330, i4name(i), "Key:", text, "Record Number:", padded, nullptr);
        return -1;
    }
    return 0;
}

static int D3STEP(int32_t n);

int d4step(int32_t n) {
    const database_number db = selected_database;
    return D3DONE(db, D3STEP(n));
}

static int D3STEP(int32_t n) {
    database_entry *e = D3SELECTED();
    if (e == nullptr) return -1;
    int64_t steps = n;
    if (e->current_record == 0) {
        const int rc = d4first();
        if (rc < 0 || rc == move_end) return rc;
    } else if (e->current_record == -1) {
        const int rc = d4last();
        if (rc < 0 || rc == move_end) return rc;
        steps += 1;
    }
    if (steps == 0) return 0;
    e = d4entry();
    const index_number i = e->selected_index;
    if (i < 0) {
        const int64_t target = e->current_record + steps;
        if (target >= 1 && target <= d4count())
            return D3FETCH(static_cast<record_number>(target), true);
    } else {
        if (D3RESYNC(e, i) < 0) return -1;
        // A step of INT32_MAX after the end is one more: it runs off the
        // end all the same.
        const int32_t want = steps > INT32_MAX ? INT32_MAX : static_cast<int32_t>(steps);
        const int32_t moved = i4skip(i, want);
        if (moved == want) return D3FETCH_INDEXED(i);
        if (moved == (want == INT32_MIN ? INT32_MAX : -want)) return -1;
    }
    if (steps < 0) {
        const int rc = d4first();
        return rc == 0 ? move_top : rc;
    }
    return D3END(d4entry());
}

static int D3SEEK(const char *text);

int d4seek(const char *text) {
    const database_number db = selected_database;
    return D3DONE(db, D3SEEK(text));
}

static int D3SEEK(const char *text) {
    database_entry *e = D3SELECTED();
    if (e == nullptr) return -1;
    const index_number i = e->selected_index >= 0 ? e->selected_index : e->newest_index;
    if (i < 0) {
        u4report(380, e->name, nullptr);
        return -1;
    }
    double julian = 0.0;
    const void *key = text;
    if (i4type(i) == 'D') {
        if (text == nullptr || std::strlen(text) < 8 || c4julian(text, &julian) != 0) {
            u4report(515, "d4seek Date:", text ? text : "", nullptr);
            return -1;
        }
        key = &julian;
    }
    const int rc = i4seek(i, key);
    if (rc == seek_end) {
        e = d4entry();
        D3BLANK(e);
        e->current_record = 0;
        return seek_end;
    }
    if (rc < 0) return -1;
    if (D3FETCH_INDEXED(i) < 0) return -1;
    return rc;
}

// Releases the header lock of an append.
static void D3END_APPEND(bool append) {
    if (append) (void)d4unlock(0);
}

// The keys of one index for a save: the key of the buffer and, for a
// rewrite, the key of the record as stored.
struct D3SAVE_KEYS {
    index_number index;
    bool changed;
    uint8_t new_key[128];
    uint8_t old_key[128];
};

// Copies the key of index i for the current record buffer into out
// (zero-filled past the key).  0, or -1 after a failed evaluation.
static int D3KEY_COPY(index_number i, uint8_t out[128]) {
    std::memset(out, 0, 128);
    const void *key = i4key(i);
    if (key == nullptr) return -1;
    const int16_t keylen = i4keylength(i);
    const size_t klen = keylen > 0 && keylen <= 127 ? static_cast<size_t>(keylen) : 0;
    std::memcpy(out, key, klen);
    return 0;
}

// Reports an old key that the index does not hold for record n.
static void D3MISSING_KEY(index_number i, const uint8_t *key, record_number n) {
    char text[80], padded[8];
    c4key_text(key, text, i4type(i));
    c4ltoa(n, padded, 7);
    padded[7] = '\0';
    u4report(330, i4name(i), "Key:", text, "Record Number:", padded, nullptr);
}

static int D3SAVE(database_number db, record_number n);

int d4save(record_number n) {
    const database_number db = selected_database;
    if (D3SELECTED() == nullptr) return -1;
    return D3DONE(db, D3SAVE(db, n));
}

// The save.  Locks are taken in the library's one order: the header lock
// (append) and the record's lock first, the index header locks after them;
// the index locks are then kept to the end (d4save gives them back), so
// the stored keys checked before the record is written are still the ones
// removed after it.
static int D3SAVE(database_number db, record_number n) {
    database_entry *e = d4entry_of(db);
    const size_t reclen = static_cast<size_t>(e->record_length);
    const bool append = n < 1 || n > d4count();
    const bool indexed = e->newest_index >= 0;
    if (append) {
        if (d4lock(0, 1) != 0) return -1;
        n = d4count() + 1;
        // The new record's lock is held until its keys are in every index,
        // so no other program rewrites it before they are.
        if (D3LOCK(db, n, 1) != 0) {
            D3END_APPEND(append);
            return -1;
        }
    } else {
        if (D3LOCK(db, n, 1) != 0) return -1;
        if (indexed) {
            // The record as stored, read from the file under its lock
            // (another program may have changed it since it was fetched),
            // goes to the first half of the record block; an unchanged
            // record is not written and its keys are left alone.
            e = d4entry_of(db);
            if (D3READ_STORED(db, n, e->record_block) < 0) return -1;
            e = d4entry_of(db);
            if (std::memcmp(e->record_block, e->record_buffer, reclen) == 0) return 0;
        }
    }

    // The keys of every index, new and stored.
    std::vector<D3SAVE_KEYS> keys;
    for (index_number i = d4entry_of(db)->newest_index; i >= 0; i = i4older(i)) {
        D3SAVE_KEYS k{};
        k.index = i;
        if (D3KEY_COPY(i, k.new_key) < 0) {
            D3END_APPEND(append);
            return -1;
        }
        if (!append) {
            e = d4entry_of(db);
            uint8_t *buffer = e->record_buffer;
            e->record_buffer = e->record_block;
            const int rc = D3KEY_COPY(i, k.old_key);
            e = d4entry_of(db);
            e->record_buffer = buffer;
            if (rc < 0) return -1;
            k.changed = std::memcmp(k.old_key, k.new_key, 128) != 0;
        }
        keys.push_back(k);
    }

    // Unique indexes refuse a key that another record holds.
    for (const D3SAVE_KEYS &k : keys) {
        const index_number i = k.index;
        if (!i4unique(i)) continue;
        const int rc = i4seek(i, k.new_key);
        if (rc < 0) {
            D3END_APPEND(append);
            return -1;
        }
        if (rc == seek_exact && i4recno(i) != n) {
            D3END_APPEND(append);
            char text[80];
            c4key_text(k.new_key, text, i4type(i));
            u4report(340, i4name(i), "Key:", text, nullptr);
            return save_duplicate;
        }
    }

    // Every old key that changes must be in its index for this record;
    // one that is not stops the save before anything is written.
    for (const D3SAVE_KEYS &k : keys) {
        if (!k.changed) continue;
        const int rc = I3FIND(k.index, k.old_key, n);
        if (rc < 0) return -1;
        if (rc != 0) {
            D3MISSING_KEY(k.index, k.old_key, n);
            return -1;
        }
    }

    e = d4entry_of(db);
    e->current_record = n;
    char number[21];
    if (D3WRITE_AT(e->handle, D3OFFSET(e, n), e->record_buffer,
                   static_cast<uint32_t>(reclen)) != static_cast<int64_t>(reclen)) {
        D3END_APPEND(append);
        u4report(160, e->name, "Record Number:", D3DECIMAL(n, number), nullptr);
        return -1;
    }
    if (append) {
        const uint8_t end = DBF_FILE_END;
        if (D3WRITE_AT(e->handle, D3OFFSET(e, n + 1), &end, 1) != 1) {
            D3END_APPEND(append);
            u4report(160, e->name, "Record Number:", D3DECIMAL(n, number), nullptr);
            return -1;
        }
        uint8_t count[4];
        D3PUT32(count, n);
        const bool written = D3WRITE_AT(e->handle, 4, count, 4) == 4;
        D3END_APPEND(append);
        if (!written) {
            u4report(160, d4entry_of(db)->name, "Record Count Bytes.", nullptr);
            return -1;
        }
        e = d4entry_of(db);
    }
    // The file has changed: date and read-ahead block follow at once.
    D3STAMP(e);
    read_ahead(ra_write);

    for (const D3SAVE_KEYS &k : keys) {
        if (append) {
            if (I3ADD(k.index, k.new_key, n) < 0) return -1;
            continue;
        }
        if (!k.changed) continue;
        const int rc = I3REMOVE(k.index, k.old_key, n);
        if (rc < 0) return -1;
        if (rc != 0) {
            D3MISSING_KEY(k.index, k.old_key, n);
            return -1;
        }
        if (I3ADD(k.index, k.new_key, n) < 0) return -1;
    }
    return 0;
}
