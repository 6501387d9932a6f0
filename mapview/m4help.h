// m4help: the key-help panel below the reference-view inset: the keys of
// each mode, and in map mode the key behind each line for clicks.
#pragma once

#include <cstdint>

constexpr int HELP_MAP_ENTRIES = 25;
extern const int32_t help_keys[HELP_MAP_ENTRIES];

void show_key_help(int16_t mode, int16_t page);
void wait_key_or_click(void);
// The key of the map-mode line under a click at screen row y of the panel,
// or 0 when no entry is shown on that line (below the last entry, past the
// panel's foot, or an entry without a key).
int32_t help_key_at(int32_t y);
