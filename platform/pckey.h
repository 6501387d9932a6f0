// pckey: the keyboard, in place of BIOS interrupt 16h and DOS functions 07h
// and 0Bh.
//
// Keys travel as 16-bit key words: scan code in the high byte, character in
// the low byte (0 for extended keys such as F1, whose word is 3B00h).  The
// system's key codes are derived from them: an ordinary key is its character
// code, an extended key its scan code times 256.  Key codes are held in a
// type wide enough that 8400h compares equal to 0x8400 (int32_t here).
#pragma once

#include <cstdint>

// BIOS shift-flag bits (0040h:0017h).
enum : uint8_t {
    PC_SHIFT_RIGHT = 0x01, PC_SHIFT_LEFT = 0x02, PC_CTRL = 0x04, PC_ALT = 0x08,
    PC_SCROLL_LOCK = 0x10, PC_NUM_LOCK = 0x20, PC_CAPS_LOCK = 0x40,
    PC_INSERT = 0x80,
};

// System key codes of the keys the programs use.
enum : int32_t {
    KEY_BACKSPACE = 8, KEY_TAB = 9, KEY_ENTER = 13, KEY_ESC = 27,
    KEY_SHIFT_TAB = 0x0F00,
    KEY_F1 = 0x3B00, KEY_F2 = 0x3C00, KEY_F3 = 0x3D00, KEY_F4 = 0x3E00,
    KEY_F5 = 0x3F00, KEY_F6 = 0x4000, KEY_F7 = 0x4100, KEY_F8 = 0x4200,
    KEY_F9 = 0x4300, KEY_F10 = 0x4400,
    KEY_SHIFT_F1 = 0x5400,  // .. Shift-F10 5D00h
    KEY_CTRL_F1 = 0x5E00,   // .. Ctrl-F10 6700h
    KEY_ALT_F1 = 0x6800,    // .. Alt-F10 7100h
    KEY_HOME = 0x4700, KEY_UP = 0x4800, KEY_PGUP = 0x4900, KEY_LEFT = 0x4B00,
    KEY_RIGHT = 0x4D00, KEY_END = 0x4F00, KEY_DOWN = 0x5000, KEY_PGDN = 0x5100,
    KEY_INS = 0x5200, KEY_DEL = 0x5300,
    KEY_CTRL_LEFT = 0x7300, KEY_CTRL_RIGHT = 0x7400, KEY_CTRL_END = 0x7500,
    KEY_CTRL_PGDN = 0x7600, KEY_CTRL_HOME = 0x7700, KEY_CTRL_PGUP = 0x8400,
    KEY_ALT_1 = 0x7800,     // .. Alt-9 8000h, Alt-0 8100h
    KEY_MOUSE_LEFT = 0x5C00, KEY_MOUSE_OTHER = 0x5D00,
};

// BIOS 16h function 01h: non-zero when a key word is waiting.  Never blocks.
int pc_key_waiting(void);
// BIOS 16h function 00h: the next key word; waits without burning CPU.
uint16_t pc_key_read(void);
// DOS function 07h: a character without echo; an extended key gives 0 and
// its scan code at the next call.
int pc_getch(void);
// DOS function 0Bh through the same queue: non-zero when a key is waiting.
int pc_kbhit(void);

// The system key code of a key word (character, or scan code times 256).
int32_t pc_key_code(uint16_t key_word);

uint8_t pc_shift_flags(void);
void pc_set_shift_flags(uint8_t flags);

// For the screens: put a key word into the queue (16 words, like the BIOS;
// a full queue drops the key).
void pc_key_push(uint16_t key_word);

// Key words of named keys, as the key script spells them: "F1", "Shift-F3",
// "Ctrl-PgUp", "Alt-X", "Enter", "Esc", "a", "Ctrl-C", "Shift-Tab" and so on
// (names without regard to case; single characters as they stand).  Also
// "0xHHHH" for a raw key word.  False for an unknown name.
bool pc_key_by_name(const char *name, uint16_t *word);
// The key word of a typed character (CP437 byte) on a US keyboard: scan code
// of its key and the character; scan 0 for characters no key gives.
uint16_t pc_key_for_char(uint8_t ch);
// A keypad key ('0'..'9', '.') as the BIOS gives it: digits with Num Lock
// on (or Shift with it off), cursor keys otherwise.
uint16_t pc_key_keypad(char key);
// Empties the queue (and a pending second half of pc_getch).
void pc_key_clear(void);
// Number of key words in the queue now (no polling, no waiting).
int pc_key_count(void);
// The cheap "is a key waiting" of long drawing loops: looks at the screen's
// input at a bounded rate (and presents the picture at most a few times a
// second); under the script screen it looks only at the key queue, so it
// neither advances the script nor runs its picture and text lines.
int pc_key_poll(void);
