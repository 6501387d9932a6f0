// Index build: the tree shapes, the key parameters, the sort through the
// temporary file, failures that leave the index as it was, and outside
// readers of the files built.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "datafile/d4pack.h"
#include "datafile/i4index.h"
#include "platform/pcfile.h"
#include "tests/common/ndx_check.h"
#include "tests/common/ndx_fixture.h"
#include "tests/datafile/dbf_test_support.h"

namespace {

// Builds indexes over small data files and compares the finished trees with expected numbers. Most
// tests write a data file with names(), open it, and then call build(), which needs it open
// because its fields are what the key expressions use. The result is read back from disk through
// ndx_check. Tests of failing builds copy the index bytes beforehand and compare them afterwards.
// The working directory belongs to the whole process, so SetUp changes it and TearDown puts it
// back.
class I4Build : public DataFileTest {
protected:
    std::string old_cwd;
    void SetUp() override {
        DataFileTest::SetUp();
        old_cwd = std::filesystem::current_path().string();
        std::filesystem::current_path(dir);   // the sort's temporary file goes here
    }
    void TearDown() override {
        std::filesystem::current_path(old_cwd);
        DataFileTest::TearDown();
    }
    // A data file of one character field NAME of the given width.
    void names(const std::string &file, int width, const std::vector<std::string> &values) {
        dbf_fixture f;
        f.fields = {{"NAME", 'C', width}, {"QTY", 'N', 8, 2}, {"SEEN", 'D', 8}, {"OK", 'L', 1}};
        int k = 0;
        for (const auto &v : values) {
            // QTY runs 1 to 6, then 0, and repeats, so an index on it has many equal keys. SEEN
            // and OK are the same in each record.
            ++k;
            f.add({v, std::to_string(k % 7), "19910305", "T"});
        }
        ASSERT_TRUE(f.write(path(file)));
    }
    // An index of expression expr: an empty tree from the fixture writer,
    // opened and built.
    index_number build(const std::string &file, const char *expr, int keylen,
                       bool numeric = false, bool unique = false) {
        ndx_fixture n;
        n.key_length = keylen;
        n.numeric = numeric;
        n.unique = unique;
        n.expression = expr;
        // Any failing step gives -1. The file is written anew on each call, so a test that wants
        // an existing index kept must use i4openfile instead. On success the index stays open.
        if (!n.write(path(file))) return -1;
        const index_number i = i4openfile(path(file).c_str());
        if (i < 0 || i4reindex(i) < 0) return -1;
        return i;
    }
};

// Gives distinct names in a repeatable order that is not sorted. 7919 and 1000003 are primes, so
// no remainder repeats for k below 1000003: 126 gives K997794 and 127 wraps to K005710. The
// product must fit an int, which holds up to k = 271181.
std::vector<std::string> numbered(int count, const char *prefix = "K") {
    std::vector<std::string> out;
    for (int k = 1; k <= count; ++k) {
        char text[32];
        std::snprintf(text, sizeof text, "%s%06d", prefix, (k * 7919) % 1000003);
        out.push_back(text);
    }
    return out;
}

// The screen of the first error report that body makes, run in a child
// process that the report ends.
std::string report_screen(const std::function<void()> &body) {
    const script_result r = run_script(
        [&] {
            body();
            return 0;
        },
        "", "", 20);
    std::string all;
    for (const std::string &line : r.screen) all += line + "\n";
    return all;
}

// Reads the key count at the start of a block, low byte first. The casts to uint8_t keep bytes of
// 0x80 and above from turning negative.
int16_t count_of_block(const std::string &file, int block) {
    return static_cast<int16_t>(static_cast<uint8_t>(file[static_cast<size_t>(block) * 512]) |
                                (static_cast<uint8_t>(file[static_cast<size_t>(block) * 512 + 1]) << 8));
}

TEST_F(I4Build, TreeShapesWithFourKeysPerBlock) {
    // A key of 100 characters gives group length 108 and 4 keys per block.
    struct row { int records; int32_t root, next_free; std::vector<int> counts; };
    // The leaf counts add up to the number of records, and a branch holds one key fewer than it
    // has children. 9 records give leaves of 4, 4 and 1 under a root of 2 keys. For 17 the root's
    // 4 keys still cover five leaves. 21 records need a sixth leaf, so a full branch and a root of
    // 1 key come on top, eight blocks in all.
    const row rows[] = {
        {0, 1, 2, {0}},
        {9, 4, 5, {4, 4, 1, 2}},
        {16, 5, 6, {4, 4, 4, 4, 3}},
        {17, 6, 7, {4, 4, 4, 4, 1, 4}},
        {21, 8, 9, {4, 4, 4, 4, 4, 4, 1, 1}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.records);
        (void)d4closefiles();
        // Each round reuses the same two names, so the earlier files are closed first; opening a
        // name that is still open would return the old entry.
        names("S.DBF", 100, numbered(r.records));
        ASSERT_GE(d4openfile(path("S.DBF").c_str()), 0);
        ASSERT_GE(build("S.NDX", "NAME", 100), 0);
        const ndx_report rep = ndx_check(path("S.NDX"), true);
        ASSERT_TRUE(rep.ok) << rep.error;
        EXPECT_EQ(rep.keys_per_block, 4);
        EXPECT_EQ(rep.group_length, 108);
        EXPECT_EQ(rep.root, r.root);
        EXPECT_EQ(rep.next_free, r.next_free);
        EXPECT_TRUE(ndx_every_record_once(rep, r.records));
        const std::string file = dbf_slurp(path("S.NDX"));
        // Block 0 is the header, so next_free is also the number of blocks: 9 records end at 5 *
        // 512 = 2560 bytes.
        EXPECT_EQ(file.size(), static_cast<size_t>(r.next_free) * 512);
        for (size_t b = 0; b < r.counts.size(); ++b)
            EXPECT_EQ(count_of_block(file, static_cast<int>(b + 1)), r.counts[b]) << "block " << b + 1;
    }
}

TEST_F(I4Build, KeyParametersFollowTheKeyType) {
    names("S.DBF", 10, numbered(40));
    ASSERT_GE(d4openfile(path("S.DBF").c_str()), 0);
    struct row { const char *file, *expr; int given_length; bool numeric; int key_length, group, per_block; char type; };
    // A group is the key length rounded up to an even number, plus 8 bytes, and a block takes as
    // many whole groups as fit in 504 bytes. Length 9 gives 10 + 8 = 18 and 504 / 18 = 28 keys;
    // length 1 gives 2 + 8 = 10 and 50 keys.
    const row rows[] = {
        {"A.NDX", "NAME", 10, false, 10, 18, 28, 'C'},
        {"B.NDX", "SUBSTR(NAME,1,9)", 9, false, 9, 18, 28, 'C'},
        {"C.NDX", "QTY", 8, true, 8, 16, 31, 'N'},
        {"D.NDX", "SEEN", 8, true, 8, 16, 31, 'D'},
        {"E.NDX", "SUBSTR(NAME,1,1)", 1, false, 1, 10, 50, 'C'},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.expr);
        const index_number i = build(r.file, r.expr, r.given_length, r.numeric);
        ASSERT_GE(i, 0);
        EXPECT_EQ(i4type(i), r.type);
        const ndx_report rep = ndx_check(path(r.file), true);
        ASSERT_TRUE(rep.ok) << rep.error;
        EXPECT_EQ(rep.key_length, r.key_length);
        EXPECT_EQ(rep.group_length, r.group);
        EXPECT_EQ(rep.keys_per_block, r.per_block);
        EXPECT_EQ(rep.numeric, r.numeric);
        EXPECT_TRUE(ndx_every_record_once(rep, 40));
    }
    // A date key holds the Julian day number: 19910305 is 2448321.
    const ndx_report dates = ndx_check(path("D.NDX"));
    ASSERT_FALSE(dates.entries.empty());
    EXPECT_EQ(ndx_key_double(dates.entries[0].first), 2448321.0);
}

