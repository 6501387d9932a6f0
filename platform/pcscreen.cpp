// pcscreen: the choice of screen, starting and stopping it, presenting at a
// bounded rate and waiting for input.
//
// Settings (environment variables) the layer reads:
//   PCL_SCREEN        window | terminal | script.  Default: the window where
//                     a display is available (DISPLAY or WAYLAND_DISPLAY),
//                     else the terminal where standard input and output are
//                     terminals or the process has a controlling terminal
//                     (/dev/tty), else the script screen.  A screen that
//                     cannot open falls back to the next of that list.
//   PCL_SCRIPT        the key script of the script screen (none: empty).
//   PCL_TEXT_AT_EXIT  script screen: file that receives the text screen
//                     (UTF-8) when the run ends, however it ends.
//   PCL_ADAPTER       vga | ega: the adapter detected (graphics interface).
//   PCL_PRINTER       device or file that LPT1, LPT1: and PRN open.
//   PCL_MEMORY        bytes the program may take (pcmemory); unset: the
//                     system's available memory.
//   PATH              directories searched by pc_path_search.
// The graphics half also reads PCL_TITLE (window title), PCL_CONSOLEFONTS
// and PCL_HERSHEY (font folders).
//
// Presenting: pc_touch only marks video memory changed; the picture is
// presented when the program waits for or polls input, and otherwise at most
// every PRESENT_MS milliseconds from within pc_touch, never once per drawing
// call.  The cheap poll of long drawing passes (pc_poll_input_bounded) pumps
// the screen's input at most every POLL_MS and presents at the same few
// times a second, so a pass that polls per line costs next to nothing.
#include "platform/pcscreen.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/pcclock.h"
#include "platform/pckey.h"
#include "platform/pcscreen_impl.h"
#include "platform/pcterm.h"
#include "platform/pcvideo.h"

