// Deletion marks, pack and range removal.
#include <cstring>
#include <fstream>
#include <functional>

#include "datafile/d4cache.h"
#include "datafile/d4pack.h"
#include "datafile/f4field.h"
#include "datafile/i4index.h"
#include "platform/pcfile.h"
#include "tests/common/dbf_shared.h"
#include "tests/datafile/dbf_test_support.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using D4Pack = DataFileTest;

// The file the library should leave: the kept records of `from`, count,
// end byte; the date bytes are taken from the file itself (packs stamp it).
std::string expected_after(const dbf_fixture &from, const std::vector<int> &kept,
                           const std::string &actual) {
    dbf_fixture f = from;
    f.records.clear();
    // The kept numbers count from 1 as the library does, the vector from 0.
    for (int k : kept) f.records.push_back(from.records[static_cast<size_t>(k - 1)]);
    f.header_count = -1;
    std::string b = f.bytes();
    // The date is three bytes from offset 1. The length is tested first because substr throws when
    // it starts past the end; a file that short then simply fails the comparison.
    if (actual.size() >= 4) b.replace(1, 3, actual.substr(1, 3));
    return b;
}

TEST_F(D4Pack, PackDropsEveryRecordNotMarkedLive) {
    const struct { const char *flags; std::vector<int> kept; } cases[] = {
        {"     ", {1, 2, 3, 4, 5}},
        {"*****", {}},
        {" * * ", {1, 3, 5}},
        {"**  *", {3, 4}},
        {" x?* ", {1, 5}},   // any flag but a blank is dropped
    };
    for (const auto &c : cases) {
        dbf_fixture f = dbf_sample(5);
        // The deletion flag is the first byte of each record.
        for (size_t k = 0; k < 5; ++k) f.records[k][0] = c.flags[k];
        ASSERT_TRUE(f.write(path("P.DBF")));
        read_ahead_size = -3;
        ASSERT_GE(d4openfile(path("P.DBF").c_str()), 0);
        // With a block of three records this loads 2 to 4. The fetches after the pack must not be
        // served from these old copies.
        ASSERT_EQ(d4fetch(2), 0);
        ASSERT_EQ(d4compact(), 0) << c.flags;
        EXPECT_EQ(d4current(), 0);
        EXPECT_EQ(d4entry()->lock_state, lock_none) << "the whole-file lock is given back";
        EXPECT_EQ(d4count(), static_cast<record_number>(c.kept.size()));
        const std::string after = dbf_slurp(path("P.DBF"));
        EXPECT_EQ(after, expected_after(f, c.kept, after)) << c.flags;
        for (size_t k = 0; k < c.kept.size(); ++k) {
            // Kept records close up in their old order: with flags " * * " old record 3 becomes 2
            // and old record 5 becomes 3.
            ASSERT_EQ(d4fetch(static_cast<record_number>(k + 1)), 0);
            EXPECT_EQ(dbf_buffer(), f.records[static_cast<size_t>(c.kept[k] - 1)]);
        }
        ASSERT_EQ(d4closefile(), 0);
    }
}

