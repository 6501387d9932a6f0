// pcscript: the script screen, a headless screen driven by a key script.
//
// The key script (file named by PCL_SCRIPT; none = empty) has one command a
// line.  Blank lines and lines starting with '#' are skipped; words are
// separated by blanks; key names and words are matched without regard to
// case.
//
//   key NAME [NAME ...]    keys by name: F1, Shift-F3, Ctrl-PgUp, Alt-X,
//                          Enter, Esc, Tab, Shift-Tab, Backspace, Space, Up,
//                          Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del,
//                          F11, F12, a single character (a, A, 7, /), Ctrl-C,
//                          Alt-1, or a raw key word 0xHHHH
//   type TEXT              the characters of TEXT (the rest of the line after
//                          one blank, UTF-8 turned into code page 437), each
//                          as the key that gives it
//   mouse move X Y         pointer to X, Y in the current mode's mouse units
//   mouse press BUTTON     BUTTON: left, right or middle
//   mouse release BUTTON
//   click BUTTON X Y       move and press, then release at the next step
//   tick N                 move the virtual clock on by N BIOS ticks
//   flags HH               set the BIOS shift flags to the hex byte HH
//   text FILE              save the text screen as UTF-8 lines in FILE
//   picture FILE           save the screen as a PNG picture in FILE
//
// Commands are taken as the program asks for input.  Every wait for input
// and every poll (key waiting?, mouse status) first runs the text, picture
// and flags commands that come next, so those capture the screen at the
// moment the program next looks for input.  Then it may take one input
// command (key, typed character, mouse event, tick): a wait for a key takes
// it at once; a poll takes it when the poll before it found nothing either
// and no key was read since, so that a program that reads and discards all
// waiting keys empties only what was delivered.  A key that finds the
// 16-key queue full waits for room.  The commands after an input command
// wait for the program's next look for input, never run in the same call
// that delivered it: the program has not acted on that input yet, and a
// picture taken then would show the screen one step late.
//
// The clock is virtual while this screen runs: it starts at 1995-06-15
// 10:00:00 (a Thursday) and moves by pc_delay, by tick commands and by the
// waits for input (each counts its milliseconds, at least 1 and at most 5),
// so double clicks can be scripted: two clicks in a row are a double click,
// two clicks with "tick 20" between them are two single clicks.
//
// The end: a program that waits for a key after the script is used up stops
// at once with exit code 86 and a one-line message on standard error; polls
// that find nothing end the run the same way after 10000 of them in a row.
// A script that cannot be read or has a bad line stops the run with exit
// code 85 and a message naming the line.  Console output is copied to the
// real standard output, and with PCL_TEXT_AT_EXIT set the text screen is
// saved to that file however the run ends (tests read it).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/pcclock.h"
#include "platform/pcfile.h"
#include "platform/pckey.h"
#include "platform/pcscreen.h"
#include "platform/pcscreen_impl.h"
#include "platform/pcvideo.h"

