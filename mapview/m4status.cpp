// m4status: the status line above the map area, the number entry of the S
// and M prompts, and the three commands that change the view's scale and
// position (S: a scale 1:N, M: a width in miles, F2: the zoom box).
//
// The commands only set the new centre and width (and previous_view) and
// leave the rest to the next repaint.  Every width they set lies between
// 0.05 miles and the widest view (m4max_width), so spans, edges and scale
// stay inside 32 bits; the scale's N x 7 is taken in 64 bits.
//
// draw_status_line always ends with the settings of the XOR drawing of the
// zoom box and the cursor: map-area viewport, XOR mode, dashed lines,
// colour 14.  Numbers are written by the project's own number text, so the
// status line reads the same in every locale.
#include "mapview/m4status.h"

#include <cstring>

#include "datafile/c4date.h"
#include "datafile/w4window.h"
#include "mapview/m4help.h"
#include "mapview/m4layers.h"
#include "mapview/m4mouse.h"
#include "mapview/m4plot.h"
#include "mapview/m4state.h"
#include "mapview/m4view.h"
#include "platform/pcgraph.h"
#include "platform/pckey.h"
#include "platform/pcscreen.h"
#include "platform/pcvideo.h"

int32_t box_scale = 0;
int32_t print_answer = 27;
int32_t box_y = 0, box_half_height = 0;

namespace {

constexpr int NUMBER_TEXT_MAX = 79;       // characters the entry keeps
constexpr int32_t BOX_SCALE_LIMIT = 9000000;

// Fixed-point text of v with the given decimals, right-aligned in at least
// 'width' positions (wider when the number needs it, as printf's %W.Df).
void M3FIXED(double v, int width, int decimals, char *out) {
    const char *t = c4dtoa(v, 24, decimals);   // asterisks past 24 places
    while (*t == ' ') ++t;
    const int len = int(std::strlen(t));
    int pad = width - len;
    if (pad < 0) pad = 0;
    std::memset(out, ' ', std::size_t(pad));
    std::memcpy(out + pad, t, std::size_t(len) + 1);
}

void M3APPEND(char *out, const char *text) { std::strcat(out, text); }

// The status strip as the polygon the status line fills.
void M3STRIP(int colour) {
    const int32_t mx = getmaxx();
    const int32_t strip[10] = {0, 0, mx, 0, mx, 14, 0, 14, 0, 0};
    setfillstyle(SOLID_FILL, colour);
    fillpoly(5, strip);
}

void M3XOR_SETTINGS(void) {
    setlinestyle(DASHED_LINE, 0, NORM_WIDTH);
    setcolor(14);
    setwritemode(XOR_PUT);
    m4map_viewport();
}

// The width a command asks for, kept between the minimum and the widest view.
float M3WIDTH(double w) {
    if (!(w >= 0.05)) w = 0.05;   // NaN too
    const double most = m4max_width();
    if (w > most) w = most;
    return float(w);
}

void M3POINTER(int16_t on) {
    if (mouse_present) mouse_show(on);
}

// The prompt of S and M at the start of the cleared status strip.
void M3PROMPT(const char *prompt) {
    setviewport(0, 0, getmaxx(), 14, 1);
    clearviewport();
    pc_video_set_cursor(0, 0);
    setcolor(15);
    pc_console_write(prompt, std::strlen(prompt));
}

// The entry's text holds at least one digit (a lone "." is no number).
bool M3HAS_DIGIT(void) {
    for (const char *p = text_buffer; *p; ++p)
        if (*p >= '0' && *p <= '9') return true;
    return false;
}

// After a cancelled prompt the strip shows the status line again, and the
// map frame's top row gets its line back where the prompt's 16-pixel
// character cells (the prompt and the text typed) covered it.
void M3CANCELLED(void) {
    const int32_t cells = 23 + int32_t(std::strlen(text_buffer));
    int32_t right = cells * 8 - 1;
    if (right > map_w) right = map_w;
    m4whole_viewport();
    setwritemode(COPY_PUT);
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    setcolor(15);
    line(0, STATUS_HEIGHT, right, STATUS_HEIGHT);
    draw_status_line(0);
    show_cursor_position();
}

}  // namespace

void status_text(int32_t n, double w, double h, char *out) {
    char number[48];
    std::strcpy(out, "1:");
    // N left-aligned in a field of seven.
    char digits[16];
    int len = 0;
    int64_t v = n;
    bool negative = v < 0;
    if (negative) v = -v;
    do {
        digits[len++] = char('0' + v % 10);
        v /= 10;
    } while (v > 0);
    int at = 2;
    if (negative) out[at++] = '-';
    while (len > 0) out[at++] = digits[--len];
    while (at < 2 + 7) out[at++] = ' ';
    out[at] = '\0';
    M3APPEND(out, " ");
    M3FIXED(w, 5, 2, number);
    M3APPEND(out, number);
    M3APPEND(out, " by ");
    M3FIXED(h, 5, 2, number);
    M3APPEND(out, number);
    M3APPEND(out, " miles                        ");
    const std::size_t used = std::strlen(out);
    std::strncat(out, map_extent.area_name, 127 - used);
}

