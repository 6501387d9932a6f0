// x4filter: filtered moves and relations between data files.
//
// The filtered moves are built on the plain record moves: they step until
// every filter keeps the record, and when a backward search runs off the
// first record they read the last kept record again, so the data file
// never stands on a record that a filter skips unless nothing is kept.
// After every filtered move the relations of the data file are followed.
#include "datafile/x4filter.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "datafile/c4date.h"
#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "datafile/e4compile.h"
#include "datafile/e4run.h"
#include "datafile/f4field.h"
#include "datafile/i4index.h"
#include "datafile/u4report.h"

entry_pool filter_table = nullptr;
entry_pool relation_table = nullptr;

// ---------------------------------------------------------------- filters

int x4addfilter(x4filter_fn routine) {
    if (d4entry() == nullptr) return -1;
    if (filter_table == nullptr &&
        h4create(&filter_table, 5, static_cast<int16_t>(sizeof(filter_entry)), 3) < 0)
        return -1;
    const int16_t f = h4get(&filter_table, d4entry()->filters);
    if (f < 0) return -1;
    h4entry<filter_entry>(filter_table, f)->routine = routine;
    d4entry()->filters = f;
    return 0;
}

int x4dropfilter(void) {
    database_entry *e = d4entry();
    if (e == nullptr || e->filters < 0 || filter_table == nullptr) return -1;
    const int16_t older = h4links(filter_table, e->filters)->older;
    H4FREE(&filter_table, e->filters);
    e->filters = older;
    return 0;
}

int x4clearfilters(void) {
    while (x4dropfilter() == 0) {
    }
    return -1;
}

int x4filtered(void) {
    const database_entry *e = d4entry();
    if (filter_table == nullptr || e == nullptr) return 0;
    for (int16_t f = e->filters; f >= 0;) {
        const filter_entry *fe = h4entry<filter_entry>(filter_table, f);
        const int16_t older = fe->older;
        if (fe->routine != nullptr) {
            const int16_t r = fe->routine();
            if (r != 0) return r > 0 ? 1 : -1;
        }
        f = older;
    }
    return 0;
}

// After a skipped record at the start of the file: back onto the last kept
// record (move_top), or move_end when none was kept.
static int X3BACK_TO(record_number last_kept) {
    if (last_kept > 0) {
        if (x4fetch(last_kept) < 0) return -1;
        return move_top;
    }
    return move_end;
}

int x4step(int32_t n) {
    record_number last_kept = d4current();
    int direction = 1;
    int64_t count = n;
    if (n < 0) {
        direction = -1;
        count = -static_cast<int64_t>(n);
    }
    int result = 0;
    for (int64_t k = 0; k < count && result == 0; ++k) {
        int r = d4step(direction);
        if (r < 0) return -1;
        if (r == move_end) {
            result = move_end;
            break;
        }
        if (r == move_top) {
            const int f = x4filtered();
            if (f < 0) return -1;
            if (f == 0) {
                result = move_top;
            } else {
                result = X3BACK_TO(last_kept);
                if (result < 0) return -1;
            }
            break;
        }
        for (;;) {
            const int f = x4filtered();
            if (f < 0) return -1;
            if (f == 0) {
                last_kept = d4current();
                break;
            }
            r = d4step(direction);
            if (r < 0) return -1;
            if (r == move_end) {
                result = move_end;
                break;
            }
            if (r == move_top) {
                result = X3BACK_TO(last_kept);
                if (result < 0) return -1;
                break;
            }
        }
    }
    if (x4follow() < 0) return -1;
    return result;
}

int x4first(void) {
    const int r = d4first();
    if (r < 0) return -1;
    if (r == move_end) return x4follow() < 0 ? -1 : move_end;
    const int f = x4filtered();
    if (f < 0) return -1;
    if (f == 0) return x4follow() < 0 ? -1 : 0;
    return x4step(1);
}

int x4last(void) {
    const int r = d4last();
    if (r < 0) return -1;
    if (r == move_end) return x4follow() < 0 ? -1 : move_end;
    const int f = x4filtered();
    if (f < 0) return -1;
    if (f == 0) return x4follow() < 0 ? -1 : 0;
    const int back = x4step(-1);
    if (back < 0) return -1;
    if (back == 0) return x4follow() < 0 ? -1 : 0;
    return x4step(1);
}

int x4fetch(record_number n) {
    const int r = d4fetch(n);
    if (r < 0) return -1;
    if (x4follow() < 0) return -1;
    return r;
}

