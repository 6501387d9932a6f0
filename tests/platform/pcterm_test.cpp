// The terminal screen's decoding of what a terminal sends.
#include "platform/pcterm.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/pckey.h"
#include "platform/pcfile.h"
#include "platform/pcscreen.h"
#include "platform/pcvideo.h"

namespace {

TEST(TerminalKeys, DecodingTable) {
    struct Case {
        std::string bytes;
        int result;
        uint16_t word;
        size_t used;
    } cases[] = {
        {"a", 1, 0x1E61, 1},          {"A", 1, 0x1E41, 1},          {"\r", 1, 0x1C0D, 1},
        {"\t", 1, 0x0F09, 1},         {"\x7f", 1, 0x0E08, 1},       {"\x03", 1, 0x2E03, 1},
        {"\x01", 1, 0x1E01, 1},       {"\x1a", 1, 0x2C1A, 1},       {"\x11", 1, 0x1011, 1},
        {"\x1b[A", 1, 0x4800, 3},     {"\x1b[B", 1, 0x5000, 3},     {"\x1b[C", 1, 0x4D00, 3},
        {"\x1b[D", 1, 0x4B00, 3},     {"\x1bOA", 1, 0x4800, 3},     {"\x1b[H", 1, 0x4700, 3},
        {"\x1b[F", 1, 0x4F00, 3},     {"\x1b[1~", 1, 0x4700, 4},    {"\x1b[4~", 1, 0x4F00, 4},
        {"\x1b[2~", 1, 0x5200, 4},    {"\x1b[3~", 1, 0x5300, 4},    {"\x1b[5~", 1, 0x4900, 4},
        {"\x1b[6~", 1, 0x5100, 4},    {"\x1bOP", 1, 0x3B00, 3},     {"\x1bOS", 1, 0x3E00, 3},
        {"\x1b[15~", 1, 0x3F00, 5},   {"\x1b[21~", 1, 0x4400, 5},   {"\x1b[23~", 1, 0x8500, 5},
        {"\x1b[24~", 1, 0x8600, 5},   {"\x1b[[A", 1, 0x3B00, 4},    {"\x1b[Z", 1, 0x0F00, 3},
        {"\x1b[1;5D", 1, 0x7300, 6},  {"\x1b[1;5C", 1, 0x7400, 6},  {"\x1b[5;5~", 1, 0x8400, 6},
        {"\x1b[6;5~", 1, 0x7600, 6},  {"\x1b[1;5H", 1, 0x7700, 6},  {"\x1b[1;5F", 1, 0x7500, 6},
        {"\x1b[1;2P", 1, 0x5400, 6},  {"\x1b[13;2~", 1, 0x5600, 7}, {"\x1b[1;5P", 1, 0x5E00, 6},
        {"\x1b[21;3~", 1, 0x7100, 7}, {"\x1b[1;3A", 1, 0x9800, 6},  {"\x1b[1;2A", 1, 0x4800, 6},
        {"\x1bO5P", 1, 0x5E00, 4},    {"\x1b[3;5~", 1, 0x9300, 6},  {"\x1bx", 1, 0x2D00, 2},
        {"\x1b" "1", 1, 0x7800, 2},   {"\x1b\x1b[A", 1, 0x011B, 1}, {"\xc3\xa9", 1, 0x0082, 2},
        {"\x1b", 0, 0, 0},            {"\x1b[", 0, 0, 0},           {"\x1b[1;5", 0, 0, 0},
        {"\xc3", 0, 0, 0},            {"\x1b[99~", -1, 0, 5},       {"\x1b[1;5X", -1, 0, 6},
        {"abc", 1, 0x1E61, 1},        {"\x1bOM", 1, 0xE00D, 3},
        // Reports and private sequences are dropped whole, never typed;
        // a control byte inside a sequence ends it and stays a key.
        {"\x1b[?1;2c", -1, 0, 7},    {"\x1b[<0;10;5M", -1, 0, 10}, {"\x1b[>1;2c", -1, 0, 7},
        {"\x1b[1 q", -1, 0, 5},      {"\x1b[1\x03", -1, 0, 3},      {"\x1b[?", 0, 0, 0},
    };
    for (const Case &c : cases) {
        uint16_t w = 0;
        size_t used = 99;
        const int r = pc_term_decode(reinterpret_cast<const uint8_t *>(c.bytes.data()), c.bytes.size(),
                                     &w, &used);
        EXPECT_EQ(r, c.result) << testing::PrintToString(c.bytes);
        if (r == 1) {
            EXPECT_EQ(w, c.word) << testing::PrintToString(c.bytes);
        }
        if (r != 0) {
            EXPECT_EQ(used, c.used) << testing::PrintToString(c.bytes);
        }
    }
}

TEST(TerminalKeys, AnyBytesDecodeWithinTheirLengthAndMakeProgress) {
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return uint8_t(seed >> 16);
    };
    static const uint8_t alphabet[] = {0x1B, '[', 'O', ';', '1', '2', '5', '~', 'A', 'P', 0xC3, 0xA9, 'x', 0x7F};
    for (int round = 0; round < 20000; ++round) {
        uint8_t buf[12];
        const size_t len = 1 + next() % sizeof buf;
        for (size_t i = 0; i < len; ++i)
            buf[i] = (next() & 1) ? alphabet[next() % sizeof alphabet] : next();
        uint16_t w;
        size_t used = 0;
        const int r = pc_term_decode(buf, len, &w, &used);
        ASSERT_LE(used, len);
        if (r != 0) {
            ASSERT_GE(used, 1u);
        }
    }
}

