// m4status: the status line (scale, size, area name; the zoom box's scale;
// the print question), the number entry, and the S, M and F2 commands that
// change the view's scale and position.
#pragma once

#include <cstdint>

extern int32_t box_scale;
// The key answered to the print question (mode 3): p, P, f, F or 27.
extern int32_t print_answer;

void draw_status_line(int16_t mode);
int32_t read_number_text(void);     // 13 or 27; the text in text_buffer
int16_t enter_scale(void);          // 1 changed, 0 cancelled
int16_t enter_miles(void);
void zoom_box(void);                // leaves 13 or 27 in key
