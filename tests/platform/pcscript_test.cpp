// The script screen: key names, typed text, the end of the script, the text
// command, the virtual clock and console output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pcclock.h"
#include "platform/pcfile.h"
#include "platform/pcgraph.h"
#include "platform/pckey.h"
#include "platform/pcmouse.h"
#include "platform/pcscreen.h"
#include "platform/pcscreen_impl.h"
#include "platform/pcvideo.h"
#include "tests/common/png_read.h"
#include "tests/common/script_run.h"

namespace {

void say(const std::string &s) { (void)pc_write(1, s.data(), uint32_t(s.size())); }

std::string hex4(unsigned v) {
    static const char *d = "0123456789ABCDEF";
    std::string s;
    for (int i = 12; i >= 0; i -= 4) s += d[(v >> i) & 15];
    return s;
}

// Reads key words until the script's end stops the run.
int echo_keys() {
    for (;;) say(hex4(pc_key_read()) + " ");
}

TEST(ScriptScreen, KeysArriveInOrderAndAWaitAfterTheEndExits86) {
    const script_result r = run_script(echo_keys,
                                       "# keys by name, then typed text\n"
                                       "key F1 Shift-F3\n"
                                       "\n"
                                       "key Alt-X\n"
                                       "key Ctrl-PgUp\n"
                                       "type Hi é\n"
                                       "key Enter\n");
    EXPECT_EQ(r.exit_code, PC_EXIT_SCRIPT_END);
    ASSERT_EQ(r.screen.size(), 25u);
    EXPECT_EQ(r.screen[0], "3B00 5600 2D00 8400 2348 1769 3920 0082 1C0D");
    EXPECT_EQ(r.out, r.screen[0] + " ");   // console output is copied to standard output
    EXPECT_NE(r.err.find("ended"), std::string::npos);
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);   // one line
}

TEST(ScriptScreen, PollingAfterTheEndIsBounded) {
    const script_result r = run_script([] {
        long polls = 0;
        while (!pc_key_waiting()) ++polls;
        return 0;
    }, "");
    EXPECT_EQ(r.exit_code, PC_EXIT_SCRIPT_END);
    // A program that reads its keys and returns ends as it likes.
    const script_result ok = run_script([] { return pc_key_read() == 0x011B ? 7 : 1; }, "key Esc\n");
    EXPECT_EQ(ok.exit_code, 7);
}

TEST(ScriptScreen, DiscardingWaitingKeysLeavesTheRestOfTheScript) {
    const script_result r = run_script([] {
        std::string got;
        got += char(pc_key_read());
        while (pc_kbhit()) (void)pc_getch();   // throw away type-ahead
        while (!pc_key_waiting()) {
        }
        got += char(pc_key_read());
        got += char(pc_getch());
        say(got);
        return 0;
    }, "key a\nkey b\ntype c\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.screen[0], "abc");
}

TEST(ScriptScreen, TextCommandCapturesTheScreenAtTheNextPoll) {
    char templ[] = "/tmp/pcscript_test.XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    const std::string dir = templ;
    const script_result r = run_script([] {
        say("before");
        (void)pc_key_waiting();   // the text command runs here
        say(" after");
        return pc_key_read() == 0x1E61 ? 0 : 1;
    }, "text " + dir + "/shot.txt\nkey a\n");
    EXPECT_EQ(r.exit_code, 0);
    std::ifstream in(dir + "/shot.txt");
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str().substr(0, 7), "before\n");
    EXPECT_EQ(r.screen[0], "before after");
    std::remove((dir + "/shot.txt").c_str());
    rmdir(dir.c_str());
}