TEST_F(I4Build, LogicalKeyAndUniqueDuplicatesFail) {
    names("S.DBF", 10, {"SAME", "OTHER", "SAME"});
    ASSERT_GE(d4openfile(path("S.DBF").c_str()), 0);
    // The same index without the unique flag gets both entries.
    const index_number plain = build("P.NDX", "NAME", 10);
    ASSERT_GE(plain, 0);
    EXPECT_EQ(ndx_check(path("P.NDX")).entries.size(), 3u);

    // Built first over distinct keys, the unique index is then asked to
    // rebuild over a repeated key: 340, and the index stays as it was.
    (void)d4closefiles();
    names("S.DBF", 10, {"SAME", "OTHER", "THIRD"});
    ASSERT_GE(d4openfile(path("S.DBF").c_str()), 0);
    const index_number u = build("U.NDX", "NAME", 10, false, true);
    ASSERT_GE(u, 0);
    const std::string before = dbf_slurp(path("U.NDX"));
    (void)d4closefiles();
    names("S.DBF", 10, {"SAME", "OTHER", "SAME"});
    ASSERT_GE(d4openfile(path("S.DBF").c_str()), 0);
    // Opened directly, because build() would first overwrite U.NDX with an empty tree and lose the
    // state under test.
    const index_number again = i4openfile(path("U.NDX").c_str());
    ASSERT_GE(again, 0);
    EXPECT_TRUE(dbf_reports(1, [&] { EXPECT_EQ(i4reindex(again), -1); }));
    EXPECT_EQ(dbf_slurp(path("U.NDX")), before);
    // The old tree still answers after the refused build. The key is padded to all 10 characters,
    // since a shorter match gives seek_partial.
    EXPECT_EQ(d4seek("OTHER     "), seek_exact);
    // The report names the index file, not the scratch file of the build.
    const std::string shown = report_screen([&] { (void)i4reindex(again); });
    EXPECT_NE(shown.find("340"), std::string::npos) << shown;
    EXPECT_NE(shown.find("U.NDX"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("I3AA"), std::string::npos) << shown;
    // The report ended the child in the middle of its build, so its scratch files may remain.
    // rfind with position 0 matches only at the start of a name.
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().rfind("I3", 0) == 0) std::filesystem::remove(entry.path());

    // A logical key: 370 from the build.  The open refuses such a key, so
    // the expression is changed in the file afterwards, where the build
    // reads it; the file stays as it was.
    ndx_fixture l;
    l.key_length = 10;
    l.expression = "NAME";
    ASSERT_TRUE(l.write(path("L.NDX")));
    const index_number li = i4openfile(path("L.NDX").c_str());
    ASSERT_GE(li, 0);
    l.expression = "OK";
    ASSERT_TRUE(l.write(path("L.NDX")));
    const std::string logical = dbf_slurp(path("L.NDX"));
    EXPECT_TRUE(dbf_reports(1, [&] { EXPECT_EQ(i4reindex(li), -1); }));
    EXPECT_EQ(dbf_slurp(path("L.NDX")), logical);
}

