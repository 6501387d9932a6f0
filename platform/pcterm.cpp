// pcterm: the terminal screen.  Text mode only: the 80 x 25 text screen is
// drawn with ANSI colours, code page 437 turned into UTF-8, only the cells
// that changed since the last picture; input is raw (no signals, no flow
// control, no line editing) and escape sequences are decoded into key words.
// The terminal is restored on every way out: pc_stop (also reached from
// exit), and the fatal signals, whose handler restores it and then lets the
// signal take its course.
#include "platform/pcterm.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/pcclock.h"
#include "platform/pckey.h"
#include "platform/pcscreen.h"
#include "platform/pcscreen_impl.h"
#include "platform/pcvideo.h"

namespace {

int in_fd = -1, out_fd = -1;
bool own_in = false, own_out = false;
bool raw_on = false;
struct termios saved;
uint8_t shown[4000];
bool shown_valid = false;
uint8_t pending[64];
size_t pending_len = 0;

// Every signal whose default action ends the process and that can be
// caught, so the terminal is given back however the program is stopped.
const int fatal_signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGABRT, SIGSEGV, SIGBUS,
                             SIGFPE,  SIGILL,  SIGPIPE, SIGALRM,   SIGUSR1, SIGUSR2, SIGXCPU,
                             SIGXFSZ, SIGTRAP, SIGSYS,  SIGVTALRM, SIGPROF};
struct sigaction old_actions[sizeof fatal_signals / sizeof fatal_signals[0]];

// Colours, cursor shown, the terminal's own cursor style, the main screen.
const char restore_text[] = "\x1b[0m\x1b[?25h\x1b[0 q\x1b[?1049l";

// The BIOS key queue's size: input that finds it full stays pending.
constexpr int T3QUEUE = 16;
int cursor_style = -1;   // DECSCUSR style last sent, -1 none

