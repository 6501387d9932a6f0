// m4layerscr: the LAYER SELECTION screen (F6), a text-mode screen on which
// the user changes each layer's colour, its threshold in miles and its
// override for the run.
#pragma once
#include <cstdint>
// Runs the screen on layer_table and layer_colors: 1 left with F10 (the
// changes kept), 0 with Esc (both tables as they were).
int16_t layer_selection_screen(void);
// The F3 step for layer n: "   " -> "ON " -> "OFF" -> "   " (anything else
// becomes "   "), written at the layer's override in the current text colour.
void cycle_override(int16_t n);