int x4seek(const char *text) {
    const int r = d4seek(text);
    if (r < 0) return -1;
    if (r == seek_end) return x4follow() < 0 ? -1 : seek_end;
    const int f = x4filtered();
    if (f < 0) return -1;
    if (f == 0) return x4follow() < 0 ? -1 : r;
    const int s = x4step(1);
    if (s != 0) return s;
    const index_number i = i4current();
    const void *key = i >= 0 ? i4key(i) : nullptr;
    if (key == nullptr) return -1;
    const int key_length = i4keylength(i);
    if (i4type(i) == 'C') {
        const int text_length = text ? static_cast<int>(std::strlen(text)) : 0;
        const int n = text_length < key_length ? text_length : key_length;
        if (std::memcmp(text, key, static_cast<size_t>(n)) != 0) return seek_after;
        return n == key_length ? seek_exact : seek_partial;
    }
    if (text == nullptr || key_length <= 0) return seek_after;
    if (i4type(i) == 'D') {
        // A date index holds day numbers: the text is taken as d4seek takes
        // it (d4seek has already refused a text that is no date).
        double sought = 0.0, stored = 0.0;
        if (c4julian(text, &sought) != 0 || key_length != static_cast<int>(sizeof stored))
            return seek_after;
        std::memcpy(&stored, key, sizeof stored);
        return sought == stored ? seek_exact : seek_after;
    }
    return std::memcmp(text, key, static_cast<size_t>(key_length)) == 0 ? seek_exact : seek_after;
}

// -------------------------------------------------------------- relations

// The open data file whose index list holds index i, or -1.
static database_number X3INDEX_OWNER(index_number i) {
    if (database_table == nullptr || i < 0) return -1;
    const int16_t capacity = h4capacity(database_table);
    for (database_number d = 0; d < capacity; ++d) {
        const database_entry *e = d4entry_of(d);
        if (e == nullptr) continue;
        int guard = 0;
        for (index_number k = e->newest_index; k >= 0 && guard < 32767; k = i4older(k), ++guard)
            if (k == i) return d;
    }
    return -1;
}

int x4relate(const char *expression, database_number related, index_number index,
             int32_t missing_rule) {
    const database_number controlling = selected_database;
    if (d4entry() == nullptr) {
        u4report(820, nullptr);
        return -1;
    }
    if (index >= 0) related = X3INDEX_OWNER(index);
    if (related == controlling) {
        u4report(800, nullptr);
        return -1;
    }
    uint8_t *code = nullptr;
    if (e4compile(expression, &code) < 0) return -1;
    if (e4run(code) == nullptr) {
        h4release(code);
        return -1;
    }
    if (relation_table == nullptr &&
        h4create(&relation_table, 5, static_cast<int16_t>(sizeof(relation_entry)), 3) < 0) {
        h4release(code);
        return -1;
    }
    const int16_t r = h4get(&relation_table, d4entry()->relations);
    if (r < 0) {
        h4release(code);
        return -1;
    }
    relation_entry *re = h4entry<relation_entry>(relation_table, r);
    re->controlling = controlling;
    re->expression = code;
    re->related = related;
    re->index = index;
    re->missing_rule = missing_rule;
    d4entry()->relations = r;
    return 0;
}

int x4clearrelations(void) {
    database_entry *e = d4entry();
    if (e == nullptr) return -1;
    while (e->relations >= 0 && relation_table != nullptr) {
        const int16_t r = e->relations;
        relation_entry *re = h4entry<relation_entry>(relation_table, r);
        const int16_t older = re->older;
        h4release(re->expression);
        re->expression = nullptr;
        H4FREE(&relation_table, r);
        e = d4entry();
        e->relations = older;
    }
    return 0;
}

// Reports a relation problem as error 840 with the reason and the files.
static void X3RELATION_ERROR(database_number controlling, const relation_entry &re,
                             const char *reason) {
    d4choose(controlling);
    const database_entry *c = d4entry_of(controlling);
    const database_entry *d = d4entry_of(re.related);
    char number[21];
    D3DECIMAL(c ? c->current_record : 0, number);
    const char *index_name = re.index >= 0 ? i4name(re.index) : "No Index File";
    u4report(840, reason, "Controlling Database:", c ? c->name : "", "On Record Number: ", number,
             "Related Database:", d ? d->name : "", "Index File:", index_name ? index_name : "",
             nullptr);
}

// The related data file (selected) has no record for the relation.
static int X3MISSING(database_number controlling, const relation_entry &re) {
    if (re.missing_rule > 0) return d4fetch(re.missing_rule) == 0 ? 0 : -1;
    // Blank buffer, no current record.
    if (d4fetch(0) < 0) return -1;   // out of range: blank buffer
    if (database_entry *e = d4entry()) e->current_record = -1;
    if (re.missing_rule < 0) {
        X3RELATION_ERROR(controlling, re, "(No Record Located)");
        return -1;
    }
    return 0;
}

