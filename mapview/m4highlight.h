// m4highlight: the highlighted street drawn into the reference inset.
#pragma once
void draw_highlight_inset(void);