TEST(TerminalKeys, KeypadFollowsNumLock) {
    const uint8_t saved = pc_shift_flags();
    const uint8_t *p8 = reinterpret_cast<const uint8_t *>("\x1bOx");
    uint16_t w;
    size_t used;
    pc_set_shift_flags(PC_NUM_LOCK);
    ASSERT_EQ(pc_term_decode(p8, 3, &w, &used), 1);
    EXPECT_EQ(w, 0x4838);
    pc_set_shift_flags(0);
    ASSERT_EQ(pc_term_decode(p8, 3, &w, &used), 1);
    EXPECT_EQ(w, 0x4800);
    pc_set_shift_flags(saved);
}

// Runs 'child' on a fresh pseudo-terminal with the terminal screen; the
// parent types 'input', drains the output and waits (bounded).  With 'kill_it'
// the child is sent that signal once its input is typed.  The pseudo-terminal's
// modes after the child ended say whether it was restored.
struct PtyRun {
    int status = -1;
    tcflag_t lflag = 0, iflag = 0;
    std::string output;
};

PtyRun run_on_pty(int (*child)(int), const std::string &input, int kill_it) {
    PtyRun r;
    int pipefd[2];
    if (pipe(pipefd) != 0) return r;
    int master = -1;
    struct termios cooked;
    cfmakeraw(&cooked);
    cooked.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    cooked.c_iflag |= ICRNL | IXON;
    cooked.c_oflag |= OPOST;
    const pid_t pid = forkpty(&master, nullptr, &cooked, nullptr);
    if (pid < 0) return r;
    if (pid == 0) {
        close(pipefd[0]);
        setenv("PCL_SCREEN", "terminal", 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        pc_stop();   // whatever screen the test program had is not the child's
        pc_start();
        if (write(pipefd[1], "s", 1) != 1) _exit(99);
        pc_exit(child(pipefd[1]));
    }
    close(pipefd[1]);
    char c;
    struct pollfd started = {pipefd[0], POLLIN, 0};
    if (poll(&started, 1, 10000) == 1 && read(pipefd[0], &c, 1) == 1) {
        if (write(master, input.data(), input.size()) != ssize_t(input.size())) return r;
        if (kill_it) {
            usleep(100000);
            kill(pid, kill_it);
        }
    }
    for (int i = 0; i < 1000; ++i) {
        char buf[4096];
        struct pollfd p = {master, POLLIN, 0};
        while (poll(&p, 1, 0) == 1) {
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            r.output.append(buf, size_t(n));
        }
        if (waitpid(pid, &r.status, WNOHANG) == pid) break;
        if (i == 999) {
            kill(pid, SIGKILL);
            waitpid(pid, &r.status, 0);
        }
        usleep(10000);
    }
    struct termios after;
    if (tcgetattr(master, &after) == 0) {
        r.lflag = after.c_lflag;
        r.iflag = after.c_iflag;
    }
    close(master);
    close(pipefd[0]);
    return r;
}

int read_three_keys(int) {
    const uint16_t a = pc_key_read(), b = pc_key_read(), c = pc_key_read();
    return (a == 0x7300) | (b == 0x1E61) << 1 | (c == 0x2E03) << 2 | (pc_key_waiting() ? 8 : 0);
}

int wait_forever(int) {
    for (;;) (void)pc_key_read();
}

TEST(TerminalScreen, RawKeysAndTheTerminalRestoredOnExitAndOnSignals) {
    // Ctrl-C arrives as a key and ends nothing; the modes come back at exit.
    PtyRun r = run_on_pty(read_three_keys, "\x1b[1;5Da\x03", 0);
    ASSERT_TRUE(WIFEXITED(r.status)) << r.status;
    EXPECT_EQ(WEXITSTATUS(r.status), 7);
    EXPECT_TRUE(r.lflag & ICANON);
    EXPECT_TRUE(r.lflag & ECHO);
    EXPECT_TRUE(r.lflag & ISIG);
    EXPECT_TRUE(r.iflag & IXON);
    EXPECT_NE(r.output.find("\x1b[?1049l"), std::string::npos);   // left the alternate screen
    // A fatal signal restores the modes and still ends the program by it.
    // Any signal whose default is to end the process counts, not only the
    // usual ones.
    for (const int sig : {SIGTERM, SIGPIPE, SIGUSR1, SIGALRM}) {
        r = run_on_pty(wait_forever, "", sig);
        ASSERT_TRUE(WIFSIGNALED(r.status)) << sig << " " << r.status;
        EXPECT_EQ(WTERMSIG(r.status), sig);
        EXPECT_TRUE(r.lflag & ICANON) << sig;
        EXPECT_TRUE(r.lflag & ECHO) << sig;
    }
}

// A burst of keys longer than the 16-word queue: every key arrives, in
// order; what finds the queue full waits in the terminal until there is room.
int read_a_burst(int) {
    usleep(300000);   // the whole burst is typed before the first read
    std::string got;
    while (pc_key_waiting()) got += char(pc_key_read() & 0xFF);
    const std::string want = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                             "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const size_t typed = std::getenv("BURST") ? size_t(std::atoi(std::getenv("BURST"))) : 0;
    if (got == want.substr(0, typed)) return 0;
    return got.size() < 100 ? int(got.size()) : 100;
}

TEST(TerminalScreen, ABurstOfKeysIsNotCutAtTheQueue) {
    const std::string all = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                            "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // 20 as pasted; 124, more than the screen's own buffer of pending bytes.
    for (const size_t n : {size_t(20), all.size()}) {
        setenv("BURST", std::to_string(n).c_str(), 1);
        const PtyRun r = run_on_pty(read_a_burst, all.substr(0, n), 0);
        unsetenv("BURST");
        ASSERT_TRUE(WIFEXITED(r.status)) << r.status;
        EXPECT_EQ(WEXITSTATUS(r.status), 0) << n << " typed, keys read (when not all)";
    }
}

// The bell reaches the terminal, and the cursor's shape follows the video
// BIOS cursor: scan lines 6-7 an underline, 4-7 and 0-7 a block; the
// terminal's own style comes back at the end.
int bell_and_shapes(int) {
    (void)pc_write(1, "\a", 1);
    pc_video_cursor_shape(6, 7);
    pc_touch();
    pc_present();
    pc_video_cursor_shape(4, 7);
    pc_touch();
    pc_present();
    pc_video_cursor_shape(6, 7);
    pc_touch();
    pc_present();
    pc_video_cursor_shape(0, 7);
    pc_touch();
    pc_present();
    return 0;
}

TEST(TerminalScreen, TheBellAndTheCursorShapeReachTheTerminal) {
    const PtyRun r = run_on_pty(bell_and_shapes, "", 0);
    ASSERT_TRUE(WIFEXITED(r.status)) << r.status;
    EXPECT_NE(r.output.find('\a'), std::string::npos) << "the bell";
    std::string styles;
    for (size_t at = r.output.find(" q"); at != std::string::npos; at = r.output.find(" q", at + 1))
        if (at >= 3 && r.output.compare(at - 3, 2, "\x1b[") == 0) styles += r.output[at - 1];
    EXPECT_EQ(styles, "31310") << "underline, block, underline, block, then the terminal's own";
}

// A drawing pass on the terminal: it changes the text screen and polls
// after every step until a key arrives; the cheap poll sees the typed key
// and the screen is presented only a few times a second meanwhile.
int poll_while_drawing(int) {
    const uint64_t p0 = pc_presents;
    const auto t0 = std::chrono::steady_clock::now();
    uint8_t *text = pc_text_memory();
    unsigned steps = 0;
    while (!pc_key_poll()) {
        text[2 * (steps % 2000)] = uint8_t('0' + steps % 10);
        pc_touch();
        if (++steps > 200000000u) return 3;
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (pc_key_read() != 0x2D78) return 1;
    if (pc_presents - p0 > uint64_t(ms / 200) + 2) return 2;
    return 0;
}

TEST(TerminalScreen, CheapPollSeesKeysAndPresentsRarely) {
    const PtyRun r = run_on_pty(poll_while_drawing, "x", 0);
    ASSERT_TRUE(WIFEXITED(r.status)) << r.status;
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << "1: wrong key, 2: presented too often, 3: no key seen";
}

}  // namespace
