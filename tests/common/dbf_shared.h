// dbf_shared: two programs of the library on one data file with two
// indexes, for tests of sharing.  The file S.DBF holds NAME (C 12), NUM
// (N 8) and TAG (C 12); S1.NDX is keyed on NAME, S2.NDX on NUM.  Each
// program does a seeded random mix of fetch, rewrite, append, seek, skip
// and delete, unlocking everything after each call as the library's
// callers do, and logs every write with the time it was made while the
// record's lock was still held, so the last write of each record is known.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One write as a program logged it.
struct shared_write {
    int32_t record;
    std::string tag;       // the TAG field written
    bool append;
    int64_t when_ns;       // monotonic clock, while the record lock was held
};

// Makes S.DBF with `records` records and its two indexes in dir.
bool shared_make(const std::string &dir, int records);

// Runs two programs (forked) with the seed, each doing `operations` calls.
// True when both ended cleanly within `seconds`; *why says otherwise.
// The writes of both are appended to *writes.
bool shared_run_two(const std::string &dir, uint32_t seed, int operations, int seconds,
                    std::vector<shared_write> *writes, std::string *why);

// Opens the files and checks that they agree: every record's keys are in
// both indexes once (the tests' tree checker and Perl's XBase::Index), no
// appended record is lost and each record holds its last write.  "" when
// all holds, else the first fault found.  Leaves no file open.
std::string shared_check(const std::string &dir, int initial_records,
                         const std::vector<shared_write> &writes);

// The index part of shared_check alone: both indexes hold every record's
// keys once and nothing else.  "" or the first fault.
std::string shared_indexes_agree(const std::string &dir);

// The record bytes of the layout: NAME, NUM and TAG, live.
std::string shared_record(const std::string &name, int number, const std::string &tag,
                          bool deleted = false);
