// m4layerscr: the LAYER SELECTION screen (F6).
#pragma once
#include <cstdint>
int16_t layer_selection_screen(void);   // 1 left with F10, 0 with Esc
