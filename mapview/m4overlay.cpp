// m4overlay: overlay plotting (to come): no overlay is drawn and no line is
// deferred.
#include "mapview/m4overlay.h"

void plot_overlays(void) {}
void draw_deferred_lines(void) {}
bool deferred_lines_exist(void) { return false; }
void plot_text_overlays(void) {}
