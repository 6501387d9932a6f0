// i4index: index open, close and choice, the key of the current record, and
// the header lock shared with other programs.
//
// Invariants: an open index is an in-use entry of index_table, linked into
// the list of exactly one open data file; its header in memory passed the
// open checks (so every block operation stays inside the 512-byte image:
// keys per block x group length <= 504); header_locked is set only while
// this program holds the byte at lock_base of the index file.
#include "datafile/i4index.h"

#include <cstring>
#include <string>

#include "datafile/c4date.h"
#include "datafile/d4file.h"
#include "datafile/e4compile.h"
#include "datafile/e4run.h"
#include "datafile/u4lock.h"
#include "datafile/u4report.h"
#include "platform/pcfile.h"

const int16_t INDEX_ENTRY_SIZE = sizeof(index_entry);
const int16_t INDEX_BLOCK_SIZE = sizeof(index_block);

// A header read that fails outright is tried this often before it is
// reported, in place of trying for ever.
static constexpr int I3READ_TRIES = 3;

// Decodes each field from a fixed offset, so the file layout does not depend on how the compiler
// lays out ndx_header. Nothing is checked here: a caller must pass the result through
// I3HEADER_SOUND before a block operation uses it.
void I3HEADER_READ(const uint8_t *bytes, ndx_header *h) {
    h->root = D3GET32(bytes + 0);
    h->next_free = D3GET32(bytes + 4);
    std::memcpy(h->reserved, bytes + 8, 4);
    h->key_length = B3GET16(bytes + 12);
    h->keys_per_block = B3GET16(bytes + 14);
    h->numeric = B3GET16(bytes + 16);
    h->group_length = B3GET16(bytes + 18);
    h->change_counter = B3GET16(bytes + 20);
    h->unique = B3GET16(bytes + 22);
    std::memcpy(h->expression, bytes + 24, sizeof h->expression);
}

// Clears and fills a whole NDX_BLOCK, so the caller's buffer must be that large even where, as in
// i4unlock, only the first NDX_HEADER_BYTES go to the file.
void I3HEADER_WRITE(const ndx_header &h, uint8_t *bytes) {
    std::memset(bytes, 0, NDX_BLOCK);
    D3PUT32(bytes + 0, h.root);
    D3PUT32(bytes + 4, h.next_free);
    std::memcpy(bytes + 8, h.reserved, 4);
    D3PUT16(bytes + 12, h.key_length);
    D3PUT16(bytes + 14, h.keys_per_block);
    D3PUT16(bytes + 16, h.numeric);
    D3PUT16(bytes + 18, h.group_length);
    D3PUT16(bytes + 20, h.change_counter);
    D3PUT16(bytes + 22, h.unique);
    std::memcpy(bytes + 24, h.expression, sizeof h.expression);
    // I3HEADER_SOUND refuses a header whose last byte is not zero, so it is forced here whatever
    // the expression holds.
    bytes[NDX_HEADER_BYTES - 1] = 0;
}

// Set while an index is opened only to be rebuilt: its tree is not used.
static bool I3REBUILDING = false;

// The flag stays on only during this one call. It turns off the check of root and next free block,
// while the key checks of I3HEADER_SOUND still apply, because a rebuild starts from the key
// settings in the header.
index_number I3OPEN_FOR_REBUILD(const char *name) {
    I3REBUILDING = true;
    const index_number i = i4openfile(name);
    I3REBUILDING = false;
    return i;
}

// The header values every block operation relies on.
static bool I3HEADER_SOUND(const ndx_header &h, const uint8_t *bytes) {
    if (h.key_length < 1 || h.key_length > 100) return false;
    // Each entry has a 4-byte block number and a 4-byte record number before its key, so a 10-byte
    // key needs a group of at least 18 bytes.
    if (h.group_length < h.key_length + 8) return false;
    if (h.keys_per_block < 4 || h.keys_per_block > 50) return false;
    // Keeps every entry inside the block image: with a group length of 108, 4 keys take 432 bytes
    // and pass, while 5 would take 540 and fail.
    if (int32_t{h.keys_per_block} * h.group_length > NDX_TREE_ROOM) return false;
    if (h.numeric != 0 && h.key_length != 8) return false;
    return bytes[NDX_HEADER_BYTES - 1] == 0;
}

