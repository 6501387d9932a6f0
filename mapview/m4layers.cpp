// m4layers: layer colours and thresholds (placeholder bodies; see m4layers.h).
#include "mapview/m4layers.h"

void load_layer_colours(void) {}
void load_layer_thresholds(void) {}
void set_layer_flags(void) {}
int save_layer_thresholds(void) { return 0; }
int save_layer_colours(void) { return 0; }
