// d4file: dBASE III data files: format, open and close, selection.
//
// Invariants kept here: every open data file is one in-use entry of
// database_table, linked into the one list whose newest end is
// newest_database; selected_database is -1 or one of those entries; an
// entry's record block is 2 x record length + 1 bytes with record_buffer at
// its second half and a NUL after it.  Open and close hold the header byte
// lock while they read the header, repair the length or write the date.
#include "datafile/d4file.h"

#include <cstring>
#include <vector>

#include "datafile/d4cache.h"
#include "datafile/d4pack.h"
#include "datafile/i4index.h"
#include "datafile/u4lock.h"
#include "datafile/u4report.h"
#include "platform/pcclock.h"
#include "platform/pcfile.h"

char *D3DECIMAL(int64_t v, char out[21]) {
    char digits[21];
    int n = 0;
    uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    do {
        digits[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0 && n < 20);
    int k = 0;
    if (v < 0) out[k++] = '-';
    while (n > 0 && k < 20) out[k++] = digits[--n];
    out[k] = '\0';
    return out;
}

int64_t D3READ_AT(int16_t handle, int64_t offset, void *buf, uint32_t count) {
    const int64_t pos = pc_seek(handle, offset, PC_SEEK_SET);
    if (pos != offset) return pos < 0 ? pos : -1;
    return pc_read(handle, buf, count);
}

int64_t D3WRITE_AT(int16_t handle, int64_t offset, const void *buf,
                   uint32_t count) {
    const int64_t pos = pc_seek(handle, offset, PC_SEEK_SET);
    if (pos != offset) return pos < 0 ? pos : -1;
    return pc_write(handle, buf, count);
}

void D3STAMP(database_entry *e) {
    pc_date d;
    pc_getdate(&d);
    e->header[1] = static_cast<uint8_t>(d.year - 1900);
    e->header[2] = d.month;
    e->header[3] = d.day;
}

database_entry *d4entry_of(database_number n) {
    if (n < 0 || database_table == nullptr) return nullptr;
    if (n >= h4capacity(database_table) || !h4in_use(database_table, n))
        return nullptr;
    return h4entry<database_entry>(database_table, n);
}

bool d4is_open(database_number n) { return d4entry_of(n) != nullptr; }

database_entry *d4entry(void) { return d4entry_of(selected_database); }

static int16_t D3OLDER(database_number n) {
    return h4links(database_table, n)->older;
}

database_number d4named(const char *name) {
    if (database_table == nullptr) return -1;
    std::string want;
    u4defaultext(want, name ? name : "", ".DBF");
    for (database_number n = newest_database; n >= 0; n = D3OLDER(n)) {
        const database_entry *e = h4entry<database_entry>(database_table, n);
        if (e->name != nullptr && want == e->name) return n;
    }
    return -1;
}

database_number d4choose(database_number n) {
    const database_number before = selected_database;
    if (database_table == nullptr) return before;
    for (database_number k = newest_database; k >= 0; k = D3OLDER(k)) {
        if (k == n) {
            selected_database = n;
            break;
        }
    }
    return before;
}

// An open file with this device and inode, or -1.
static database_number D3SAME_FILE(uint64_t device, uint64_t inode) {
    for (database_number n = newest_database; n >= 0; n = D3OLDER(n)) {
        const database_entry *e = h4entry<database_entry>(database_table, n);
        if (e->device == device && e->inode == inode) return n;
    }
    return -1;
}

// Records in a file of this length: whole records after the header, 0 when
// the file is shorter than its header.
static int64_t D3RECORDS(int64_t file_length, int64_t header_length,
                         int64_t record_length) {
    if (file_length <= header_length || record_length <= 0) return 0;
    return (file_length - header_length) / record_length;
}

// A descriptor the library can read: a letter for its type, a length of at
// least one, 8 for a date and 1 for a logical.
static bool D3DESCRIPTOR_SOUND(char type, int32_t length) {
    if (type < 'A' || type > 'Z' || length < 1) return false;
    if (type == 'D') return length == 8;
    if (type == 'L') return length == 1;
    return true;
}

// Gives back what a failed open took; the selection is untouched.
static database_number D3OPEN_FAILED(database_number n,
                                     database_number old_newest) {
    database_entry *e = h4entry<database_entry>(database_table, n);
    if (e->handle >= 0) {
        if (e->lock_state != lock_none || e->locked_record != 0)
            (void)D3UNLOCK(n, -1);
        pc_close(e->handle);
    }
    h4release(e->record_block);
    h4release(e->fields);
    h4release(e->name);
    H4FREE(&database_table, n);
    newest_database = old_newest;
    return -1;
}

bool d4open_added = false;

namespace {
database_number D3OPENFILE(const char *name);
}

database_number d4openfile(const char *name) {
    // A new entry becomes the newest data file; a file already open is
    // handed back without moving it, and a failed open restores the newest.
    const database_number before = newest_database;
    const database_number n = D3OPENFILE(name);
    d4open_added = n >= 0 && n != before && newest_database == n;
    return n;
}

namespace {
database_number D3OPENFILE(const char *name) {
    if (database_table == nullptr) {
        d4startup();
        if (database_table == nullptr) return -1;
    }
    std::string norm;
    u4defaultext(norm, name ? name : "", ".DBF");

    // An open file is recognised by its name and by its identity, and is
    // returned as it is: the selection and read_ahead_size stay.
    database_number n = d4named(norm.c_str());
    if (n >= 0) return n;
    uint64_t device = 0, inode = 0;
    if (pc_name_id(norm.c_str(), &device, &inode) == 0) {
        n = D3SAME_FILE(device, inode);
        if (n >= 0) return n;
    }

    const database_number old_newest = newest_database;
    n = h4get(&database_table, newest_database);
    if (n < 0) return -1;
    newest_database = n;
    database_entry *e = h4entry<database_entry>(database_table, n);
    e->handle = -1;
    e->memo_handle = -1;
    e->newest_index = e->selected_index = -1;
    e->filters = e->relations = -1;
    e->name = static_cast<char *>(h4alloc(static_cast<uint32_t>(norm.size() + 1)));
    if (e->name == nullptr) return D3OPEN_FAILED(n, old_newest);
    std::memcpy(e->name, norm.c_str(), norm.size() + 1);

    const int16_t handle = u4openfile(norm.c_str(), open_existing);
    if (handle < 0) return D3OPEN_FAILED(n, old_newest);
    e->handle = handle;
    if (pc_file_id(handle, &device, &inode) == 0) {
        e->device = device;
        e->inode = inode;
    }

    if (D3LOCK(n, 0, 1) != 0) return D3OPEN_FAILED(n, old_newest);
    // A rollback journal beside the file means a pack or range removal was
    // cut off: the file is put back before anything looks at it, and the
    // indexes the journal names are rebuilt before the open returns.
    std::vector<std::string> rebuild;
    const int restored = d4journal_restore(n, &rebuild);
    if (restored < 0) return D3OPEN_FAILED(n, old_newest);
    e = h4entry<database_entry>(database_table, n);

    // The fixed part of the header, then the whole header.
    if (D3READ_AT(handle, 0, e->header, DBF_HEADER_COPY) != DBF_HEADER_COPY) {
        u4report(200, e->name, nullptr);
        return D3OPEN_FAILED(n, old_newest);
    }
    const int32_t header_length = D3GET16(e->header + 8);
    if (header_length > DBF_MAX_HEADER || header_length < DBF_HEADER_FIXED) {
        u4report(200, e->name, nullptr);
        return D3OPEN_FAILED(n, old_newest);
    }
    std::vector<uint8_t> header(static_cast<size_t>(header_length));
    if (D3READ_AT(handle, 0, header.data(), static_cast<uint32_t>(header_length)) !=
        header_length) {
        u4report(200, e->name, nullptr);
        return D3OPEN_FAILED(n, old_newest);
    }

    // The descriptor list ends at 0Dh or where no whole descriptor fits.
    int32_t end = DBF_HEADER_FIXED;
    while (end + DBF_DESCRIPTOR <= header_length &&
           header[static_cast<size_t>(end)] != DBF_DESCRIPTOR_END)
        end += DBF_DESCRIPTOR;
    const int32_t count = end / DBF_DESCRIPTOR - 1;

    // A header that contradicts itself is refused before anything is
    // written: the descriptors must end in their terminator inside the
    // header, and every descriptor must be one the library can read.
    if (end >= header_length || header[static_cast<size_t>(end)] != DBF_DESCRIPTOR_END ||
        count < 1) {
        u4report(200, e->name, nullptr);
        return D3OPEN_FAILED(n, old_newest);
    }

    e->fields = static_cast<field_descriptor *>(
        h4alloc(static_cast<uint32_t>(count > 0 ? count : 1) * sizeof(field_descriptor)));
    if (e->fields == nullptr) return D3OPEN_FAILED(n, old_newest);
    e->field_count = static_cast<int16_t>(count);
    int32_t offset = 1;
    for (int32_t k = 0; k < count; ++k) {
        const uint8_t *d = header.data() + DBF_HEADER_FIXED + k * DBF_DESCRIPTOR;
        field_descriptor *f = &e->fields[k];
        std::memcpy(f->name, d, 10);
        f->name[10] = '\0';
        f->type = static_cast<char>(d[11]);
        int32_t length;
        if (f->type == 'C') {
            length = D3GET16(d + 16);
            f->decimals = 0;
        } else {
            length = d[16];
            f->decimals = d[17];
        }
        if (!D3DESCRIPTOR_SOUND(f->type, length)) {
            u4report(200, e->name, nullptr);
            return D3OPEN_FAILED(n, old_newest);
        }
        f->offset = static_cast<int16_t>(offset);
        offset += length;
        if (offset > DBF_MAX_RECORD) {
            u4report(260, nullptr);
            return D3OPEN_FAILED(n, old_newest);
        }
        f->length = static_cast<int16_t>(length);
    }
    // The stored record length must be the one the fields make.
    if (D3GET16(header.data() + 10) != offset) {
        u4report(200, e->name, nullptr);
        return D3OPEN_FAILED(n, old_newest);
    }
    e->record_length = static_cast<int16_t>(offset);
    e->header_length = header_length;
    e->current_record = 0;

    const uint32_t reclen = static_cast<uint32_t>(offset);
    e->record_block = static_cast<uint8_t *>(h4alloc(2 * reclen + 1));
    if (e->record_block == nullptr) return D3OPEN_FAILED(n, old_newest);
    std::memset(e->record_block, ' ', 2 * reclen);
    e->record_block[2 * reclen] = '\0';
    e->record_buffer = e->record_block + reclen;

    // Length repair, for what a program cut off midway leaves: an append
    // whose record is written and whose count is not (one uncounted record,
    // cut away), or a record cut short (completed with zero bytes).  Any
    // larger disagreement is a damaged header: refused, nothing written.
    const int64_t file_length = pc_length(handle);
    if (file_length < 0) {
        u4report(280, e->name, nullptr);
        return D3OPEN_FAILED(n, old_newest);
    }
    if (file_length < header_length) {
        u4report(200, e->name, nullptr);
        return D3OPEN_FAILED(n, old_newest);
    }
    const int32_t stored_count = D3GET32(e->header + 4);
    const int64_t records = D3RECORDS(file_length, header_length, offset);
    if (records != stored_count) {
        const int64_t target =
            static_cast<int64_t>(header_length) +
            static_cast<int64_t>(stored_count) * offset + 1;
        const bool torn = stored_count >= 0 && target <= INT32_MAX &&
                          (records == int64_t{stored_count} + 1 ||
                           (int64_t{stored_count} == records + 1 &&
                            target - file_length <= offset));
        if (!torn) {
            u4report(200, e->name, nullptr);
            return D3OPEN_FAILED(n, old_newest);
        }
        if (pc_set_length(handle, target) < 0) {
            u4report(280, e->name, nullptr);
            return D3OPEN_FAILED(n, old_newest);
        }
    }

    const database_number selected = selected_database;
    selected_database = n;
    read_ahead(ra_create);
    if (restored > 0 && d4journal_finish(n, rebuild) < 0) {
        (void)D3UNLOCK(n, -1);
        selected_database = n;
        (void)d4closefile();
        selected_database = d4is_open(selected) ? selected : newest_database;
        return -1;
    }
    e = h4entry<database_entry>(database_table, n);
    (void)D3UNLOCK(n, e->lock_state == lock_whole ? -1 : 0);
    return n;
}
}  // namespace

int d4closefile(void) {
    database_entry *e = d4entry();
    if (e == nullptr) {
        u4report(240, nullptr);
        return -1;
    }
    const database_number n = selected_database;
    int rc = 0;

    h4release(e->record_block);
    h4release(e->fields);
    e->record_block = e->record_buffer = nullptr;
    e->fields = nullptr;
    e->field_count = 0;

    // Indexes, newest first.  A close that fails keeps its index, so the
    // loop stops there rather than trying it for ever.
    while (e->newest_index >= 0) {
        if (i4closefile(e->newest_index) < 0) {
            rc = -1;
            break;
        }
        e = h4entry<database_entry>(database_table, n);
    }
    if (e->memo_handle >= 0) pc_close(e->memo_handle);

    // The update date reaches the file when it is later than the stored one.
    if (D3LOCK(n, 0, 1) < 0) rc = -1;
    e = h4entry<database_entry>(database_table, n);
    uint8_t stored[3];
    if (D3READ_AT(e->handle, 1, stored, 3) != 3) {
        u4report(140, e->name, nullptr);
        rc = -1;
    } else {
        const uint32_t on_disk = (uint32_t{stored[0]} << 16) |
                                 (uint32_t{stored[1]} << 8) | stored[2];
        const uint32_t in_memory = (uint32_t{e->header[1]} << 16) |
                                   (uint32_t{e->header[2]} << 8) | e->header[3];
        if (in_memory > on_disk && D3WRITE_AT(e->handle, 1, e->header + 1, 3) != 3) {
            u4report(160, e->name, nullptr);
            rc = -1;
        }
    }
    if (D3UNLOCK(n, -1) < 0) rc = -1;
    read_ahead(ra_release);

    e = h4entry<database_entry>(database_table, n);
    const int16_t handle = e->handle;
    char *name = e->name;
    e->name = nullptr;
    const int16_t neighbour = H4FREE(&database_table, n);
    if (newest_database == n) newest_database = neighbour;
    selected_database = newest_database;
    if (pc_close(handle) < 0) {
        u4report(180, name, nullptr);
        rc = -1;
    }
    h4release(name);
    return rc;
}

int d4closefiles(void) {
    if (database_table == nullptr) return 0;
    int rc = 0;
    while (newest_database >= 0) {
        if (!d4is_open(selected_database)) selected_database = newest_database;
        if (d4closefile() < 0) rc = -1;
    }
    return rc;
}
