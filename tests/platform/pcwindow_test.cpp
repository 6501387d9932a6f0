// The window screen under Xvfb: a program in the window receives typed keys,
// F-keys with modifiers and a mouse click, draws, and a screenshot of the
// window shows exactly the adapter's picture.  The test runs its own binary
// as that program (the disabled test WindowChild.Run) inside xvfb-run.
#include <gtest/gtest.h>
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/pcgraph.h"
#include "platform/pckey.h"
#include "platform/pcmouse.h"
#include "platform/pcscreen.h"
#include "platform/pcscreen_impl.h"
#include "platform/pcvideo.h"
#include "tests/common/png_read.h"
#include "tests/common/test_skip.h"

namespace {

bool have(const char *tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string slurp(const std::string &path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The program in the window: draws, logs every key word and left click,
// saves its picture after Alt-X and ends at the next Esc.
TEST(WindowChild, DISABLED_Run) {
    const char *dir = std::getenv("PCL_TEST_DIR");
    ASSERT_NE(dir, nullptr);
    const std::string d(dir);
    pc_start();
    ASSERT_EQ(pc_screen(), PC_SCREEN_WINDOW);
    // Text mode first: 80 x 25 cells in the 8 x 16 face, no cursor.
    uint8_t *text = pc_text_memory();
    const char *sample = "Text mode \x01 \xB1\xB2\xDB \xC9\xCD\xBB";
    for (int i = 0; sample[i]; ++i) {
        text[2 * (2 * 80 + 3 + i)] = uint8_t(sample[i]);
        text[2 * (2 * 80 + 3 + i) + 1] = uint8_t(0x1E + i % 3);
    }
    pc_video_set_cursor(30, 0);
    pc_touch();
    pc_present();
    pc_save_picture((d + "/text.png").c_str());
    std::fclose(std::fopen((d + "/textready").c_str(), "w"));
    EXPECT_EQ(pc_key_read(), 0x3920);   // Space
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    ASSERT_EQ(graphresult(), grOk);
    setcolor(14);
    rectangle(10, 10, 629, 469);
    setfillstyle(SOLID_FILL, 4);
    bar(100, 100, 300, 200);
    setcolor(11);
    circle(450, 300, 90);
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    outtextxy(120, 220, "WINDOW SCREEN");
    pc_set_shift_flags(PC_NUM_LOCK);
    pc_present();
    FILE *log = std::fopen((d + "/keys.txt").c_str(), "w");
    ASSERT_NE(log, nullptr);
    std::fclose(std::fopen((d + "/ready").c_str(), "w"));
    uint16_t buttons;
    pc_mouse_reset(&buttons);
    unsigned previous = 0;
    bool saved = false;
    for (;;) {
        int16_t x, y;
        const unsigned b = pc_mouse_status(&x, &y);
        if ((b & 1) && !(previous & 1)) std::fprintf(log, "click %d %d\n", x, y);
        previous = b;
        if (!pc_key_waiting()) continue;
        const uint16_t k = pc_key_read();
        if (saved && k == 0x011B) break;
        std::fprintf(log, "%04X\n", k);
        std::fflush(log);
        if (k == 0x4F31) pc_set_shift_flags(0);   // Num Lock off: the keypad moves
        if (k == 0x2D00) {
            setcolor(10);
            line(0, 479, 639, 0);
            pc_present();
            pc_save_picture((d + "/picture.png").c_str());
            std::fclose(std::fopen((d + "/done").c_str(), "w"));
            saved = true;
        }
    }
    // Closing the window: the first close arrives as Esc, the second ends
    // the run through pc_exit (exit code 1).
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    std::fprintf(log, "close %04X\n", pc_key_read());
    std::fclose(log);
    SDL_PushEvent(&quit);
    for (;;) (void)pc_key_read();
}

// A test that finds something missing: skipped on a bare machine, failed
// where everything is meant to be there.
TEST(SkipChild, DISABLED_Missing) { TEST_SKIP_MISSING("no such tool"); }

TEST(WindowScreen, AMissingToolFailsWhereEverythingIsRequired) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    const std::string run = std::string("'") + self +
                            "' --gtest_also_run_disabled_tests --gtest_filter=SkipChild.DISABLED_Missing"
                            " >/dev/null 2>&1";
    struct row { const char *env; bool fails; };
    for (const row &r : {row{"env -u CI -u HAZ_REQUIRE_ALL", false}, row{"env -u HAZ_REQUIRE_ALL CI=true", true},
                         row{"env -u CI HAZ_REQUIRE_ALL=1", true}, row{"env -u HAZ_REQUIRE_ALL CI=false", false}}) {
        const int rc = std::system((std::string(r.env) + " " + run).c_str());
        EXPECT_EQ(rc != 0, r.fails) << r.env;
    }
}

// The program for the lock test: logs the lock flags at start, then each
// key word with the lock flags after it, until Esc.
TEST(WindowChild, DISABLED_Locks) {
    const char *dir = std::getenv("PCL_TEST_DIR");
    ASSERT_NE(dir, nullptr);
    const std::string d(dir);
    pc_start();
    ASSERT_EQ(pc_screen(), PC_SCREEN_WINDOW);
    FILE *log = std::fopen((d + "/locks.txt").c_str(), "w");
    ASSERT_NE(log, nullptr);
    const auto locks = [] { return pc_shift_flags() & (PC_NUM_LOCK | PC_CAPS_LOCK); };
    std::fprintf(log, "start %02X\n", locks());
    std::fflush(log);
    std::fclose(std::fopen((d + "/ready").c_str(), "w"));
    for (;;) {
        const uint16_t k = pc_key_read();
        if (k == 0x011B) break;
        std::fprintf(log, "%04X %02X\n", k, locks());
        std::fflush(log);
    }
    std::fclose(log);
}

// Under Xvfb (kept from resetting between clients, so its lock state
// stays): with Caps Lock on and Num Lock off on the host keyboard the window
// starts with those flags, so a gives A.  Locks changed while another window
// has the focus (here the root) are taken when the window gains it again:
// then a stays a and the keypad 7 key gives its digit.
TEST(WindowScreen, LockFlagsFollowTheHostKeyboard) {
    for (const char *tool : {"xvfb-run", "xdotool", "timeout"})
        if (!have(tool)) TEST_SKIP_MISSING(tool << " is not installed");
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    char dir_template[] = "/tmp/pclocksXXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string dir(dir_template);
    const std::string script = dir + "/run.sh";
    {
        std::ofstream s(script);
        s << "cd " << dir << "\n"
          << "xdotool key Caps_Lock; sleep 0.2\n"
          << "ASAN_OPTIONS=detect_leaks=0 PCL_SCREEN=window PCL_TITLE=pclockstest PCL_TEST_DIR=" << dir
          << " '" << self
          << "' --gtest_also_run_disabled_tests --gtest_filter=WindowChild.DISABLED_Locks"
             " > child.log 2>&1 &\n"
          << "pid=$!\n"
          << "wait_for() { for i in $(seq 600); do [ -f \"$1\" ] && return 0; sleep 0.05; done; return 1; }\n"
          << "wait_for ready || { kill $pid; exit 2; }\n"
          << "wid=$(xdotool search --name pclockstest | head -1)\n"
          << "root=$(xdotool search --maxdepth 0 --name '' | head -1)\n"
          << "xdotool windowfocus --sync $wid; sleep 0.3\n"
          << "xdotool key a; sleep 0.2\n"
          << "xdotool windowfocus $root; sleep 0.3\n"
          << "xdotool key Caps_Lock Num_Lock; sleep 0.2\n"
          << "xdotool windowfocus --sync $wid; sleep 0.3\n"
          << "xdotool key a KP_Home; sleep 0.2\n"
          << "xdotool key Escape\n"
          << "wait $pid; echo $? > child.rc\n";
    }
    const std::string cmd = "timeout 60 xvfb-run -a -s '-noreset -screen 0 1400x1100x24' sh " + script +
                            " > " + dir + "/xvfb.log 2>&1";
    const int rc = std::system(cmd.c_str());
    ASSERT_EQ(rc, 0) << slurp(dir + "/xvfb.log") << slurp(dir + "/child.log");
    EXPECT_EQ(slurp(dir + "/locks.txt"),
              "start 40\n"        // Caps Lock on, Num Lock off, as the host's
              "1E41 40\n"         // a with Caps Lock
              "1E61 20\n"         // after the focus: Caps Lock off, Num Lock on
              "4737 20\n")        // the keypad 7 key with Num Lock: the digit
        << slurp(dir + "/child.log");
    EXPECT_EQ(slurp(dir + "/child.rc"), "0\n");
    std::system(("rm -rf " + dir).c_str());
}

TEST(WindowScreen, KeysMouseAndPicture) {
    for (const char *tool : {"xvfb-run", "xdotool", "import", "timeout"})
        if (!have(tool)) TEST_SKIP_MISSING(tool << " is not installed");
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    char dir_template[] = "/tmp/pcwindowXXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string dir(dir_template);
    const std::string script = dir + "/run.sh";
    {
        std::ofstream s(script);
        s << "cd " << dir << "\n"
          << "ASAN_OPTIONS=detect_leaks=0 PCL_SCREEN=window PCL_TITLE=pcwindowtest PCL_TEST_DIR=" << dir
          << " '" << self
          << "' --gtest_also_run_disabled_tests --gtest_filter=WindowChild.DISABLED_Run"
             " > child.log 2>&1 &\n"
          << "pid=$!\n"
          << "wait_for() { for i in $(seq 600); do [ -f \"$1\" ] && return 0; sleep 0.05; done; return 1; }\n"
          << "wait_for textready || { kill $pid; exit 2; }\n"
          << "wid=$(xdotool search --name pcwindowtest | head -1)\n"
          << "xdotool mousemove --window $wid 20 20; sleep 0.5\n"
          << "import -window $wid textshot.png\n"
          << "xdotool key space\n"
          << "wait_for ready || { kill $pid; exit 3; }\n"
          << "sleep 0.3\n"
          << "xdotool type --delay 40 'Hi'\n"
          << "xdotool key --delay 40 F1 shift+F1 ctrl+F1 alt+F1 ctrl+a ctrl+Prior Return\n"
          << "xdotool key --delay 40 shift+Tab alt+1 ctrl+Left KP_End\n"
          << "sleep 0.4; xdotool key KP_End\n"
          << "xdotool mousemove --window $wid 200 100; sleep 0.2; xdotool click 1; sleep 0.3\n"
          << "xdotool key alt+x\n"
          << "wait_for done || { kill $pid; exit 4; }\n"
          << "sleep 0.3; import -window $wid shot.png\n"
          << "xdotool key Escape\n"
          << "wait $pid; echo $? > child.rc\n";
    }
    const std::string cmd = "timeout 60 xvfb-run -a -s '-screen 0 1400x1100x24' sh " + script +
                            " > " + dir + "/xvfb.log 2>&1";
    const int rc = std::system(cmd.c_str());
    ASSERT_EQ(rc, 0) << slurp(dir + "/xvfb.log") << slurp(dir + "/child.log");
    const std::string keys = slurp(dir + "/keys.txt");
    EXPECT_EQ(keys,
              "2348\n1769\n"                       // H i
              "3B00\n5400\n5E00\n6800\n"           // F1 with Shift, Ctrl, Alt
              "1E01\n8400\n1C0D\n"                 // Ctrl-A, Ctrl-PgUp, Enter
              "0F00\n7800\n7300\n"                 // Shift-Tab, Alt-1, Ctrl-Left
              "4F31\n4F00\n"                       // keypad 1 with Num Lock on, then off
              "click 100 50\n"                     // window pixels at twice the size
              "2D00\n"                             // Alt-X
              "close 011B\n");                     // the first close is Esc
    EXPECT_EQ(slurp(dir + "/child.rc"), "1\n") << "the second close ends the run";
    int32_t pw, ph, sw, sh;
    std::vector<uint32_t> picture, shot;
    // Text mode: 640 x 400 centred in the 1280 x 960 window at twice the size.
    ASSERT_TRUE(read_png(dir + "/text.png", &pw, &ph, picture));
    ASSERT_TRUE(read_png(dir + "/textshot.png", &sw, &sh, shot));
    ASSERT_EQ(pw, 640);
    ASSERT_EQ(ph, 400);
    ASSERT_EQ(sw, 1280);
    ASSERT_EQ(sh, 960);
    int text_lit = 0;
    for (uint32_t c : picture) text_lit += c != 0;
    EXPECT_GT(text_lit, 2000) << "the text picture shows the cells";
    int text_wrong = 0;
    for (int32_t y = 0; y < 800; ++y)
        for (int32_t x = 0; x < 1280; ++x)
            text_wrong += shot[std::size_t(y + 80) * 1280 + std::size_t(x)] !=
                          picture[std::size_t(y / 2) * 640 + std::size_t(x / 2)];
    EXPECT_EQ(text_wrong, 0) << "the text screen as its picture shows it";
    EXPECT_EQ(shot[10 * 1280 + 10], 0u) << "black around the picture";
    ASSERT_TRUE(read_png(dir + "/picture.png", &pw, &ph, picture));
    ASSERT_TRUE(read_png(dir + "/shot.png", &sw, &sh, shot));
    ASSERT_EQ(pw, 640);
    ASSERT_EQ(ph, 480);
    ASSERT_EQ(sw, 1280);
    ASSERT_EQ(sh, 960);
    int lit = 0;
    for (uint32_t c : picture) lit += c != 0;
    EXPECT_GT(lit, 1000) << "the picture shows the drawing";
    int wrong = 0;
    for (int32_t y = 0; y < sh; ++y)
        for (int32_t x = 0; x < sw; ++x)
            wrong += shot[std::size_t(y) * 1280 + std::size_t(x)] !=
                     picture[std::size_t(y / 2) * 640 + std::size_t(x / 2)];
    EXPECT_EQ(wrong, 0) << "every window pixel is its picture pixel, scaled by 2";
    std::system(("rm -rf " + dir).c_str());
}

double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

void touch_file(const std::string &path) { std::fclose(std::fopen(path.c_str(), "w")); }

// The program of the close-flag run: a drawing pass without polls, a pass
// polling pc_key_poll after every line until a key arrives, then two window
// closes under the close-flag rule.  Logs what it saw.
TEST(WindowChild, DISABLED_CloseFlag) {
    const char *dir = std::getenv("PCL_TEST_DIR");
    ASSERT_NE(dir, nullptr);
    const std::string d(dir);
    pc_set_close_rule(PC_CLOSE_FLAG);
    pc_start();
    ASSERT_EQ(pc_screen(), PC_SCREEN_WINDOW);
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    ASSERT_EQ(graphresult(), grOk);
    FILE *log = std::fopen((d + "/log.txt").c_str(), "w");
    ASSERT_NE(log, nullptr);
    // Drawing alone: presents come from the drawing calls' bounded rate.
    uint64_t p0 = pc_presents;
    auto t0 = std::chrono::steady_clock::now();
    long lines = 0;
    while (ms_since(t0) < 1500) {
        setcolor(int(lines % 15) + 1);
        line(int32_t(lines % 640), 0, 639 - int32_t(lines % 640), 479);
        ++lines;
    }
    std::fprintf(log, "draw %ld lines %.0f ms %llu presents\n", lines, ms_since(t0),
                 (unsigned long long)(pc_presents - p0));
    // A pass that polls after every line, ended by a key.
    touch_file(d + "/passing");
    p0 = pc_presents;
    t0 = std::chrono::steady_clock::now();
    lines = 0;
    while (!pc_key_poll() && ms_since(t0) < 20000) {
        setcolor(int(lines % 15) + 1);
        line(int32_t(lines % 640), 0, 639 - int32_t(lines % 640), 479);
        ++lines;
    }
    const double polled_ms = ms_since(t0);
    const uint64_t polled_presents = pc_presents - p0;
    const unsigned polled_key = pc_key_count() ? pc_key_read() : 0u;
    std::fprintf(log, "poll %04X %ld lines %.0f ms %llu presents\n", polled_key, lines, polled_ms,
                 (unsigned long long)polled_presents);
    // The first close arrives as Esc and raises the flag.
    std::fprintf(log, "flag before %d\n", pc_close_requested() ? 1 : 0);
    std::fflush(log);
    touch_file(d + "/closing");
    const uint16_t first = pc_key_read();
    std::fprintf(log, "close %04X flag %d\n", first, pc_close_requested() ? 1 : 0);
    std::fflush(log);
    touch_file(d + "/closed");
    // A second close (the program is ending): no key, no exit.
    t0 = std::chrono::steady_clock::now();
    int keys = 0;
    while (!exists(d + "/closed2") && ms_since(t0) < 20000) keys += pc_key_waiting();
    t0 = std::chrono::steady_clock::now();
    while (ms_since(t0) < 500)
        if (pc_key_waiting()) {
            (void)pc_key_read();
            ++keys;
        }
    std::fprintf(log, "second close %d keys flag %d\n", keys, pc_close_requested() ? 1 : 0);
    std::fclose(log);
    closegraph();
}

// The close-flag rule in a real window: closes are requested as a window
// manager does; the first gives Esc and the flag, the second nothing and
// the program ends itself (exit 0).  Also the presents of drawing passes:
// a few a second, with or without the cheap poll, and the poll sees a key.
TEST(WindowScreen, CloseFlagRuleAndBoundedPresents) {
    for (const char *tool : {"xvfb-run", "xdotool", "timeout"})
        if (!have(tool)) GTEST_SKIP() << tool << " is not installed";
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    char dir_template[] = "/tmp/pcwindowXXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string dir(dir_template);
    const std::string closer = std::string(HAZ_SOURCE_DIR) + "/tests/platform/wm_close.py";
    {
        std::ofstream s(dir + "/run.sh");
        s << "cd " << dir << "\n"
          << "py=/usr/bin/python3; [ -x $py ] || py=python3\n"
          << "ASAN_OPTIONS=detect_leaks=0 PCL_SCREEN=window PCL_TITLE=pcwindowclose PCL_TEST_DIR=" << dir
          << " '" << self
          << "' --gtest_also_run_disabled_tests --gtest_filter=WindowChild.DISABLED_CloseFlag"
             " > child.log 2>&1 &\n"
          << "pid=$!\n"
          << "wait_for() { for i in $(seq 600); do [ -f \"$1\" ] && return 0; sleep 0.05; done; return 1; }\n"
          << "wait_for passing || { kill $pid; exit 2; }\n"
          << "wid=$(xdotool search --name pcwindowclose | head -1)\n"
          << "xdotool mousemove --window $wid 20 20; sleep 1; xdotool key x\n"
          << "wait_for closing || { kill $pid; exit 3; }\n"
          << "sleep 0.2; $py " << closer << " $wid || { kill $pid; exit 4; }\n"
          << "wait_for closed || { kill $pid; exit 5; }\n"
          << "$py " << closer << " $wid; sleep 0.3; touch closed2\n"
          << "wait $pid; echo $? > child.rc\n";
    }
    const std::string cmd = "timeout 90 xvfb-run -a -s '-screen 0 1400x1100x24' sh " + dir +
                            "/run.sh > " + dir + "/xvfb.log 2>&1";
    const int rc = std::system(cmd.c_str());
    ASSERT_EQ(rc, 0) << slurp(dir + "/xvfb.log") << slurp(dir + "/child.log");
    EXPECT_EQ(slurp(dir + "/child.rc"), "0\n") << "no close ends the run" << slurp(dir + "/child.log");
    std::istringstream log(slurp(dir + "/log.txt"));
    std::string word;
    long lines = 0, presents = 0;
    double ms = 0;
    unsigned key = 0;
    log >> word >> lines >> word >> ms >> word >> presents >> word;
    ASSERT_EQ(word, "presents") << slurp(dir + "/log.txt");
    std::printf("drawing: %ld lines in %.0f ms, %ld presents\n", lines, ms, presents);
    EXPECT_GT(lines, 1000);
    EXPECT_LE(presents, long(ms / 200) + 2) << "drawing presents a few times a second";
    log >> word >> std::hex >> key >> std::dec >> lines >> word >> ms >> word >> presents >> word;
    ASSERT_EQ(word, "presents") << slurp(dir + "/log.txt");
    std::printf("polling pass: %ld lines in %.0f ms, %ld presents\n", lines, ms, presents);
    EXPECT_EQ(key, 0x2D78u) << "the poll saw the key typed during the pass";
    EXPECT_LE(presents, long(ms / 200) + 2) << "polls present a few times a second";
    std::string rest;
    std::getline(log, rest);
    std::getline(log, rest);
    EXPECT_EQ(rest, "flag before 0");
    std::getline(log, rest);
    EXPECT_EQ(rest, "close 011B flag 1") << "the first close is Esc and the flag";
    std::getline(log, rest);
    EXPECT_EQ(rest, "second close 0 keys flag 1") << "the second close gives nothing";
    std::system(("rm -rf " + dir).c_str());
}

}  // namespace
