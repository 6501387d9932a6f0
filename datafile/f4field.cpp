// f4field: field references, and reading and replacing field contents.
//
// A reference is checked against the data files open now, so a reference to
// a file that was closed (or never opened) is bad, never a read of memory
// that has been given back.  None of these operations reports an error.
#include "datafile/f4field.h"

#include <cstring>

#include "datafile/c4date.h"

// Splits a reference the way F3REF builds it: 3 x 65536 + 2 = 196610 gives data file 3, position
// 2. The position is written only on success, so callers look at the returned entry before they
// use it.
static database_entry *F3FILE(field_ref f, int16_t *position) {
    if (f < 0) return nullptr;
    database_entry *e = d4entry_of(static_cast<database_number>(f >> 16));
    const int32_t pos = f & 0xFFFF;
    if (e == nullptr || e->fields == nullptr || pos >= e->field_count) return nullptr;
    *position = static_cast<int16_t>(pos);
    return e;
}

field_descriptor *f4descriptor(field_ref f) {
    int16_t pos;
    database_entry *e = F3FILE(f, &pos);
    return e ? &e->fields[pos] : nullptr;
}

uint8_t *f4pointer(field_ref f) {
    int16_t pos;
    database_entry *e = F3FILE(f, &pos);
    return e ? e->record_buffer + e->fields[pos].offset : nullptr;
}

// Packs a position of the selected data file into a reference. It checks nothing itself: its
// callers have already seen that d4entry() is not null and that the position is below field_count.
static field_ref F3REF(int16_t position) {
    return static_cast<field_ref>(selected_database) * 65536 + position;
}

static char F3UPPER(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The wanted name ends at a blank, a zero or 10 characters, so "city " searches for CITY. Only the
// wanted name is made capital; stored names are compared as they stand. If two fields share a
// name, the lower position wins.
field_ref f4byname(const char *name) {
    const database_entry *e = d4entry();
    if (e == nullptr || name == nullptr) return -1;
    char want[11];
    size_t n = 0;
    while (n < 10 && name[n] != '\0' && name[n] != ' ') {
        want[n] = F3UPPER(name[n]);
        ++n;
    }
    want[n] = '\0';
    if (n == 0) return -1;
    for (int16_t k = 0; k < e->field_count; ++k) {
        const char *stored = e->fields[k].name;
        if (std::strncmp(stored, want, n) != 0) continue;
        // Equal first n characters are not enough: CITY also begins CITYCODE, where stored[4] is
        // C, so the search goes on. At n == 10 the whole name has been compared and no further
        // character is looked at.
        if (n == 10 || stored[n] == '\0' || stored[n] == ' ') return F3REF(k);
    }
    return -1;
}

field_ref f4bynumber(int16_t n) {
    const database_entry *e = d4entry();
    if (e == nullptr || n < 1 || n > e->field_count) return -1;
    return F3REF(static_cast<int16_t>(n - 1));
}

int16_t f4count(void) {
    const database_entry *e = d4entry();
    return e ? e->field_count : -1;
}

int16_t f4length(field_ref f) {
    const field_descriptor *d = f4descriptor(f);
    return d ? d->length : -1;
}

int16_t f4decimals(field_ref f) {
    const field_descriptor *d = f4descriptor(f);
    return d ? d->decimals : -1;
}

char f4type(field_ref f) {
    const field_descriptor *d = f4descriptor(f);
    return d ? d->type : 0;
}

static char field_text[F4TEXT_MAX + 1];

const char *f4text(field_ref f) {
    const uint8_t *p = f4pointer(f);
    if (p == nullptr) return nullptr;
    // A non-null pointer means the reference is good, so this cannot be the -1 of a bad one.
    int32_t n = f4length(f);
    if (n > F4TEXT_MAX) n = F4TEXT_MAX;
    std::memcpy(field_text, p, static_cast<size_t>(n));
    field_text[n] = '\0';
    return field_text;
}

double f4value(field_ref f) {
    const uint8_t *p = f4pointer(f);
    if (p == nullptr) return 0.0;
    return c4atod(reinterpret_cast<const char *>(p), f4length(f));
}

int16_t f4true(field_ref f) {
    switch (f4type(f)) {
    case 'C':
    case 'F':
    case 'N':
        return f4value(f) != 0.0 ? 1 : 0;
    // The type came back as L, so the reference is good and f4pointer cannot be null here. A bad
    // reference has type 0 and ends in the default branch, as dates do.
    case 'L': {
        const char c = static_cast<char>(*f4pointer(f));
        return (c == 'Y' || c == 'y' || c == 'T' || c == 't' || c == '1') ? 1 : 0;
    }
    default:
        return -1;
    }
}

// Length of a value text, looked at no further than the field is long.
static size_t F3MEASURE(const char *text, size_t limit) {
    size_t n = 0;
    while (n < limit && text[n] != '\0') ++n;
    return n;
}

// The field is overwritten before or while value is read, so value must not point into the field's
// own bytes in the record buffer; the static copy from f4text will do. The field type alone
// decides how value is read, so a caller that passes a text for an N field has its bytes taken as
// a double.
int16_t f4put(field_ref f, const void *value) {
    if (value == nullptr) return put_no_value;
    const field_descriptor *d = f4descriptor(f);
    if (d == nullptr) return put_bad_type;
    uint8_t *p = f4pointer(f);
    const size_t length = static_cast<size_t>(d->length);
    const char *text = static_cast<const char *>(value);
    switch (d->type) {
    case 'C': {
        const size_t n = F3MEASURE(text, length);
        std::memset(p, ' ', length);
        std::memcpy(p, text, n);
        return put_done;
    }
    case 'D': {
        const size_t n = F3MEASURE(text, length);
        // Blanked before the check, so a refused date, an empty text included, leaves blanks and
        // not the old date.
        std::memset(p, ' ', length);
        double julian;
        if (n != 8 || c4julian(text, &julian) != 0) return put_bad_date;
        std::memcpy(p, text, length < 8 ? length : 8);
        return put_done;
    }
    case 'N':
    case 'F': {
        // The number text is at most 128 wide; a longer field gets it
        // right-aligned behind blanks, and nothing beyond the text is read.
        const char *formatted = c4dtoa(*static_cast<const double *>(value), d->length,
                                       d->decimals);
        const size_t width = std::strlen(formatted) < length ? std::strlen(formatted) : length;
        std::memset(p, ' ', length - width);
        std::memcpy(p + (length - width), formatted, width);
        // A leading * is the fill for a number too wide for the field. It has been copied into the
        // buffer by now, so the old value is gone when put_too_wide is returned.
        return width > 0 && formatted[0] == '*' ? put_too_wide : put_done;
    }
    case 'L':
        if (length > 0) p[0] = *static_cast<const int16_t *>(value) != 0 ? 'Y' : 'N';
        return put_done;
    default:
        return put_bad_type;
    }
}

uint8_t *d4buffer(void) {
    database_entry *e = d4entry();
    return e ? e->record_buffer : nullptr;
}

int16_t d4reclen(void) {
    const database_entry *e = d4entry();
    return e ? e->record_length : -1;
}
