// m4labels: street labels.  The table of names and the drawing come with
// the labels work; until then nothing is offered or drawn, and the grid
// counts stay at 0 as every pass expects them.
#include "mapview/m4labels.h"

int16_t cell_counts[16];

void consider_street_label(void) {}
void draw_street_labels(void) {}
void free_label_table(void) {}
