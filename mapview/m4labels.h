// m4labels: street labels, one per distinct name, spread over a 4 x 4 grid.
#pragma once
#include <cstdint>
extern int16_t cell_counts[16];
void consider_street_label(void);
void draw_street_labels(void);
void free_label_table(void);
