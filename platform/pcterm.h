// pcterm: the terminal screen's input decoding, shared with its tests, and
// what the rest of the layer asks of the terminal.
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes the bytes a terminal sent into one key word.  1: *word holds the
// key and *used the bytes it took; 0: the bytes end inside a sequence (wait
// for more; a lone ESC that stays alone is the Esc key); -1: an unknown
// sequence of *used bytes, to be skipped.
int pc_term_decode(const uint8_t *buf, size_t length, uint16_t *word, size_t *used);

// Sounds the terminal's bell (the BIOS teletype's 07h); nothing when the
// terminal screen is not open.
void pc_term_bell(void);
// True where the terminal screen can open: standard input and output are a
// terminal, or the process has a controlling terminal (/dev/tty opens).
bool pc_term_available(void);
