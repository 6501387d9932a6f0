// The keyboard queue, key codes, key names and the keypad.
#include "platform/pckey.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/pcfile.h"
#include "platform/pcscreen.h"
#include "tests/common/script_run.h"

namespace {

// Checks how key names become 16-bit words, how words pass through the shared queue, and how they
// come out whole from pc_key_read or in bytes from pc_getch. The queue and the shift flags outlive
// a single test, so the tests that count keys clear the queue first and the keypad test puts the
// flags back. The last test runs a function under a script, where reading a key moves the script
// on and polling does not.
TEST(Keys, NamesGiveThePcKeyWords) {
    struct Case {
        const char *name;
        // The high byte is the scan code and the low byte the character: "a" is 0x1E with 0x61.
        // Keys without a character, such as Alt-A or F1, have a low byte of 0.
        uint16_t word;
    } cases[] = {
        {"Enter", 0x1C0D}, {"Esc", 0x011B}, {"a", 0x1E61}, {"A", 0x1E41}, {"Alt-A", 0x1E00},
        {"alt-x", 0x2D00}, {"Ctrl-A", 0x1E01}, {"Ctrl-C", 0x2E03}, {"Ctrl-Z", 0x2C1A},
        {"Ctrl-Left", 0x7300}, {"Ctrl-Right", 0x7400}, {"Ctrl-PgUp", 0x8400}, {"Ctrl-PgDn", 0x7600},
        {"Ctrl-Home", 0x7700}, {"Ctrl-End", 0x7500}, {"Alt-1", 0x7800}, {"Alt-9", 0x8000},
        {"Alt-0", 0x8100}, {"Shift-Tab", 0x0F00}, {"Tab", 0x0F09}, {"Backspace", 0x0E08},
        {"F1", 0x3B00}, {"f10", 0x4400}, {"Shift-F1", 0x5400}, {"Shift-F3", 0x5600},
        {"Shift-F10", 0x5D00}, {"Ctrl-F1", 0x5E00}, {"Ctrl-F10", 0x6700}, {"Alt-F1", 0x6800},
        {"Alt-F10", 0x7100}, {"Up", 0x4800}, {"Down", 0x5000}, {"Left", 0x4B00},
        {"Right", 0x4D00}, {"Home", 0x4700}, {"End", 0x4F00}, {"PgUp", 0x4900},
        {"PgDn", 0x5100}, {"Ins", 0x5200}, {"Del", 0x5300}, {"Ctrl-Ins", 0x9200},
        {"Ctrl-Del", 0x9300}, {"Space", 0x3920}, {"7", 0x0837}, {"/", 0x352F},
        {"Shift-1", 0x0221}, {"0x1234", 0x1234}, {"F12", 0x8600},
    };
    for (const Case &c : cases) {
        uint16_t w = 0;
        // Modifier and key names match in either case ("alt-x", "f10"), but a single letter keeps
        // its case: "a" and "A" differ in the low byte.
        ASSERT_TRUE(pc_key_by_name(c.name, &w)) << c.name;
        EXPECT_EQ(w, c.word) << c.name;
    }
    // A name must match as a whole: a modifier without a key, trailing letters, and a hex word of
    // more than four digits are all refused.
    for (const char *bad : {"", "F13", "Ctrl-", "Hyper-A", "Enterx", "0x12345", "ab"}) {
        uint16_t w;
        EXPECT_FALSE(pc_key_by_name(bad, &w)) << bad;
    }
}

TEST(Keys, CodesAndTheTwoHalvesOfExtendedKeys) {
    // A word with a character is reduced to its low byte, 0x1E61 to 0x61; with a low byte of 0 the
    // whole word is the code.
    EXPECT_EQ(pc_key_code(0x1E61), 'a');
    EXPECT_EQ(pc_key_code(0x8400), 0x8400);
    EXPECT_EQ(pc_key_code(0x3B00), KEY_F1);
    EXPECT_EQ(pc_key_code(0x2E03), 3);   // Ctrl-C is an ordinary key
    pc_key_clear();
    pc_key_push(0x3B00);
    pc_key_push(0x1E61);
    EXPECT_EQ(pc_key_count(), 2);
    // An extended key takes two reads, first 0 and then its scan code, while the plain key after
    // it takes one.
    EXPECT_EQ(pc_getch(), 0);
    EXPECT_EQ(pc_getch(), 0x3B);
    EXPECT_EQ(pc_getch(), 'a');
    EXPECT_EQ(pc_key_count(), 0);
}

TEST(Keys, QueueHoldsSixteenAndDropsTheRest) {
    pc_key_clear();
    // Of twenty pushes the words 0x1E00 to 0x1E0F stay and the last four are lost, so a full queue
    // keeps its oldest keys.
    for (int i = 0; i < 20; ++i) pc_key_push(uint16_t(0x1E00 + i));
    EXPECT_EQ(pc_key_count(), 16);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(pc_key_read(), 0x1E00 + i);
    EXPECT_EQ(pc_key_count(), 0);
}

TEST(Keys, KeypadFollowsNumLockAndShift) {
    const uint8_t saved = pc_shift_flags();
    pc_set_shift_flags(PC_NUM_LOCK);
    EXPECT_EQ(pc_shift_flags(), PC_NUM_LOCK);
    EXPECT_EQ(pc_key_keypad('8'), 0x4838);
    pc_set_shift_flags(0);
    EXPECT_EQ(pc_key_keypad('8'), 0x4800);
    EXPECT_EQ(pc_key_keypad('.'), 0x5300);
    pc_set_shift_flags(PC_SHIFT_LEFT);   // Shift with Num Lock off gives digits
    EXPECT_EQ(pc_key_keypad('1'), 0x4F31);
    // Shift reverses Num Lock: with both on, 3 gives the PgDn word 0x5100, with no digit in the
    // low byte.
    pc_set_shift_flags(PC_NUM_LOCK | PC_SHIFT_RIGHT);
    EXPECT_EQ(pc_key_keypad('3'), 0x5100);
    pc_set_shift_flags(saved);
}

// Under the script screen the cheap poll looks only at the key queue: it
// neither takes the script's next key nor runs its picture line, and no
// number of polls ends the run; a key already queued is seen.
TEST(Keys, PollUnderTheScriptLooksOnlyAtTheQueue) {
    char templ[] = "/tmp/pckey_test.XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    const std::string dir = templ;
    // The function's return value comes back as exit_code, so 2, 3 and 4 tell which check failed.
    const script_result r = run_script([] {
        // The script's "key a" is still to come, so a poll that took it would return 2 here.
        for (int i = 0; i < 100000; ++i)
            if (pc_key_poll()) return 2;
        const std::string said = "polled";
        (void)pc_write(1, said.data(), uint32_t(said.size()));
        // This read first carries out the script's text line, which saves the picture with
        // "polled" already on it, and then receives the script's a.
        if (pc_key_read() != 0x1E61) return 3;   // the text line runs here
        pc_key_push(0x011B);
        if (!pc_key_poll() || pc_key_read() != 0x011B) return 4;
        return 0;
    }, "text " + dir + "/t.txt\nkey a\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::FILE *f = std::fopen((dir + "/t.txt").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char line[16] = {};
    EXPECT_NE(std::fgets(line, sizeof line, f), nullptr);
    std::fclose(f);
    EXPECT_STREQ(line, "polled\n") << "the text line waited for the key read";
    // The file has to go first, because rmdir removes only an empty directory.
    std::remove((dir + "/t.txt").c_str());
    rmdir(dir.c_str());
}

}  // namespace