namespace {

constexpr unsigned MAX_IDLE_POLLS = 10000;

enum S3KIND { S3KEY, S3MOUSE, S3TICK, S3FLAGS, S3TEXT, S3PICTURE };

struct S3EVENT {
    S3KIND kind;
    uint32_t value;        // key word, buttons, ticks, flags
    int32_t x, y;          // mouse position
    std::string path;      // text and picture files
};

std::vector<S3EVENT> events;
std::size_t next_event = 0;
unsigned idle_polls = 0;    // waits and polls in a row that delivered nothing
unsigned empty_polls = 0;   // polls in a row since a key was read or delivered
bool active = false;

std::vector<std::string> S3WORDS(const std::string &line) {
    std::vector<std::string> w;
    std::string cur;
    for (char c : line) {
        if (c == ' ' || c == '\t') {
            if (!cur.empty()) w.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) w.push_back(cur);
    return w;
}

std::string S3LOWER(std::string s) {
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return s;
}

bool S3NUMBER(const std::string &s, int32_t *out, int base = 10) {
    if (s.empty()) return false;
    std::size_t i = 0;
    bool neg = false;
    if (s[0] == '-' && base == 10) { neg = true; i = 1; }
    if (i >= s.size()) return false;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        int d;
        const char c = s[i];
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        v = v * base + d;
        if (v > 0x7FFFFFFF) return false;
    }
    *out = int32_t(neg ? -v : v);
    return true;
}

unsigned S3BUTTON(const std::string &s) {
    const std::string b = S3LOWER(s);
    return b == "left" ? 1u : b == "right" ? 2u : b == "middle" ? 4u : 0u;
}

// A bad line met while parsing: its number and why.
struct S3ERROR {
    int line = 0;
    std::string why;
};

bool S3FAIL(S3ERROR *bad, int line, const std::string &why) {
    bad->line = line;
    bad->why = why;
    return false;
}

[[noreturn]] void S3REFUSE(const S3ERROR &bad) {
    std::fprintf(stderr, "pcl script: line %d: %s\n", bad.line, bad.why.c_str());
    std::fflush(stderr);
    pc_exit(PC_EXIT_SCRIPT_BAD);
}

// Parses the whole script into events; false at the first bad line (*bad
// names it; the events read so far stay).
bool S3PARSE(const std::string &text, S3ERROR *bad) {
    int32_t mx = 0, my = 0;
    unsigned buttons = 0;
    int number = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::vector<std::string> w = S3WORDS(line);
        if (w.empty() || w[0][0] == '#') continue;
        const std::string cmd = S3LOWER(w[0]);
        if (cmd == "key") {
            if (w.size() < 2) return S3FAIL(bad, number, "key needs a key name");
            for (std::size_t i = 1; i < w.size(); ++i) {
                uint16_t word;
                if (!pc_key_by_name(w[i].c_str(), &word)) return S3FAIL(bad, number, "unknown key '" + w[i] + "'");
                events.push_back(S3EVENT{S3KEY, word, 0, 0, {}});
            }
        } else if (cmd == "type") {
            const std::size_t p = line.find_first_not_of(" \t");
            const std::string t = line.size() > p + 5 ? line.substr(p + 5) : std::string();
            std::size_t i = 0;
            while (i < t.size()) {
                std::size_t used = 0;
                const int c = pc_utf8_cp437(t.data() + i, t.size() - i, &used);
                if (c < 0) return S3FAIL(bad, number, "a character code page 437 does not have");
                i += used;
                events.push_back(S3EVENT{S3KEY, pc_key_for_char(uint8_t(c)), 0, 0, {}});
            }
        } else if (cmd == "mouse") {
            const std::string sub = w.size() > 1 ? S3LOWER(w[1]) : "";
            if (sub == "move" && w.size() == 4) {
                if (!S3NUMBER(w[2], &mx) || !S3NUMBER(w[3], &my)) return S3FAIL(bad, number, "mouse move X Y");
            } else if ((sub == "press" || sub == "release") && w.size() == 3 && S3BUTTON(w[2])) {
                if (sub == "press") buttons |= S3BUTTON(w[2]);
                else buttons &= ~S3BUTTON(w[2]);
            } else {
                return S3FAIL(bad, number, "mouse move X Y | mouse press BUTTON | mouse release BUTTON");
            }
            events.push_back(S3EVENT{S3MOUSE, buttons, mx, my, {}});
        } else if (cmd == "click") {
            if (w.size() != 4 || !S3BUTTON(w[1]) || !S3NUMBER(w[2], &mx) || !S3NUMBER(w[3], &my))
                return S3FAIL(bad, number, "click BUTTON X Y");
            events.push_back(S3EVENT{S3MOUSE, buttons | S3BUTTON(w[1]), mx, my, {}});
            events.push_back(S3EVENT{S3MOUSE, buttons & ~S3BUTTON(w[1]), mx, my, {}});
        } else if (cmd == "tick") {
            int32_t n;
            if (w.size() != 2 || !S3NUMBER(w[1], &n) || n < 0) return S3FAIL(bad, number, "tick N");
            events.push_back(S3EVENT{S3TICK, uint32_t(n), 0, 0, {}});
        } else if (cmd == "flags") {
            int32_t n;
            if (w.size() != 2 || !S3NUMBER(w[1], &n, 16) || n > 255) return S3FAIL(bad, number, "flags HH");
            events.push_back(S3EVENT{S3FLAGS, uint32_t(n), 0, 0, {}});
        } else if (cmd == "text" || cmd == "picture") {
            const std::size_t p = line.find_first_not_of(" \t") + cmd.size();
            std::string path = line.substr(p);
            while (!path.empty() && (path.front() == ' ' || path.front() == '\t')) path.erase(0, 1);
            while (!path.empty() && (path.back() == ' ' || path.back() == '\t')) path.pop_back();
            if (path.empty()) return S3FAIL(bad, number, cmd + " needs a file name");
            events.push_back(S3EVENT{cmd == "text" ? S3TEXT : S3PICTURE, 0, 0, 0, path});
        } else {
            return S3FAIL(bad, number, "unknown command '" + w[0] + "'");
        }
    }
    return true;
}


