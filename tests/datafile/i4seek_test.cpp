// Key search, skip and update, and the record layer's indexed paths: seeks,
// steps in key order, index upkeep on every write, the unique refusal.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>

#include "datafile/b4block.h"
#include "datafile/d4pack.h"
#include "datafile/f4field.h"
#include "datafile/i4index.h"
#include "platform/pcfile.h"
#include "tests/common/ndx_check.h"
#include "tests/common/ndx_fixture.h"
#include "tests/datafile/dbf_test_support.h"

namespace {

class I4Seek : public DataFileTest {
protected:
    std::string old_cwd;
    void SetUp() override {
        DataFileTest::SetUp();
        old_cwd = std::filesystem::current_path().string();
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        std::filesystem::current_path(old_cwd);
        DataFileTest::TearDown();
    }
    // A data file with NAME C(width) holding the values, and an index file
    // written by the fixture writer over the same keys.
    index_number fixture(const std::vector<std::string> &values, int width, ndx_fixture n) {
        dbf_fixture f;
        f.fields = {{"NAME", 'C', width}};
        for (const auto &v : values) f.add({v});
        if (!f.write(path("S.DBF"))) return -1;
        if (d4openfile(path("S.DBF").c_str()) < 0) return -1;
        n.key_length = width;
        n.expression = "NAME";
        int32_t rec = 0;
        for (const auto &v : values) n.add(v, ++rec);
        if (!n.write(path("S.NDX"))) return -1;
        return i4openfile(path("S.NDX").c_str());
    }
    // Sets the unique flag in the file, where the next lock reads it, and in
    // memory.
    void set_unique(index_number i) {
        ASSERT_EQ(i4unlock(i), 0);
        std::string bytes = dbf_slurp(path("S.NDX"));
        bytes[22] = 1;
        dbf_spit(path("S.NDX"), bytes);
        I3ENTRY(i)->header.unique = 1;
    }
    std::string name() const {
        const database_entry *e = d4entry();
        return std::string(reinterpret_cast<const char *>(e->record_buffer) + 1,
                           static_cast<size_t>(e->record_length - 1));
    }
};

TEST_F(I4Seek, SeeksAndSkipsOnFourKeys) {
    ndx_fixture n;
    const index_number i = fixture({"AAA", "BBB", "BBB", "CCC"}, 3, n);
    ASSERT_GE(i, 0);
    struct row { const char *key; int result; record_number record; };
    const row seeks[] = {
        {"BBB", 0, 2}, {"BB", 1, 2}, {"BBC", 2, 4}, {"DDD", 3, 0}, {"A", 1, 1}, {"", 1, 1}, {"AAAA", 0, 1},
    };
    for (const row &r : seeks) {
        EXPECT_EQ(i4seek(i, r.key), r.result) << r.key;
        EXPECT_EQ(i4recno(i), r.record) << r.key;
    }
    // Skips past either end.
    ASSERT_EQ(i4bottom(i), 0);
    EXPECT_EQ(i4skip(i, 1), 0);
    EXPECT_EQ(i4recno(i), 0);
    EXPECT_EQ(i4skip(i, -1), -1);
    EXPECT_EQ(i4recno(i), 3);
    ASSERT_EQ(i4top(i), 0);
    ASSERT_EQ(i4skip(i, 1), 1);
    EXPECT_EQ(i4skip(i, -5), -1);
    EXPECT_EQ(i4recno(i), 1);
    ASSERT_EQ(i4unlock(i), 0);
    I3ENTRY(i)->header.change_counter = 99;   // forces a drop at the next lock
    EXPECT_EQ(i4skip(i, 0), 0);
    EXPECT_EQ(i4recno(i), 1);
}

TEST_F(I4Seek, WalksDeepTreesOfPartlyFilledBlocks) {
    // Three keys per leaf, three children per branch: five levels.  Odd key
    // length, equal keys spanning leaves.
    std::vector<std::string> values;
    for (int k = 0; k < 120; ++k) values.push_back(std::string(1, static_cast<char>('A' + k % 23)) + "KEY" + std::to_string(k % 40));
    ndx_fixture n;
    n.keys_per_block = 5;
    n.leaf_fill = 3;
    n.branch_fill = 3;
    const index_number i = fixture(values, 7, n);
    ASSERT_GE(i, 0);
    const ndx_report rep = ndx_check(path("S.NDX"));
    ASSERT_TRUE(rep.ok) << rep.error;
    ASSERT_GE(rep.depth, 5);
    // Forward and backward through every key.
    ASSERT_EQ(i4top(i), 0);
    for (size_t k = 0; k < rep.entries.size(); ++k) {
        ASSERT_EQ(i4recno(i), rep.entries[k].second) << k;
        ASSERT_EQ(i4skip(i, 1), k + 1 < rep.entries.size() ? 1 : 0) << k;
    }
    ASSERT_EQ(i4bottom(i), 0);
    for (size_t k = rep.entries.size(); k-- > 0;) {
        ASSERT_EQ(i4recno(i), rep.entries[k].second) << k;
        ASSERT_EQ(i4skip(i, -1), k > 0 ? -1 : 0) << k;
    }
    ASSERT_EQ(i4top(i), 0);
    EXPECT_EQ(i4skip(i, 50), 50);
    EXPECT_EQ(i4recno(i), rep.entries[50].second);
    EXPECT_EQ(i4skip(i, -30), -30);
    EXPECT_EQ(i4recno(i), rep.entries[20].second);
    EXPECT_EQ(i4skip(i, 1000), static_cast<int32_t>(rep.entries.size() - 21));
    // Every key and record is found.
    for (const auto &e : rep.entries) ASSERT_EQ(I3FIND(i, e.first.c_str(), e.second), 0) << e.first;
    EXPECT_EQ(I3FIND(i, rep.entries[0].first.c_str(), 999), 1);
    EXPECT_EQ(I3FIND(i, rep.entries.back().first.c_str(), 999), 4);
}

// Index files laid out unlike our builds (root first, partly filled
// blocks, any keys per block) are read key by key.
TEST_F(I4Seek, ReadsTreesWeDidNotWrite) {
    struct row { int key_length; bool numeric; int per_block, leaf_fill, branch_fill; int keys; };
    const row rows[] = {
        {1, false, 50, 50, 51, 200},  {2, false, 4, 2, 2, 60},   {7, false, 9, 5, 4, 300},
        {8, true, 31, 31, 32, 500},   {8, true, 4, 3, 3, 90},    {100, false, 4, 4, 5, 70},
        {51, false, 8, 1, 2, 20},
    };
    int serial = 0;
    for (const row &r : rows) {
        SCOPED_TRACE(r.key_length * 1000 + r.per_block);
        (void)d4closefiles();
        const std::string file = "R" + std::to_string(++serial);
        dbf_fixture f;
        if (r.numeric) f.fields = {{"QTY", 'N', 10, 0}};
        else f.fields = {{"NAME", 'C', r.key_length}};
        ndx_fixture n;
        n.key_length = r.key_length;
        n.numeric = r.numeric;
        n.expression = r.numeric ? "QTY" : "NAME";
        n.keys_per_block = r.per_block;
        n.leaf_fill = r.leaf_fill;
        n.branch_fill = r.branch_fill;
        std::mt19937 rng(static_cast<unsigned>(serial));
        for (int k = 1; k <= r.keys; ++k) {
            if (r.numeric) {
                const int v = static_cast<int>(rng() % 200) - 100;
                f.add({std::to_string(v)});
                n.add_number(v, k);
            } else {
                std::string v;
                for (int c = 0; c < r.key_length; ++c) v += static_cast<char>('A' + rng() % 3);
                f.add({v});
                n.add(v, k);
            }
        }
        ASSERT_TRUE(f.write(path(file + ".DBF")));
        ASSERT_TRUE(n.write(path(file + ".NDX")));
        ASSERT_GE(d4openfile(path(file + ".DBF").c_str()), 0);
        const index_number i = i4openfile(path(file + ".NDX").c_str());
        ASSERT_GE(i, 0);
        const ndx_report rep = ndx_check(path(file + ".NDX"));
        ASSERT_TRUE(rep.ok) << rep.error;
        // Forward through the record layer, then every key and record found.
        size_t k = 0;
        for (int rc = d4first(); rc == 0; rc = d4step(1), ++k)
            ASSERT_EQ(d4current(), rep.entries[k].second) << k;
        EXPECT_EQ(k, rep.entries.size());
        for (const auto &e : rep.entries) {
            std::string key = e.first;
            if (!r.numeric) key.push_back('\0');
            ASSERT_EQ(I3FIND(i, key.data(), e.second), 0);
        }
        // Updates keep the tree sound in the file's own shape.
        for (int k2 = 0; k2 < r.keys / 2; ++k2)
            ASSERT_EQ(d4mark_deleted(1 + static_cast<record_number>(rng() % r.keys)), 0);
        ASSERT_EQ(d4unlock(-1), 0);
        const ndx_report after = ndx_check(path(file + ".NDX"));
        ASSERT_TRUE(after.ok) << after.error;
        EXPECT_TRUE(ndx_every_record_once(after, r.keys));
    }
}

TEST_F(I4Seek, AddsAndRemovesKeys) {
    ndx_fixture n;
    const index_number i = fixture({"AAA", "BBB", "BBB", "CCC"}, 3, n);
    ASSERT_GE(i, 0);
    EXPECT_EQ(I3ADD(i, "BBB", 5), 0);
    EXPECT_EQ(I3ADD(i, "BBB", 5), 2);
    EXPECT_EQ(I3ADD(i, "ZZZ", 6), 0);
    EXPECT_EQ(I3REMOVE(i, "CCC", 9), 1);
    // A key of the full key length needs no terminator (the record layer
    // hands such copies over): nothing past its three bytes is read.
    const std::vector<char> exact{'D', 'D', 'D'};
    EXPECT_EQ(I3ADD(i, exact.data(), 8), 0);
    EXPECT_EQ(i4seek(i, exact.data()), 0);
    EXPECT_EQ(I3FIND(i, exact.data(), 8), 0);
    EXPECT_EQ(I3REMOVE(i, exact.data(), 8), 0);
    ASSERT_EQ(i4unlock(i), 0);
    ndx_report rep = ndx_check(path("S.NDX"));
    ASSERT_TRUE(rep.ok) << rep.error;
    std::vector<int32_t> order;
    for (const auto &e : rep.entries) order.push_back(e.second);
    EXPECT_EQ(order, (std::vector<int32_t>{1, 2, 3, 5, 4, 6}));
    EXPECT_EQ(rep.change_counter, 1);

    set_unique(i);
    EXPECT_EQ(I3ADD(i, "BBB", 7), 1);
    for (const auto &e : rep.entries) ASSERT_EQ(I3REMOVE(i, e.first.c_str(), e.second), 0);
    ASSERT_EQ(i4unlock(i), 0);
    rep = ndx_check(path("S.NDX"));
    ASSERT_TRUE(rep.ok) << rep.error;
    EXPECT_TRUE(rep.entries.empty());
    EXPECT_EQ(i4top(i), 3);
    EXPECT_EQ(I3ADD(i, "MMM", 1), 0);
    EXPECT_EQ(i4top(i), 0);
    EXPECT_EQ(i4recno(i), 1);
}

TEST_F(I4Seek, RemovingEveryKeyOfADeepTreeLeavesAnEmptyRootLeaf) {
    // Two keys per leaf, two children per branch: four levels.  The keys go
    // in an order that empties leaves on either side of their parents.
    std::vector<std::string> values;
    for (int k = 0; k < 12; ++k) values.push_back(std::string(1, static_cast<char>('A' + k)));
    ndx_fixture n;
    n.keys_per_block = 4;
    n.leaf_fill = 2;
    n.branch_fill = 2;
    const index_number i = fixture(values, 1, n);
    ASSERT_GE(i, 0);
    const int32_t root = I3ENTRY(i)->header.root;
    for (int k : {11, 0, 5, 6, 1, 10, 2, 9, 3, 8, 4}) {
        const char key[2] = {static_cast<char>('A' + k), 0};
        ASSERT_EQ(I3REMOVE(i, key, k + 1), 0) << key;
    }
    ASSERT_EQ(i4top(i), 0);
    EXPECT_EQ(i4recno(i), 8);
    ASSERT_EQ(I3REMOVE(i, "H", 8), 0);   // the only key left
    EXPECT_EQ(i4top(i), 3);
    EXPECT_EQ(i4bottom(i), 3);
    EXPECT_EQ(i4skip(i, 1), 0);
    ASSERT_EQ(i4unlock(i), 0);
    ndx_report rep = ndx_check(path("S.NDX"));
    ASSERT_TRUE(rep.ok) << rep.error;
    EXPECT_EQ(rep.root, root);
    EXPECT_EQ(rep.depth, 1);
    EXPECT_TRUE(rep.entries.empty());
    EXPECT_EQ(I3ADD(i, "Q", 3), 0);
    EXPECT_EQ(i4seek(i, "Q"), 0);
    EXPECT_EQ(i4recno(i), 3);
}

TEST_F(I4Seek, SplitsLeavesAndTheRoot) {
    // Four keys per block: the fifth key splits the root leaf.
    ndx_fixture n;
    n.keys_per_block = 4;
    const index_number i = fixture({"B", "D", "F", "H"}, 1, n);
    ASSERT_GE(i, 0);
    ASSERT_EQ(I3ENTRY(i)->header.next_free, 2);
    EXPECT_EQ(I3ADD(i, "E", 5), 0);   // falls between the halves: joins the upper one
    ASSERT_EQ(i4unlock(i), 0);
    const std::string file = dbf_slurp(path("S.NDX"));
    ASSERT_EQ(file.size(), 4u * 512);
    const ndx_report rep = ndx_check(path("S.NDX"));
    ASSERT_TRUE(rep.ok) << rep.error;
    EXPECT_EQ(rep.root, 3);
    EXPECT_EQ(rep.next_free, 4);
    auto block_keys = [&](int b) {
        std::string out;
        const int count = static_cast<uint8_t>(file[static_cast<size_t>(b) * 512]);
        for (int k = 0; k < count; ++k) out += file[static_cast<size_t>(b) * 512 + 4 + static_cast<size_t>(k) * 10 + 8];
        return out;
    };
    EXPECT_EQ(block_keys(2), "BD");    // the lower half, a new block at the end
    EXPECT_EQ(block_keys(1), "EFH");   // the upper half stays
    EXPECT_EQ(block_keys(3), "D");     // the new root: the greater lower key
    EXPECT_EQ(D3GET32(reinterpret_cast<const uint8_t *>(file.data()) + 3 * 512 + 4), 2);
    EXPECT_EQ(D3GET32(reinterpret_cast<const uint8_t *>(file.data()) + 3 * 512 + 4 + 10), 1);
    // Many more keys: splits of branch blocks too, in every order.
    std::mt19937 rng(5);
    for (int k = 0; k < 400; ++k) {
        char key[2] = {static_cast<char>('A' + rng() % 26), 0};
        ASSERT_EQ(I3ADD(i, key, 100 + k), 0);
    }
    ASSERT_EQ(i4unlock(i), 0);
    const ndx_report big = ndx_check(path("S.NDX"));
    ASSERT_TRUE(big.ok) << big.error;
    EXPECT_EQ(big.entries.size(), 405u);
    EXPECT_GE(big.depth, 4);
}

TEST_F(I4Seek, StaleSeparatorsDoNotHideKeys) {
    // Leaves of 4; the greatest keys of the first leaf go, its separator stays.
    std::vector<std::string> values = {"A1", "A2", "A3", "M1", "M2", "M2", "P1", "P2", "Q1"};
    ndx_fixture n;
    n.keys_per_block = 4;
    n.leaf_fill = 4;
    const index_number i = fixture(values, 2, n);
    ASSERT_GE(i, 0);
    ASSERT_EQ(I3REMOVE(i, "M1", 4), 0);   // the first leaf ends at A3; its separator is M1
    EXPECT_EQ(i4seek(i, "B"), 2);         // answered in the next leaf
    EXPECT_EQ(i4recno(i), 5);
    EXPECT_EQ(i4seek(i, "M2"), 0);
    EXPECT_EQ(i4recno(i), 5);
    EXPECT_EQ(i4seek(i, "M"), 1);
    EXPECT_EQ(I3FIND(i, "M2", 6), 0);
    EXPECT_EQ(I3REMOVE(i, "M2", 5), 0);
    // A key added there goes to the end of the first leaf.
    EXPECT_EQ(I3ADD(i, "B0", 10), 0);
    ASSERT_EQ(i4unlock(i), 0);
    const ndx_report rep = ndx_check(path("S.NDX"));
    ASSERT_TRUE(rep.ok) << rep.error;
    std::vector<int32_t> order;
    for (const auto &e : rep.entries) order.push_back(e.second);
    EXPECT_EQ(order, (std::vector<int32_t>{1, 2, 3, 10, 6, 7, 8, 9}));
}

TEST_F(I4Seek, RecordLayerFollowsTheIndex) {
    ndx_fixture n;
    const index_number i = fixture({"PEAR", "APPLE", "FIG", "KIWI", "APPLE"}, 6, n);
    ASSERT_GE(i, 0);
    ASSERT_EQ(d4first(), 0);
    EXPECT_EQ(d4current(), 2);
    std::vector<record_number> order{d4current()};
    while (d4step(1) == 0) order.push_back(d4current());
    EXPECT_EQ(order, (std::vector<record_number>{2, 5, 3, 4, 1}));
    EXPECT_EQ(d4step(-1), 0);
    EXPECT_EQ(d4current(), 1);
    ASSERT_EQ(d4last(), 0);
    EXPECT_EQ(d4step(-2), 0);
    EXPECT_EQ(d4current(), 3);
    EXPECT_EQ(d4step(-10), move_top);
    EXPECT_EQ(d4current(), 2);
    EXPECT_EQ(d4seek("KI"), seek_partial);
    EXPECT_EQ(d4current(), 4);
    EXPECT_EQ(d4seek("ZZ"), seek_end);
    EXPECT_EQ(d4entry()->current_record, 0);

    // Rewrites move keys; appends add them; the index follows every write.
    ASSERT_EQ(d4fetch(1), 0);
    std::memcpy(d4entry()->record_buffer + 1, "BANANA", 6);
    ASSERT_EQ(d4save(1), 0);
    std::memcpy(d4entry()->record_buffer + 1, "CHERRY", 6);
    ASSERT_EQ(d4save(0), 0);
    ASSERT_EQ(d4unlock(-1), 0);
    EXPECT_EQ(d4seek("BANANA"), seek_exact);
    EXPECT_EQ(d4current(), 1);
    EXPECT_EQ(d4step(1), 0);
    EXPECT_EQ(d4current(), 6);
    const ndx_report rep = ndx_check(path("S.NDX"));
    ASSERT_TRUE(rep.ok) << rep.error;
    EXPECT_TRUE(ndx_every_record_once(rep, 6));

    // A unique index refuses a key another record holds.
    set_unique(i);
    ASSERT_EQ(d4fetch(3), 0);
    std::memcpy(d4entry()->record_buffer + 1, "KIWI  ", 6);
    const std::string before = dbf_slurp(path("S.DBF"));
    EXPECT_TRUE(dbf_reports(1, [&] { EXPECT_EQ(d4save(3), save_duplicate); }));
    EXPECT_EQ(dbf_slurp(path("S.DBF")), before);
}

TEST_F(I4Seek, DateSeeks) {
    dbf_fixture f;
    f.fields = {{"SEEN", 'D', 8}};
    for (const char *d : {"19910305", "19880101", "        ", "19900228"}) f.add({d});
    ASSERT_TRUE(f.write(path("S.DBF")));
    ASSERT_GE(d4openfile(path("S.DBF").c_str()), 0);
    ndx_fixture n;
    n.key_length = 8;
    n.numeric = true;
    n.expression = "SEEN";
    ASSERT_TRUE(n.write(path("S.NDX")));
    const index_number i = i4openfile(path("S.NDX").c_str());
    ASSERT_GE(i, 0);
    ASSERT_EQ(i4reindex(i), 0);
    struct row { const char *text; int result; record_number record; int reports; };
    const row rows[] = {
        {"19900228", seek_exact, 4, 0}, {"19900301", seek_after, 1, 0}, {"19800101", seek_after, 2, 0},
        {"19990101", seek_after, 3, 0},   // the empty date sorts last
        {"19910231", -1, 0, 1}, {"        ", -1, 0, 1}, {"1991", -1, 0, 1},
    };
    for (const row &r : rows) {
        EXPECT_TRUE(dbf_reports(r.reports, [&] { EXPECT_EQ(d4seek(r.text), r.result) << r.text; }));
        if (r.result >= 0) {
            EXPECT_EQ(d4current(), r.record) << r.text;
        }
    }
}

TEST_F(I4Seek, IndexEntryBeyondTheCountIsReported) {
    dbf_fixture f;
    f.fields = {{"NAME", 'C', 4}};
    f.add({"ONE"});
    f.add({"TWO"});
    ASSERT_TRUE(f.write(path("S.DBF")));
    ASSERT_GE(d4openfile(path("S.DBF").c_str()), 0);
    ndx_fixture n;
    n.key_length = 4;
    n.expression = "NAME";
    n.add("ONE", 1);
    n.add("THREE", 9);   // no such record
    n.add("TWO", 2);
    ASSERT_TRUE(n.write(path("S.NDX")));
    ASSERT_GE(i4openfile(path("S.NDX").c_str()), 0);
    EXPECT_TRUE(dbf_reports(1, [&] { EXPECT_EQ(d4seek("THRE"), -1); }));
    ASSERT_EQ(d4first(), 0);
    EXPECT_TRUE(dbf_reports(1, [&] { EXPECT_EQ(d4step(1), -1); }));
}

TEST_F(I4Seek, SkipReportsALockFailure) {
    ndx_fixture n;
    const index_number i = fixture({"A", "B", "C"}, 1, n);
    ASSERT_GE(i, 0);
    ASSERT_EQ(d4first(), 0);
    ASSERT_EQ(d4step(1), 0);
    ASSERT_EQ(d4unlock(-1), 0);
    // The index's handle goes bad: the lock fails with error 400.
    const int16_t handle = I3ENTRY(i)->handle;
    const int spare = pc_open(path("S.NDX").c_str(), PC_READ_WRITE);
    ASSERT_GE(spare, 0);
    pc_close(handle);
    EXPECT_TRUE(dbf_reports(1, [&] { EXPECT_EQ(i4skip(i, -1), 1); }));
    EXPECT_TRUE(dbf_reports(1, [&] { EXPECT_EQ(i4skip(i, INT32_MIN), INT32_MAX); }));
    EXPECT_TRUE(dbf_reports(1, [&] { EXPECT_EQ(d4step(-1), -1); }));
    // Give the index a working handle again so that it closes cleanly.
    I3ENTRY(i)->handle = static_cast<int16_t>(spare);
}

// Random appends, rewrites, deletions and packs against a model, with the
// tree checked after every step and an outside reader at the end.
TEST_F(I4Seek, RandomWritesKeepEveryIndexRight) {
    dbf_fixture f;
    f.fields = {{"NAME", 'C', 5}, {"QTY", 'N', 6}};
    ASSERT_TRUE(f.write(path("S.DBF")));
    ASSERT_GE(d4openfile(path("S.DBF").c_str()), 0);
    for (const auto &[file, expr, length, numeric] :
         {std::tuple{"N.NDX", "NAME", 5, false}, std::tuple{"Q.NDX", "QTY", 8, true}}) {
        ndx_fixture n;
        n.key_length = length;
        n.numeric = numeric;
        n.expression = expr;
        n.keys_per_block = 4;   // deep trees until the first pack rebuilds them
        ASSERT_TRUE(n.write(path(file)));
        ASSERT_GE(i4openfile(path(file).c_str()), 0);
    }
    std::vector<std::pair<std::string, int>> model;   // per record: name, qty; '*' names deleted
    std::vector<bool> deleted;
    std::mt19937 rng(11);
    auto put = [&](const std::string &name, int qty) {
        char text[16];
        std::snprintf(text, sizeof text, "%6d", qty);
        std::string rec = " " + name;
        rec.resize(6, ' ');
        rec += text;
        std::memcpy(d4entry()->record_buffer, rec.data(), rec.size());
    };
    auto check = [&](int step) {
        ASSERT_EQ(d4unlock(-1), 0);
        std::vector<std::pair<std::string, int32_t>> names;
        std::vector<std::pair<double, int32_t>> qtys;
        for (size_t k = 0; k < model.size(); ++k) {
            std::string nm = model[k].first;
            nm.resize(5, ' ');
            names.emplace_back(nm, static_cast<int32_t>(k + 1));
            qtys.emplace_back(model[k].second, static_cast<int32_t>(k + 1));
        }
        const ndx_report rn = ndx_check(path("N.NDX"));
        ASSERT_TRUE(rn.ok) << step << rn.error;
        auto got = rn.entries;
        std::stable_sort(got.begin(), got.end());
        std::sort(names.begin(), names.end());
        ASSERT_EQ(got, names) << step;
        const ndx_report rq = ndx_check(path("Q.NDX"));
        ASSERT_TRUE(rq.ok) << step << rq.error;
        std::vector<std::pair<double, int32_t>> gq;
        for (const auto &e : rq.entries) gq.emplace_back(ndx_key_double(e.first), e.second);
        std::sort(gq.begin(), gq.end());
        std::sort(qtys.begin(), qtys.end());
        ASSERT_EQ(gq, qtys) << step;
    };
    for (int step = 0; step < 700; ++step) {
        const unsigned what = rng() % 100;
        char name[8];
        // Few distinct keys, so that runs of equal keys span leaves.
        std::snprintf(name, sizeof name, "%c%c%d", static_cast<char>('A' + rng() % 3),
                      static_cast<char>('A' + rng() % 4), static_cast<int>(rng() % 3));
        const int qty = static_cast<int>(rng() % 20);
        if (what < 55 || model.empty()) {
            put(name, qty);
            ASSERT_EQ(d4save(0), 0) << step;
            model.emplace_back(name, qty);
            deleted.push_back(false);
        } else if (what < 85) {
            const record_number r = static_cast<record_number>(1 + rng() % model.size());
            ASSERT_EQ(d4fetch(r), 0);
            put(name, qty);
            d4entry()->record_buffer[0] = deleted[static_cast<size_t>(r - 1)] ? '*' : ' ';
            ASSERT_EQ(d4save(r), 0) << step;
            model[static_cast<size_t>(r - 1)] = {name, qty};
        } else if (what < 97) {
            const record_number r = static_cast<record_number>(1 + rng() % model.size());
            ASSERT_EQ(d4mark_deleted(r), 0);
            deleted[static_cast<size_t>(r - 1)] = true;
        } else if (step > 400) {
            ASSERT_EQ(d4compact(), 0) << step;
            std::vector<std::pair<std::string, int>> kept;
            for (size_t k = 0; k < model.size(); ++k)
                if (!deleted[k]) kept.push_back(model[k]);
            model = kept;
            deleted.assign(model.size(), false);
        }
        check(step);
        if (HasFatalFailure()) return;
    }
    // In key order through the record layer, and the outside reader agrees.
    ASSERT_GE(i4choose(i4named(path("N.NDX").c_str())), -1);
    std::vector<std::string> seen;
    for (int rc = d4first(); rc == 0; rc = d4step(1)) seen.push_back(name().substr(0, 5));
    EXPECT_EQ(seen.size(), model.size());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    ASSERT_EQ(d4unlock(-1), 0);
    bool ran = false;
    const auto outside = ndx_xbase_entries(path("N.NDX"), &ran);
    ASSERT_TRUE(ran);
    const ndx_report rep = ndx_check(path("N.NDX"));
    ASSERT_EQ(outside.size(), rep.entries.size());
    for (size_t k = 0; k < outside.size(); ++k) {
        std::string mine = rep.entries[k].first;
        while (!mine.empty() && mine.back() == ' ') mine.pop_back();
        std::string theirs = outside[k].first;
        while (!theirs.empty() && theirs.back() == ' ') theirs.pop_back();
        ASSERT_EQ(theirs, mine) << k;
        ASSERT_EQ(outside[k].second, rep.entries[k].second) << k;
    }
}

}  // namespace
