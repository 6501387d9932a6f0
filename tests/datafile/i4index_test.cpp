// Index open, close and choice, the key of the current record, and the
// header lock shared by several programs.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "datafile/d4pack.h"
#include "datafile/i4index.h"
#include "tests/common/ndx_check.h"
#include "tests/common/ndx_fixture.h"
#include "tests/datafile/dbf_test_support.h"

namespace {

// Opens small index files and checks which ones the library accepts, which index it then uses, and
// how it shares an index with another process. SetUp writes two equal data files; names() supplies
// a sound index, and the refusal tests damage copies of it. A refused open must leave no trace, so
// free table entries, the selected index or the file's bytes are compared before and after. The
// sharing tests fork, and pipes or exit codes bring back the child's result.
class I4Index : public DataFileTest {
protected:
    std::string old_cwd;
    void SetUp() override {
        DataFileTest::SetUp();
        old_cwd = std::filesystem::current_path().string();
        std::filesystem::current_path(dir);
        const dbf_fixture f = dbf_sample(12);
        ASSERT_TRUE(f.write(path("S.DBF")));
        ASSERT_TRUE(f.write(path("T.DBF")));
    }
    void TearDown() override {
        std::filesystem::current_path(old_cwd);
        DataFileTest::TearDown();
    }
    static ndx_fixture names() {
        ndx_fixture n;
        n.key_length = 20;
        n.expression = "NAME";
        for (int k = 1; k <= 12; ++k) n.add("CHEMICAL " + std::to_string(k), k);
        return n;
    }
    static int free_entries() {
        int n = 0;
        for (int16_t e = 0; e < h4capacity(index_table); ++e) n += h4in_use(index_table, e) ? 0 : 1;
        return n;
    }
};

TEST_F(I4Index, HeaderChecksRefuseTheFile) {
    ASSERT_GE(d4openfile(path("S.DBF").c_str()), 0);
    ASSERT_TRUE(names().write(path("GOOD.NDX")));
    const index_number good = i4openfile(path("GOOD.NDX").c_str());
    ASSERT_GE(good, 0);
    struct row { const char *what; int offset; int value; int error; };
    // Each row breaks one value in the header of a sound index with key length 20. Key lengths run
    // from 1 to 100 and keys per block from 4 to 50. A group needs at least 20 + 8 = 28 bytes, and
    // all groups must fit in 504 bytes, where 29 * 28 = 812 is too much. A numeric key must be 8
    // bytes long.
    const row rows[] = {
        {"key length 0", 12, 0, 320},
        {"key length 101", 12, 101, 320},
        {"keys per block 3", 14, 3, 320},
        {"keys per block 51", 14, 51, 320},
        {"group length below key length + 8", 18, 27, 320},
        {"keys x group length over 504", 14, 29, 320},
        {"numeric key of length 20", 16, 1, 320},
        {"no zero at byte 279", 279, 'X', 320},
    };
    for (const row &r : rows) {
        std::string bytes = names().bytes();
        if (r.offset == 279) {
            // The expression field runs from byte 24 to byte 279. Filling all 256 bytes leaves no
            // terminator anywhere in it.
            std::memset(&bytes[24], 'X', 256);
        } else {
            bytes[static_cast<size_t>(r.offset)] = static_cast<char>(r.value & 0xFF);
            bytes[static_cast<size_t>(r.offset) + 1] = static_cast<char>(r.value >> 8);
        }
        dbf_spit(path("BAD.NDX"), bytes);
        const int before = free_entries();
        EXPECT_TRUE(dbf_reports(1, [&] { EXPECT_EQ(i4openfile(path("BAD.NDX").c_str()), -1); }))
            << r.what;
        EXPECT_EQ(free_entries(), before) << r.what;
        // The refused index must not stay linked to the data file: good is still both the selected
        // and the newest index.
        EXPECT_EQ(d4entry()->selected_index, good) << r.what;
        EXPECT_EQ(d4entry()->newest_index, good) << r.what;
    }
    // Keys that disagree with the header, a logical key, a missing field.
    struct key_row { const char *expr; int key_length; bool numeric; };
    // Here the expression contradicts the header: NAME has 20 characters, not 19, QTY is a number
    // without the numeric flag, and the third row flags a character field as numeric.
    const key_row keys[] = {{"NAME", 19, false}, {"QTY", 8, false}, {"NAME", 8, true},
                            {"OK", 1, false}, {"NOSUCH", 10, false}};
    for (const key_row &k : keys) {
        ndx_fixture n;
        n.expression = k.expr;
        n.key_length = k.key_length;
        n.numeric = k.numeric;
        ASSERT_TRUE(n.write(path("BAD.NDX")));
        const int before = free_entries();
        EXPECT_TRUE(dbf_reports(1, [&] { EXPECT_EQ(i4openfile(path("BAD.NDX").c_str()), -1); }))
            << k.expr;
        EXPECT_EQ(free_entries(), before) << k.expr;
        EXPECT_EQ(d4entry()->newest_index, good) << k.expr;
    }
}

// Root and next free block must lie inside the file and agree with its
// length: a split would otherwise write over a block in use.
TEST_F(I4Index, RootAndNextFreeOutsideTheFileAreRefused) {
    ASSERT_GE(d4openfile(path("S.DBF").c_str()), 0);
    ndx_fixture n = names();
    n.keys_per_block = 4;   // three leaves under the root: blocks 1-4, next free 5
    const std::string good = n.bytes();
    ASSERT_EQ(good.size(), 5u * 512u);
    // Stores a 32-bit value, low byte first, in a copy of the good file; -1 becomes four bytes of
    // 0xFF. Offset 0 is the root and offset 4 the next free block.
    auto with = [&](int offset, int32_t value) {
        std::string b = good;
        for (int k = 0; k < 4; ++k) b[static_cast<size_t>(offset + k)] = static_cast<char>((value >> (8 * k)) & 0xFF);
        return b;
    };
    // The good file has five blocks with its header, so the root may be 1 to 4 and next free must
    // be 5. In the last row the header is untouched and just the length disagrees, 3072 bytes
    // against 5 * 512 = 2560.
    const struct { const char *what; std::string bytes; } rows[] = {
        {"root 0 (the header)", with(0, 0)},
        {"root at the next free block", with(0, 5)},
        {"root beyond the file", with(0, 9)},
        {"root negative", with(0, -1)},
        {"next free 0", with(4, 0)},
        {"next free one block too low", with(4, 4)},
        {"next free beyond the file", with(4, 6)},
        {"file one block longer", good + std::string(512, '\0')},
    };
    for (const auto &r : rows) {
        dbf_spit(path("BAD.NDX"), r.bytes);
        const int before = free_entries();
        EXPECT_TRUE(dbf_reports(1, [&] { EXPECT_EQ(i4openfile(path("BAD.NDX").c_str()), -1); }))
            << r.what;
        EXPECT_EQ(free_entries(), before) << r.what;
        EXPECT_TRUE(dbf_slurp(path("BAD.NDX")) == r.bytes) << r.what;
    }
    EXPECT_EQ(dbf_first_report([&] {
                  dbf_spit(path("BAD.NDX"), with(4, 4));
                  (void)i4openfile(path("BAD.NDX").c_str());
              }),
              320);

    // Another program leaves the header wrong while this one has the index
    // open: the next lock refuses it.
    dbf_spit(path("N.NDX"), good);
    const index_number i = i4openfile(path("N.NDX").c_str());
    ASSERT_GE(i, 0);
    ASSERT_EQ(i4seek(i, "CHEMICAL 5"), seek_partial);
    ASSERT_EQ(i4unlock(i), 0);
    std::string damaged = with(4, 4);
    damaged[20] = 9;   // its change counter moved
    dbf_spit(path("N.NDX"), damaged);
    EXPECT_TRUE(dbf_reports(1, [&] { EXPECT_EQ(i4lock(i, 1), -1); }));
    EXPECT_TRUE(dbf_slurp(path("N.NDX")) == damaged);
}

TEST_F(I4Index, NamesChoiceAndClose) {
    const database_number s = d4openfile(path("S.DBF").c_str());
    ASSERT_GE(s, 0);
    EXPECT_EQ(i4current(), -1);
    ASSERT_TRUE(names().write(path("IDX.NDX")));
    ASSERT_TRUE(names().write(path("IDX2.NDX")));
    const index_number a = i4openfile("idx");
    ASSERT_GE(a, 0);
    const index_number b = i4openfile(path("IDX2.NDX").c_str());
    ASSERT_GE(b, 0);
    EXPECT_EQ(i4current(), b);
    // Names are compared whole; the same file under another name is found.
    EXPECT_EQ(i4named("IDX"), a);
    EXPECT_EQ(i4named("ID"), -1);
    EXPECT_EQ(i4named((dir + "/./IDX.NDX").c_str()), a);
    EXPECT_EQ(i4openfile(path("IDX.NDX").c_str()), a);
    EXPECT_EQ(d4entry()->selected_index, b);   // the second open selects nothing
    // Another data file: opening the same name still gives the first index.
    const database_number t = d4openfile(path("T.DBF").c_str());
    ASSERT_GE(t, 0);
    EXPECT_EQ(i4openfile("IDX.NDX"), a);
    EXPECT_EQ(d4entry()->newest_index, -1);
    EXPECT_EQ(i4choose(a), -1);               // not T's index: record order
    EXPECT_EQ(d4entry()->selected_index, -1);
    (void)d4choose(s);
    // i4choose returns the selection it replaces, b here and a below. Choosing -1 clears the
    // selection, and i4current then falls back on the newest index.
    EXPECT_EQ(i4choose(a), b);
    EXPECT_EQ(i4current(), a);
    EXPECT_EQ(i4choose(-1), a);
    EXPECT_EQ(i4current(), b);                 // no choice: the newest
    // Closing the newest index makes the one opened before it the newest again. Closing the same
    // number twice is reported as an error.
    EXPECT_EQ(i4closefile(b), 0);
    EXPECT_EQ(d4entry()->newest_index, a);
    EXPECT_TRUE(dbf_reports(1, [&] { EXPECT_EQ(i4closefile(b), -1); }));
    EXPECT_TRUE(dbf_reports(1, [&] { EXPECT_EQ(i4closefile(-1), -1); }));
    EXPECT_EQ(i4closefile(a), 0);
    EXPECT_EQ(i4current(), -1);
    (void)d4choose(-1);
}

TEST_F(I4Index, KeysOfTheCurrentRecord) {
    ASSERT_GE(d4openfile(path("S.DBF").c_str()), 0);
    ndx_fixture d;
    d.expression = "SEEN";
    d.key_length = 8;
    d.numeric = true;
    ASSERT_TRUE(d.write(path("D.NDX")));
    const index_number i = i4openfile(path("D.NDX").c_str());
    ASSERT_GE(i, 0);
    EXPECT_EQ(i4type(i), 'D');
    struct row { const char *date; double julian; int reports; };
    // 19880101 is 1159 days before 19910305, and 2448321 - 1159 = 2447162. A blank date becomes
    // 1.0e100, which sorts after real dates. An impossible date gives a null key and one report.
    const row rows[] = {{"19910305", 2448321.0, 0}, {"19880101", 2447162.0, 0},
                        {"        ", 1.0e100, 0}, {"19910231", 0, 1}};
    for (const row &r : rows) {
        ASSERT_EQ(d4fetch(1), 0);
        std::memcpy(d4entry()->record_buffer + 34, r.date, 8);   // SEEN
        const void *key = nullptr;
        EXPECT_TRUE(dbf_reports(r.reports, [&] { key = i4key(i); })) << r.date;
        if (r.reports) {
            EXPECT_EQ(key, nullptr);
            continue;
        }
        ASSERT_NE(key, nullptr);
        double v;
        std::memcpy(&v, key, 8);
        EXPECT_EQ(v, r.julian) << r.date;
    }
}

// Another program holds the header lock, then changes the index.
TEST_F(I4Index, TheHeaderLockSharesTheIndex) {
    alarm(60);
    ASSERT_GE(d4openfile(path("S.DBF").c_str()), 0);
    ASSERT_TRUE(names().write(path("S.NDX")));
    const index_number i = i4openfile(path("S.NDX").c_str());
    ASSERT_GE(i, 0);
    ASSERT_EQ(i4seek(i, "CHEMICAL 5"), seek_partial);
    ASSERT_EQ(i4unlock(i), 0);

    // The second round writes a change counter of 0, so the lock must notice the new layout even
    // when the other program has not raised the counter.
    for (const bool raise_counter : {true, false}) {
        SCOPED_TRACE(raise_counter);
        // up carries the child's bytes to the test, and down carries the go-ahead back. This fixes
        // the order: the child locks, the test is turned away, the child writes and unlocks, the
        // test locks.
        int up[2], down[2];
        ASSERT_EQ(pipe(up), 0);
        ASSERT_EQ(pipe(down), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            alarm(20);
            // An open-file-description lock belongs to the open file, and a descriptor inherited
            // through fork would share it with the parent. The child therefore opens the file
            // itself.
            const int fd = open(path("S.NDX").c_str(), O_RDWR);
            // The braces zero the structure, l_pid included, as F_OFD_SETLK requires.
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            fl.l_start = lock_base;
            fl.l_len = 1;
            char ok = fd >= 0 && fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 'L' : 'E';
            (void)!write(up[1], &ok, 1);
            char c;
            (void)!read(down[0], &c, 1);
            // The other program's change: the keys of records 1 to 12 now
            // read "NEW ...", the tree is laid out anew.
            ndx_fixture n = names();
            n.entries.clear();
            for (int k = 1; k <= 12; ++k) n.add("NEW " + std::to_string(k), k);
            n.keys_per_block = 4;
            n.change_counter = static_cast<int16_t>(raise_counter ? 7 : 0);
            const std::string bytes = n.bytes();
            (void)!pwrite(fd, bytes.data(), bytes.size(), 0);
            fl.l_type = F_UNLCK;
            (void)fcntl(fd, F_OFD_SETLK, &fl);
            ok = 'U';
            (void)!write(up[1], &ok, 1);
            _exit(0);
        }
        char c = 0;
        ASSERT_EQ(read(up[0], &c, 1), 1);
        ASSERT_EQ(c, 'L');
        // With 0 the call does not wait, and -2 says that another program holds the lock. The
        // later call passes 1.
        EXPECT_EQ(i4lock(i, 0), -2);
        (void)!write(down[1], "g", 1);
        ASSERT_EQ(read(up[0], &c, 1), 1);
        EXPECT_EQ(i4lock(i, 1), 0);
        EXPECT_EQ(I3ENTRY(i)->path_head, -1);   // every cached block dropped
        EXPECT_EQ(i4seek(i, "NEW 5"), seek_partial);
        EXPECT_EQ(i4recno(i), 5);
        ASSERT_EQ(i4unlock(i), 0);
        int status = 0;
        waitpid(pid, &status, 0);
        for (int fd : {up[0], up[1], down[0], down[1]}) close(fd);
        // Back to the first layout for the second round.
        ASSERT_TRUE(names().write(path("S.NDX")));
        // Locking takes in the restored header, so the second round starts from the first layout
        // in memory as well as on disk.
        ASSERT_EQ(i4lock(i, 1), 0);
        ASSERT_EQ(i4unlock(i), 0);
    }
}

// Two programs of this library append to one data file and its index.
TEST_F(I4Index, TwoProgramsAppendThroughOneIndex) {
    alarm(120);
    ASSERT_TRUE(names().write(path("S.NDX")));
    // Each program opens the files itself, so each has handles of its own.
    const pid_t pid = fork();
    const bool child = pid == 0;
    if (child) alarm(60);
    // A failed assertion in the child would return into the test framework and run on as a second
    // test program. The child ends with an exit code instead: 2 for an open, 3 for a write, 4 for
    // the close.
    if (d4openfile(path("S.DBF").c_str()) < 0 || i4openfile(path("S.NDX").c_str()) < 0) {
        if (child) _exit(2);
        FAIL();
    }
    for (int k = 0; k < 60; ++k) {
        std::memset(d4entry()->record_buffer, ' ', static_cast<size_t>(d4entry()->record_length));
        const std::string name = std::string(child ? "CHILD " : "PARENT ") + std::to_string(k);
        std::memcpy(d4entry()->record_buffer + 6, name.data(), name.size());
        // Saving with 0 appends a record. The locks are released after each one so that the other
        // program can get in between; kept through the loop, they would hold it up for all 60.
        if (d4save(0) != 0 || d4unlock(-1) != 0) {
            if (child) _exit(3);
            FAIL() << k;
        }
    }
    if (child) _exit(d4closefiles() == 0 ? 0 : 4);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const ndx_report rep = ndx_check(path("S.NDX"));
    ASSERT_TRUE(rep.ok) << rep.error;
    // 12 records at the start and 60 from each program make 132. Two appends under one record
    // number would break this check.
    EXPECT_TRUE(ndx_every_record_once(rep, 132));
    EXPECT_EQ(d4count(), 132);
}

}  // namespace