void T3WRITE(const char *p, size_t n) {
    while (n > 0 && out_fd >= 0) {
        const ssize_t w = ::write(out_fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += w;
        n -= size_t(w);
    }
}

// Async-signal-safe: only write and tcsetattr.
void T3RESTORE() {
    if (!raw_on) return;
    raw_on = false;
    T3WRITE(restore_text, sizeof restore_text - 1);
    ::tcsetattr(in_fd, TCSANOW, &saved);
}

void T3SIGNAL(int sig) {
    T3RESTORE();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// ---- key decoding --------------------------------------------------------

// Key words of the keys whose xterm codes carry a modifier: plain, Shift,
// Ctrl, Alt.
struct T3KEY {
    uint16_t plain, shift, ctrl, alt;
};
const T3KEY k_up = {0x4800, 0x4800, 0x8D00, 0x9800}, k_down = {0x5000, 0x5000, 0x9100, 0xA000},
            k_right = {0x4D00, 0x4D00, 0x7400, 0x9D00}, k_left = {0x4B00, 0x4B00, 0x7300, 0x9B00},
            k_home = {0x4700, 0x4700, 0x7700, 0x9700}, k_end = {0x4F00, 0x4F00, 0x7500, 0x9F00},
            k_ins = {0x5200, 0x5200, 0x9200, 0xA200}, k_del = {0x5300, 0x5300, 0x9300, 0xA300},
            k_pgup = {0x4900, 0x4900, 0x8400, 0x9900}, k_pgdn = {0x5100, 0x5100, 0x7600, 0xA100},
            k_center = {0x4C00, 0x4C00, 0x8F00, 0x4C00};

T3KEY T3FKEY(int n) {   // F1..F12
    if (n <= 10) {
        const uint16_t s = uint16_t(0x3B + n - 1);
        return {uint16_t(s << 8), uint16_t((0x54 + n - 1) << 8), uint16_t((0x5E + n - 1) << 8),
                uint16_t((0x68 + n - 1) << 8)};
    }
    return n == 11 ? T3KEY{0x8500, 0x8700, 0x8900, 0x8B00} : T3KEY{0x8600, 0x8800, 0x8A00, 0x8C00};
}

// xterm modifier parameter: 1 + (1 shift, 2 alt, 4 ctrl).
uint16_t T3MOD(const T3KEY &k, int mod) {
    const int m = mod > 1 ? mod - 1 : 0;
    if (m & 4) return k.ctrl;
    if (m & 2) return k.alt;
    if (m & 1) return k.shift;
    return k.plain;
}

bool T3FINAL_KEY(char c, T3KEY *k) {
    switch (c) {
    case 'A': *k = k_up; return true;
    case 'B': *k = k_down; return true;
    case 'C': *k = k_right; return true;
    case 'D': *k = k_left; return true;
    case 'H': *k = k_home; return true;
    case 'F': *k = k_end; return true;
    case 'E': *k = k_center; return true;
    case 'P': *k = T3FKEY(1); return true;
    case 'Q': *k = T3FKEY(2); return true;
    case 'R': *k = T3FKEY(3); return true;
    case 'S': *k = T3FKEY(4); return true;
    default: return false;
    }
}

bool T3TILDE_KEY(int n, T3KEY *k) {
    switch (n) {
    case 1: case 7: *k = k_home; return true;
    case 2: *k = k_ins; return true;
    case 3: *k = k_del; return true;
    case 4: case 8: *k = k_end; return true;
    case 5: *k = k_pgup; return true;
    case 6: *k = k_pgdn; return true;
    case 11: case 12: case 13: case 14: case 15: *k = T3FKEY(n - 10); return true;
    case 17: case 18: case 19: case 20: case 21: *k = T3FKEY(n - 11); return true;
    case 23: case 24: *k = T3FKEY(n - 12); return true;
    default: return false;
    }
}

// Alt with a character: letters and digits as the BIOS gives them.
bool T3ALT_CHAR(uint8_t c, uint16_t *word) {
    std::string name = "Alt-";
    name += char(c);
    if (pc_key_by_name(name.c_str(), word)) return true;
    if (c == 0x7F || c == 8) { *word = 0x0E00; return true; }
    if (c == 13) { *word = 0x1C00; return true; }
    return false;
}

}  // namespace

int pc_term_decode(const uint8_t *buf, size_t length, uint16_t *word, size_t *used) {
    *used = 0;
    if (length == 0) return 0;
    const uint8_t c = buf[0];
    if (c != 0x1B) {
        if (c == 0x7F || c == 0x08) { *word = 0x0E08; *used = 1; return 1; }
        if (c == 0x0D) { *word = 0x1C0D; *used = 1; return 1; }
        if (c == 0x0A) { *word = 0x1C0A; *used = 1; return 1; }
        if (c == 0x00) { *word = 0x0300; *used = 1; return 1; }
        if (c < 0x80) { *word = pc_key_for_char(c); *used = 1; return 1; }
        size_t n = 0;
        const int ch = pc_utf8_cp437(reinterpret_cast<const char *>(buf), length, &n);
        if (n == 0) return 0;   // the character goes on in the next bytes
        *used = n;
        if (ch < 0) return -1;
        *word = pc_key_for_char(uint8_t(ch));
        return 1;
    }
    if (length == 1) return 0;   // Esc alone, or the start of a sequence
    const uint8_t c1 = buf[1];
    if (c1 == '[' || c1 == 'O') {
        // CSI / SS3: parameters (digits and ';'), then one final byte.
        size_t i = 2;
        if (c1 == '[' && i < length && buf[i] == '[') {   // Linux console F1..F5: ESC [ [ A..E
            if (length < 4) return 0;
            *used = 4;
            if (buf[3] >= 'A' && buf[3] <= 'E') { *word = T3FKEY(buf[3] - 'A' + 1).plain; return 1; }
            return -1;
        }
        // The whole sequence is taken as the terminal framed it: parameter
        // bytes 30h-3Fh, intermediate bytes 20h-2Fh, one final byte
        // 40h-7Eh.  Sequences with private markers (?, <, =, >, :) or
        // intermediates are no keys and are dropped whole, so that none of
        // their bytes arrives as typed characters.
        int params[4] = {0, 0, 0, 0};
        int np = 0;
        bool any = false;
        bool foreign = false;
        while (i < length && buf[i] >= 0x20 && buf[i] <= 0x3F) {
            if (buf[i] == ';') {
                if (np < 3) ++np;
            } else if (buf[i] >= '0' && buf[i] <= '9' && !foreign) {
                params[np] = params[np] * 10 + (buf[i] - '0');
                if (params[np] > 999) params[np] = 999;
                any = true;
            } else {
                foreign = true;   // a private marker, ':' or an intermediate byte
            }
            ++i;
            if (i > 16) { *used = i; return -1; }
        }
        if (i >= length) return 0;
        const uint8_t final = buf[i];
        if (final < 0x40 || final > 0x7E) {   // not a sequence: drop the introducer only
            *used = i;
            return -1;
        }
        *used = i + 1;
        if (foreign) return -1;
        T3KEY k;
        if (final == '~') {
            if (c1 != '[' || !T3TILDE_KEY(params[0], &k)) return -1;
            *word = T3MOD(k, np >= 1 ? params[1] : 1);
            return 1;
        }
        if (c1 == '[' && final == 'Z') { *word = 0x0F00; return 1; }
        // The keypad in application mode: ESC O p..y digits, n the point,
        // M its Enter; Num Lock decides between digits and cursor keys.
        if (c1 == 'O' && final >= 'p' && final <= 'y') { *word = pc_key_keypad(char('0' + final - 'p')); return 1; }
        if (c1 == 'O' && final == 'n') { *word = pc_key_keypad('.'); return 1; }
        if (c1 == 'O' && final == 'M') { *word = 0xE00D; return 1; }
        if (T3FINAL_KEY(char(final), &k)) {
            // ESC [ 1 ; m X (xterm), ESC O m X (some), ESC [ X and ESC O X.
            int mod = 1;
            if (np >= 1) mod = params[1];
            else if (any && c1 == 'O') mod = params[0];
            *word = T3MOD(k, mod);
            return 1;
        }
        return -1;
    }
    if (c1 == 0x1B) {   // Esc then more: the first Esc stands alone
        *word = 0x011B;
        *used = 1;
        return 1;
    }
    // Meta: Esc before a character is Alt with it.
    uint16_t w;
    *used = 2;
    if (T3ALT_CHAR(c1, &w)) { *word = w; return 1; }
    return -1;
}

namespace {

void T3PRESENT() {
    if (out_fd < 0) return;
    pc_mode_info mi;
    pc_video_mode_info(&mi);
    if (mi.graphics) return;
    static const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};   // PC colour -> ANSI colour
    const uint8_t *t = pc_text_memory();
    std::string out = "\x1b[?25l";
    int attr = -1;
    int at_r = -1, at_c = -1;
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            const int i = (r * 80 + c) * 2;
            if (shown_valid && shown[i] == t[i] && shown[i + 1] == t[i + 1]) continue;
            if (at_r != r || at_c != c) {
                out += "\x1b[" + std::to_string(r + 1) + ';' + std::to_string(c + 1) + 'H';
            }
            const uint8_t a = t[i + 1];
            if (a != attr) {
                const int fg = a & 7, bg = (a >> 4) & 7;
                out += "\x1b[0;";
                out += std::to_string((a & 8) ? 90 + ansi[fg] : 30 + ansi[fg]);
                out += ';';
                out += std::to_string(40 + ansi[bg]);
                if (a & 0x80) out += ";5";
                out += 'm';
                attr = a;
            }
            const uint8_t ch = t[i];
            pc_cp437_utf8(ch == 0 ? ' ' : ch, out);
            shown[i] = t[i];
            shown[i + 1] = t[i + 1];
            at_r = r;
            at_c = c + 1;
            if (at_c >= 80) at_r = -1;   // terminals differ at the right margin
        }
    shown_valid = true;
    // The cursor's shape follows the video BIOS cursor: one that fills no
    // more than the lowest third of the cell is an underline, else a block
    // (both blinking, as the PC's).
    uint8_t first = 0, last = 0;
    pc_video_get_cursor_shape(&first, &last);
    const int height = int(last & 0x1F) - int(first & 0x1F) + 1;
    const int style = height * 3 <= int(last & 0x1F) + 1 ? 3 : 1;
    if (style != cursor_style) {
        out += "\x1b[" + std::to_string(style) + " q";
        cursor_style = style;
    }
    uint8_t row, col;
    pc_video_get_cursor(&row, &col);
    if (pc_video_cursor_visible()) {
        out += "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(col + 1) + "H\x1b[?25h";
    }
    T3WRITE(out.data(), out.size());
}

bool T3QUEUE_FULL() { return pc_key_count() >= T3QUEUE; }

// Turns pending bytes into key words while the queue has room.  False when
// it stopped at a full queue: the rest waits, as keys wait in the terminal
// until the program reads them.
bool T3DELIVER(bool flush_escape) {
    while (pending_len > 0) {
        if (T3QUEUE_FULL()) return false;
        uint16_t w;
        size_t used;
        const int r = pc_term_decode(pending, pending_len, &w, &used);
        if (r == 0) {
            if (!flush_escape) return true;
            if (pending[0] == 0x1B) { w = 0x011B; used = 1; pc_key_push(w); }
            else used = pending_len;
        } else if (r > 0) {
            pc_key_push(w);
        }
        if (used == 0) used = 1;
        std::memmove(pending, pending + used, pending_len - used);
        pending_len -= used;
    }
    return true;
}

// Reads what the terminal sent within the timeout; bytes that find no room
// in the pending buffer stay in the terminal.
void T3READ(int timeout_ms) {
    if (pending_len >= sizeof pending) {
        (void)::poll(nullptr, 0, timeout_ms);
        return;
    }
    struct pollfd p = {in_fd, POLLIN, 0};
    int r = ::poll(&p, 1, timeout_ms);
    if (r <= 0) return;
    const ssize_t n = ::read(in_fd, pending + pending_len, sizeof pending - pending_len);
    if (n > 0) pending_len += size_t(n);
}

void T3WAIT(uint32_t ms) {
    if (in_fd < 0) {
        pc_delay(ms);
        return;
    }
    // Keys held back by a full queue come first; while it stays full the
    // wait only waits.
    if (!T3DELIVER(false) || T3QUEUE_FULL()) {
        (void)::poll(nullptr, 0, int(ms));
        return;
    }
    T3READ(int(ms));
    if (!T3DELIVER(false)) return;
    if (pending_len > 0) {   // a sequence cut short: give its rest a moment
        T3READ(30);
        if (!T3DELIVER(false)) return;
        if (pending_len > 0) T3DELIVER(true);
    }
}

bool T3OPEN() {
    in_fd = ::isatty(0) ? 0 : -1;
    out_fd = ::isatty(1) ? 1 : -1;
    own_in = own_out = false;
    if (in_fd < 0 || out_fd < 0) {
        const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) return false;
        if (in_fd < 0) { in_fd = fd; own_in = true; }
        if (out_fd < 0) { out_fd = fd; own_out = !own_in; }
    }
    if (::tcgetattr(in_fd, &saved) != 0) return false;
    struct termios raw = saved;
    raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~tcflag_t(OPOST);
    raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(in_fd, TCSANOW, &raw) != 0) return false;
    raw_on = true;
    for (size_t i = 0; i < sizeof fatal_signals / sizeof fatal_signals[0]; ++i) {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = T3SIGNAL;
        sigemptyset(&sa.sa_mask);
        ::sigaction(fatal_signals[i], &sa, &old_actions[i]);
    }
    shown_valid = false;
    cursor_style = -1;
    pending_len = 0;
    T3WRITE("\x1b[?1049h\x1b[0m\x1b[2J\x1b[H", 19);
    return true;
}

void T3CLOSE() {
    T3PRESENT();
    T3RESTORE();
    for (size_t i = 0; i < sizeof fatal_signals / sizeof fatal_signals[0]; ++i)
        ::sigaction(fatal_signals[i], &old_actions[i], nullptr);
    if (own_in) ::close(in_fd);
    if (own_out) ::close(out_fd);
    in_fd = out_fd = -1;
}

const pc_screen_driver driver = {"terminal", T3OPEN, T3CLOSE, T3PRESENT, T3WAIT};

}  // namespace

const pc_screen_driver *pc_terminal_screen(void) { return &driver; }

void pc_term_bell(void) {
    if (raw_on) T3WRITE("\a", 1);
}

bool pc_term_available(void) {
    if (::isatty(0) && ::isatty(1)) return true;
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}