// Root and next free block against the file: both inside its blocks, the
// root below the next free block, and the next free block the end of the
// file, so a split never writes over a block in use.
static bool I3BLOCKS_SOUND(const ndx_header &h, int16_t handle) {
    // A rebuild replaces both values, so a damaged root or next free block must not stop the open.
    if (I3REBUILDING) return true;
    const int64_t length = pc_length(handle);
    if (length < 0) return false;
    // A partly filled last block counts as a whole one. A file of 2560 bytes has 5 blocks, so
    // next_free must be 5 and the root 1 to 4, block 0 being the header.
    const int64_t blocks = (length + NDX_BLOCK - 1) / NDX_BLOCK;
    return h.root >= 1 && h.root < h.next_free && h.next_free == blocks;
}

// The pointer goes straight into index_table. h4get is given the address of that table, so fetch
// the entry again after a call that may open an index, rather than keep an old pointer.
index_entry *I3ENTRY(index_number i) { return h4entry<index_entry>(index_table, i); }

bool i4is_open(index_number i) {
    return i >= 0 && index_table != nullptr && i < h4capacity(index_table) &&
           h4in_use(index_table, i);
}

index_number i4older(index_number i) { return i4is_open(i) ? I3ENTRY(i)->older : -1; }
bool i4unique(index_number i) { return i4is_open(i) && I3ENTRY(i)->header.unique != 0; }
// The string belongs to the index entry and is released by i4closefile; a caller that needs it
// longer must copy it.
const char *i4name(index_number i) { return i4is_open(i) ? I3ENTRY(i)->name : ""; }
char i4type(index_number i) { return i4is_open(i) ? I3ENTRY(i)->key_type : 0; }
int16_t i4keylength(index_number i) { return i4is_open(i) ? I3ENTRY(i)->header.key_length : 0; }

// Reads the record number from the block at the head of the path. The result is 0 when the index
// is not open, has no path, or the path does not stand on a leaf entry.
record_number i4recno(index_number i) {
    if (!i4is_open(i)) return 0;
    const index_entry *x = I3ENTRY(i);
    if (x->path_head < 0) return 0;
    const index_block *blk = b4buffer(x->path_head);
    // Leaf entries carry block number 0, while branch entries carry the number of their child, so
    // the first entry tells the two kinds apart.
    if (D3GET32(blk->image + NDX_ENTRIES_AT) != 0) return 0;   // a branch block
    if (blk->current < 0 || blk->current >= B3COUNT(blk->image)) return 0;
    return D3GET32(blk->image + NDX_ENTRIES_AT + blk->current * x->header.group_length + 4);
}

// True when index i is in data file db's list.
static bool I3BELONGS(database_number db, index_number i) {
    const database_entry *e = d4entry_of(db);
    if (e == nullptr || i < 0) return false;
    for (index_number k = e->newest_index; k >= 0; k = I3ENTRY(k)->older)
        if (k == i) return true;
    return false;
}

// Searches the indexes of all open data files, not just the selected one, and returns -1 when none
// matches.
index_number i4named(const char *name) {
    if (index_table == nullptr || database_table == nullptr) return -1;
    std::string want;
    u4defaultext(want, name ? name : "", ".NDX");
    uint64_t device = 0, inode = 0;
    const bool known = pc_name_id(want.c_str(), &device, &inode) == 0;
    for (database_number db = newest_database; db >= 0; db = h4links(database_table, db)->older) {
        const database_entry *e = d4entry_of(db);
        if (e == nullptr) continue;
        for (index_number k = e->newest_index; k >= 0; k = I3ENTRY(k)->older) {
            const index_entry *x = I3ENTRY(k);
            if (x->name != nullptr && want == x->name) return k;
            // The same file reached through another path has a different name but the same id.
            // Finding it here keeps it from being opened twice, with two header copies that know
            // nothing of each other.
            if (known && x->device == device && x->inode == inode) return k;
        }
    }
    return -1;
}

// Without an explicit choice the newest index counts as current, so i4choose(-1) does not leave
// the data file without a current index while one is open.
index_number i4current(void) {
    const database_entry *e = d4entry();
    if (e == nullptr) return -1;
    return e->selected_index >= 0 ? e->selected_index : e->newest_index;
}

// Returns the earlier explicit choice, possibly -1, so that a caller can restore it. The index
// being left is unlocked first, which writes its changed blocks and header. An index of another
// data file is not accepted and leaves nothing chosen.
index_number i4choose(index_number i) {
    database_entry *e = d4entry();
    if (e == nullptr) return -1;
    const index_number before = e->selected_index;
    if (before >= 0) (void)i4unlock(before);
    e = d4entry();
    e->selected_index = I3BELONGS(selected_database, i) ? i : -1;
    return before;
}

