// Entry pools and the library's set-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "datafile/d4base.h"
#include "datafile/d4file.h"
#include "datafile/h4pool.h"
#include "datafile/w4window.h"
#include "tests/common/script_run.h"

namespace {

// Releases the pool when the test body is left, also when a failed ASSERT returns early. Tests
// pass the address of p because growth replaces the block; the destructor therefore reads the
// pointer as it stands at the end.
struct owned_pool {
    entry_pool p = nullptr;
    ~owned_pool() { h4release(p); }
};

// Both helpers look the links up afresh on each call, so no link address is kept across a growth.
// A result of -1 marks the end of the list.
int16_t newer(entry_pool p, int16_t e) { return h4links(p, e)->newer; }
int16_t older(entry_pool p, int16_t e) { return h4links(p, e)->older; }

TEST(H4Pool, CreateTakesAtLeastOneOfEverything) {
    // Counts and steps below 1 are raised to 1, and sizes below 4 to 4. The last column is
    // capacity plus step: a count of 0 with step 3 gives 1 entry, then 1 + 3 = 4.
    struct { int16_t count, size, step, capacity, entry_size, grown; } cases[] = {
        {0, 10, 3, 1, 10, 4},
        {-5, 10, 3, 1, 10, 4},
        {4, 0, 2, 4, 4, 6},   // an entry holds at least its two links
        {4, 3, 2, 4, 4, 6},
        {4, 12, 0, 4, 12, 5},
        {4, 12, -1, 4, 12, 5},
    };
    for (const auto &c : cases) {
        owned_pool pool;
        ASSERT_EQ(h4create(&pool.p, c.count, c.size, c.step), 0);
        EXPECT_EQ(h4capacity(pool.p), c.capacity);
        EXPECT_EQ(h4entry_size(pool.p), c.entry_size);
        EXPECT_EQ(h4free_head(pool.p), 0);
        // Takes one entry more than the capacity, so the last call has to grow the pool. Passing
        // -1 starts a new list each time, and the numbers come out in rising order from 0.
        for (int i = 0; i <= c.capacity; ++i) ASSERT_EQ(h4get(&pool.p, -1), i);
        EXPECT_EQ(h4capacity(pool.p), c.grown) << "grows by the step";
    }
}

TEST(H4Pool, GrowthKeepsEntriesAndHandsOutNewOnesInOrder) {
    owned_pool pool;
    ASSERT_EQ(h4create(&pool.p, 2, 10, 3), 0);
    const int16_t a = h4get(&pool.p, -1);
    const int16_t b = h4get(&pool.p, a);
    // The first 4 bytes of an entry are its two links. A size of 10 leaves 6 bytes of data, which
    // the six letters fill without a terminator.
    std::memcpy(h4addr(pool.p, a) + 4, "first.", 6);
    std::memcpy(h4addr(pool.p, b) + 4, "second", 6);
    const entry_pool before = pool.p;
    // Entries 0 and 1 fill the pool, so this call grows it from 2 to 5 and the next two use up 3
    // and 4.
    EXPECT_EQ(h4get(&pool.p, b), 2);
    EXPECT_NE(pool.p, before) << "the block moved";
    EXPECT_EQ(h4capacity(pool.p), 5);
    EXPECT_EQ(h4get(&pool.p, 2), 3);
    EXPECT_EQ(h4get(&pool.p, 3), 4);
    EXPECT_EQ(std::memcmp(h4addr(pool.p, a) + 4, "first.", 6), 0);
    EXPECT_EQ(std::memcmp(h4addr(pool.p, b) + 4, "second", 6), 0);
    EXPECT_EQ(newer(pool.p, b), 2);
    EXPECT_EQ(older(pool.p, 2), b);
    EXPECT_EQ(h4get(&pool.p, -1), 5);
    EXPECT_EQ(h4capacity(pool.p), 8);
}

TEST(H4Pool, ListsLinkUnlinkAndFree) {
    owned_pool pool;
    ASSERT_EQ(h4create(&pool.p, 4, 8, 2), 0);
    const int16_t a = h4get(&pool.p, -1);
    const int16_t c = h4get(&pool.p, a);
    const int16_t b = h4get(&pool.p, a);   // placed between a and c
    EXPECT_EQ(older(pool.p, a), -1);
    EXPECT_EQ(newer(pool.p, a), b);
    EXPECT_EQ(older(pool.p, b), a);
    EXPECT_EQ(newer(pool.p, b), c);
    EXPECT_EQ(older(pool.p, c), b);
    EXPECT_EQ(newer(pool.p, c), -1);

    // A freed entry comes back cleared past its links.
    std::memset(h4addr(pool.p, b) + 4, 0xAB, 4);
    // Returns the older neighbour and joins a to c. Entry 3 was never taken, yet the next h4get
    // hands out b again: the entry freed last is reused first.
    EXPECT_EQ(H4FREE(&pool.p, b), a);
    EXPECT_FALSE(h4in_use(pool.p, b));
    EXPECT_EQ(newer(pool.p, a), c);
    EXPECT_EQ(older(pool.p, c), a);
    EXPECT_EQ(h4get(&pool.p, a), b);
    const uint8_t zero[4] = {};
    EXPECT_EQ(std::memcmp(h4addr(pool.p, b) + 4, zero, 4), 0);

    // Free results: older neighbour, else newer, else -1.
    EXPECT_EQ(H4FREE(&pool.p, a), b);
    EXPECT_EQ(H4FREE(&pool.p, c), b);
    EXPECT_EQ(H4FREE(&pool.p, b), -1);
}

TEST(H4Pool, FreeChainFromAnyMemberFreesTheWholeList) {
    // Starts from the oldest, the middle and the newest entry in turn, so the chain has to be
    // followed in both directions.
    for (int start = 0; start < 3; ++start) {
        owned_pool pool;
        ASSERT_EQ(h4create(&pool.p, 5, 6, 2), 0);
        const int16_t other = h4get(&pool.p, -1);   // a separate list
        int16_t e[3];
        e[0] = h4get(&pool.p, -1);
        e[1] = h4get(&pool.p, e[0]);
        e[2] = h4get(&pool.p, e[1]);
        h4freechain(&pool.p, e[start]);
        for (int16_t k : e) EXPECT_FALSE(h4in_use(pool.p, k)) << "start " << start;
        EXPECT_TRUE(h4in_use(pool.p, other));
        // The free list is sound: every freed entry comes back once.
        int16_t got[4];
        // The three freed entries and the unused entry 4 are all that is free. An entry lost from
        // the free list would force a growth beyond 5.
        for (int16_t &g : got) g = h4get(&pool.p, -1);
        EXPECT_EQ(h4capacity(pool.p), 5);
        // The order of reuse is left open. Four different numbers from 1 to 4 can only be 1, 2, 3
        // and 4.
        std::sort(std::begin(got), std::end(got));
        EXPECT_EQ(got[0], 1);
        EXPECT_EQ(got[3], 4);
        EXPECT_TRUE(std::adjacent_find(std::begin(got), std::end(got)) == std::end(got));
    }
}

TEST(H4Pool, RelinkBeforeAndAfter) {
    owned_pool pool;
    ASSERT_EQ(h4create(&pool.p, 6, 8, 2), 0);
    const int16_t x = h4get(&pool.p, -1);
    const int16_t a = h4get(&pool.p, x);
    const int16_t e = h4get(&pool.p, -1);

    // A last argument of 1 puts e on the older side of a, and 0 puts it on the newer side. The
    // result is the entry that was placed.
    EXPECT_EQ(h4link(&pool.p, a, e, 1), e);   // x, e, a
    EXPECT_EQ(newer(pool.p, x), e);
    EXPECT_EQ(older(pool.p, e), x);
    EXPECT_EQ(newer(pool.p, e), a);
    EXPECT_EQ(older(pool.p, a), e);
    EXPECT_EQ(newer(pool.p, a), -1);

    // x is the oldest entry here, so taking it out must also make e the new head.
    EXPECT_EQ(h4link(&pool.p, a, x, 0), x);   // e, a, x: moved within its list
    EXPECT_EQ(older(pool.p, e), -1);
    EXPECT_EQ(newer(pool.p, e), a);
    EXPECT_EQ(newer(pool.p, a), x);
    EXPECT_EQ(older(pool.p, x), a);
    EXPECT_EQ(newer(pool.p, x), -1);

    EXPECT_EQ(h4link(&pool.p, a, a, 1), a);    // nothing happens
    EXPECT_EQ(h4link(&pool.p, a, -1, 1), -1);
    EXPECT_EQ(newer(pool.p, a), x);

    // Returns the older neighbour as H4FREE does, but the entry keeps its number and does not go
    // back to the free list.
    EXPECT_EQ(h4unlink(&pool.p, a), e);        // e, x; a alone and in use
    EXPECT_TRUE(h4in_use(pool.p, a));
    EXPECT_EQ(newer(pool.p, a), -1);
    EXPECT_EQ(older(pool.p, a), -1);
    EXPECT_EQ(newer(pool.p, e), x);
    EXPECT_EQ(older(pool.p, x), e);
    EXPECT_EQ(h4unlink(&pool.p, -1), -1);
}

TEST(H4Pool, BadFreesAndOversizedPoolsEndTheProgram) {
    // Each body returns 3 only if the faulty call comes back. The expected exit code is 1, so a
    // missed error shows up as a different code.
    struct { const char *name; int number; const char *text; int (*body)(); } cases[] = {
        {"an entry freed twice", 950, "H4FREE",
         [] {
             entry_pool p = nullptr;
             h4create(&p, 3, 8, 1);
             const int16_t a = h4get(&p, -1);
             h4get(&p, a);
             H4FREE(&p, a);
             H4FREE(&p, a);
             return 3;
         }},
        {"a number outside the pool", 950, "H4FREE",
         [] {
             entry_pool p = nullptr;
             h4create(&p, 3, 8, 1);
             // Three entries are numbered 0 to 2, so 3 is the first number outside.
             H4FREE(&p, 3);
             return 3;
         }},
        {"a pool over 65504 bytes", 920, "h4create()",
         [] {
             entry_pool p = nullptr;
             // 1000 entries of 66 bytes need 66000 bytes, over the limit at creation.
             h4create(&p, 1000, 66, 1);
             return 3;
         }},
        {"a pool growing over 65504 bytes", 920, "h4create()",
         [] {
             entry_pool p = nullptr;
             h4create(&p, 1, 32000, 1);
             // The first call uses the only entry and the second grows the pool to 64000 bytes,
             // which still fits. The third would need 96000 and fails, reported under h4create()
             // although h4get was called.
             h4get(&p, -1);
             h4get(&p, -1);
             h4get(&p, -1);
             return 3;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const script_result r = run_script(
            [&c] {
                d4startup();
                return c.body();
            },
            "key Enter\n");
        EXPECT_EQ(r.exit_code, 1) << r.err;
        ASSERT_GE(r.screen.size(), 5u);
        EXPECT_NE(r.screen[1].find("Error Number:    " + std::to_string(c.number)),
                  std::string::npos);
        EXPECT_NE(r.screen[4].find(c.text), std::string::npos) << r.screen[4];
    }
}

TEST(H4Pool, StartupCreatesTheLibraryPoolsOnce) {
    d4startup();   // other tests may have set the library up already
    ASSERT_NE(database_table, nullptr);
    // Capacities are lower bounds because earlier tests may have made these pools grow; entry
    // sizes are fixed at creation and compared exactly.
    EXPECT_GE(h4capacity(database_table), 10);
    EXPECT_EQ(h4entry_size(database_table), int16_t(sizeof(database_entry)));
    EXPECT_GE(h4capacity(index_table), 10);
    EXPECT_EQ(h4entry_size(index_table), INDEX_ENTRY_SIZE);
    EXPECT_GE(h4capacity(block_table), 12);
    EXPECT_EQ(h4entry_size(block_table), INDEX_BLOCK_SIZE);
    EXPECT_EQ(expr_work_size, 3000);
    EXPECT_EQ(expr_work_end, expr_work + 3000);
    ASSERT_NE(window_table, nullptr);
    const window_entry *w = w4entry(error_window);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->top, 0);
    EXPECT_EQ(w->left, 0);
    EXPECT_EQ(w->height, 25);
    EXPECT_EQ(w->width, 80);

    const entry_pool databases = database_table, windows = window_table;
    // A repeated set-up returns -1 and ignores its sizes: the pools stay at their addresses and
    // the work area stays at 3000, not 100.
    EXPECT_EQ(d4startup_sized(50, 50, 50, 100), -1);
    EXPECT_EQ(d4startup(), -1);
    EXPECT_EQ(database_table, databases);
    EXPECT_EQ(window_table, windows);
    EXPECT_EQ(expr_work_size, 3000);
}

}  // namespace
