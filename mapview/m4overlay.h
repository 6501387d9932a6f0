// m4overlay: overlay plotting: the overlay pass, deferred lines, text overlays.
#pragma once
void plot_overlays(void);
void draw_deferred_lines(void);
bool deferred_lines_exist(void);
void plot_text_overlays(void);