std::string slurp(const std::string &path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A text or picture line after an input line runs when the program next asks
// for input, after it acted on that input, never in the call that delivered
// it.  The program acts on a key, the release of a click, or a clock tick.
TEST(ScriptScreen, LinesAfterAnInputRunOnceTheProgramActedOnIt) {
    char templ[] = "/tmp/pcscript_test.XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    const std::string dir = templ;
    for (const char *input : {"key a", "type a", "click left 16 16", "tick 3"}) {
        const std::string shot = dir + "/shot.txt";
        std::remove(shot.c_str());
        const script_result r = run_script([] {
            uint16_t buttons;
            (void)pc_mouse_reset(&buttons);
            const uint32_t t0 = pc_ticks();
            bool down = false;
            for (;;) {
                if (pc_key_waiting()) {
                    (void)pc_key_read();
                    break;
                }
                int16_t x, y;
                if (pc_mouse_status(&x, &y) & 1) down = true;
                else if (down) break;
                if (pc_ticks() - t0 >= 3) break;
            }
            say("acted");
            return pc_key_read() == 0x011B ? 0 : 1;   // the text line runs here
        }, std::string(input) + "\ntext " + shot + "\nkey Esc\n");
        EXPECT_EQ(r.exit_code, 0) << input << r.err;
        EXPECT_EQ(slurp(shot).substr(0, 6), "acted\n") << input;
    }
    rmdir(dir.c_str());
}

// The picture after a key shows what the program drew for that key.
TEST(ScriptScreen, PictureAfterAKeyShowsTheDrawingItCaused) {
    char templ[] = "/tmp/pcscript_test.XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    const std::string dir = templ;
    const script_result r = run_script([] {
        int driver = DETECT, mode = 0;
        initgraph(&driver, &mode, "");
        if (graphresult() != grOk) return 2;
        (void)pc_key_read();
        setfillstyle(SOLID_FILL, 4);
        bar(100, 100, 199, 149);
        (void)pc_key_read();
        setfillstyle(SOLID_FILL, 2);
        bar(300, 100, 399, 149);
        (void)pc_key_read();
        return 0;
    }, "key a\npicture " + dir + "/one.png\nkey b\npicture " + dir + "/two.png\nkey c\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    int32_t w, h;
    std::vector<uint32_t> one, two;
    ASSERT_TRUE(read_png(dir + "/one.png", &w, &h, one));
    ASSERT_EQ(w, 640);
    ASSERT_TRUE(read_png(dir + "/two.png", &w, &h, two));
    const std::size_t red = 120 * 640 + 150, green = 120 * 640 + 350;
    EXPECT_NE(one[red], 0u) << "the first key's drawing";
    EXPECT_EQ(one[green], 0u) << "not yet the second's";
    EXPECT_EQ(two[red], one[red]);
    EXPECT_NE(two[green], 0u);
    EXPECT_NE(two[green], two[red]);
    std::remove((dir + "/one.png").c_str());
    std::remove((dir + "/two.png").c_str());
    rmdir(dir.c_str());
}

TEST(ScriptScreen, BadScriptsStopWithTheirOwnCode) {
    for (const char *script : {"key NoSuchKey\n", "jump 3\n", "mouse press thumb\n", "tick x\n"}) {
        const script_result r = run_script([] { return 0; }, script);
        EXPECT_EQ(r.exit_code, PC_EXIT_SCRIPT_BAD) << script;
        EXPECT_NE(r.err.find("line 1"), std::string::npos) << script;
        EXPECT_EQ(r.screen.size(), 25u) << script << ": the text at exit is written all the same";
    }
}

// PCL_TEXT_AT_EXIT is written however the run ends: also when a signal from
// outside ends it, which then takes its own course.
TEST(ScriptScreen, TheTextAtExitIsWrittenWhenASignalEndsTheRun) {
    for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
        static int which;
        which = sig;
        const script_result r = run_script(
            [] {
                const char text[] = "Killed while waiting";
                pc_console_write(text, sizeof text - 1);
                ::raise(which);
                return 0;
            },
            "key Enter\n");
        EXPECT_EQ(r.exit_code, 128 + sig) << "the signal ends the run";
        ASSERT_EQ(r.screen.size(), 25u) << sig;
        EXPECT_EQ(r.screen[0], "Killed while waiting") << sig;
    }
}

TEST(ScriptScreen, VirtualClockStartsFixedAndMovesWithTicksAndDelays) {
    const script_result r = run_script([] {
        char text[25];
        pc_datetext(text);
        say(std::string(text) + "\n");
        const uint32_t t0 = pc_ticks();
        say(std::to_string(t0) + "\n");
        (void)pc_key_read();
        const uint32_t t1 = pc_ticks();
        say(std::to_string(t1 - t0) + "\n");
        pc_delay(1000);   // 18.2 ticks
        say(std::to_string(pc_ticks() - t1) + "\n");
        pc_date d;
        pc_getdate(&d);
        pc_time t;
        pc_gettime(&t);
        say(std::to_string(d.year) + "-" + std::to_string(d.month) + "-" + std::to_string(d.day) +
            " " + std::to_string(t.hour) + ":" + std::to_string(t.minute) + ":" +
            std::to_string(t.second) + "\n");
        return 0;
    }, "tick 20\nkey a\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.screen[0], "Thu Jun 15 10:00:00 1995");
    EXPECT_EQ(r.screen[1], "655433");   // 10 hours at 1193180/65536 ticks a second
    // 20 ticks, plus the few milliseconds the waits for input count.
    EXPECT_EQ(r.screen[2], "20");
    EXPECT_EQ(r.screen[3], "18");
    EXPECT_EQ(r.screen[4], "1995-6-15 10:0:2");
}

TEST(ScriptScreen, MouseCommandsReachTheMouseDriver) {
    const script_result r = run_script([] {
        uint16_t buttons;
        if (pc_mouse_reset(&buttons) != 0xFFFF) return 1;
        int16_t x = 0, y = 0;
        for (int i = 0; i < 100; ++i) {
            if (pc_mouse_status(&x, &y) == 1) break;
        }
        say(std::to_string(x) + "," + std::to_string(y));
        uint16_t count = 0;
        for (int i = 0; i < 100 && pc_mouse_status(&x, &y) != 0; ++i) {
        }
        pc_mouse_release_info(0, &count, &x, &y);
        say(" " + std::to_string(count));
        return pc_key_read() == 0x011B ? 0 : 2;
    }, "mouse move 80 40\nclick left 160 96\nkey Esc\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.screen[0], "160,96 1");
}

TEST(ScriptScreen, IsTheDefaultWithoutDisplayOrTerminal) {
    const script_result r = run_script([] {
        unsetenv("PCL_SCREEN");
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        pc_stop();
        (void)setsid();   // no controlling terminal either
        pc_start();   // standard input and output are files here
        return pc_screen() == PC_SCREEN_SCRIPT ? 0 : 1;
    }, "");
    EXPECT_EQ(r.exit_code, 0);
}

}  // namespace

// The parser's own answer, as tests and the fuzz target see it: the first
// bad line's number and reason, an empty script after it, and the run going
// on; a sound script replaces the one before and is taken from its start.
TEST(ScriptScreen, ScriptsTakenInRunNameTheirBadLine) {
    const script_result r = run_script([] {
        struct {
            const char *script;
            int line;
        } cases[] = {
            {"key Enter\n", 0},
            {"# note\n\nkey Enter\r\nclick left 1 2\n", 0},
            {"key Enter\n\nkey NoSuchKey\n", 3},
            {"key Enter\njump\n", 2},
            {"tick -1\n", 1},
            {"flags 100\n", 1},
            {"mouse move 1\n", 1},
            {"text   \n", 1},
            {"key Esc\ntype \xff\n", 2},
        };
        for (const auto &c : cases) {
            std::string why;
            const int line = pc_script_use(c.script, &why);
            if (line != c.line || (line != 0) == why.empty()) return 10;
            if (line != 0 && !pc_script_ended()) return 11;
        }
        if (pc_script_use("key a\nkey b\n", nullptr) != 0) return 12;
        const uint16_t a = pc_key_read(), b = pc_key_read();
        return (a & 0xFF) == 'a' && (b & 0xFF) == 'b' && pc_script_ended() ? 0 : 13;
    }, "key x\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
}
