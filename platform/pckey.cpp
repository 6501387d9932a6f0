// pckey: the BIOS keyboard queue and the key names.
//
// The queue holds 16 key words (scan code << 8 | character), as the BIOS
// buffer did; a key pushed into a full queue is dropped.  Reading an empty
// queue waits through pc_wait_input, so the screen pumps its input and no CPU
// is burnt; "is a key waiting" polls the screen once and never blocks.  The
// cheap poll of long drawing passes (pc_key_poll) pumps the screen at a
// bounded rate and, under the script screen, only looks at the queue.
// Under the script screen a wait that the used-up script can never answer
// ends the run (exit code PC_EXIT_SCRIPT_END).
#include "platform/pckey.h"

#include <cstring>
#include <string>

#include "platform/pcscreen.h"
#include "platform/pcscreen_impl.h"

namespace {

constexpr int K3QUEUE = 16;
uint16_t queue[K3QUEUE];
int head = 0, count = 0;
uint8_t shift_flags = PC_NUM_LOCK;
int pending_scan = -1;   // second half of an extended key for pc_getch

// US keyboard: scan code, unshifted and shifted character of each key that
// gives a printable character.
struct K3CHARKEY {
    uint8_t scan;
    char plain, shifted;
};
const K3CHARKEY char_keys[] = {
    {0x02, '1', '!'}, {0x03, '2', '@'}, {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},
    {0x07, '6', '^'}, {0x08, '7', '&'}, {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'},
    {0x0C, '-', '_'}, {0x0D, '=', '+'}, {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'},
    {0x13, 'r', 'R'}, {0x14, 't', 'T'}, {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'},
    {0x18, 'o', 'O'}, {0x19, 'p', 'P'}, {0x1A, '[', '{'}, {0x1B, ']', '}'}, {0x1E, 'a', 'A'},
    {0x1F, 's', 'S'}, {0x20, 'd', 'D'}, {0x21, 'f', 'F'}, {0x22, 'g', 'G'}, {0x23, 'h', 'H'},
    {0x24, 'j', 'J'}, {0x25, 'k', 'K'}, {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'},
    {0x29, '`', '~'}, {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'}, {0x30, 'b', 'B'}, {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'},
    {0x34, '.', '>'}, {0x35, '/', '?'}, {0x39, ' ', ' '},
};

// Named keys: key words plain, with Shift, with Ctrl and with Alt (0 where
// the BIOS gives nothing).
struct K3NAMED {
    const char *name;
    uint16_t plain, shift, ctrl, alt;
};
const K3NAMED named_keys[] = {
    {"Enter", 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00}, {"Return", 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    {"Esc", 0x011B, 0x011B, 0x011B, 0x0100}, {"Escape", 0x011B, 0x011B, 0x011B, 0x0100},
    {"Tab", 0x0F09, 0x0F00, 0x9400, 0xA500},
    {"Backspace", 0x0E08, 0x0E08, 0x0E7F, 0x0E00}, {"BS", 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {"Space", 0x3920, 0x3920, 0x3920, 0x3920},
    {"Up", 0x4800, 0x4800, 0x8D00, 0x9800}, {"Down", 0x5000, 0x5000, 0x9100, 0xA000},
    {"Left", 0x4B00, 0x4B00, 0x7300, 0x9B00}, {"Right", 0x4D00, 0x4D00, 0x7400, 0x9D00},
    {"Home", 0x4700, 0x4700, 0x7700, 0x9700}, {"End", 0x4F00, 0x4F00, 0x7500, 0x9F00},
    {"PgUp", 0x4900, 0x4900, 0x8400, 0x9900}, {"PageUp", 0x4900, 0x4900, 0x8400, 0x9900},
    {"PgDn", 0x5100, 0x5100, 0x7600, 0xA100}, {"PageDown", 0x5100, 0x5100, 0x7600, 0xA100},
    {"Ins", 0x5200, 0x5200, 0x9200, 0xA200}, {"Insert", 0x5200, 0x5200, 0x9200, 0xA200},
    {"Del", 0x5300, 0x5300, 0x9300, 0xA300}, {"Delete", 0x5300, 0x5300, 0x9300, 0xA300},
    {"F11", 0x8500, 0x8700, 0x8900, 0x8B00}, {"F12", 0x8600, 0x8800, 0x8A00, 0x8C00},
};

char K3LOWER(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

bool K3SAME(const char *a, const char *b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (!b[i] || K3LOWER(a[i]) != K3LOWER(b[i])) return false;
    return b[n] == 0;
}

int K3HEX(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = K3LOWER(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

void pc_key_push(uint16_t key_word) {
    if (count >= K3QUEUE) return;
    queue[(head + count) % K3QUEUE] = key_word;
    ++count;
}

int pc_key_count(void) { return count; }

void pc_key_clear(void) {
    head = count = 0;
    pending_scan = -1;
}

int pc_key_waiting(void) {
    if (count == 0) pc_wait_input(0);
    else pc_present();
    return count > 0;
}

int pc_key_poll(void) {
    // The script screen's input is its script: advancing it here would run
    // its picture lines and eat its keys in the middle of a pass.
    if (count == 0 && pc_screen() != PC_SCREEN_SCRIPT) pc_poll_input_bounded();
    return count > 0;
}

uint16_t pc_key_read(void) {
    while (count == 0) {
        if (pc_script_ended()) pc_script_end("waiting for a key");
        pc_wait_input_blocking(100);
    }
    const uint16_t w = queue[head];
    head = (head + 1) % K3QUEUE;
    --count;
    pc_script_key_taken();
    return w;
}

int pc_getch(void) {
    if (pending_scan >= 0) {
        const int s = pending_scan;
        pending_scan = -1;
        return s;
    }
    const uint16_t w = pc_key_read();
    const int ch = w & 0xFF;
    if (ch == 0 || (ch == 0xE0 && (w >> 8) != 0)) {
        pending_scan = w >> 8;
        return 0;
    }
    return ch;
}

int pc_kbhit(void) { return pending_scan >= 0 || pc_key_waiting(); }

int32_t pc_key_code(uint16_t key_word) {
    const int ch = key_word & 0xFF;
    if (ch == 0 || (ch == 0xE0 && (key_word >> 8) != 0)) return int32_t(key_word >> 8) * 256;
    return ch;
}

uint8_t pc_shift_flags(void) { return shift_flags; }
void pc_set_shift_flags(uint8_t flags) { shift_flags = flags; }

uint16_t pc_key_for_char(uint8_t ch) {
    for (const K3CHARKEY &k : char_keys) {
        if (uint8_t(k.plain) == ch || uint8_t(k.shifted) == ch) return uint16_t(k.scan << 8 | ch);
    }
    switch (ch) {
    case 8: return 0x0E08;
    case 9: return 0x0F09;
    case 13: return 0x1C0D;
    case 10: return 0x1C0A;
    case 27: return 0x011B;
    case 0x1C: return 0x2B1C;
    case 0x1D: return 0x1B1D;
    case 0x1E: return 0x071E;
    case 0x1F: return 0x0C1F;
    case 0x7F: return 0x0E7F;
    default: break;
    }
    if (ch >= 1 && ch <= 26)   // Ctrl and a letter: the letter's key
        return uint16_t(pc_key_for_char(uint8_t('a' + ch - 1)) & 0xFF00) | ch;
    return ch;   // no key of a US keyboard gives it: scan code 0
}

uint16_t pc_key_keypad(char key) {
    // Keypad keys: digit, then the cursor key the same key gives.
    static const struct { char key; uint8_t scan; uint16_t cursor; } pad[] = {
        {'7', 0x47, 0x4700}, {'8', 0x48, 0x4800}, {'9', 0x49, 0x4900}, {'4', 0x4B, 0x4B00},
        {'5', 0x4C, 0x4C00}, {'6', 0x4D, 0x4D00}, {'1', 0x4F, 0x4F00}, {'2', 0x50, 0x5000},
        {'3', 0x51, 0x5100}, {'0', 0x52, 0x5200}, {'.', 0x53, 0x5300},
    };
    const bool shifted = (shift_flags & (PC_SHIFT_LEFT | PC_SHIFT_RIGHT)) != 0;
    const bool digits = ((shift_flags & PC_NUM_LOCK) != 0) != shifted;
    for (const auto &p : pad)
        if (p.key == key) return digits ? uint16_t(p.scan << 8 | uint8_t(key)) : p.cursor;
    return 0;
}

bool pc_key_by_name(const char *name, uint16_t *word) {
    if (!name || !*name) return false;
    if (name[0] == '0' && (name[1] == 'x' || name[1] == 'X') && name[2]) {
        unsigned v = 0;
        int n = 0;
        for (const char *p = name + 2; *p; ++p, ++n) {
            const int h = K3HEX(*p);
            if (h < 0 || n >= 4) return false;
            v = v * 16 + unsigned(h);
        }
        *word = uint16_t(v);
        return true;
    }
    // Modifier prefixes: Shift-, Ctrl-, Alt- (one of them).
    int mod = 0;   // 0 none, 1 shift, 2 ctrl, 3 alt
    const char *rest = name;
    static const char *const prefixes[] = {"shift-", "ctrl-", "alt-"};
    for (int i = 0; i < 3; ++i) {
        const std::size_t n = std::strlen(prefixes[i]);
        bool match = std::strlen(name) > n;
        for (std::size_t j = 0; match && j < n; ++j)
            if (K3LOWER(name[j]) != prefixes[i][j]) match = false;
        if (match) {
            mod = i + 1;
            rest = name + n;
            break;
        }
    }
    const std::size_t len = std::strlen(rest);
    // F1..F10.
    if ((rest[0] == 'F' || rest[0] == 'f') && len >= 2 && len <= 3 && rest[1] >= '0' && rest[1] <= '9') {
        int n = rest[1] - '0';
        if (len == 3) {
            if (rest[2] < '0' || rest[2] > '9') return false;
            n = n * 10 + rest[2] - '0';
        }
        if (n >= 1 && n <= 10) {
            static const uint8_t base[4] = {0x3B, 0x54, 0x5E, 0x68};
            *word = uint16_t((base[mod] + n - 1) << 8);
            return true;
        }
    }
    for (const K3NAMED &k : named_keys) {
        if (!K3SAME(rest, k.name, std::strlen(k.name)) || std::strlen(k.name) != len) continue;
        const uint16_t w = mod == 0 ? k.plain : mod == 1 ? k.shift : mod == 2 ? k.ctrl : k.alt;
        *word = w;
        return true;
    }
    if (len != 1) return false;
    const char c = rest[0];
    const uint16_t base = pc_key_for_char(uint8_t(c));
    const uint8_t scan = uint8_t(base >> 8);
    if (mod == 0) {
        *word = base;
        return true;
    }
    const char lc = K3LOWER(c);
    if (mod == 1) {   // Shift-a: the shifted character of that key
        for (const K3CHARKEY &k : char_keys)
            if (k.plain == lc || k.plain == c) {
                *word = uint16_t(k.scan << 8 | uint8_t(k.shifted));
                return true;
            }
        return false;
    }
    if (mod == 2) {   // Ctrl-letter: the control character
        if (lc >= 'a' && lc <= 'z') {
            *word = uint16_t(scan << 8 | uint8_t(lc - 'a' + 1));
            return true;
        }
        switch (c) {
        case '2': case '@': *word = 0x0300; return true;
        case '6': case '^': *word = 0x071E; return true;
        case '-': case '_': *word = 0x0C1F; return true;
        case '[': *word = 0x1A1B; return true;
        case ']': *word = 0x1B1D; return true;
        case '\\': *word = 0x2B1C; return true;
        default: return false;
        }
    }
    // Alt: letters give their scan code; digits 7800h..8100h; - and = 82h, 83h.
    if (lc >= 'a' && lc <= 'z') {
        *word = uint16_t(scan << 8);
        return true;
    }
    if (c >= '1' && c <= '9') {
        *word = uint16_t((0x78 + c - '1') << 8);
        return true;
    }
    if (c == '0') { *word = 0x8100; return true; }
    if (c == '-') { *word = 0x8200; return true; }
    if (c == '=') { *word = 0x8300; return true; }
    return false;
}