TEST_F(I4Build, KeyThatFailsToEvaluateLeavesTheFileAlone) {
    dbf_fixture f;
    f.fields = {{"SEEN", 'D', 8}};
    for (const char *d : {"19910305", "19880101", "19900228"}) f.add({d});
    ASSERT_TRUE(f.write(path("S.DBF")));
    ASSERT_GE(d4openfile(path("S.DBF").c_str()), 0);
    const index_number i = build("S.NDX", "SEEN", 8, true);
    ASSERT_GE(i, 0);
    const std::string before = dbf_slurp(path("S.NDX"));
    // Another program writes a date that is no calendar date.
    (void)d4closefiles();
    // A raw record is the delete flag, blank here, and then the eight date digits. February has no
    // day 31, so record 2 has no valid key.
    f.records[1] = " 19910231";
    ASSERT_TRUE(f.write(path("S.DBF")));
    ASSERT_GE(d4openfile(path("S.DBF").c_str()), 0);
    const index_number j = i4openfile(path("S.NDX").c_str());
    ASSERT_GE(j, 0);
    EXPECT_TRUE(dbf_reports(1, [&] { EXPECT_EQ(i4reindex(j), -1); }));
    EXPECT_EQ(dbf_slurp(path("S.NDX")), before);
}

TEST_F(I4Build, RecnoInAKeyIsTheRecordOfEachKey) {
    names("S.DBF", 10, {"C", "A", "B", "A"});
    ASSERT_GE(d4openfile(path("S.DBF").c_str()), 0);
    ASSERT_GE(build("R.NDX", "NAME+STR(RECNO(),3,0)", 13), 0);
    const ndx_report rep = ndx_check(path("R.NDX"), true);
    ASSERT_TRUE(rep.ok) << rep.error;
    std::vector<std::string> keys;
    // The first letter and the last three characters show the order. Record 2 has the key A, nine
    // blanks and the number in three places, shortened here to "A  2". A stale record number would
    // not fit its letter.
    for (const auto &e : rep.entries) keys.push_back(e.first.substr(0, 1) + e.first.substr(10));
    EXPECT_EQ(keys, (std::vector<std::string>{"A  2", "A  4", "B  3", "C  1"}));
}

