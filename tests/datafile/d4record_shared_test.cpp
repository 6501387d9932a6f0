// Two programs on one data file and its two indexes: seeded random mixes
// of every record call, and the fixed interleavings that once deadlocked
// or broke an index.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "datafile/d4pack.h"
#include "datafile/i4index.h"
#include "platform/pcfile.h"
#include "tests/common/dbf_shared.h"
#include "tests/common/ndx_check.h"
#include "tests/common/ndx_fixture.h"
#include "tests/datafile/dbf_test_support.h"

namespace {

class SharedFile : public DataFileTest {
protected:
    // Opens the shared files in this program.
    bool open_all() {
        return d4openfile(path("S.DBF").c_str()) >= 0 && i4openfile(path("S1.NDX").c_str()) >= 0 &&
               i4openfile(path("S2.NDX").c_str()) >= 0;
    }
    static int64_t now_ns() {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
    }
    // Runs each body in a program of its own; true when both ended with 0
    // within the bound (both are killed after it).
    static bool run_pair(const std::function<int()> &a, const std::function<int()> &b,
                         int seconds, std::string *why) {
        pid_t pids[2];
        const std::function<int()> *bodies[2] = {&a, &b};
        for (int p = 0; p < 2; ++p) {
            pids[p] = fork();
            if (pids[p] == 0) {
                alarm(static_cast<unsigned>(seconds + 5));
                _exit((*bodies[p])());
            }
        }
        const int64_t deadline = now_ns() + int64_t{seconds} * 1000000000;
        bool ok = true;
        for (int p = 0; p < 2; ++p) {
            int status = 0;
            while (waitpid(pids[p], &status, WNOHANG) != pids[p]) {
                if (now_ns() > deadline) {
                    kill(pids[0], SIGKILL);
                    kill(pids[1], SIGKILL);
                    (void)waitpid(pids[p], &status, 0);
                    *why = "no end within the bound (a deadlock)";
                    ok = false;
                    break;
                }
                usleep(2000);
            }
            if (ok && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
                *why = "program " + std::to_string(p) + " status " + std::to_string(status);
                ok = false;
            }
        }
        return ok;
    }
    void put(const std::string &record) {
        std::memcpy(d4entry()->record_buffer, record.data(), record.size());
    }
};

TEST_F(SharedFile, TwoProgramsRandomMixKeepFileAndIndexesInStep) {
    const uint32_t seeds[] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const uint32_t seed : seeds) {
        SCOPED_TRACE(seed);
        ASSERT_TRUE(shared_make(dir, 30));
        std::vector<shared_write> writes;
        std::string why;
        EXPECT_TRUE(shared_run_two(dir, seed, 200, 60, &writes, &why)) << why;
        EXPECT_EQ(shared_check(dir, 30, writes), "");
    }
}

// B holds record 5 from its fetch; A seeks record 5's key and waits for
// that record; B then rewrites record 5.  A seek that kept the index lock
// while it waited for the record made both wait for ever.
TEST_F(SharedFile, SeekWaitingForARecordBeingRewritten) {
    ASSERT_TRUE(shared_make(dir, 30));
    int fetched[2];
    ASSERT_EQ(pipe(fetched), 0);
    std::vector<shared_write> writes;
    int64_t written = 0;
    int times[2];
    ASSERT_EQ(pipe(times), 0);
    auto a = [&]() -> int {
        if (!open_all()) return 2;
        char c;
        if (read(fetched[0], &c, 1) != 1) return 3;
        (void)i4choose(i4named(path("S1.NDX").c_str()));
        if (d4seek("FORMALIN") < 0) return 4;
        if (d4unlock(-1) != 0) return 5;
        return d4closefiles() == 0 ? 0 : 6;
    };
    auto b = [&]() -> int {
        if (!open_all()) return 2;
        if (d4fetch(5) != 0) return 3;
        (void)!write(fetched[1], "f", 1);
        usleep(300000);   // A is waiting for record 5 by now
        put(shared_record("ZINC", 7, "B1"));
        if (d4save(5) != 0) return 4;
        const int64_t t = now_ns();
        (void)!write(times[1], &t, sizeof t);
        if (d4unlock(-1) != 0) return 5;
        return d4closefiles() == 0 ? 0 : 6;
    };
    std::string why;
    EXPECT_TRUE(run_pair(a, b, 20, &why)) << why;
    ASSERT_EQ(read(times[0], &written, sizeof written), static_cast<ssize_t>(sizeof written));
    writes.push_back({5, "B1", false, written});
    EXPECT_EQ(shared_check(dir, 30, writes), "");
    for (int fd : {fetched[0], fetched[1], times[0], times[1]}) close(fd);
}