// The key stays in the memory that e4run returned, so a caller that evaluates again must copy it
// first, as the build does. A date is replaced in place by its day number, a double that fits the
// 8 bytes of the date text.
const void *I3KEY_OF(const uint8_t *expression, char *type) {
    char *value = e4run(expression);
    if (value == nullptr) return nullptr;
    *type = static_cast<char>(e4type());
    if (*type == 'D') {
        double julian = 0.0;
        const int rc = c4julian(value, &julian);
        if (rc == -1) {
            char text[9];
            std::memcpy(text, value, 8);
            text[8] = '\0';
            u4report(515, text, nullptr);
            return nullptr;
        }
        // Larger than any real day number, so these records sort behind all dated ones.
        if (rc == -2) julian = 1.0e100;
        std::memcpy(value, &julian, 8);
    }
    return value;
}

const void *i4key(index_number i) {
    if (!i4is_open(i)) return nullptr;
    char type = 0;
    return I3KEY_OF(I3ENTRY(i)->key_expression, &type);
}

// Gives back what a failed open took; the data file's list is as before.
static index_number I3OPEN_FAILED(index_number i, database_number db, index_number old_newest) {
    index_entry *x = I3ENTRY(i);
    if (x->key_expression != nullptr) h4release(x->key_expression);
    if (x->handle >= 0) pc_close(x->handle);
    h4release(x->name);
    // The new entry was put at the head of the list, so only the former newest entry points to it;
    // that link is cut before the entry is freed.
    x->newer = x->older = -1;
    if (old_newest >= 0) I3ENTRY(old_newest)->newer = -1;
    (void)H4FREE(&index_table, i);
    database_entry *e = d4entry_of(db);
    if (e != nullptr) e->newest_index = old_newest;
    return -1;
}

// True only when the last i4openfile call added an index to the selected data file, false when it
// failed or found the index already open.
bool i4open_added = false;

namespace {
index_number I3OPENFILE(const char *name);
}

index_number i4openfile(const char *name) {
    i4open_added = false;
    const database_entry *e = d4entry();
    const index_number before = e ? e->newest_index : -1;
    const index_number i = I3OPENFILE(name);
    e = d4entry();
    // An index that was already open is either the old head of this list or not its head at all,
    // so a new head equal to i proves that it was added.
    i4open_added = i >= 0 && i != before && e != nullptr && e->newest_index == i;
    return i;
}