TEST_F(I4Build, ManyRunsThroughTheTemporaryFile) {
    // 20000 keys of 10 characters need five runs of 4678 entries.  A file
    // with the first temporary name is held by another program and is left
    // alone; the leftovers of builds cut off midway (held by no one) go.
    std::ofstream(path("D3AA.AAA")) << "keep";
    for (const char *left : {"D3AA.AAB", "D3AA.AAC", "I3AA.AAA"}) std::ofstream(path(left)) << "left";
    const int held = pc_open(path("D3AA.AAA").c_str(), PC_READ_WRITE);
    ASSERT_GE(held, 0);
    // The lock marks the file as in use: D3AA.AAA must survive the build, while the unlocked files
    // beside it must not.
    ASSERT_EQ(pc_lock(held, lock_base, 1), 0);
    std::vector<std::string> values = numbered(20000);
    // Gives 300 records, from 1 to 14951, the same key. That is a wider stretch than one run of
    // 4678 entries, so their record order must also survive the merging of runs.
    for (int k = 0; k < 300; ++k) values[static_cast<size_t>(k * 50)] = "DUPLICATE";
    names("S.DBF", 10, values);
    ASSERT_GE(d4openfile(path("S.DBF").c_str()), 0);
    const index_number i = build("S.NDX", "NAME", 10);
    ASSERT_GE(i, 0);
    const ndx_report rep = ndx_check(path("S.NDX"), true);
    ASSERT_TRUE(rep.ok) << rep.error;
    EXPECT_TRUE(ndx_every_record_once(rep, 20000));
    // With 28 keys per block, 20000 keys need 715 leaves. A branch of 28 keys has 29 children, so
    // 25 branches cover the leaves and one root covers the branches.
    EXPECT_EQ(rep.depth, 3);
    // Keys in order, equal keys by record number.
    auto expected = std::vector<std::pair<std::string, int32_t>>();
    for (size_t k = 0; k < values.size(); ++k) {
        std::string v = values[k];
        v.resize(10, ' ');
        expected.emplace_back(v, static_cast<int32_t>(k + 1));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rep.entries, expected);
    EXPECT_EQ(dbf_slurp(path("D3AA.AAA")), "keep");
    pc_close(held);
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "D3AA.AAA" || name == "S.DBF" || name == "S.NDX") << name;
    }
}

TEST_F(I4Build, TooManyRecordsForTheSortBuffer) {
    // A 100-character key: 629 entries per run and at most 600 runs, for
    // 400,000 records of zero bytes.
    dbf_fixture f;
    f.fields = {{"NAME", 'C', 100}};
    // 600 runs of 629 entries hold 377,400 keys, fewer than the 400,000 records announced here, so
    // the build has to refuse.
    f.header_count = 400000;
    f.end_byte = false;
    std::string bytes = f.bytes();
    // Each record takes 101 bytes, the delete flag and 100 characters, and one more byte follows
    // the last. The fixture's own end byte is switched off because it would land right after the
    // header, where record 1 begins.
    bytes.resize(static_cast<size_t>(f.header_length()) + 400000u * 101u + 1u, '\0');
    dbf_spit(path("S.DBF"), bytes);
    ASSERT_GE(d4openfile(path("S.DBF").c_str()), 0);
    ASSERT_EQ(d4count(), 400000);
    ndx_fixture n;
    n.key_length = 100;
    n.expression = "NAME";
    ASSERT_TRUE(n.write(path("S.NDX")));
    const index_number i = i4openfile(path("S.NDX").c_str());
    ASSERT_GE(i, 0);
    const std::string before = dbf_slurp(path("S.NDX"));
    EXPECT_TRUE(dbf_reports(1, [&] { EXPECT_EQ(i4reindex(i), -1); }));
    EXPECT_EQ(dbf_slurp(path("S.NDX")), before);
}