// The same with a pack: B holds record 5, A's seek waits for it, B packs.
// A seek holding its index lock while it waited left the pack's rebuild
// waiting for that lock for ever.
TEST_F(SharedFile, SeekWaitingBesideAPack) {
    ASSERT_TRUE(shared_make(dir, 30));
    int fetched[2];
    ASSERT_EQ(pipe(fetched), 0);
    auto a = [&]() -> int {
        if (!open_all()) return 2;
        char c;
        if (read(fetched[0], &c, 1) != 1) return 3;
        (void)i4choose(i4named(path("S1.NDX").c_str()));
        if (d4seek("FORMALIN") < 0) return 4;
        if (d4unlock(-1) != 0) return 5;
        return d4closefiles() == 0 ? 0 : 6;
    };
    auto b = [&]() -> int {
        if (!open_all()) return 2;
        if (d4fetch(5) != 0) return 3;
        (void)!write(fetched[1], "f", 1);
        usleep(300000);   // A is waiting for record 5 by now
        if (d4compact() != 0) return 4;
        return d4closefiles() == 0 ? 0 : 6;
    };
    std::string why;
    EXPECT_TRUE(run_pair(a, b, 20, &why)) << why;
    EXPECT_EQ(shared_indexes_agree(dir), "");
    for (int fd : {fetched[0], fetched[1]}) close(fd);
}

// A program that made one seek and then sits idle holds no index lock, so
// another program's append goes through.
TEST_F(SharedFile, AnIdleReaderHoldsNoIndexLock) {
    ASSERT_TRUE(shared_make(dir, 30));
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(20);
        if (!open_all() || d4seek("BENZENE") < 0) _exit(2);
        (void)!write(ready[1], "r", 1);
        char c;
        (void)!read(go[0], &c, 1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    for (const char *name : {"S1.NDX", "S2.NDX"}) {
        const int h = pc_open(path(name).c_str(), PC_READ_WRITE);
        ASSERT_GE(h, 0);
        EXPECT_EQ(pc_lock(h, lock_base, 1), 0) << name;
        (void)pc_unlock(h, lock_base, 1);
        pc_close(h);
    }
    (void)!write(go[1], "g", 1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
}

// A fetched record 5 before B rewrote it; A's rewrite must remove B's keys,
// not the ones A read (which A's read-ahead block still holds).
TEST_F(SharedFile, StaleRewriteRemovesTheStoredKeys) {
    ASSERT_TRUE(shared_make(dir, 30));
    ASSERT_TRUE(open_all());
    ASSERT_EQ(d4fetch(5), 0);
    ASSERT_EQ(d4unlock(-1), 0);
    std::vector<shared_write> writes;
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(20);
        (void)d4closefiles();
        if (!open_all() || d4fetch(5) != 0) _exit(2);
        put(shared_record("XYLENE", 3, "B1"));
        if (d4save(5) != 0 || d4unlock(-1) != 0 || d4closefiles() != 0) _exit(3);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    writes.push_back({5, "B1", false, now_ns()});
    put(shared_record("ZINC", 9, "A1"));
    ASSERT_EQ(d4save(5), 0);
    writes.push_back({5, "A1", false, now_ns()});
    ASSERT_EQ(d4closefiles(), 0);
    EXPECT_EQ(shared_check(dir, 30, writes), "");
}

// An old key that its index does not hold stops the save before anything
// is written, with the report.
TEST_F(SharedFile, AMissingOldKeyStopsTheSave) {
    ASSERT_TRUE(shared_make(dir, 30));
    // S1.NDX without record 5's entry.
    ndx_fixture names;
    names.key_length = 12;
    names.expression = "NAME";
    const char *const all[] = {"ACETONE", "BENZENE", "CHLORINE", "DIOXANE", "ETHANOL",
                               "FORMALIN", "GLYCOL", "HEXANE"};
    for (int k = 1; k <= 30; ++k)
        if (k != 5) names.add(all[k % 8], k);
    ASSERT_TRUE(names.write(path("S1.NDX")));
    const std::string data = dbf_slurp(path("S.DBF"));
    const std::string one = dbf_slurp(path("S1.NDX")), two = dbf_slurp(path("S2.NDX"));
    ASSERT_TRUE(open_all());
    ASSERT_EQ(d4fetch(5), 0);
    put(shared_record("ZINC", 9, "A1"));
    int rc = 0;
    EXPECT_TRUE(dbf_reports(1, [&] { rc = d4save(5); }));
    EXPECT_EQ(rc, -1);
    ASSERT_EQ(d4closefiles(), 0);
    EXPECT_TRUE(dbf_slurp(path("S.DBF")) == data);
    EXPECT_TRUE(dbf_slurp(path("S1.NDX")) == one);
    EXPECT_TRUE(dbf_slurp(path("S2.NDX")) == two);
    EXPECT_EQ(dbf_first_report([&] {
                  (void)open_all();
                  (void)d4fetch(5);
                  put(shared_record("ZINC", 9, "A1"));
                  (void)d4save(5);
              }),
              330);
}

}  // namespace