void S3RESET() {
    events.clear();
    next_event = 0;
    idle_polls = 0;
    empty_polls = 0;
}

bool S3LOAD() {
    S3RESET();
    const char *path = std::getenv("PCL_SCRIPT");
    if (!path || !*path) return true;
    std::FILE *f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "pcl script: cannot read %s\n", path);
        std::fflush(stderr);
        pc_exit(PC_EXIT_SCRIPT_BAD);
    }
    std::string text;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    S3ERROR bad;
    if (!S3PARSE(text, &bad)) S3REFUSE(bad);
    return true;
}

// Runs the commands that need no input up to the next input command.
void S3IMMEDIATE() {
    while (next_event < events.size()) {
        const S3EVENT &e = events[next_event];
        if (e.kind == S3TEXT) {
            if (pc_save_text(e.path.c_str()) != 0)
                std::fprintf(stderr, "pcl script: cannot write %s\n", e.path.c_str());
        } else if (e.kind == S3PICTURE) {
            if (pc_save_picture(e.path.c_str()) != 0)
                std::fprintf(stderr, "pcl script: cannot write %s\n", e.path.c_str());
        } else if (e.kind == S3FLAGS) {
            pc_set_shift_flags(uint8_t(e.value));
        } else {
            break;
        }
        ++next_event;
    }
}

// Delivers one input command; true when something was delivered.
bool S3DELIVER() {
    if (next_event >= events.size()) return false;
    const S3EVENT &e = events[next_event];
    switch (e.kind) {
    case S3KEY: {
        if (pc_key_count() >= 16) return false;   // full: wait for room
        pc_key_push(uint16_t(e.value));
        break;
    }
    case S3MOUSE: pc_mouse_event(e.x, e.y, e.value); break;
    case S3TICK: pc_clock_advance_ticks(e.value); break;
    default: break;
    }
    ++next_event;
    return true;
}

bool S3OPEN() {
    active = true;
    pc_clock_set_virtual(true);
    return S3LOAD();
}

void S3CLOSE() { active = false; }

void S3PRESENT() {}

// A blocking wait takes the next input at once; a poll only when the poll
// before it found nothing either (no key was read in between), so that a
// loop that reads and discards every waiting key ends when the keys typed
// so far are gone instead of eating the rest of the script.
void S3WAIT(uint32_t ms) {
    pc_clock_advance_ms(ms == 0 ? 1 : ms > 5 ? 5 : ms);
    S3IMMEDIATE();
    if (pc_input_blocking() || ++empty_polls >= 2) {
        if (S3DELIVER()) {
            idle_polls = 0;
            empty_polls = 0;
            return;
        }
    }
    if (++idle_polls >= MAX_IDLE_POLLS) pc_script_end("polling for input");
}

const pc_screen_driver driver = {"script", S3OPEN, S3CLOSE, S3PRESENT, S3WAIT};

}  // namespace

const pc_screen_driver *pc_script_screen(void) { return &driver; }

void pc_script_key_taken(void) { empty_polls = 0; }

int pc_script_use(const std::string &text, std::string *why) {
    S3RESET();
    S3ERROR bad;
    if (S3PARSE(text, &bad)) return 0;
    S3RESET();
    if (why) *why = bad.why;
    return bad.line;
}

bool pc_script_ended(void) {
    if (!active || pc_screen_now() != PC_SCREEN_SCRIPT) return false;
    for (std::size_t i = next_event; i < events.size(); ++i)
        if (events[i].kind != S3TEXT && events[i].kind != S3PICTURE && events[i].kind != S3FLAGS)
            return false;
    return next_event >= events.size();
}

void pc_script_end(const char *why) {
    std::fflush(stdout);
    std::fprintf(stderr, "pcl script: the key script ended while the program was %s\n", why);
    std::fflush(stderr);
    pc_exit(PC_EXIT_SCRIPT_END);
}