TEST_F(I4Build, NumericKeysAndEqualValues) {
    dbf_fixture f;
    f.fields = {{"QTY", 'N', 8, 2}};
    const double values[] = {5, -2.5, 5, 100, 0, -2.5, 5, 12.25};
    for (double v : values) {
        char text[16];
        std::snprintf(text, sizeof text, "%.2f", v);
        f.add({text});
    }
    ASSERT_TRUE(f.write(path("S.DBF")));
    ASSERT_GE(d4openfile(path("S.DBF").c_str()), 0);
    ASSERT_GE(build("Q.NDX", "QTY", 8, true), 0);
    const ndx_report rep = ndx_check(path("Q.NDX"), true);
    ASSERT_TRUE(rep.ok) << rep.error;
    // The key bytes hold a double, so the comparison is by number: -2.5 at records 2 and 6, 0 at
    // 5, 5 at 1, 3 and 7, 12.25 at 8, 100 at 4. These values are exact in binary.
    std::vector<std::pair<double, int32_t>> got, want;
    for (const auto &e : rep.entries) got.emplace_back(ndx_key_double(e.first), e.second);
    for (int k = 0; k < 8; ++k) want.emplace_back(values[k], k + 1);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
}

TEST_F(I4Build, PackAndRangeRemovalRebuildEveryIndex) {
    names("S.DBF", 10, numbered(30));
    ASSERT_GE(d4openfile(path("S.DBF").c_str()), 0);
    ASSERT_GE(build("A.NDX", "NAME", 10), 0);
    ASSERT_GE(build("B.NDX", "QTY", 8, true), 0);
    for (record_number r : {3, 4, 17}) ASSERT_EQ(d4mark_deleted(r), 0);
    ASSERT_EQ(d4compact(), 0);
    for (const char *file : {"A.NDX", "B.NDX"}) {
        const ndx_report rep = ndx_check(path(file), true);
        ASSERT_TRUE(rep.ok) << file << rep.error;
        // 30 records less 3 deleted leave 27, numbered anew from 1. An index with the old numbers
        // would still point at records 28 to 30.
        EXPECT_TRUE(ndx_every_record_once(rep, 27)) << file;
    }
    ASSERT_EQ(d4remove_range(1, d4count()), 0);
    for (const char *file : {"A.NDX", "B.NDX"}) {
        const ndx_report rep = ndx_check(path(file), true);
        ASSERT_TRUE(rep.ok) << file << rep.error;
        EXPECT_EQ(rep.entries.size(), 0u);
        EXPECT_EQ(rep.root, 1);
        EXPECT_EQ(rep.next_free, 2);
    }
}

TEST_F(I4Build, OutsideReaderAgreesWithBuiltIndexes) {
    std::vector<std::string> values = numbered(3000);
    values[10] = "ZEBRA";
    values[20] = "AARDVARK";
    names("S.DBF", 9, values);
    ASSERT_GE(d4openfile(path("S.DBF").c_str()), 0);
    ASSERT_GE(build("S.NDX", "NAME", 9), 0);
    ASSERT_GE(build("N.NDX", "QTY", 8, true), 0);
    ASSERT_EQ(d4unlock(-1), 0);
    const ndx_report rep = ndx_check(path("S.NDX"), true);
    ASSERT_TRUE(rep.ok) << rep.error;
    bool ran = false;
    const auto outside = ndx_xbase_entries(path("S.NDX"), &ran);
    ASSERT_TRUE(ran);
    ASSERT_EQ(outside.size(), rep.entries.size());
    for (size_t k = 0; k < outside.size(); ++k) {
        std::string key = rep.entries[k].first;
        while (!key.empty() && key.back() == ' ') key.pop_back();
        std::string theirs = outside[k].first;
        while (!theirs.empty() && theirs.back() == ' ') theirs.pop_back();
        ASSERT_EQ(theirs, key) << k;
        ASSERT_EQ(outside[k].second, rep.entries[k].second) << k;
    }
    const auto numbers = ndx_xbase_entries(path("N.NDX"), &ran);
    ASSERT_TRUE(ran);
    const ndx_report nrep = ndx_check(path("N.NDX"), true);
    ASSERT_EQ(numbers.size(), nrep.entries.size());
    for (size_t k = 0; k < numbers.size(); ++k) {
        // The outside reader gives numeric keys as text. QTY holds just 0 to 6, so over 400
        // records share each value and the record numbers show their order.
        EXPECT_EQ(std::stod(numbers[k].first), ndx_key_double(nrep.entries[k].first)) << k;
        EXPECT_EQ(numbers[k].second, nrep.entries[k].second) << k;
    }
}

}  // namespace
