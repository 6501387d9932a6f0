// i4seek: the operations on an index's tree that the record layer is built
// on: seeking a key, stepping, the first and last key, finding a record's
// entry, adding and removing a record's key.
//
// The current position of an index is the current entry of its path head:
// on a key when the head is a leaf and the entry is below its count; past
// the end when the entry is at or beyond the count; none when the path is
// empty.  Every operation takes the index's header lock first; it stays held
// until i4unlock.  Keys are a zero-terminated text for character indexes (a
// seek may give fewer characters than the key length) and an 8-byte double
// for numeric and date indexes.
#pragma once

#include <cstdint>

#include "datafile/d4base.h"

// 0 equal key, 1 a key begins with the shorter text, 2 positioned on the
// next greater key, 3 greater than every key (past the end), -1 error.
int i4seek(index_number i, const void *key);
// 0 on the first (last) key, 3 the index is empty, -1 error.
int i4top(index_number i);
int i4bottom(index_number i);
// Steps n keys; the keys moved (less than n in size at an end), 0 for an
// empty index, -n after a failure (the lock, a read) that was reported
// (INT32_MAX for n = INT32_MIN, whose negation does not fit).
int32_t i4skip(index_number i, int32_t n);
// -1, 0, 1 as key a sorts before, with or after key b.
int i4compare(index_number i, const void *a, const void *b);

// 0 on the entry of this key and record; 1 the key exists for other records
// only (positioned after them); 2 no such key (on the next greater key); 3
// past every key; 4 as 1 with the equal keys running to the end; -1 error.
int I3FIND(index_number i, const void *key, int32_t record);
// 0 added; 1 refused (unique index, another record has the key); 2 already
// present for this record; -1 error.
int I3ADD(index_number i, const void *key, int32_t record);
// 0 removed; 1 no such entry; -1 error.
int I3REMOVE(index_number i, const void *key, int32_t record);