TEST_F(D4Pack, RangeRemoval) {
    // The range is cut to the records that exist: 0 to 1 removes only record 1, and 5 to 1000
    // removes all from 5 on. A range that is reversed or lies wholly below 1 removes nothing and
    // still succeeds.
    const struct { record_number first, last; std::vector<int> kept; } cases[] = {
        {0, 1, {2, 3, 4, 5, 6, 7, 8}},
        {5, 1000, {1, 2, 3, 4}},
        {3, 2, {1, 2, 3, 4, 5, 6, 7, 8}},
        {1, 8, {}},
        {2, 4, {1, 5, 6, 7, 8}},
        {-5, -1, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const auto &c : cases) {
        dbf_fixture f = dbf_sample(8);
        f.end_byte = false;   // the removal writes the end byte in any case
        ASSERT_TRUE(f.write(path("R.DBF")));
        read_ahead_size = -1500;
        ASSERT_GE(d4openfile(path("R.DBF").c_str()), 0);
        ASSERT_EQ(d4fetch(4), 0);   // the block now holds every record
        ASSERT_EQ(d4remove_range(c.first, c.last), 0) << c.first << "," << c.last;
        EXPECT_EQ(d4current(), 0);
        const std::string after = dbf_slurp(path("R.DBF"));
        dbf_fixture want = f;
        // The fixture was written without an end byte, so even the two rows that remove nothing
        // expect one to be added.
        want.end_byte = true;
        EXPECT_EQ(after, expected_after(want, c.kept, after)) << c.first << "," << c.last;
        // Fetches see the records that moved, never the block's old copies.
        for (size_t k = 0; k < c.kept.size(); ++k) {
            ASSERT_EQ(d4fetch(static_cast<record_number>(k + 1)), 0);
            EXPECT_EQ(dbf_buffer(), f.records[static_cast<size_t>(c.kept[k] - 1)]);
        }
        ASSERT_EQ(d4closefile(), 0);
    }
}

TEST_F(D4Pack, PackUsesTheFileNotAnOlderBlock) {
    dbf_fixture f = dbf_sample(6);
    ASSERT_TRUE(f.write(path("S.DBF")));
    read_ahead_size = -60;
    ASSERT_GE(d4openfile(path("S.DBF").c_str()), 0);
    ASSERT_EQ(d4fetch(1), 0);   // block holds 1-6
    // Another program marks record 2 and changes record 5 meanwhile.
    dbf_fixture g = f;
    g.records[1][0] = '*';
    // NAME starts at byte 6 and is 20 wide, so the new text fills exactly that field and the file
    // keeps its length.
    g.records[4].replace(6, 20, "CHANGED ELSEWHERE   ");
    ASSERT_TRUE(g.write(path("S.DBF")));
    ASSERT_EQ(d4compact(), 0);
    const std::string after = dbf_slurp(path("S.DBF"));
    // Record 2 is gone and record 5 carries its new text, which is only possible if the pack read
    // both flags and contents from the file and not from the block of the first fetch.
    EXPECT_EQ(after, expected_after(g, {1, 3, 4, 5, 6}, after));
}

TEST_F(D4Pack, MarkDeletedAndIsDeleted) {
    dbf_fixture f = dbf_sample(4);
    ASSERT_TRUE(f.write(path("M.DBF")));
    ASSERT_GE(d4openfile(path("M.DBF").c_str()), 0);
    // Record 5 lies past the four in the file. This comes back as a result of its own, separate
    // from the -1 of an error.
    EXPECT_EQ(d4mark_deleted(5), fetch_missing);
    EXPECT_EQ(dbf_slurp(path("M.DBF")), f.bytes()) << "nothing written";
    ASSERT_EQ(d4mark_deleted(3), 0);
    // Marking leaves record 3 in the buffer as the current one, and the deletion test looks at
    // that buffer.
    EXPECT_EQ(d4isdeleted(), 1);
    ASSERT_EQ(d4fetch(2), 0);
    EXPECT_EQ(d4isdeleted(), 0);
    f.records[2][0] = '*';
    // The file is compared while still open, since the close may change the date in the header and
    // the bytes would then differ.
    EXPECT_EQ(dbf_slurp(path("M.DBF")), f.bytes());
    // Undeleting is a blank flag saved back.
    ASSERT_EQ(d4fetch(3), 0);
    d4buffer()[0] = ' ';
    ASSERT_EQ(d4save(3), 0);
    f.records[2][0] = ' ';
    EXPECT_EQ(dbf_slurp(path("M.DBF")), f.bytes());
    // The calls below need to run with no file open.
    ASSERT_EQ(d4closefiles(), 0);

    // Lambdas without captures convert to plain function pointers, which lets calls with different
    // arguments share one signature.
    const struct { const char *what; int (*call)(); } calls[] = {
        {"isdeleted", [] { return d4isdeleted(); }},
        {"compact", [] { return d4compact(); }},
        {"remove_range", [] { return d4remove_range(1, 2); }},
        {"mark_deleted", [] { return d4mark_deleted(1); }},
    };
    for (const auto &c : calls) {
        int rc = 0;
        EXPECT_TRUE(dbf_reports(1, [&] { rc = c.call(); })) << c.what << ": error 240";
        EXPECT_EQ(rc, -1) << c.what;
    }
}

TEST_F(D4Pack, ReportsCarryTheirErrorNumbers) {
    const struct { const char *what; std::function<void()> body; int error; } cases[] = {
        {"pack with nothing open", [] { (void)d4compact(); }, 240},
        {"range removal with nothing open", [] { (void)d4remove_range(1, 2); }, 240},
        {"isdeleted with nothing open", [] { (void)d4isdeleted(); }, 240},
    };
    for (const auto &c : cases) EXPECT_EQ(dbf_first_report(c.body), c.error) << c.what;
}

// A file written by python3-dbf with deleted records is packed, then read
// back by dbfread and dbf_dump.
TEST_F(D4Pack, PacksAPythonFileThatOthersReadBack) {
    const std::string p = path("PY.DBF");
    // The script deletes by numbers from 0, so 0, 3, 4 and 9 are records 1, 4, 5 and 10. The pack
    // leaves 00002, 00003, 00006, 00007, 00008 and 00009.
    const std::string make =
        "import dbf, datetime\n"
        "t = dbf.Table('" + p + "', 'CHEMID C(5); NAME C(20); QTY N(8,2); SEEN D; OK L', dbf_type='db3')\n"
        "t.open(dbf.READ_WRITE)\n"
        "for k in range(1, 11):\n"
        "    t.append(('%05d' % k, 'CHEM %d' % k, k * 0.5, datetime.date(1990, 1, k), k % 2 == 0))\n"
        "for k in (0, 3, 4, 9): dbf.delete(t[k])\n"
        "t.close()\n";
    dbf_spit(path("make.py"), make);
    int status = 0;
    std::string out = dbf_run("/usr/bin/python3 " + path("make.py") + " 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    ASSERT_GE(d4openfile(p.c_str()), 0);
    ASSERT_EQ(d4count(), 10);
    ASSERT_EQ(d4compact(), 0);
    EXPECT_EQ(d4count(), 6);
    // The range counts in the new numbering after the pack, where records 2 and 3 are the old 3
    // and 6.
    ASSERT_EQ(d4remove_range(2, 3), 0);   // drops 00003 and 00006
    EXPECT_EQ(d4count(), 4);
    ASSERT_EQ(d4closefile(), 0);

    const std::string read =
        "import dbfread\n"
        "t = dbfread.DBF('" + p + "', load=True)\n"
        "print(len(t.records), len(t.deleted))\n"
        "for r in t.records: print(r['CHEMID'], r['NAME'], r['QTY'], r['SEEN'], r['OK'])\n";
    dbf_spit(path("read.py"), read);
    out = dbf_run("/usr/bin/python3 " + path("read.py") + " 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    // The second number counts deleted records the reader still finds; it is 0 because the pack
    // removed them instead of leaving them marked.
    EXPECT_EQ(out, "4 0\n"
                   "00002 CHEM 2 1.0 1990-01-02 True\n"
                   "00007 CHEM 7 3.5 1990-01-07 False\n"
                   "00008 CHEM 8 4.0 1990-01-08 True\n"
                   "00009 CHEM 9 4.5 1990-01-09 False\n");
    const std::string bytes = dbf_slurp(p);
    EXPECT_EQ(dbf_stored_count(bytes), 4);
    EXPECT_EQ(bytes.back(), '\x1A');
    const std::string dump = dbf_run("dbf_dump " + p + " 2>&1", &status);
    ASSERT_EQ(status, 0) << dump;
    EXPECT_EQ(dump, "00002:CHEM 2:1:19900102:1\n"
                    "00007:CHEM 7:3.5:19900107:0\n"
                    "00008:CHEM 8:4:19900108:1\n"
                    "00009:CHEM 9:4.5:19900109:0\n");
}

// The seam stops the program at the n-th time it passes a named step.
const char *stop_step = "";
// With stop_at at 0 nothing is ever stopped, since stop_seen is at least 1 when the two are
// compared.
int stop_at = 0, stop_seen = 0;
void stop_here(const char *step) {
    // Only passes of the named step are counted, because the second test runs only after the names
    // match. SIGKILL cannot be caught, so no close or clean-up runs and the files stay just as the
    // step left them.
    if (std::strcmp(step, stop_step) == 0 && ++stop_seen == stop_at) raise(SIGKILL);
}

class D4PackCutOff : public DataFileTest {
protected:
    // S.DBF of 120 records, every third marked deleted, with its indexes.
    std::string make() {
        EXPECT_TRUE(shared_make(dir, 120));
        std::string bytes = dbf_slurp(path("S.DBF"));
        const int header = dbf_stored_header_length(bytes);
        // Record k starts at header + (k - 1) * 33, and its first byte is the flag. This marks 40
        // of the 120 records.
        for (int k = 3; k <= 120; k += 3) bytes[static_cast<size_t>(header + (k - 1) * 33)] = '*';
        dbf_spit(path("S.DBF"), bytes);
        return bytes;
    }
    bool open_all() {
        // The data file is opened first, and the chain stops at the first open that fails.
        return d4openfile(path("S.DBF").c_str()) >= 0 && i4openfile(path("S1.NDX").c_str()) >= 0 &&
               i4openfile(path("S2.NDX").c_str()) >= 0;
    }
    // Runs the operation in a program of its own, killed at the step.
    void run_killed(const std::function<int()> &operation, const char *step, int at) {
        // The child has its own copy of the memory, so the seam, the open files and the counters
        // set there do not reach the test program.
        const pid_t pid = fork();
        if (pid == 0) {
            // A child that hangs is ended by SIGALRM after 30 seconds. The wait then returns and
            // the check for SIGKILL fails, instead of the test run standing still.
            alarm(30);
            stop_step = step;
            stop_at = at;
            stop_seen = 0;
            d4pack_seam = stop_here;
            // _exit leaves without the exit handlers and stream flushes inherited from the test
            // program. The codes 2 and 3 tell a failed open from a step never reached.
            if (!open_all()) _exit(2);
            (void)operation();
            _exit(3);   // the step was never reached
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // Only death by SIGKILL counts as the planned stop; a normal exit with any code fails
        // here, and the raw status is printed.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << step << " " << status;
    }
};

// A pack or range removal killed at any step leaves, after the next open,
// the file exactly as before, with every index agreeing with it.
TEST_F(D4PackCutOff, KilledMidwayTheNextOpenPutsTheFileBack) {
    const std::function<int()> pack = [] { return d4compact(); };
    const std::function<int()> range = [] { return d4remove_range(20, 70); };
    // The table holds pointers to the two functions above, which must therefore outlive it.
    const struct { const char *what; const std::function<int()> *operation; const char *step; int at; } cases[] = {
        {"pack, journal flushed", &pack, "journal", 1},
        {"pack, after one move", &pack, "move", 1},
        {"pack, after 40 moves", &pack, "move", 40},
        {"pack, after the shrink", &pack, "shrink", 1},
        {"pack, during the index rebuild", &pack, "reindex", 1},
        {"pack, before the journal goes", &pack, "done", 1},
        {"range, after 10 moves", &range, "move", 10},
        {"range, after the shrink", &range, "shrink", 1},
        {"range, during the index rebuild", &range, "reindex", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from newly made files, and the bytes with their deletion marks are
        // kept to compare with after the recovery.
        const std::string before = make();
        run_killed(*c.operation, c.step, c.at);
        // The journal must have survived the kill, since it is what the next open works from.
        ASSERT_TRUE(pc_exists(path("S.JNL").c_str()));
        // Opening the data file alone does the whole recovery; the indexes are not opened here,
        // yet they must agree afterwards.
        ASSERT_GE(d4openfile(path("S.DBF").c_str()), 0);
        EXPECT_FALSE(pc_exists(path("S.JNL").c_str()));
        EXPECT_TRUE(dbf_slurp(path("S.DBF")) == before);
        EXPECT_EQ(shared_indexes_agree(dir), "");
        EXPECT_FALSE(pc_exists(path("I3AA.AAA").c_str()));   // the killed build's scratch
        ASSERT_EQ(d4closefiles(), 0);
    }
}

// Uninterrupted, pack and range removal leave no journal; a journal cut
// off before it was complete (no move had begun) is only removed.
TEST_F(D4PackCutOff, CompleteRunsLeaveNoJournal) {
    make();
    ASSERT_TRUE(open_all());
    ASSERT_EQ(d4compact(), 0);
    // 40 of the 120 records were marked, so 80 remain; taking out 10 to 19 then removes ten more.
    EXPECT_EQ(d4count(), 80);
    EXPECT_FALSE(pc_exists(path("S.JNL").c_str()));
    ASSERT_EQ(d4remove_range(10, 19), 0);
    EXPECT_EQ(d4count(), 70);
    EXPECT_FALSE(pc_exists(path("S.JNL").c_str()));
    ASSERT_EQ(d4closefiles(), 0);
    EXPECT_EQ(shared_indexes_agree(dir), "");

    const std::string bytes = dbf_slurp(path("S.DBF"));
    dbf_spit(path("S.JNL"), std::string(40, '\0'));
    // This open finds a journal but may not put anything back from it. The comparison with the
    // bytes read before the open would show any record changed.
    ASSERT_GE(d4openfile(path("S.DBF").c_str()), 0);
    EXPECT_FALSE(pc_exists(path("S.JNL").c_str()));
    EXPECT_TRUE(dbf_slurp(path("S.DBF")) == bytes);
}

}  // namespace
