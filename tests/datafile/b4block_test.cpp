// Index blocks and the shared block cache: the search within a block, the
// rotation of spare buffers, and reads that fail.
#include <cstring>
#include <filesystem>

#include "datafile/b4block.h"
#include "datafile/i4index.h"
#include "tests/common/ndx_check.h"
#include "tests/common/ndx_fixture.h"
#include "tests/datafile/dbf_test_support.h"

namespace {

class B4Block : public DataFileTest {
protected:
    index_number open_keys(const std::string &name, int width, const std::vector<std::string> &keys,
                           ndx_fixture n = {}) {
        dbf_fixture f;
        f.fields = {{"NAME", 'C', width}};
        for (const auto &k : keys) f.add({k});
        if (!f.write(path(name + ".DBF"))) return -1;
        if (d4openfile(path(name + ".DBF").c_str()) < 0) return -1;
        n.key_length = width;
        n.expression = "NAME";
        int32_t r = 0;
        for (const auto &k : keys) n.add(k, ++r);
        if (!n.write(path(name + ".NDX"))) return -1;
        return i4openfile(path(name + ".NDX").c_str());
    }
    static int used_buffers() {
        int n = 0;
        for (int16_t b = 0; b < h4capacity(block_table); ++b) n += h4in_use(block_table, b) ? 1 : 0;
        return n;
    }
};

TEST_F(B4Block, SearchWithinABlock) {
    struct row { std::vector<std::string> keys; const char *given; int result; int current; };
    const row rows[] = {
        {{"A", "C", "E"}, "C", 0, 1},
        {{"A", "C", "E"}, "B", 2, 1},
        {{"A", "C", "E"}, "F", 3, 3},
        {{"A", "C", "E"}, "A", 0, 0},
        {{"ABC", "ABD"}, "AB", 1, 0},
        {{"ABC", "ABD"}, "ABD", 0, 1},
        {{"B", "B", "B", "C"}, "B", 0, 0},
        {{"A", "B", "B", "B"}, "B", 0, 1},
        {{"A", "A", "B", "B", "B", "B", "C"}, "B", 0, 2},
        {{}, "X", 3, 0},
    };
    int serial = 0;
    for (const row &r : rows) {
        SCOPED_TRACE(r.given);
        const int width = r.keys.empty() ? 1 : static_cast<int>(r.keys[0].size());
        const index_number i = open_keys("K" + std::to_string(++serial), width, r.keys);
        ASSERT_GE(i, 0);
        ASSERT_EQ(i4lock(i, 1), 0);
        EXPECT_EQ(b4search(i, r.given), r.result);
        EXPECT_EQ(b4buffer(I3ENTRY(i)->path_head)->current, r.current);
        EXPECT_EQ(b4leaf(i), 1);
        (void)d4closefiles();
    }
}

TEST_F(B4Block, MovesWithinABlock) {
    const index_number i = open_keys("M", 1, {"A", "B", "C", "D"});
    ASSERT_GE(i, 0);
    ASSERT_EQ(i4top(i), 0);
    struct row { int32_t n, moved; int current; };
    const row rows[] = {{2, 2, 2}, {5, 1, 3}, {1, 0, 3}, {-10, -3, 0}, {-1, 0, 0}, {0, 0, 0}};
    for (const row &r : rows) {
        EXPECT_EQ(b4move(i, r.n), r.moved) << r.n;
        EXPECT_EQ(b4buffer(I3ENTRY(i)->path_head)->current, r.current) << r.n;
    }
}

TEST_F(B4Block, SpareBuffersAreGivenUpInTurn) {
    // Two indexes of deep trees: walking them keeps the pool at its size,
    // since each gives up its least recently used spare buffers first.
    std::vector<std::string> keys;
    for (int k = 0; k < 600; ++k) keys.push_back("K" + std::to_string(100000 + k * 37 % 600));
    ndx_fixture n;
    n.keys_per_block = 4;
    const index_number a = open_keys("A", 7, keys, n);
    ASSERT_GE(a, 0);
    const index_number b = open_keys("B", 7, keys, n);
    ASSERT_GE(b, 0);
    const int capacity = h4capacity(block_table);
    for (const index_number i : {a, b, a}) {
        ASSERT_EQ(i4top(i), 0);
        int steps = 0;
        while (i4skip(i, 1) == 1) ++steps;
        EXPECT_EQ(steps, 599);
    }
    EXPECT_EQ(h4capacity(block_table), capacity);
    // The round of indexes: b's data file is the newer one.
    EXPECT_EQ(b4next_index(b), a);
    EXPECT_EQ(b4next_index(a), b);
    EXPECT_EQ(b4free_all(a), 0);
    EXPECT_EQ(b4free_all(b), 0);
    EXPECT_EQ(used_buffers(), 0);
}

TEST_F(B4Block, AFailedReadLeavesNoValidLookingBuffer) {
    std::vector<std::string> keys;
    for (int k = 0; k < 40; ++k) keys.push_back("K" + std::to_string(10 + k));
    ndx_fixture n;
    n.keys_per_block = 4;
    const index_number i = open_keys("F", 3, keys, n);
    ASSERT_GE(i, 0);
    const ndx_report rep = ndx_check(path("F.NDX"));
    ASSERT_TRUE(rep.ok);
    ASSERT_EQ(i4unlock(i), 0);
    // The last block gets a count beyond keys per block.
    std::string bytes = dbf_slurp(path("F.NDX"));
    const size_t last = bytes.size() - 512;
    bytes[last] = 9;
    dbf_spit(path("F.NDX"), bytes);
    I3ENTRY(i)->header.change_counter = 42;   // forces a re-read
    const int before = used_buffers();
    EXPECT_TRUE(dbf_reports(1, [&] { EXPECT_EQ(i4bottom(i), -1); }));
    EXPECT_LE(used_buffers(), before + 4);
    // Asked again, the block is read again and fails again.
    EXPECT_TRUE(dbf_reports(1, [&] { EXPECT_EQ(i4bottom(i), -1); }));
    EXPECT_EQ(i4top(i), 0);
    EXPECT_EQ(i4recno(i), 1);
}

TEST_F(B4Block, AChildLeadingBackUpIsRefused) {
    std::vector<std::string> keys;
    for (int k = 0; k < 40; ++k) keys.push_back("K" + std::to_string(10 + k));
    ndx_fixture n;
    n.keys_per_block = 4;
    const index_number i = open_keys("C", 3, keys, n);
    ASSERT_GE(i, 0);
    ASSERT_EQ(i4unlock(i), 0);
    // The root is block 1; its first child now leads back to it.
    std::string bytes = dbf_slurp(path("C.NDX"));
    bytes[512 + 4] = 1;
    bytes[512 + 5] = bytes[512 + 6] = bytes[512 + 7] = 0;
    dbf_spit(path("C.NDX"), bytes);
    I3ENTRY(i)->header.change_counter = 42;
    EXPECT_TRUE(dbf_reports(1, [&] { EXPECT_EQ(i4top(i), -1); }));
    EXPECT_EQ(b4free_all(i), 0);
}

// A child leading back to a block already on the path, met by a walk
// backwards: reported at once, no record is returned twice.
TEST_F(B4Block, ACycleWalkedBackwardsIsReportedAtOnce) {
    std::vector<std::string> keys;
    for (int k = 0; k < 200; ++k) keys.push_back("K" + std::to_string(1000 + k));
    ndx_fixture n;
    n.keys_per_block = 4;
    const index_number i = open_keys("C", 5, keys, n);
    ASSERT_GE(i, 0);
    ASSERT_EQ(i4unlock(i), 0);
    // The root is block 1; its first child now leads back to it.
    std::string bytes = dbf_slurp(path("C.NDX"));
    ASSERT_GE(D3GET16(reinterpret_cast<const uint8_t *>(bytes.data()) + 512), 1);
    bytes[512 + 4] = 1;
    bytes[512 + 5] = bytes[512 + 6] = bytes[512 + 7] = 0;
    dbf_spit(path("C.NDX"), bytes);
    I3ENTRY(i)->header.change_counter = 42;   // the blocks are read again
    std::vector<int> seen(201, 0);
    bool failed = false;
    EXPECT_TRUE(dbf_reports(1, [&] {
        ASSERT_EQ(i4bottom(i), 0);
        for (int steps = 0; steps < 20000; ++steps) {
            const record_number r = i4recno(i);
            ASSERT_TRUE(r >= 1 && r <= 200);
            ++seen[static_cast<size_t>(r)];
            if (i4skip(i, -1) != -1) {
                failed = true;
                break;
            }
        }
    }));
    EXPECT_TRUE(failed);
    for (int r = 1; r <= 200; ++r) EXPECT_LE(seen[static_cast<size_t>(r)], 1) << r;
    EXPECT_EQ(b4free_all(i), 0);
}

}  // namespace
