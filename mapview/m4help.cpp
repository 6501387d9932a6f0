// m4help: the key-help panel (placeholder bodies; see m4help.h).
#include "mapview/m4help.h"

const int32_t help_keys[HELP_MAP_ENTRIES] = {};
void show_key_help(int16_t, int16_t) {}
void wait_key_or_click(void) {}
