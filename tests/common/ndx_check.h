// ndx_check: an independent reader and checker of .NDX files for tests.
// It walks the tree from the root and checks what every sound index keeps:
// header values in range, counts within keys per block, each block reached
// once, keys in order across the leaves, and
// every branch key not smaller than any key below it nor greater than any
// key to its right.  After a build it also
// checks the file length (next free x 512) and that the root is the last
// block.  It shares no code with the library.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct ndx_report {
    bool ok = false;
    std::string error;                                      // first fault found
    int key_length = 0, keys_per_block = 0, group_length = 0;
    bool numeric = false, unique = false;
    int16_t change_counter = 0;
    int32_t root = 0, next_free = 0;
    int depth = 0;                                          // deepest leaf's level
    std::vector<std::pair<std::string, int32_t>> entries;   // in index order
};

ndx_report ndx_check(const std::string &path, bool after_build = false);

// True when the entries name every record 1 ... count exactly once.
bool ndx_every_record_once(const ndx_report &r, int32_t count);

// The (key, record) list that Perl's XBase::Index reads from the file, one
// pair per line "key record" as that module prints them.
std::vector<std::pair<std::string, int32_t>> ndx_xbase_entries(const std::string &path,
                                                               bool *ran = nullptr);

// The key of a numeric entry as a double.
double ndx_key_double(const std::string &key);
