// The record read-ahead cache.
#include <cstring>
#include <fstream>

#include "datafile/d4cache.h"
#include "datafile/d4pack.h"
#include "datafile/f4field.h"
#include "tests/datafile/dbf_test_support.h"

namespace {

using D4Cache = DataFileTest;

// The lookup goes through the selected entry's handle, so a file must be open and selected. When a
// second file is opened, this shows the block of the newer one.
const read_ahead_entry *cache() { return d4cache_entry(d4entry()->handle); }

// A file of n records with 40-byte records (flag + 39).
dbf_fixture forty(int n) {
    dbf_fixture f;
    // 6 + 33 bytes and the deletion flag make 40, so a block limited to 32000 bytes holds 800
    // records. The capacities and block ranges expected below rest on this length.
    f.fields = {{"ID", 'C', 6}, {"REST", 'C', 33}};
    for (int k = 1; k <= n; ++k) f.add({std::to_string(k), "R" + std::to_string(k)});
    return f;
}

TEST_F(D4Cache, BlockSizeFromTheSetting) {
    ASSERT_TRUE(forty(10).write(path("C.DBF")));
    dbf_fixture big;
    big.fields = {{"BIG", 'C', 32766}};
    big.add({"X"});
    ASSERT_TRUE(big.write(path("BIG.DBF")));
    // A negative setting counts records and a positive one counts bytes: -60 gives 60 records,
    // while 100 gives 100 / 40 = 2. Both are held to 32000 bytes, and the result is at least one
    // record.
    const struct { const char *file; int16_t setting; int32_t capacity; } cases[] = {
        {"C.DBF", 0, 1},
        {"C.DBF", -60, 60},
        {"C.DBF", -1500, 800},      // limited to 32000 bytes
        {"C.DBF", -32768, 800},
        {"C.DBF", 10, 1},           // less than one record: one record
        {"C.DBF", 100, 2},
        {"C.DBF", 32767, 800},      // bytes are limited to 32000 as well
        {"C.DBF", 32000, 800},
        {"BIG.DBF", -60, 1},        // a record longer than 32000 still fits
        {"BIG.DBF", 0, 1},
        {"BIG.DBF", 500, 1},
    };
    for (const auto &c : cases) {
        // This must be set again before each open, because a successful open puts it back to 0.
        read_ahead_size = c.setting;
        ASSERT_GE(d4openfile(path(c.file).c_str()), 0);
        EXPECT_EQ(read_ahead_size, 0) << "reset by the open";
        ASSERT_NE(cache(), nullptr);
        EXPECT_EQ(cache()->capacity, c.capacity) << c.file << " " << c.setting;
        // A first record of 0 marks an empty block; the open itself reads no records ahead.
        EXPECT_EQ(cache()->first, 0);
        ASSERT_EQ(d4fetch(1), 0);
        EXPECT_EQ(dbf_buffer(), (std::string(c.file) == "C.DBF" ? forty(10) : big).records[0]);
        ASSERT_EQ(d4closefile(), 0);
    }
    // The setting serves one open only.
    read_ahead_size = -60;
    // C.DBF stays open and has used up the -60, so D.DBF gets the capacity of one record that a
    // setting of 0 gives.
    ASSERT_GE(d4openfile(path("C.DBF").c_str()), 0);
    ASSERT_TRUE(forty(3).write(path("D.DBF")));
    ASSERT_GE(d4openfile(path("D.DBF").c_str()), 0);
    EXPECT_EQ(cache()->capacity, 1);
}

TEST_F(D4Cache, BlockRangesFollowTheReads) {
    const dbf_fixture f = forty(100);
    ASSERT_TRUE(f.write(path("H.DBF")));
    read_ahead_size = -60;
    ASSERT_GE(d4openfile(path("H.DBF").c_str()), 0);
    // fetch -> block range afterwards, and whether the file was read
    const struct { record_number fetch; int32_t first, last; bool read; } steps[] = {
        {1, 1, 60, true},     {60, 1, 60, false},   {61, 61, 100, true},  {60, 1, 60, true},
        {61, 61, 100, true},  {30, 1, 60, true},    {100, 100, 100, true}, {45, 40, 99, true},
        {20, 20, 79, true},   {61, 20, 79, false},  {80, 80, 100, true},  {60, 20, 79, true},
        {2, 2, 61, true},
    };
    // A miss after the block reads forward from the wanted record. A miss before it reads the 60
    // records that end just ahead of the old block: 45 after 100-100 gives 40-99. Where that would
    // start below 1, the block starts at the wanted record: 20 after 40-99 gives 20-79. The steps
    // depend on each other, so their order matters.
    for (const auto &s : steps) {
        // The counter is sampled before each fetch, so any change shows that this fetch went to
        // the file.
        const uint32_t fills = read_ahead_fills;
        ASSERT_EQ(d4fetch(s.fetch), 0);
        EXPECT_EQ(dbf_buffer(), f.records[static_cast<size_t>(s.fetch - 1)]) << s.fetch;
        EXPECT_EQ(cache()->first, s.first) << s.fetch;
        EXPECT_EQ(cache()->last, s.last) << s.fetch;
        EXPECT_EQ(read_ahead_fills != fills, s.read) << s.fetch;
    }
}

TEST_F(D4Cache, OneRecordBlockReadsARecordOnce) {
    ASSERT_TRUE(forty(5).write(path("O.DBF")));
    ASSERT_GE(d4openfile(path("O.DBF").c_str()), 0);
    const uint32_t fills = read_ahead_fills;
    ASSERT_EQ(d4fetch(3), 0);
    ASSERT_EQ(d4fetch(3), 0);
    EXPECT_EQ(read_ahead_fills, fills + 1);
    ASSERT_EQ(d4fetch(4), 0);
    EXPECT_EQ(read_ahead_fills, fills + 2);
}

TEST_F(D4Cache, OwnWritesReachTheBlock) {
    dbf_fixture f = forty(100);
    ASSERT_TRUE(f.write(path("W.DBF")));
    read_ahead_size = -60;
    ASSERT_GE(d4openfile(path("W.DBF").c_str()), 0);
    ASSERT_EQ(d4fetch(45), 0);
    ASSERT_EQ(cache()->first, 45);
    ASSERT_EQ(cache()->last, 100);
    ASSERT_EQ(d4fetch(50), 0);
    ASSERT_EQ(f4put(f4byname("REST"), "SAVED"), 0);
    ASSERT_EQ(d4save(50), 0);
    // This puts another record into the record buffer, so the text checked below has to come back
    // through the block and cannot be a leftover of the put. Record 49 lies in 45-100 and causes
    // no refill.
    ASSERT_EQ(d4fetch(49), 0);
    const uint32_t fills = read_ahead_fills;
    ASSERT_EQ(d4fetch(50), 0);
    EXPECT_EQ(read_ahead_fills, fills) << "served from the block";
    EXPECT_EQ(std::string(f4text(f4byname("REST"))).substr(0, 5), "SAVED");

    // An append lies outside the block, which stays as it was.
    ASSERT_EQ(f4put(f4byname("ID"), "101"), 0);
    ASSERT_EQ(d4save(0), 0);
    EXPECT_EQ(d4current(), 101);
    EXPECT_EQ(cache()->first, 45);
    EXPECT_EQ(cache()->last, 100);
    // The buffer still holds the appended record, so without the blanks a fetch that copied
    // nothing would pass.
    std::memset(d4buffer(), ' ', 40);
    ASSERT_EQ(d4fetch(101), 0);
    EXPECT_EQ(read_ahead_fills, fills + 1) << "record 101 comes from the file";
    EXPECT_EQ(std::string(f4text(f4byname("ID"))), "101   ");
}

TEST_F(D4Cache, RangeRemovalEmptiesTheBlock) {
    const dbf_fixture f = forty(20);
    ASSERT_TRUE(f.write(path("X.DBF")));
    // The setting allows 800 records here, so the block reaches to the end of the file and would
    // hold old positions after the removal.
    read_ahead_size = -1500;
    ASSERT_GE(d4openfile(path("X.DBF").c_str()), 0);
    ASSERT_EQ(d4fetch(3), 0);
    ASSERT_EQ(d4remove_range(1, 5), 0);
    EXPECT_EQ(cache()->first, 0);
    ASSERT_EQ(d4fetch(3), 0);
    EXPECT_EQ(dbf_buffer(), f.records[7]) << "record 8 moved to 3";
}

TEST_F(D4Cache, BlocksStopAtTheLastRecord) {
    const dbf_fixture f = forty(10);
    ASSERT_TRUE(f.write(path("S.DBF")));
    read_ahead_size = -60;
    ASSERT_GE(d4openfile(path("S.DBF").c_str()), 0);
    ASSERT_EQ(d4fetch(10), 0);
    ASSERT_EQ(cache()->first, 10);
    ASSERT_EQ(d4fetch(9), 0);   // refills from record 9 (no room before)
    EXPECT_EQ(cache()->first, 9);
    EXPECT_EQ(cache()->last, 10);
    EXPECT_EQ(dbf_buffer(), f.records[8]);
}

}  // namespace