namespace {

constexpr uint64_t PRESENT_MS = 200;
constexpr uint64_t POLL_MS = 20;

const pc_screen_driver *driver = nullptr;
pc_screen_kind kind = PC_SCREEN_NONE;
bool dirty = true;
bool exit_registered = false;
bool starting = false;
uint64_t last_present = 0;
uint64_t last_poll = 0;
unsigned touches = 0;

bool S3OPEN(const pc_screen_driver *d, pc_screen_kind k) {
    if (!d || !d->open || !d->open()) return false;
    driver = d;
    kind = k;
    return true;
}

void S3AT_EXIT() { pc_stop(); }

// PCL_TEXT_AT_EXIT of the script screen is written however the run ends: by
// pc_stop (exit, pc_exit, the end of main), by a script that cannot be used
// (written while the screen opens), and by the signals that end a process
// from outside, whose handler writes it and lets the signal take its course.
// The writing uses only async-signal-safe calls and static storage.
char at_exit_path[4096];
bool at_exit_armed = false;
char at_exit_text[25 * (80 * 3 + 1)];

const int ending_signals[] = {SIGHUP, SIGINT,  SIGQUIT, SIGTERM, SIGABRT,   SIGPIPE, SIGALRM,
                              SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};
struct sigaction saved_actions[sizeof ending_signals / sizeof ending_signals[0]];
bool handlers_on = false;

// Writes the text screen (UTF-8 lines, trailing blanks dropped) to the
// at-exit file; once per run.
void S3WRITE_AT_EXIT() {
    if (!at_exit_armed) return;
    at_exit_armed = false;
    const uint8_t *t = pc_text_memory();
    size_t n = 0;
    for (int r = 0; r < 25; ++r) {
        int end = 80;
        while (end > 0 && (t[(r * 80 + end - 1) * 2] == ' ' || t[(r * 80 + end - 1) * 2] == 0)) --end;
        for (int c = 0; c < end; ++c) {
            const uint32_t u = pc_cp437_unicode[t[(r * 80 + c) * 2]];
            if (u < 0x80) {
                at_exit_text[n++] = char(u);
            } else if (u < 0x800) {
                at_exit_text[n++] = char(0xC0 | (u >> 6));
                at_exit_text[n++] = char(0x80 | (u & 0x3F));
            } else {
                at_exit_text[n++] = char(0xE0 | (u >> 12));
                at_exit_text[n++] = char(0x80 | ((u >> 6) & 0x3F));
                at_exit_text[n++] = char(0x80 | (u & 0x3F));
            }
        }
        at_exit_text[n++] = '\n';
    }
    const int fd = ::open(at_exit_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return;
    for (size_t done = 0; done < n;) {
        const ssize_t w = ::write(fd, at_exit_text + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += size_t(w);
    }
    ::close(fd);
}

void S3RESTORE_HANDLERS() {
    if (!handlers_on) return;
    handlers_on = false;
    for (size_t i = 0; i < sizeof ending_signals / sizeof ending_signals[0]; ++i)
        ::sigaction(ending_signals[i], &saved_actions[i], nullptr);
}

void S3ON_SIGNAL(int sig) {
    const int saved_errno = errno;
    S3WRITE_AT_EXIT();
    S3RESTORE_HANDLERS();
    errno = saved_errno;
    ::raise(sig);   // the signal's own course, with the handler given back
}

// Takes the at-exit file's name while the script screen starts.
void S3ARM_AT_EXIT() {
    const char *path = std::getenv("PCL_TEXT_AT_EXIT");
    at_exit_armed = false;
    if (!path || !*path || std::strlen(path) >= sizeof at_exit_path) return;
    std::memcpy(at_exit_path, path, std::strlen(path) + 1);
    at_exit_armed = true;
}

void S3CATCH_SIGNALS() {
    if (handlers_on || !at_exit_armed) return;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = S3ON_SIGNAL;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < sizeof ending_signals / sizeof ending_signals[0]; ++i) {
        ::sigaction(ending_signals[i], nullptr, &saved_actions[i]);
        // A signal the caller chose to ignore stays ignored.
        if (saved_actions[i].sa_handler == SIG_IGN) continue;
        ::sigaction(ending_signals[i], &sa, nullptr);
    }
    handlers_on = true;
}

}  // namespace

pc_screen_kind pc_screen_now(void) { return kind; }

namespace {
pc_close_rule close_rule = PC_CLOSE_ESC_THEN_EXIT;
bool close_flag = false;
}  // namespace

void pc_set_close_rule(pc_close_rule rule) { close_rule = rule; }
bool pc_close_requested(void) { return close_flag; }
bool pc_close_flag_rule(void) { return close_rule == PC_CLOSE_FLAG; }
void pc_raise_close(void) { close_flag = true; }

void pc_start(void) {
    if (kind != PC_SCREEN_NONE || starting) return;
    starting = true;
    const char *want = std::getenv("PCL_SCREEN");
    const bool has_display = (std::getenv("DISPLAY") && *std::getenv("DISPLAY")) ||
                             (std::getenv("WAYLAND_DISPLAY") && *std::getenv("WAYLAND_DISPLAY"));
    bool done = false;
    if (want && std::strcmp(want, "script") == 0) {
        S3ARM_AT_EXIT();   // a script that cannot be used ends the run here
        done = S3OPEN(pc_script_screen(), PC_SCREEN_SCRIPT);
    } else if (want && std::strcmp(want, "terminal") == 0) {
        done = S3OPEN(pc_terminal_screen(), PC_SCREEN_TERMINAL);
        if (!done) std::fputs("pcl: the terminal screen cannot open here\n", stderr);
    } else if (want && std::strcmp(want, "window") == 0) {
        done = S3OPEN(pc_window_screen(), PC_SCREEN_WINDOW);
        if (!done) std::fputs("pcl: the window screen cannot open here\n", stderr);
    } else if (want && *want) {
        std::fprintf(stderr, "pcl: unknown PCL_SCREEN '%s'\n", want);
    }
    const bool tried = want && (std::strcmp(want, "terminal") == 0 || std::strcmp(want, "window") == 0);
    if (!done && !tried && has_display)
        done = S3OPEN(pc_window_screen(), PC_SCREEN_WINDOW);
    // Standard input or output may be redirected while the process still
    // has its terminal: the screen is then shown there.
    if (!done && pc_term_available()) done = S3OPEN(pc_terminal_screen(), PC_SCREEN_TERMINAL);
    if (!done) {
        S3ARM_AT_EXIT();
        done = S3OPEN(pc_script_screen(), PC_SCREEN_SCRIPT);
    }
    if (kind == PC_SCREEN_SCRIPT) S3CATCH_SIGNALS();
    else at_exit_armed = false;
    if (kind != PC_SCREEN_SCRIPT && pc_clock_is_virtual()) pc_clock_set_virtual(false);
    if (!exit_registered) {
        exit_registered = true;
        std::atexit(S3AT_EXIT);
    }
    starting = false;
    pc_video_init();
    dirty = true;
    pc_present();
}

void pc_stop(void) {
    if (kind == PC_SCREEN_NONE) {
        if (starting) S3WRITE_AT_EXIT();   // the script screen failed to open
        return;
    }
    pc_present();
    const pc_screen_driver *d = driver;
    if (kind == PC_SCREEN_SCRIPT) {
        S3WRITE_AT_EXIT();
        S3RESTORE_HANDLERS();
    }
    kind = PC_SCREEN_NONE;
    driver = nullptr;
    if (d && d->close) d->close();
}

void pc_exit(int code) {
    pc_stop();
    std::fflush(nullptr);
    std::exit(code);
}

pc_screen_kind pc_screen(void) {
    if (kind == PC_SCREEN_NONE) pc_start();
    return kind;
}

uint64_t pc_presents = 0;

void pc_present(void) {
    if (!driver) return;
    if (dirty && driver->present) {
        driver->present();
        ++pc_presents;
    }
    dirty = false;
    last_present = pc_monotonic_ms();
}

void pc_touch(void) {
    dirty = true;
    if (!driver || (++touches & 63) != 0) return;
    if (pc_monotonic_ms() - last_present >= PRESENT_MS) pc_present();
}

void pc_wait_input(uint32_t milliseconds) {
    if (kind == PC_SCREEN_NONE) pc_start();
    if (!driver) return;
    pc_present();
    if (driver->wait_input) driver->wait_input(milliseconds);
}

void pc_poll_input_bounded(void) {
    if (kind == PC_SCREEN_NONE) pc_start();
    if (!driver || !driver->wait_input) return;
    const uint64_t now = pc_monotonic_ms();
    if (now - last_poll < POLL_MS) return;
    last_poll = now;
    if (dirty && now - last_present >= PRESENT_MS) pc_present();
    driver->wait_input(0);
}

namespace {
bool blocking = false;
}

void pc_wait_input_blocking(uint32_t milliseconds) {
    blocking = true;
    pc_wait_input(milliseconds);
    blocking = false;
}

bool pc_input_blocking(void) { return blocking; }

void pc_text_lines(std::vector<std::string> *lines) {
    lines->clear();
    const uint8_t *t = pc_text_memory();
    for (int r = 0; r < 25; ++r) {
        int end = 80;
        while (end > 0 && (t[(r * 80 + end - 1) * 2] == ' ' || t[(r * 80 + end - 1) * 2] == 0)) --end;
        std::string line;
        for (int c = 0; c < end; ++c) pc_cp437_utf8(t[(r * 80 + c) * 2], line);
        lines->push_back(line);
    }
}

int pc_save_text(const char *path) {
    std::vector<std::string> lines;
    pc_text_lines(&lines);
    std::FILE *f = std::fopen(path, "wb");
    if (!f) return -1;
    for (const std::string &l : lines) {
        std::fwrite(l.data(), 1, l.size(), f);
        std::fputc('\n', f);
    }
    return std::fclose(f) == 0 ? 0 : -1;
}
