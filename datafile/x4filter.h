// x4filter: record filters and relations of data files.
//
// A data file can carry filter routines that decide whether its current
// record counts; the x4 moves go only to records that every filter keeps.
// It can also carry relations to other open data files: after each x4 move
// every related data file is positioned on the record that the relation's
// expression names, by record number or through an index.  Filters and
// relations are lists in their own pools, newest first from the data
// file's entry; every operation works on the selected data file and leaves
// the selection as it found it unless a data file is passed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "datafile/d4base.h"

// Filter routine: 0 keeps the current record, above 0 skips it, below 0 an
// error it has shown itself.
using x4filter_fn = int16_t (*)(void);

struct filter_entry {
    int16_t newer, older;    // pool links
    int32_t pad_;
    x4filter_fn routine;
};
static_assert(offsetof(filter_entry, newer) == 0 && offsetof(filter_entry, older) == 2,
              "a pool entry begins with its two links");

struct relation_entry {
    int16_t newer, older;        // pool links
    int16_t controlling;         // the data file the relation belongs to
    int16_t related;             // the data file it positions
    int16_t index;               // index used to find it, -1 record number
    int16_t pad_;
    int32_t missing_rule;        // 0 quiet blank, > 0 that record, < 0 error
    uint8_t *expression;         // compiled relation expression
};
static_assert(offsetof(relation_entry, newer) == 0 &&
              offsetof(relation_entry, older) == 2,
              "a pool entry begins with its two links");

extern entry_pool filter_table;     // created by the first filter added
extern entry_pool relation_table;   // created by the first relation added

int x4addfilter(x4filter_fn routine);
int x4dropfilter(void);
int x4clearfilters(void);
int x4filtered(void);
int x4first(void);
int x4last(void);
int x4step(int32_t n);
int x4fetch(record_number n);
int x4seek(const char *text);
int x4relate(const char *expression, database_number related, index_number index,
             int32_t missing_rule);
int x4clearrelations(void);
int x4follow(void);
double x4sum(int16_t field_position, database_number database);
int x4insert(record_number n);
int x4replace(int16_t field_position, database_number database, record_number n,
              const void *value);
int x4blankrecord(void);