namespace {
index_number I3OPENFILE(const char *name) {
    std::string norm;
    u4defaultext(norm, name ? name : "", ".NDX");
    const index_number open = i4named(norm.c_str());
    // An index already open is returned as it is: it may belong to another data file, and it does
    // not become the selected one.
    if (open >= 0) return open;
    database_entry *e = d4entry();
    if (e == nullptr) {
        u4report(240, nullptr);
        return -1;
    }
    const database_number db = selected_database;
    const index_number old_newest = e->newest_index;
    const index_number i = h4get(&index_table, old_newest);
    if (i < 0) return -1;
    e = d4entry_of(db);
    e->newest_index = i;
    index_entry *x = I3ENTRY(i);
    // I3OPEN_FAILED looks at the handle and the key expression to decide what to give back, so
    // both need their empty values before the first step that can fail.
    x->handle = -1;
    x->key_expression = nullptr;
    x->path_head = x->spare_head = x->spare_tail = -1;
    x->spare_count = 0;
    x->spare_limit = B4SPARE_LIMIT;
    x->database = db;
    x->name = static_cast<char *>(h4alloc(static_cast<uint32_t>(norm.size() + 1)));
    if (x->name == nullptr) return I3OPEN_FAILED(i, db, old_newest);
    std::memcpy(x->name, norm.c_str(), norm.size() + 1);

    const int16_t handle = u4openfile(norm.c_str(), open_existing);
    if (handle < 0) return I3OPEN_FAILED(i, db, old_newest);
    x = I3ENTRY(i);
    x->handle = handle;
    // A file without an id still opens; i4named then has to find it by name.
    if (pc_file_id(handle, &x->device, &x->inode) != 0) x->device = x->inode = 0;

    // The header is read under the header lock, so that it is never seen
    // between another program's block writes and its header write.
    if (u4lock(handle, lock_base, 1, 1) != 0) return I3OPEN_FAILED(i, db, old_newest);
    x = I3ENTRY(i);
    uint8_t bytes[NDX_BLOCK] = {};
    int64_t got = -1;
    // Only a failed read is repeated. A short read ends the loop and becomes error 140 below,
    // ahead of any check of the decoded values.
    for (int tries = 0; tries < I3READ_TRIES && got < 0; ++tries)
        got = D3READ_AT(handle, 0, bytes, NDX_HEADER_BYTES);
    I3HEADER_READ(bytes, &x->header);
    const int header_error = got < NDX_HEADER_BYTES ? 140
        : !I3HEADER_SOUND(x->header, bytes) || !I3BLOCKS_SOUND(x->header, handle) ? 320 : 0;
    // The lock is given back before the error is reported, so no other program waits on the header
    // while the report is made.
    if (u4unlock(handle, lock_base, 1) != 0) return I3OPEN_FAILED(i, db, old_newest);
    x = I3ENTRY(i);
    if (header_error != 0) {
        u4report(static_cast<int16_t>(header_error), x->name, nullptr);
        return I3OPEN_FAILED(i, db, old_newest);
    }

    uint8_t *expression = nullptr;
    if (e4compile(x->header.expression, &expression) < 0)
        return I3OPEN_FAILED(i, db, old_newest);
    x = I3ENTRY(i);
    x->key_expression = expression;

    // The key is tried on a blank record.
    e = d4entry_of(db);
    const size_t reclen = static_cast<size_t>(e->record_length);
    // record_block holds the user's record while the blank one is tried. It must be copied back
    // before the first return below, or a failed open would lose the current record.
    std::memcpy(e->record_block, e->record_buffer, reclen);
    std::memset(e->record_buffer, ' ', reclen);
    char *value = e4run(expression);
    const char type = static_cast<char>(e4type());
    // A character key is measured up to its terminating zero, at most e4length() bytes, and must
    // match the header exactly: a 10-character key against a header key length of 12 gives error
    // 360.
    const int32_t length = value != nullptr && type == 'C'
        ? static_cast<int32_t>(strnlen(value, static_cast<size_t>(e4length())))
        : 0;
    e = d4entry_of(db);
    std::memcpy(e->record_buffer, e->record_block, reclen);
    x = I3ENTRY(i);
    if (value == nullptr) return I3OPEN_FAILED(i, db, old_newest);
    int error = 0;
    if (type == 'L')
        error = 350;
    else if (type == 'C' && (x->header.numeric != 0 || length != x->header.key_length))
        error = 360;
    else if ((type == 'N' || type == 'D') && x->header.numeric == 0)
        error = 360;
    else if (type != 'C' && type != 'N' && type != 'D')
        error = 360;
    if (error != 0) {
        u4report(static_cast<int16_t>(error), x->name, nullptr);
        return I3OPEN_FAILED(i, db, old_newest);
    }
    x->key_type = type;
    x->header_locked = 0;
    // Equal counters mean that the header in memory has nothing to write; i4unlock relies on this.
    x->counter_seen = x->header.change_counter;
    d4entry_of(db)->selected_index = i;
    return i;
}
}  // namespace

// The name, the key and the table entry are released only after the blocks, the lock and the
// handle are dealt with, so a failure in one of those steps leaves the index in the table.
int i4closefile(index_number i) {
    if (!i4is_open(i) || !I3BELONGS(I3ENTRY(i)->database, i)) {
        u4report(310, nullptr);
        return -1;
    }
    if (b4cursor == i) b4cursor = -1;
    if (b4free_all(i) < 0) return -1;
    if (i4unlock(i) < 0) return -1;
    index_entry *x = I3ENTRY(i);
    if (pc_close(x->handle) < 0) {
        u4report(310, nullptr);
        return -1;
    }
    h4release(x->key_expression);
    h4release(x->name);
    x->key_expression = nullptr;
    x->name = nullptr;
    database_entry *e = d4entry_of(x->database);
    // The data file must stop pointing to this entry, and x->older must be read, before the entry
    // is freed.
    if (e->newest_index == i) e->newest_index = x->older;
    if (e->selected_index == i) e->selected_index = -1;
    (void)H4FREE(&index_table, i);
    return 0;
}

