// r4request: the PARAMS.DBF request record, and the writing of empty data
// files of a given layout.
//
// The layout table is the record as the front end writes it: every field
// holds text, and the offsets follow from the widths in this order, so the
// table and the offset constants of the header must agree (checked below).
#include "datafile/r4request.h"

#include <cstring>
#include <vector>

#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "datafile/f4field.h"
#include "datafile/u4lock.h"
#include "datafile/u4report.h"
#include "platform/pcclock.h"
#include "platform/pcfile.h"


namespace {

// Each field starts where the one before it ends, and the last ends at the
// record length.
constexpr bool R3CONTIGUOUS() {
    // Offset 0 is the record's deletion flag, so the first field starts at 1. Widths of 8 and 3,
    // for example, need offsets 1 and 9 and a record length of 12.
    int16_t at = 1;
    for (const r4request_field &f : r4request_layout) {
        if (f.offset != at) return false;
        at = static_cast<int16_t>(at + f.width);
    }
    return at == R4_RECORD_LENGTH;
}
static_assert(R3CONTIGUOUS(), "the request record's fields follow each other");

// Stores v low byte first whatever the host's byte order, as the file header requires: 300 becomes
// 44, 1.
void R3PUT16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Selects db for one call and gives the previous selection back.
struct R3SELECT {
    database_number before;
    explicit R3SELECT(database_number db) : before(d4choose(db)) {}
    ~R3SELECT() { d4choose(before); }
};

}  // namespace

// The match is exact, case included. The result points into the layout table, so the caller must
// not free it.
const r4request_field *r4request_find(const char *name) {
    if (name == nullptr) return nullptr;
    for (const r4request_field &f : r4request_layout)
        if (std::strcmp(f.name, name) == 0) return &f;
    return nullptr;
}

// Builds the whole header in memory before the file is opened, so a refused layout leaves an
// existing file untouched. Returns 0, or -1 on any failure.
int r4create_table(const char *name, const r4field_spec *fields, int count) {
    if (name == nullptr || fields == nullptr || count < 1) return -1;
    // The added 1 is the byte that ends the descriptors; the end-of-file mark after it isn't part
    // of the header length.
    const int32_t header_length = DBF_HEADER_FIXED + DBF_DESCRIPTOR * count + 1;
    // Starts at 1 for the deletion flag: fields of 10 and 5 give 16.
    int32_t record_length = 1;
    for (int i = 0; i < count; ++i) record_length += fields[i].length;
    if (header_length > DBF_MAX_HEADER || record_length > DBF_MAX_RECORD) return -1;
    (void)d4startup();   // the error report needs the library set up

    // The zero fill also pads short names and sets the bytes not written below.
    std::vector<uint8_t> bytes(static_cast<size_t>(header_length) + 1, 0);
    pc_date today;
    pc_getdate(&today);
    bytes[0] = 0x03;
    bytes[1] = static_cast<uint8_t>(today.year - 1900);
    bytes[2] = today.month;
    bytes[3] = today.day;
    D3PUT32(&bytes[4], 0);
    R3PUT16(&bytes[8], static_cast<uint16_t>(header_length));
    R3PUT16(&bytes[10], static_cast<uint16_t>(record_length));
    for (int i = 0; i < count; ++i) {
        uint8_t *d = &bytes[static_cast<size_t>(DBF_HEADER_FIXED + DBF_DESCRIPTOR * i)];
        const size_t n = std::strlen(fields[i].name);
        // At most 10 characters are copied, so the name's eleventh byte stays zero and ends it;
        // longer names are cut.
        std::memcpy(d, fields[i].name, n < 10 ? n : 10);
        d[11] = static_cast<uint8_t>(fields[i].type);
        // A character field's length takes both bytes 16 and 17, so its decimals are ignored;
        // other types keep length and decimals there.
        if (fields[i].type == 'C') {
            R3PUT16(d + 16, static_cast<uint16_t>(fields[i].length));
        } else {
            d[16] = static_cast<uint8_t>(fields[i].length);
            d[17] = static_cast<uint8_t>(fields[i].decimals);
        }
    }
    bytes[static_cast<size_t>(header_length) - 1] = DBF_DESCRIPTOR_END;
    bytes[static_cast<size_t>(header_length)] = DBF_FILE_END;

    const int16_t handle = u4openfile(name, open_replace);
    if (handle < 0) return -1;
    const int32_t written = pc_write(handle, bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Closed before the write is judged, so the handle is released after a short write too.
    const int closed = pc_close(handle);
    if (written != static_cast<int32_t>(bytes.size()) || closed < 0) {
        u4report(160, name, nullptr);
        return -1;
    }
    return 0;
}

int r4create(const char *name) {
    r4field_spec fields[R4_FIELD_COUNT];
    for (int i = 0; i < R4_FIELD_COUNT; ++i)
        fields[i] = {r4request_layout[i].name, 'C', r4request_layout[i].width, 0};
    return r4create_table(name, fields, R4_FIELD_COUNT);
}

database_number r4open(int16_t path_search) {
    std::string found = "PARAMS.DBF";
    if (path_search) {
        std::string hit;
        if (pc_path_search("PARAMS.DBF", hit)) found = hit;
    }
    // Must precede the open to be in force during it; the setting stays at zero afterwards.
    read_ahead_size = 0;
    return d4openfile(found.c_str());
}

// Leaves db selected on return, unlike r4get and r4put.
int r4first(database_number db) {
    if (d4entry_of(db) == nullptr) return -1;
    d4choose(db);
    return d4first();
}

std::string r4get(database_number db, const char *field) {
    R3SELECT keep(db);
    // If the selection did not take, the field would be looked up in another database.
    if (selected_database != db) return "";
    const field_ref f = f4byname(field);
    const char *text = f < 0 ? nullptr : f4text(f);
    // The text is copied before keep restores the earlier selection. An unknown field and an empty
    // one both give an empty string.
    return text ? std::string(text) : std::string();
}

int r4put(database_number db, const char *field, const char *text) {
    R3SELECT keep(db);
    if (selected_database != db) return -1;
    const field_ref f = f4byname(field);
    if (f < 0 || text == nullptr) return -1;
    // Any result but put_done counts as failure.
    return f4put(f, text) == put_done ? 0 : -1;
}

// Copies raw bytes with no terminator and without changing the selection. A record of 80 gives 80
// bytes for size 100, 50 for size 50.
int32_t r4image(database_number db, uint8_t *out, int32_t size) {
    const database_entry *e = d4entry_of(db);
    if (e == nullptr || out == nullptr || size <= 0) return 0;
    const int32_t n = size < e->record_length ? size : e->record_length;
    std::memcpy(out, e->record_buffer, static_cast<size_t>(n));
    return n;
}

int r4save(database_number db) {
    if (d4entry_of(db) == nullptr) return -1;
    d4choose(db);
    return d4save(1) < 0 ? -1 : 0;
}

int r4close(database_number db) {
    if (d4entry_of(db) == nullptr) return -1;
    // d4closefile takes no number and acts on the selection, so db must be chosen first.
    d4choose(db);
    return d4closefile();
}
