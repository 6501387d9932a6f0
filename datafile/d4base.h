// d4base: results, numbers and the global state that every module of the
// data-file library shares.
//
// Results: 0 success, -1 failure already shown to the user through u4report;
// operations with more outcomes add small codes of their own.  Objects are
// named by their entry numbers in the library's pools (-1 = none), never by
// address, because a pool's block moves when it grows.
#pragma once

#include <cstdint>
#include <cstring>

#include "datafile/h4pool.h"

using database_number = int16_t;
using record_number = int32_t;
using field_ref = int32_t;
using index_number = int16_t;
using window_number = int16_t;
using item_number = int16_t;

// Seek, move, fetch and save results (see d4seek, d4step, d4fetch, d4save).
enum : int16_t {
    seek_exact = 0, seek_partial = 1, seek_after = 2, seek_end = 3,
    move_done = 0, move_top = 1, move_end = 3,
    fetch_missing = 1,
    save_duplicate = -2,
};

// Byte-range locks are all taken from here up.
constexpr int32_t lock_base = 1000000000;

// The library's pools and selection (created by d4startup_sized).
extern entry_pool database_table;
extern entry_pool index_table;
extern entry_pool block_table;   // the shared index-block cache
extern database_number newest_database;
extern database_number selected_database;

// The expression work area shared by the compiler and the evaluator.
extern uint8_t *expr_work;
extern uint8_t *expr_work_end;
extern int32_t expr_work_size;

// Read-ahead size for the next open of a data file (0 one record, negative
// that many records, positive that many bytes); reset after every open.
extern int16_t read_ahead_size;

// The one conversion of a double to an integer: truncated toward zero,
// saturated at the int32 range; NaN gives 0.
inline int32_t d4trunc(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Little-endian fields of the stored formats (data files, index files,
// compiled expressions): the one set of helpers for all of them.
inline uint16_t D3GET16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline void D3PUT16(uint8_t *p, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
}
inline int32_t D3GET32(const uint8_t *p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) |
                                (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) |
                                (static_cast<uint32_t>(p[3]) << 24));
}
inline void D3PUT32(uint8_t *p, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
    p[2] = static_cast<uint8_t>(u >> 16);
    p[3] = static_cast<uint8_t>(u >> 24);
}
inline void D3PUTDOUBLE(uint8_t *p, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(bits >> (8 * i));
}
inline double D3GETDOUBLE(const uint8_t *p) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(p[i]) << (8 * i);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

int d4startup(void);
int d4startup_sized(int16_t databases, int16_t indexes, int16_t blocks,
                    int16_t expression_bytes);

// Entry sizes of the index pools: the sizes of the index modules' records,
// defined beside them.
extern const int16_t INDEX_ENTRY_SIZE;   // sizeof(index_entry), i4index.h
extern const int16_t INDEX_BLOCK_SIZE;   // sizeof(index_block), b4block.h
