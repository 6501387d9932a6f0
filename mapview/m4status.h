// m4status: the status line (scale, size, area name; the zoom box's scale;
// the print question), the number entry, and the S, M and F2 commands that
// change the view's scale and position.
#pragma once

#include <cstdint>

extern int32_t box_scale;
// The key answered to the print question (mode 3): p, P, f, F or 27.
extern int32_t print_answer;
// The zoom box's centre row and half height (its edges x1, x2 are kept in
// line_segment), as last drawn.
extern int32_t box_y, box_half_height;

void draw_status_line(int16_t mode);
int32_t read_number_text(void);     // 13 or 27; the text in text_buffer
int16_t enter_scale(void);          // 1 changed, 0 cancelled
int16_t enter_miles(void);
void zoom_box(void);                // leaves 13 or 27 in key

// The status line's text for scale N, width w and height h in miles:
// "1:N (left in 7) w by h miles", 24 blanks, the area's name.  out needs
// 128 bytes.
void status_text(int32_t n, double w, double h, char *out);
// "%9.6f/%10.6f" of a position in degrees (latitude first), in the C
// locale's form whatever the locale.  out needs 64 bytes.
void position_text(double lat_degrees, double lon_degrees, char *out);