namespace {

// The library tells whether an open added the file: a program closes again
// only what its own open added, never a file that another part of it (or
// another name for the same file) had open.
TEST_F(I4Index, OpensTellWhetherTheyAddedTheFile) {
    // d4open_added is a single variable that the opens set anew, so it must be read before the
    // next open.
    const database_number db = d4openfile(path("S.DBF").c_str());
    ASSERT_GE(db, 0);
    EXPECT_TRUE(d4open_added) << "first open";
    EXPECT_EQ(d4openfile(path("S.DBF").c_str()), db);
    EXPECT_FALSE(d4open_added) << "the same name again";
    // A hard link is a second name for one file. The two paths have nothing in common to compare,
    // so the file itself must be recognized.
    std::filesystem::create_hard_link(path("S.DBF"), path("LINKED.DBF"));
    EXPECT_EQ(d4openfile(path("LINKED.DBF").c_str()), db);
    EXPECT_FALSE(d4open_added) << "another name of the same file";
    EXPECT_TRUE(dbf_reports(1, [&] { EXPECT_EQ(d4openfile(path("NONE.DBF").c_str()), -1); }));
    EXPECT_FALSE(d4open_added) << "a failed open";

    ASSERT_TRUE(names().write(path("GOOD.NDX")));
    (void)d4choose(db);
    const index_number i = i4openfile(path("GOOD.NDX").c_str());
    ASSERT_GE(i, 0);
    EXPECT_TRUE(i4open_added) << "first index open";
    EXPECT_EQ(i4openfile(path("GOOD.NDX").c_str()), i);
    EXPECT_FALSE(i4open_added) << "the same index again";
    EXPECT_TRUE(dbf_reports(1, [&] { EXPECT_EQ(i4openfile(path("NONE.NDX").c_str()), -1); }));
    EXPECT_FALSE(i4open_added) << "a failed index open";
}

}  // namespace
