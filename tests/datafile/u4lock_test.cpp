// Byte-range locks between programs, and the file utilities.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>

#include "datafile/d4pack.h"
#include "datafile/f4field.h"
#include "platform/pcfile.h"
#include "platform/pcvideo.h"
#include "tests/datafile/dbf_test_support.h"

namespace {

using U4Lock = DataFileTest;

// Is this byte range free for another handle?  A second handle of this
// process conflicts with the library's handle as another program would.
bool range_free(const std::string &file, int64_t offset, int64_t length) {
    // pc_lock returning 0 means the range was taken, so the probe gives it back at once and leaves
    // nothing that could block the library's next lock. A file that cannot be opened also reads as
    // not free.
    const int h = pc_open(file.c_str(), PC_READ_WRITE);
    if (h < 0) return false;
    const bool free = pc_lock(h, offset, length) == 0;
    if (free) (void)pc_unlock(h, offset, length);
    pc_close(h);
    return free;
}

TEST_F(U4Lock, RecordHeaderAndWholeFileLocks) {
    ASSERT_TRUE(dbf_sample(10).write(path("L.DBF")));
    const std::string f = path("L.DBF");
    ASSERT_GE(d4openfile(f.c_str()), 0);
    EXPECT_TRUE(range_free(f, lock_base, LOCK_WHOLE_LENGTH)) << "open gives the header lock back";

    // Record n is the one byte at lock_base + n, the header is lock_base itself, and the whole
    // file is LOCK_WHOLE_LENGTH bytes from there. Record 5 is therefore probed at lock_base + 5,
    // and d4entry() shows the library's own note of what it holds.
    ASSERT_EQ(d4lock(5, 1), 0);
    EXPECT_FALSE(range_free(f, lock_base + 5, 1));
    ASSERT_EQ(d4lock(7, 1), 0);
    EXPECT_TRUE(range_free(f, lock_base + 5, 1)) << "one record lock per data file";
    EXPECT_FALSE(range_free(f, lock_base + 7, 1));
    EXPECT_EQ(d4entry()->locked_record, 7);

    ASSERT_EQ(d4lock(0, 1), 0);
    EXPECT_FALSE(range_free(f, lock_base, 1));
    EXPECT_EQ(d4entry()->lock_state, lock_header);
    ASSERT_EQ(d4unlock(0), 0);
    EXPECT_TRUE(range_free(f, lock_base, 1));
    EXPECT_FALSE(range_free(f, lock_base + 7, 1)) << "d4unlock(0) keeps the record lock";
    ASSERT_EQ(d4unlock(4), 0);
    EXPECT_TRUE(range_free(f, lock_base + 7, 1)) << "d4unlock(n > 0) releases whichever record";
    EXPECT_EQ(d4entry()->locked_record, 0);

    ASSERT_EQ(d4lock(3, 1), 0);
    // A negative number asks for the whole file. The lock on record 3 is absorbed into it, so
    // locked_record goes back to 0 although record 3 was not unlocked.
    ASSERT_EQ(d4lock(-3, 1), 0);
    EXPECT_EQ(d4entry()->lock_state, lock_whole);
    EXPECT_EQ(d4entry()->locked_record, 0);
    EXPECT_FALSE(range_free(f, lock_base + 999999999, 1));
    // Under the whole-file lock a record lock is no new lock: nothing is
    // left behind once the whole file is released.
    EXPECT_EQ(d4lock(9, 1), 0);
    EXPECT_EQ(d4entry()->locked_record, 0);
    // A fetch locks its record by itself, as the fetch of record 5 in the next test shows. Under
    // the whole-file lock it too must leave locked_record at 0.
    EXPECT_EQ(d4fetch(4), 0);
    EXPECT_EQ(d4entry()->locked_record, 0);
    ASSERT_EQ(d4unlock(-1), 0);
    EXPECT_EQ(d4entry()->lock_state, lock_none);
    EXPECT_TRUE(range_free(f, lock_base, LOCK_WHOLE_LENGTH));

    EXPECT_EQ(d4closefile(), 0);
    const database_number n = d4openlocked(f.c_str());
    ASSERT_GE(n, 0);
    EXPECT_EQ(d4entry()->lock_state, lock_whole);
    EXPECT_FALSE(range_free(f, lock_base + 1, 1));
    EXPECT_EQ(d4closefile(), 0);
    EXPECT_TRUE(range_free(f, lock_base, LOCK_WHOLE_LENGTH)) << "close releases every lock";
}

// Another program (a child process with its own open of the file) holds
// record 5 until told to let go.
struct holder {
    pid_t pid = -1;
    int to_child = -1, from_child = -1;
};

// The child answers 'L' when it holds the lock or 'E' when it could not take it, then waits for
// one byte, closes the file and sends 'U'. The caller must read the first answer before it relies
// on the lock, must send the byte after 'E' too, and at the end waits for the pid and closes both
// pipe ends.
holder hold_record(const std::string &file, int64_t offset, int64_t length) {
    int down[2], up[2];
    holder h;
    if (pipe(down) != 0 || pipe(up) != 0) return h;
    h.pid = fork();
    if (h.pid == 0) {
        alarm(20);
        close(down[1]);
        close(up[0]);
        // An F_OFD_SETLK lock belongs to the open file description, not to the process. A
        // descriptor inherited from the parent would share the parent's description and not
        // conflict with its locks, so the child opens the file anew.
        const int fd = open(file.c_str(), O_RDWR);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = offset;
        fl.l_len = length;
        const char ok = (fd >= 0 && fcntl(fd, F_OFD_SETLK, &fl) == 0) ? 'L' : 'E';
        (void)!write(up[1], &ok, 1);
        char c;
        (void)!read(down[0], &c, 1);   // told to let go
        // The lock stays for another 300 ms after the byte has come, so that the parent's d4fetch
        // normally finds the record still held and has to go through a retry.
        usleep(300 * 1000);
        // Closing the descriptor drops the lock. It comes before the 'U', so a parent that has
        // read the 'U' knows the record is free.
        close(fd);
        const char done = 'U';
        (void)!write(up[1], &done, 1);
        // _exit skips the exit handlers and the flushing of stdio buffers copied from the test
        // program, which would otherwise run a second time in the child.
        _exit(0);
    }
    close(down[0]);
    close(up[1]);
    h.to_child = down[1];
    h.from_child = up[0];
    return h;
}

TEST_F(U4Lock, TwoProgramsFollowTheConvention) {
    alarm(30);   // a hang fails the test instead of the suite's time limit
    const std::string f = path("T.DBF");
    ASSERT_TRUE(dbf_sample(10).write(f));
    ASSERT_GE(d4openfile(f.c_str()), 0);

    holder h = hold_record(f, lock_base + 5, 1);
    ASSERT_GT(h.pid, 0);
    char c = 0;
    ASSERT_EQ(read(h.from_child, &c, 1), 1);
    ASSERT_EQ(c, 'L');

    // -2 stands for a range held by another program, as distinct from the -1 of a real failure. A
    // last argument of 0 returns it at once, where 1 would go on trying.
    EXPECT_EQ(d4lock(5, 0), -2) << "held elsewhere, not waiting";
    EXPECT_EQ(d4entry()->locked_record, 0);
    EXPECT_EQ(d4lock(6, 0), 0) << "its neighbour is free";
    EXPECT_EQ(d4lock(-1, 0), -2) << "the whole file overlaps the held record";

    // A waiting lock (here through a fetch) gets the record soon after it
    // is let go: the retry runs once a second.
    const char go = 'G';
    ASSERT_EQ(write(h.to_child, &go, 1), 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(d4fetch(5), 0);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(d4entry()->locked_record, 5);
    ASSERT_EQ(read(h.from_child, &c, 1), 1);
    EXPECT_EQ(c, 'U');
    // The try at about 0 s fails, the child lets go at about 0.3 s, and the try at about 1 s
    // succeeds. The limit leaves room for one more round at 2 s, but not for one at 3 s.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 2600);
    int status = 0;
    waitpid(h.pid, &status, 0);
    close(h.to_child);
    close(h.from_child);

    // And the other way: the child cannot take what this program holds.
    ASSERT_EQ(d4lock(-1, 1), 0);
    holder g = hold_record(f, lock_base + 9, 1);
    ASSERT_EQ(read(g.from_child, &c, 1), 1);
    EXPECT_EQ(c, 'E');
    // The child holds nothing this time but still waits for its byte; without it waitpid would
    // block until the child's own alarm ended it.
    ASSERT_EQ(write(g.to_child, &go, 1), 1);
    waitpid(g.pid, &status, 0);
    close(g.to_child);
    close(g.from_child);
    // A pending alarm would outlive this test and kill the program during a later one.
    alarm(0);
}

TEST_F(U4Lock, LockFailuresOtherThanHeldAreReportedNotRetried) {
    alarm(30);
    int rc = 0;
    // Handle 999 is not open. The last argument asks for waiting, yet the call must come back with
    // one report; if it retried as for a held lock, the alarm would end the run.
    EXPECT_TRUE(dbf_reports(1, [&] { rc = u4lock(999, lock_base, 1, 1); })) << "error 400";
    EXPECT_EQ(rc, -1);
    EXPECT_TRUE(dbf_reports(1, [&] { rc = u4unlock(999, lock_base, 1); })) << "error 450";
    EXPECT_EQ(rc, -1);
    EXPECT_TRUE(dbf_reports(1, [&] { rc = d4lock(1, 1); })) << "no data file: 240";
    EXPECT_EQ(rc, -1);
    // Where locking is not supported (a device), every lock and unlock
    // counts as done, without a report.
    const int device = pc_open("NUL", PC_READ_WRITE);
    ASSERT_GE(device, 0);
    EXPECT_TRUE(dbf_reports(0, [&] {
        EXPECT_EQ(u4lock(static_cast<int16_t>(device), lock_base, 1, 0), 0);
        EXPECT_EQ(u4lock(static_cast<int16_t>(device), lock_base, LOCK_WHOLE_LENGTH, 1), 0);
        EXPECT_EQ(u4unlock(static_cast<int16_t>(device), lock_base, 1), 0);
    }));
    pc_close(device);
    alarm(0);
}

// A lock that fails (here: the file's handle is read-only, so no lock can
// be taken on it) stops an append, a range removal and a pack: one report
// (400), -1, and nothing further is tried.
TEST_F(U4Lock, AFailedLockStopsTheWriters) {
    alarm(30);
    const std::string f = path("W.DBF");
    const dbf_fixture fixture = dbf_sample(4);
    ASSERT_TRUE(fixture.write(f));
    ASSERT_GE(d4openfile(f.c_str()), 0);
    // The library's handle is kept aside and put back after the loop, so that the library goes on
    // to close its own handle and the test closes the read-only one.
    const int16_t own = d4entry()->handle;
    const int read_only = pc_open(f.c_str(), PC_READ);
    ASSERT_GE(read_only, 0);
    d4entry()->handle = static_cast<int16_t>(read_only);
    const struct { const char *what; int (*call)(); } calls[] = {
        {"append", [] { return d4save(0); }},
        {"range removal", [] { return d4remove_range(1, 2); }},
        {"pack", [] { return d4compact(); }},
    };
    for (const auto &c : calls) {
        dbf_drain_keys();
        // Each report takes one key. Of three keys pushed, two left mean one report; three left
        // would mean none and one left would mean two. Draining first keeps older keys out of the
        // count.
        dbf_push_keys(3);
        EXPECT_EQ(c.call(), -1) << c.what;
        EXPECT_EQ(dbf_drain_keys(), 2) << c.what << ": exactly one report";
        EXPECT_EQ(d4entry()->lock_state, lock_none) << c.what;
    }
    d4entry()->handle = own;
    pc_close(read_only);
    EXPECT_EQ(dbf_slurp(f), fixture.bytes());
    alarm(0);
}

TEST_F(U4Lock, ReportsCarryTheirErrorNumbers) {
    dbf_spit(path("EXIST.DAT"), "x");
    const std::string exist = path("EXIST.DAT"), none = path("NONE.DAT");
    const struct { const char *what; std::function<void()> body; int error; } cases[] = {
        {"lock on a bad handle", [] { (void)u4lock(999, lock_base, 1, 1); }, 400},
        {"unlock on a bad handle", [] { (void)u4unlock(999, lock_base, 1); }, 450},
        {"lock with nothing open", [] { (void)d4lock(1, 1); }, 240},
        {"create over a file", [&] { (void)u4openfile(exist.c_str(), open_create_new); }, 100},
        {"open a missing file", [&] { (void)u4openfile(none.c_str(), open_existing); }, 120},
    };
    for (const auto &c : cases) EXPECT_EQ(dbf_first_report(c.body), c.error) << c.what;
}

TEST_F(U4Lock, OpenFileModes) {
    const std::string f = path("EXIST.DAT");
    dbf_spit(f, "old contents");
    int16_t h = 0;
    EXPECT_TRUE(dbf_reports(1, [&] { h = u4openfile(f.c_str(), open_create_new); })) << "100";
    EXPECT_EQ(h, -1);
    EXPECT_EQ(dbf_slurp(f), "old contents");
    EXPECT_TRUE(dbf_reports(1, [&] { h = u4openfile(path("NONE.DAT").c_str(), open_existing); }));
    EXPECT_EQ(h, -1);

    h = u4openfile(path("NEW.DAT").c_str(), open_create_new);
    ASSERT_GE(h, 0);
    EXPECT_EQ(pc_write(h, "abc", 3), 3);
    pc_close(h);
    EXPECT_EQ(dbf_slurp(path("NEW.DAT")), "abc");

    // Mode 2 empties the existing file in place: a program that holds it
    // open sees the new contents, and the file keeps its identity.
    struct stat before {}, after {};
    ASSERT_EQ(stat(f.c_str(), &before), 0);
    const int other = open(f.c_str(), O_RDONLY);
    ASSERT_GE(other, 0);
    h = u4openfile(f.c_str(), open_replace);
    ASSERT_GE(h, 0);
    EXPECT_EQ(pc_write(h, "new", 3), 3);
    pc_close(h);
    char buf[32] = {};
    // "old contents" has 12 bytes. Reading back 3 shows that the file was emptied first: writing
    // over its start alone would leave "new contents", still 12 bytes.
    EXPECT_EQ(pread(other, buf, sizeof buf, 0), 3);
    EXPECT_STREQ(buf, "new");
    close(other);
    ASSERT_EQ(stat(f.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    h = u4openfile(path("NEW2.DAT").c_str(), open_replace);
    EXPECT_GE(h, 0) << "mode 2 also creates";
    pc_close(h);
}

TEST(U4Names, DefaultExtension) {
    // Blanks at the end are dropped and ASCII letters raised. A dot counts as an extension just in
    // the part after the last separator, so data.dir/x gets .DBF, while the bare dot at the end of
    // a.b/c. is enough to keep one from being added.
    const struct { const char *name, *ext, *want; } cases[] = {
        {"overlays   ", ".DBF", "OVERLAYS.DBF"},
        {"overlays.dbf", ".DBF", "OVERLAYS.DBF"},
        {"tiger1", ".NDX", "TIGER1.NDX"},
        {"c:\\data.dir\\tiger1", ".NDX", "C:\\DATA.DIR\\TIGER1.NDX"},
        {"data.dir/x", ".DBF", "DATA.DIR/X.DBF"},
        {"a.b/c.", ".DBF", "A.B/C."},
        {"", ".DBF", ".DBF"},
        {"\xe4\x81z", ".DBF", "\xe4\x81Z.DBF"},   // CP437 letters keep their case
    };
    for (const auto &c : cases) {
        std::string out;
        u4defaultext(out, c.name, c.ext);
        EXPECT_EQ(out, c.want) << c.name;
    }
    std::string long_name(100, 'a');
    std::string out;
    u4defaultext(out, long_name.c_str(), ".DBF");
    EXPECT_EQ(out, std::string(100, 'A') + ".DBF") << "kept whole";
    char small[8];
    u4defaultext(small, sizeof small, "overlays", ".DBF");
    EXPECT_STREQ(small, "OVERLAY");
}

TEST(U4Names, BaseNameAndNameCharacters) {
    // The two numbers say whether the directory and the extension are kept. A drive's colon ends
    // the directory as a slash does, the last dot starts the extension, and the bare name
    // LONGFILENAME is cut to 8 characters.
    const struct { const char *path; int16_t dir, ext; const char *want; } cases[] = {
        {"C:\\DATA\\OVERLAYS.DBF", 0, 0, "OVERLAYS"},
        {"C:\\DATA\\OVERLAYS.DBF", 0, 1, "OVERLAYS.DBF"},
        {"C:\\DATA\\OVERLAYS.DBF", 1, 0, "C:\\DATA\\OVERLAYS"},
        {"C:\\DATA\\OVERLAYS.DBF", 1, 1, "C:\\DATA\\OVERLAYS.DBF"},
        {"D:LONGFILENAME.DBF", 0, 0, "LONGFILE"},
        {"dir/a.b.dbf", 0, 0, "a.b"},
        {"dir.x/name", 1, 0, "dir.x/name"},
        {"name", 0, 0, "name"},
    };
    for (const auto &c : cases) {
        std::string out;
        u4basename(out, c.path, c.dir, c.ext);
        EXPECT_EQ(out, c.want) << c.path << " " << c.dir << c.ext;
    }
    for (int c = 0; c < 256; ++c) {
        const bool want = (c < 128 && std::isalnum(c)) || c == '.' || c == '\\' || c == '_';
        EXPECT_EQ(u4namechar(static_cast<char>(c)), want ? 1 : 0) << c;
    }
}

int16_t compare_ints(const void *a, const void *b) {
    const int x = *static_cast<const int *>(a), y = *static_cast<const int *>(b);
    // Comparing avoids both the overflow of a subtraction and the loss in narrowing it: 65536 - 0
    // would become 0 in an int16_t and look equal.
    return static_cast<int16_t>(x > y ? 1 : x < y ? -1 : 0);
}

struct wide {
    int key;
    char payload[200];
};
int16_t compare_wide(const void *a, const void *b) {
    return compare_ints(&static_cast<const wide *>(a)->key, &static_cast<const wide *>(b)->key);
}

TEST(U4Sort, SortsEveryShapeOfInput) {
    std::mt19937 rng(7);
    // Lengths 0, 1 and 2 are the edge cases. The shapes are random, rising, falling, many
    // duplicates among three values, and all equal; the fixed seed of rng gives the same input on
    // each run.
    for (int n = 0; n <= 40; ++n) {
        for (int shape = 0; shape < 5; ++shape) {
            std::vector<int> v(static_cast<size_t>(n));
            for (int k = 0; k < n; ++k) {
                switch (shape) {
                case 0: v[static_cast<size_t>(k)] = static_cast<int>(rng() % 1000); break;
                case 1: v[static_cast<size_t>(k)] = k; break;
                case 2: v[static_cast<size_t>(k)] = n - k; break;
                case 3: v[static_cast<size_t>(k)] = static_cast<int>(rng() % 3); break;
                default: v[static_cast<size_t>(k)] = 5; break;
                }
            }
            std::vector<int> want = v;
            std::sort(want.begin(), want.end());
            u4sort(v.data(), static_cast<int16_t>(n), sizeof(int), compare_ints);
            EXPECT_EQ(v, want) << "n " << n << " shape " << shape;
        }
    }
    std::vector<int> big(5000);
    for (int &x : big) x = static_cast<int>(rng() % 100000);
    std::vector<int> want = big;
    std::sort(want.begin(), want.end());
    u4sort(big.data(), static_cast<int16_t>(big.size()), sizeof(int), compare_ints);
    EXPECT_EQ(big, want);

    // Two equal elements stay as they were; elements wider than 104 bytes.
    wide two[2] = {{1, "first"}, {1, "second"}};
    u4sort(two, 2, sizeof(wide), compare_wide);
    EXPECT_STREQ(two[0].payload, "first");
    std::vector<wide> ws(50);
    for (size_t k = 0; k < ws.size(); ++k) {
        // The payload spells out the key, so an element that was moved just in part shows up after
        // the sort as a payload that disagrees with its key. With 50 elements and 20 possible
        // keys, duplicates are certain.
        ws[k].key = static_cast<int>(rng() % 20);
        std::snprintf(ws[k].payload, sizeof ws[k].payload, "%d", ws[k].key);
    }
    u4sort(ws.data(), static_cast<int16_t>(ws.size()), sizeof(wide), compare_wide);
    for (size_t k = 0; k < ws.size(); ++k) {
        if (k > 0) {
            EXPECT_LE(ws[k - 1].key, ws[k].key);
        }
        EXPECT_EQ(std::to_string(ws[k].key), ws[k].payload);
    }
}

TEST(U4Messages, AnEmptyTextBlanksThePreviousOne) {
    uint8_t *mem = pc_text_memory();
    ASSERT_NE(mem, nullptr);
    auto row = [&](int r) {
        std::string s;
        for (int c = 0; c < 80; ++c) s += static_cast<char>(mem[r * 160 + 2 * c]);
        return s;
    };
    for (int c = 0; c < 80; ++c) mem[24 * 160 + 2 * c] = '#';
    u4getmessage("ABCDEFGH");
    EXPECT_EQ(row(24).substr(0, 9), "ABCDEFGH#");
    u4getmessage("");
    // The eight cells of the last message are blanked and the ninth keeps its mark: the blanking
    // goes by the length of the previous text, not by the row.
    EXPECT_EQ(row(24).substr(0, 9), "        #");
    u4getmessage(nullptr);
    EXPECT_EQ(row(24).substr(0, 9), "        #") << "nothing to blank any more";
    u4menumessage(std::string(90, 'M').c_str());
    EXPECT_EQ(row(24), std::string(80, 'M')) << "at most 80 characters";
    u4menumessage("X");
    EXPECT_EQ(row(24), "X" + std::string(79, ' '));
}

}  // namespace