// Returns 0 with the lock held, the result of u4lock when the lock was not obtained, or -1 after
// an error. Locks are not counted: a second call does nothing, and one i4unlock releases the
// index.
int i4lock(index_number i, int16_t wait) {
    if (!i4is_open(i)) return -1;
    index_entry *x = I3ENTRY(i);
    if (x->header_locked) return 0;
    const int rc = u4lock(x->handle, lock_base, 1, wait);
    if (rc != 0) return rc;
    x = I3ENTRY(i);
    // The counter in memory is the mark to compare with: if it is 7 and the file now says 9,
    // another program has changed the tree.
    x->counter_seen = x->header.change_counter;
    uint8_t bytes[NDX_BLOCK] = {};
    int64_t got = -1;
    for (int tries = 0; tries < I3READ_TRIES && got < 0; ++tries)
        got = D3READ_AT(x->handle, 0, bytes, NDX_HEADER_BYTES);
    ndx_header fresh;
    I3HEADER_READ(bytes, &fresh);
    // Programs that do not raise the counter still move the root or the
    // next free block when they change the tree.
    const bool changed = fresh.change_counter != x->counter_seen ||
                         fresh.root != x->header.root ||
                         fresh.next_free != x->header.next_free;
    // Root and next free block are measured against the file only after a change. Key length and
    // numeric kind must remain those found at open, because the compiled key was matched to them.
    int error = 0;
    if (got < NDX_HEADER_BYTES) error = 140;
    else if (!I3HEADER_SOUND(fresh, bytes) ||
             (changed && !I3BLOCKS_SOUND(fresh, x->handle)) ||
             fresh.key_length != x->header.key_length ||
             (fresh.numeric != 0) != (x->header.numeric != 0))
        error = 320;
    if (error != 0) {
        u4report(static_cast<int16_t>(error), x->name, nullptr);
        (void)u4unlock(x->handle, lock_base, 1);
        return -1;
    }
    x->header_locked = 1;
    // Replaces root, next free block and counter together, so a change made to the header in
    // memory without the lock is lost here.
    x->header = fresh;
    x->counter_seen = fresh.change_counter;
    if (!changed) return 0;
    // The cached blocks show the tree before the other program's change and must not be used
    // again; with no change they are kept.
    return b4free_all(i);
}

// Writes every dirty buffer of one list; false when a write failed.
static bool I3WRITE_LIST(index_number i, int16_t b) {
    // A failed write does not end the loop, so the remaining changed buffers are still written.
    bool ok = true;
    for (; b >= 0; b = b4buffer(b)->older)
        if (b4buffer(b)->dirty && b4write(i, b) < 0) ok = false;
    return ok;
}

// Writes the changed blocks, then the header, then releases the lock, so a program that takes the
// lock next finds a header that matches the blocks. A negative i unlocks every index of the
// selected data file, stopping at the first failure.
int i4unlock(index_number i) {
    if (i < 0) {
        const database_entry *e = d4entry();
        if (e == nullptr) return 0;
        for (index_number k = e->newest_index; k >= 0; k = I3ENTRY(k)->older)
            if (i4unlock(k) < 0) return -1;
        return 0;
    }
    if (!i4is_open(i)) return -1;
    index_entry *x = I3ENTRY(i);
    bool ok = I3WRITE_LIST(i, x->path_head);
    // The call stands before "&& ok" so that the spare list is written even when the path list
    // failed.
    ok = I3WRITE_LIST(i, I3ENTRY(i)->spare_head) && ok;
    x = I3ENTRY(i);
    if (!x->header_locked) return ok ? 0 : -1;
    // The header is written only when the counter has moved since the lock was taken. Code that
    // changes the root or the next free block must therefore raise change_counter, or the file
    // keeps the old values.
    if (x->header.change_counter != x->counter_seen) {
        uint8_t bytes[NDX_BLOCK];
        I3HEADER_WRITE(x->header, bytes);
        // On failure the lock stays held and counter_seen keeps its old value, so a later i4unlock
        // tries the write again.
        if (D3WRITE_AT(x->handle, 0, bytes, NDX_HEADER_BYTES) != NDX_HEADER_BYTES) {
            u4report(160, x->name, nullptr);
            return -1;
        }
        x->counter_seen = x->header.change_counter;
    }
    if (u4unlock(x->handle, lock_base, 1) < 0) return -1;
    I3ENTRY(i)->header_locked = 0;
    return ok ? 0 : -1;
}