// Follows one relation; the controlling data file is selected on entry.
static int X3FOLLOW_ONE(database_number controlling, const relation_entry &re) {
    const char *value = e4run(re.expression);
    if (value == nullptr) return -1;
    // A copy: seeking the related file evaluates its keys in the work area.
    const uint8_t type = e4type();
    const int32_t length = e4length();
    std::vector<char> copy(value, value + length);
    copy.push_back('\0');

    d4choose(re.related);
    if (selected_database != re.related) {
        X3RELATION_ERROR(controlling, re, "(Could not Select Related Database)");
        return -1;
    }
    if (re.index < 0) {
        if ((type != 'N' && type != 'F') || length < 8) {
            X3RELATION_ERROR(controlling, re,
                             "(Relation Expression did not Return a Record Number)");
            return -1;
        }
        double v;
        std::memcpy(&v, copy.data(), sizeof v);
        // A number outside the record numbers names no record.
        if (!std::isfinite(v) || v < 1.0 || v >= 2147483648.0) return X3MISSING(controlling, re);
        const int r = d4fetch(static_cast<record_number>(v));
        if (r < 0) return -1;
        if (r == fetch_missing) return X3MISSING(controlling, re);
        return 0;
    }
    const index_number saved = i4choose(re.index);
    if (i4current() != re.index) {
        (void)i4choose(saved);
        X3RELATION_ERROR(controlling, re, "(Could not Select Related Index File)");
        return -1;
    }
    const int r = d4seek(copy.data());
    (void)i4choose(saved);
    if (r < 0) return -1;
    if (r == seek_after || r == seek_end) return X3MISSING(controlling, re);
    return 0;
}

// Blanks every related data file of the controlling one: buffer blank, no
// current record.  Quietly, whatever the missing rules say.
static void X3BLANK_RELATED(database_number controlling) {
    for (int16_t r = d4entry_of(controlling)->relations; r >= 0;) {
        const relation_entry re = *h4entry<relation_entry>(relation_table, r);
        d4choose(re.related);
        if (selected_database == re.related) {
            (void)d4fetch(0);   // out of range: a blank buffer
            if (database_entry *related = d4entry()) related->current_record = -1;
        }
        d4choose(controlling);
        r = re.older;
    }
}

int x4follow(void) {
    const database_number controlling = selected_database;
    const database_entry *e = d4entry();
    if (e == nullptr || relation_table == nullptr) return 0;
    // Past the end or before the top the controlling file stands on no
    // record: there is nothing to relate, and no record to report missing.
    const record_number at = e->current_record;
    if (at < 1 || at > d4count()) {
        X3BLANK_RELATED(controlling);
        return 0;
    }
    int result = 0;
    for (int16_t r = e->relations; r >= 0;) {
        const relation_entry re = *h4entry<relation_entry>(relation_table, r);
        if (X3FOLLOW_ONE(controlling, re) < 0) {
            result = -1;
            break;
        }
        d4choose(controlling);
        r = re.older;
    }
    d4choose(controlling);
    return result;
}

// ----------------------------------------------------- sums and records

double x4sum(int16_t field_position, database_number database) {
    const database_number previous = d4choose(database);
    const field_ref f = static_cast<field_ref>(database) * 65536 + field_position;
    double sum = 0.0;
    int r = x4first();
    while (r == 0) {
        sum += f4value(f);
        r = x4step(1);
    }
    d4choose(previous);
    return r == move_end ? sum : 0.0;
}

// Rebuilds every index of the selected data file; 0 or -1.
static int X3REINDEX(void) {
    const database_entry *e = d4entry();
    if (e == nullptr) return -1;
    int result = 0;
    int guard = 0;
    for (index_number i = e->newest_index; i >= 0 && guard < 32767; i = i4older(i), ++guard)
        if (i4reindex(i) < 0) result = -1;
    return result;
}

int x4insert(record_number n) {
    database_entry *e = d4entry();
    if (e == nullptr) return -1;
    if (n < 1) n = 1;
    const size_t length = static_cast<size_t>(e->record_length);
    const std::vector<uint8_t> kept(e->record_buffer, e->record_buffer + length);
    // Saves leave the indexes alone while the records move; they are
    // rebuilt afterwards.
    const index_number newest = e->newest_index;
    const index_number selected = e->selected_index;
    e->newest_index = -1;
    e->selected_index = -1;
    bool moved = true;
    for (record_number i = d4count(); i >= n && moved; --i) {
        if (d4fetch(i) != 0 || d4save(i + 1) != 0) moved = false;
    }
    if (moved) {
        std::memcpy(d4entry()->record_buffer, kept.data(), length);
        if (d4save(n) != 0) moved = false;
    }
    e = d4entry();
    e->newest_index = newest;
    e->selected_index = selected;
    const int rebuilt = X3REINDEX();
    if (!moved || rebuilt < 0) return -1;
    return x4fetch(n) < 0 ? -1 : 0;
}

int x4replace(int16_t field_position, database_number database, record_number n,
              const void *value) {
    const database_number previous = d4choose(database);
    int result = 0;
    if (selected_database != database || d4fetch(n) != 0) {
        result = -1;
    } else {
        const field_ref f = static_cast<field_ref>(database) * 65536 + field_position;
        const int16_t put = f4put(f, value);
        if (put != 0) result = put;
        else if (d4save(n) < 0) result = -1;
    }
    d4choose(previous);
    return result;
}

int x4blankrecord(void) {
    const int16_t count = f4count();
    for (int16_t k = 1; k <= count; ++k) {
        const char *text = f4text(f4bynumber(k));
        if (text == nullptr) continue;
        for (const char *p = text; *p != '\0'; ++p)
            if (*p != ' ') return 0;
    }
    return 1;
}
