// The clock: virtual moment, tick arithmetic, the English date text.
#include "platform/pcclock.h"

#include <gtest/gtest.h>
#include <time.h>

#include <string>

namespace {

// Switches the clock to its virtual moment for one test and puts back the mode it found, so that
// tests running later see the same kind of clock as before.
struct VirtualClock : ::testing::Test {
    bool was = false;
    void SetUp() override {
        was = pc_clock_is_virtual();
        pc_clock_set_virtual(true);
    }
    void TearDown() override { pc_clock_set_virtual(was); }
};

TEST_F(VirtualClock, TicksAndDaysRollOver) {
    char text[25];
    pc_datetext(text);
    EXPECT_STREQ(text, "Thu Jun 15 10:00:00 1995");
    // 10:00 is 36000 s; times 1193180 / 65536 ticks a second that is 655433.35, and the fraction
    // is dropped.
    EXPECT_EQ(pc_ticks(), 655433u);
    pc_clock_advance_ticks(18);
    EXPECT_EQ(pc_ticks(), 655451u);
    pc_time t;
    pc_gettime(&t);
    EXPECT_EQ(t.second, 0);   // 18 ticks are 0.989 s
    EXPECT_EQ(t.hundredths, 98);
    pc_delay(14 * 3600 * 1000);   // past midnight
    pc_date d;
    pc_getdate(&d);
    EXPECT_EQ(d.day, 16);
    EXPECT_EQ(d.weekday, 5);
    EXPECT_LT(pc_ticks(), 100u);
    // June has 30 days, so 16 days after the 16th is 2 July; the time of day stays within the
    // first second.
    pc_delay(16u * 24 * 3600 * 1000);   // into July
    pc_getdate(&d);
    EXPECT_EQ(d.month, 7);
    EXPECT_EQ(d.day, 2);
    pc_datetext(text);
    EXPECT_STREQ(text, "Sun Jul  2 00:00:00 1995");
}

TEST(RealClock, TicksFollowLocalTimeAndTheDateTextIsEnglish) {
    if (pc_clock_is_virtual()) pc_clock_set_virtual(false);
    const time_t now = time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    const double secs = tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec;
    const double want = secs * 1193180.0 / 65536.0;
    const double got = double(pc_ticks());
    // 40 ticks are about 2.2 s: room for the part of a second that want lacks and for the time
    // between the two readings.
    EXPECT_NEAR(got, want, 40.0);
    char text[25];
    pc_datetext(text);
    char expect[32];
    strftime(expect, sizeof expect, "%a %b %e", &tm);   // C locale in tests
    EXPECT_EQ(std::string(text, 10), std::string(expect));
    EXPECT_EQ(text[13], ':');
    EXPECT_EQ(std::string(text + 20), std::to_string(tm.tm_year + 1900));
}

}  // namespace
