// The free-memory measure: a set limit less the declared use, the limit
// from PCL_MEMORY, and the system's measure otherwise.
#include "platform/pcmemory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Checks that free memory is the set limit, or the system's measure without one, less the use
// declared so far. Limit and use belong to the whole process, so this test takes back each amount
// it declares. PCL_MEMORY is tested by running this same program again with the variable set; the
// disabled test is what that child runs, and it reports through a temporary file.
TEST(Memory, LimitLessDeclaredUse) {
    pc_memory_set_limit(100000);
    // Later values are compared with this reading and not with 100000, so use declared earlier in
    // the process does not matter.
    const int64_t before = pc_memory_free();
    pc_memory_use(30000);
    EXPECT_EQ(pc_memory_free(), before - 30000);
    pc_memory_use(-30000);
    EXPECT_EQ(pc_memory_free(), before);
    pc_memory_set_limit(1000);
    pc_memory_use(5000);
    EXPECT_EQ(pc_memory_free(), before - 100000 + 1000 - 5000) << "may go below zero";
    pc_memory_use(-5000);
    // No limit: the system's measure, which declared use lowers.
    pc_memory_set_limit(-1);
    const int64_t system = pc_memory_free();
    EXPECT_GT(system, int64_t(1) << 20);
    pc_memory_use(4096);
    EXPECT_EQ(pc_memory_free(), system - 4096) << "small changes are counted, not re-read";
    pc_memory_use(-4096);
}

// The child of the PCL_MEMORY test: writes what the measure says.
TEST(MemoryChild, DISABLED_Report) {
    // An ordinary run skips this test; the parent names the report file in PCL_TEST_OUT.
    const char *out = std::getenv("PCL_TEST_OUT");
    ASSERT_NE(out, nullptr);
    std::FILE *f = std::fopen(out, "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "%lld", (long long)pc_memory_free());
    pc_memory_use(1000);
    std::fprintf(f, " %lld", (long long)pc_memory_free());
    std::fclose(f);
}

TEST(Memory, LimitFromTheEnvironment) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    // readlink does not end the path with a zero, so one byte of the buffer was kept back for it.
    self[n] = 0;
    const std::string out = "/tmp/pcmemory_test." + std::to_string(getpid());
    struct Case { const char *value; bool limit; long long want; } cases[] = {
        {"123456", true, 123456}, {"0", true, 0}, {"12x", false, 0}, {"", false, 0},
        {"-5", false, 0}, {"99999999999999999999999", false, 0},
    };
    for (const Case &c : cases) {
        // Single quotes let the empty value reach the child as a set but empty variable.
        const std::string cmd = std::string("PCL_MEMORY='") + c.value + "' PCL_TEST_OUT=" + out + " '" +
                                self + "' --gtest_also_run_disabled_tests"
                                       " --gtest_filter=MemoryChild.DISABLED_Report > /dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << c.value;
        std::ifstream in(out);
        long long first = -1, second = -1;
        in >> first >> second;
        if (c.limit) {
            // "0" is a real limit: the child reports 0, then -1000 after declaring 1000.
            EXPECT_EQ(first, c.want) << c.value;
            EXPECT_EQ(second, c.want - 1000) << c.value;
        } else {
            // Had "12x" been read as 12, the report would fall below this bound.
            EXPECT_GT(first, 1 << 20) << "not a limit: the system's measure, for '" << c.value << "'";
        }
    }
    std::remove(out.c_str());
}

}  // namespace
