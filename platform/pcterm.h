// pcterm: the terminal screen's input decoding, shared with its tests.
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes the bytes a terminal sent into one key word.  1: *word holds the
// key and *used the bytes it took; 0: the bytes end inside a sequence (wait
// for more; a lone ESC that stays alone is the Esc key); -1: an unknown
// sequence of *used bytes, to be skipped.
int pc_term_decode(const uint8_t *buf, size_t length, uint16_t *word, size_t *used);