void position_text(double lat_degrees, double lon_degrees, char *out) {
    M3FIXED(lat_degrees, 9, 6, out);
    std::strcat(out, "/");
    M3FIXED(lon_degrees, 10, 6, out + std::strlen(out));
}

void draw_status_line(int16_t mode) {
    setwritemode(COPY_PUT);
    setlinestyle(SOLID_LINE, 0, THICK_WIDTH);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    setcolor(1);
    setviewport(0, 0, getmaxx(), 14, 1);
    double w, n;
    if (mode == 0 || mode == 3) {
        clearviewport();
        if (mode == 3) {
            setcolor(15);
            outtextxy(0, 0, "Output to Printer or File? (P/F):");
            for (;;) {
                const int32_t k = g4waitkey();
                if (k == 'p' || k == 'P' || k == 'f' || k == 'F' || k == KEY_ESC) {
                    print_answer = k;
                    break;
                }
            }
            clearviewport();
        } else {
            M3STRIP(M4_CYAN);
        }
        w = current_view.width_miles;
        n = current_view.scale_denom;
    } else {
        clearviewport();
        M3STRIP(M4_YELLOW);
        w = double(current_view.width_miles) * (line_segment.x2 - line_segment.x1) / map_w;
        box_scale = d4trunc(w / 7.0 * 63360.0);
        n = box_scale;
    }
    setcolor(mode == 3 ? 15 : 1);
    char text[128];
    status_text(d4trunc(n), w, w * aspect, text);
    outtextxy(6, 5, text);
    M3XOR_SETTINGS();
}

int32_t read_number_text(void) {
    std::memset(text_buffer, 0, 80);
    int i = 0;
    for (;;) {
        const int c = pc_getch();
        if (c == 0) {   // an extended key: its second half, and nothing shown
            pc_getch();
            continue;
        }
        if (c == KEY_ENTER || c == KEY_ESC) return c;
        if (c == KEY_BACKSPACE) {
            if (i == 0) continue;   // nothing to erase: the prompt stays
            pc_console_write("\b \b", 3);
            text_buffer[--i] = '\0';
            continue;
        }
        if ((c == '.' || (c >= '0' && c <= '9')) && i < NUMBER_TEXT_MAX) {
            const char ch = char(c);
            pc_console_write(&ch, 1);
            text_buffer[i++] = ch;
        }
        // Any other key (or a character past the last place) shows nothing.
    }
}

int16_t enter_scale(void) {
    M3PROMPT("\rEnter Scale Value - 1: ");
    const int32_t end = read_number_text();
    m4map_viewport();
    if (end == KEY_ESC || text_buffer[0] == '\0' || !M3HAS_DIGIT()) {
        M3CANCELLED();
        return 0;
    }
    int32_t n = c4atol(text_buffer, int(std::strlen(text_buffer)));
    if (n < 1) n = 1;
    previous_view = current_view;
    current_view.width_miles = M3WIDTH(double(int64_t(n) * 7) / 63360.0);
    centre_on_cursor();
    set_layer_flags();
    return 1;
}

int16_t enter_miles(void) {
    M3PROMPT("\rEnter Number of Miles: ");
    const int32_t end = read_number_text();
    m4map_viewport();
    if (end == KEY_ESC || text_buffer[0] == '\0' || !M3HAS_DIGIT()) {
        M3CANCELLED();
        return 0;
    }
    previous_view = current_view;
    double miles = current_view.width_miles;
    // A text that reads as no number leaves the width as it was.
    c4number(text_buffer, int(std::strlen(text_buffer)), &miles);
    current_view.width_miles = M3WIDTH(miles);
    centre_on_cursor();
    set_layer_flags();
    return 1;
}

