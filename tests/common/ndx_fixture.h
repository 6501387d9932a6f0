// ndx_fixture: a small writer of .NDX index files for tests, written from the
// file layout alone (it shares no code with the library), so the library is
// read against index files it did not make.  Its trees are laid out unlike
// the library's builds: blocks are numbered from the root downward, leaves
// and branch blocks may be filled partly, and keys per block may be any
// value the format allows.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct ndx_fixture {
    int key_length = 10;
    bool numeric = false;          // keys are 8-byte doubles
    bool unique = false;
    std::string expression = "NAME";
    int keys_per_block = 0;        // 0: 504 / group length
    int group_length = 0;          // 0: key length rounded up to even, plus 8
    int leaf_fill = 0;             // keys per leaf, 0: keys per block
    int branch_fill = 0;           // children per branch block, 0: keys per block + 1
    int16_t change_counter = 0;
    std::vector<std::pair<std::string, int32_t>> entries;   // key bytes, record

    // A character key, blank-padded or cut to the key length.
    void add(const std::string &key, int32_t record);
    // A numeric key.
    void add_number(double value, int32_t record);
    int group() const;
    int per_block() const;
    // The whole file; the entries are put in key order first (equal keys
    // keep the order they were added in).
    std::string bytes() const;
    bool write(const std::string &path) const;
};

// The 8 bytes of a double as stored in a key.
std::string ndx_double_bytes(double v);