namespace {

struct box_rect { int32_t x1, y1, x2, y2; };

// The box's command: a key, or a drag by (dx, dy) for the left button.
struct box_command { int32_t key; int32_t dx, dy; };

box_command M3BOX_COMMAND(void) {
    if (!mouse_present) return {g4waitkey(), 0, 0};
    for (;;) {
        if (pc_close_requested()) return {KEY_ESC, 0, 0};
        if (pc_kbhit()) return {g4waitkey(), 0, 0};
        const int16_t buttons = mouse_poll();
        if ((buttons & 3) == 0) continue;
        const int32_t dx = (int32_t(mouse_x) - line_segment.x2) >> 1;
        const int32_t dy = (int32_t(mouse_y) - STATUS_HEIGHT - (box_y + box_half_height)) >> 1;
        if (dx == 0 && dy == 0) continue;
        if (buttons & 1) return {KEY_MOUSE_LEFT, 2 * dx, 2 * dy};
        const int32_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
        const bool contract = ady > adx ? dy < 0 : dx < 0;
        return {contract ? KEY_F5 : KEY_F4, 0, 0};
    }
}

// The box's centre in the read-out box of the status line.
void M3BOX_READOUT(const box_rect &b) {
    const map_view &v = current_view;
    const double lon = (v.left_lon - double((b.x2 - b.x1) / 2 + b.x1) * v.lon_per_px) / 1000000.0;
    const double lat = (v.top_lat - double((b.y1 + b.y2) / 2) * v.lat_per_px) / 1000000.0;
    m4whole_viewport();
    setwritemode(COPY_PUT);
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    setcolor(14);
    setfillstyle(SOLID_FILL, 14);
    const int32_t box[10] = {266, 5, 266, 12, 428, 12, 428, 5, 266, 5};
    fillpoly(5, box);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    setcolor(1);
    char text[64];
    position_text(lat, lon, text);
    outtextxy(266, 5, text);
    M3XOR_SETTINGS();
}

void M3BOX_STEP(int32_t k, int32_t dx, int32_t dy) {
    int32_t &x1 = line_segment.x1, &x2 = line_segment.x2;
    const int32_t y1 = box_y - box_half_height, y2 = box_y + box_half_height;
    int32_t step = 0;
    switch (k) {
    case '2': case KEY_DOWN:
        step = k == '2' ? 1 : 6;
        if (y2 < map_h - step) box_y += step;
        break;
    case '8': case KEY_UP:
        step = k == '8' ? 1 : 6;
        if (y1 > step) box_y -= step;
        break;
    case '4': case KEY_LEFT: case KEY_CTRL_LEFT:
        step = k == '4' ? 1 : k == KEY_LEFT ? 6 : 12;
        if (x1 > step) {
            x1 -= step;
            x2 -= step;
        }
        break;
    case '6': case KEY_RIGHT: case KEY_CTRL_RIGHT:
        step = k == '6' ? 1 : k == KEY_RIGHT ? 6 : 12;
        if (x2 < map_w - step) {
            x1 += step;
            x2 += step;
        }
        break;
    case KEY_F4: case 0x5700: case 0x6100:   // expand: F4, Shift-F4, Ctrl-F4
        if (box_scale < BOX_SCALE_LIMIT) {
            step = k == KEY_F4 ? 4 : k == 0x5700 ? 2 : (x2 - x1) / 2;
            x2 += step;
            x1 -= step;
            draw_status_line(2);
        }
        break;
    case KEY_F5: case 0x5800: case 0x6200:   // contract: F5, Shift-F5, Ctrl-F5
        step = k == KEY_F5 ? 4 : k == 0x5800 ? 2 : (x2 - x1) / 4;
        if (2 * step < x2 - x1) {
            x2 -= step;
            x1 += step;
            draw_status_line(2);
        }
        break;
    case KEY_MOUSE_LEFT:
        if (x1 + dx > 0) {
            x1 += dx;
            x2 += dx;
            box_y += dy;
        }
        break;
    default:
        break;
    }
}

}  // namespace

void zoom_box(void) {
    show_key_help(2, 0);
    line_segment.x1 = cursor_x - d4trunc(map_w / 6.0);
    line_segment.x2 = line_segment.x1 + d4trunc(map_w / 3.0);
    box_y = cursor_y;
    draw_status_line(1);
    for (;;) {
        // The box keeps the proportions of the map area.
        box_half_height = m4pixel(double(map_h) / double(map_w) *
                                  double(line_segment.x2 - line_segment.x1) / 2.0);
        box_rect b{line_segment.x1, box_y - box_half_height, line_segment.x2,
                   box_y + box_half_height};
        box_rect drawn = b;
        if (!(b.x1 > 0 || b.y1 > 0)) drawn = {4, 16, map_w - 4, map_h + 10};
        M3XOR_SETTINGS();
        rectangle(drawn.x1, drawn.y1, drawn.x2, drawn.y2);
        if (mouse_present) {
            mouse_moveto(int16_t(b.x2), int16_t(b.y2 + STATUS_HEIGHT));
            mouse_show(1);
        }
        M3BOX_READOUT(b);
        const box_command c = M3BOX_COMMAND();
        M3BOX_STEP(c.key, c.dx, c.dy);
        M3POINTER(0);
        M3XOR_SETTINGS();
        rectangle(drawn.x1, drawn.y1, drawn.x2, drawn.y2);
        if (c.key == KEY_ENTER || c.key == KEY_ESC) {
            key = c.key;
            break;
        }
    }
    if (key == KEY_ENTER) {
        const int32_t x1 = line_segment.x1, x2 = line_segment.x2;
        const int32_t y1 = box_y - box_half_height, y2 = box_y + box_half_height;
        map_view &v = current_view;
        previous_view = v;
        const double centre_lon = v.left_lon - double((x1 + x2) / 2) * v.lon_per_px;
        const double centre_lat = v.top_lat - double((y1 + y2) / 2) * v.lat_per_px;
        v.width_miles = M3WIDTH(double(v.width_miles) * (x2 - x1) / map_w);
        v.centre_lon = d4trunc(centre_lon);
        v.centre_lat = d4trunc(centre_lat);
        line_segment.from_lon = v.centre_lon;
        line_segment.from_lat = v.centre_lat;
        cursor_x = -1;
        set_layer_flags();
    } else {
        draw_status_line(0);
    }
}
