// m4circle: the circle around a point, the footprint of a release, the
// corridor along a route and the request's two information lines, and the
// radius entry that puts a circle of the user's at the cursor.
//
// The request's numbers (MILES, WIND_FROM, the footprint's half-widths) are
// read from exactly their fields' characters with the project's number
// reader.  A field that holds no finite number draws nothing where it is
// needed to place the drawing (WIND_FROM, the first half-width, MILES for
// the corridor); a later half-width that holds none repeats the one before,
// as the widths carry forward along the footprint.  Every pixel goes
// through m4pixel, so a far-away point saturates and never wraps back onto
// the map.
#include "mapview/m4circle.h"

#include <cmath>
#include <cstring>

#include "datafile/c4date.h"
#include "datafile/r4request.h"
#include "mapview/m4state.h"
#include "mapview/m4status.h"
#include "platform/pcgraph.h"
#include "platform/pckey.h"
#include "platform/pcvideo.h"

namespace {

constexpr int FOOTPRINT_STEPS = R4_FOOTPRINT_WIDTHS;
constexpr int FOOTPRINT_WIDTH = 7;   // characters of one half-width
const char RADIUS_PROMPT[] = "\rEnter Circle Radius in Miles: ";
constexpr int32_t RADIUS_PROMPT_CELLS = 30;   // the prompt less its "\r"

// A request field read as a number: false when it holds none, or none that
// is finite.
bool C3NUMBER(int offset, int width, double *out) {
    double v = 0.0;
    if (!c4number(reinterpret_cast<const char *>(map_request + offset), width, &v)) return false;
    if (!std::isfinite(v)) return false;
    *out = v;
    return true;
}

// The circle's centre in map-area pixels of the current view.
void C3CENTRE(int32_t *x, int32_t *y) {
    const map_view &v = current_view;
    *x = m4pixel((double(v.left_lon) - double(circle_lon)) / v.lon_per_px);
    *y = m4pixel((double(v.top_lat) - double(circle_lat)) / v.lat_per_px);
}

int32_t C3RADIUS_PIXELS(void) {
    return m4pixel(double(map_w) / double(current_view.width_miles) * double(circle_radius));
}

// "%N.Ns" of a request field: at most n bytes, up to a NUL, right-aligned
// in n places.
void C3FIELD(char *out, int offset, int n) {
    int len = 0;
    while (len < n && offset + len < MAP_REQUEST_BYTES && map_request[offset + len] != 0) ++len;
    std::memset(out, ' ', std::size_t(n - len));
    std::memcpy(out + (n - len), map_request + offset, std::size_t(len));
    out[n] = '\0';
}

// "%5.2f": fixed point with two decimals, right-aligned in at least five
// places, in the C locale's form.
void C3MILES(double v, char *out) {
    const char *t = c4dtoa(v, 24, 2);
    while (*t == ' ') ++t;
    const int len = int(std::strlen(t));
    const int pad = len < 5 ? 5 - len : 0;
    std::memset(out, ' ', std::size_t(pad));
    std::memcpy(out + pad, t, std::size_t(len) + 1);
}

// The entry's text holds a digit (a lone "." reads as no radius).
bool C3HAS_DIGIT(void) {
    for (const char *p = text_buffer; *p; ++p)
        if (*p >= '0' && *p <= '9') return true;
    return false;
}

// The prompt's 16-pixel character cells reach the map frame's top row:
// the row gets its line back where the prompt and the typed text covered it.
void C3MEND_FRAME(void) {
    int32_t right = (RADIUS_PROMPT_CELLS + int32_t(std::strlen(text_buffer))) * 8 - 1;
    if (right > map_w) right = map_w;
    m4whole_viewport();
    setwritemode(COPY_PUT);
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    setcolor(15);
    line(0, STATUS_HEIGHT, right, STATUS_HEIGHT);
}

}  // namespace

void draw_request_circle(int colour) {
    if (!(circle_radius > 0.0f)) return;
    int32_t x = 0, y = 0;
    C3CENTRE(&x, &y);
    setwritemode(COPY_PUT);
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    setcolor(colour);
    circle(x, y, C3RADIUS_PIXELS());
}

int16_t enter_circle_radius(void) {
    setviewport(0, 0, getmaxx(), 14, 1);
    clearviewport();
    m4whole_viewport();
    pc_video_set_cursor(0, 0);
    setcolor(15);
    pc_console_write(RADIUS_PROMPT, std::strlen(RADIUS_PROMPT));
    const int32_t end = read_number_text();
    double radius = 0.0;
    // Esc, an empty entry or one without a digit changes nothing; so does a
    // number too large for the radius to hold.
    const bool cancelled = end == KEY_ESC || text_buffer[0] == '\0' || !C3HAS_DIGIT() ||
                           !c4number(text_buffer, int(std::strlen(text_buffer)), &radius) ||
                           !std::isfinite(float(radius));
    if (cancelled) {
        C3MEND_FRAME();
        draw_status_line(0);
        return 0;
    }
    circle_radius = float(radius);
    // The circle, centred on the cursor.  The cursor image is taken off
    // around the drawing so that its XOR removal later leaves no marks.
    const map_view &v = current_view;
    circle_lat = d4trunc(double(v.top_lat) - double(v.lat_per_px) * double(cursor_y));
    circle_lon = d4trunc(double(v.left_lon) - double(cursor_x) * double(v.lon_per_px));
    C3MEND_FRAME();
    m4map_viewport();
    m4draw_cursor();
    if (circle_radius > 0.0f) {
        setwritemode(COPY_PUT);
        setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
        setcolor(M4_YELLOW);
        circle(cursor_x, cursor_y, C3RADIUS_PIXELS());
    }
    m4draw_cursor();
    circle_on = true;
    info_lines_on = false;
    // The user's circle replaces the request's: its footprint and corridor
    // are no longer drawn, and later circles are drawn in colour 14.
    std::memset(map_request + R4_FOOTPRINT, ' ', FOOTPRINT_WIDTH);
    std::memset(map_request + R4_MILES2, ' ', 5);
    std::memset(map_request + R4_MILES, ' ', 5);
    draw_status_line(0);
    return 1;
}

void draw_footprint(void) {
    double d = 0.0;
    if (!C3NUMBER(R4_WIND_FROM, 3, &d)) return;
    const float a = float((d - 270.0) * 3.14 / 180.0);
    const double c = std::cos(a), s = std::sin(a);
    const double kx = float(double(map_w) / double(current_view.width_miles));
    const double ky = float(double(map_h) / double(current_view.height_miles));
    int32_t cx = 0, cy = 0;
    C3CENTRE(&cx, &cy);
    int32_t left[2 * (FOOTPRINT_STEPS + 1)], right[2 * (FOOTPRINT_STEPS + 1)];
    left[0] = right[0] = cx;
    left[1] = right[1] = cy;
    double w = 0.0;
    for (int i = 0; i < FOOTPRINT_STEPS; ++i) {
        double next = 0.0;
        if (C3NUMBER(R4_FOOTPRINT + FOOTPRINT_WIDTH * i, FOOTPRINT_WIDTH, &next))
            w = next;
        else if (i == 0)
            return;   // no first half-width: nothing to carry forward
        const double r = double(circle_radius) / 25.0 * (i + 1);
        left[2 * i + 2] = m4pixel((r * c - w * s) * kx + cx);
        left[2 * i + 3] = m4pixel((r * s + w * c) * ky + cy);
        right[2 * i + 2] = m4pixel((r * c + w * s) * kx + cx);
        right[2 * i + 3] = m4pixel((r * s - w * c) * ky + cy);
    }
    setwritemode(COPY_PUT);
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    setcolor(M4_LIGHT_RED);
    drawpoly(FOOTPRINT_STEPS + 1, left);
    drawpoly(FOOTPRINT_STEPS + 1, right);
}

void draw_request_info(void) {
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    setwritemode(COPY_PUT);
    setcolor(M4_YELLOW);
    char text[128];
    C3FIELD(text, R4_FACLNAME, 30);
    std::memset(text + 30, ' ', 21);
    C3FIELD(text + 51, R4_FACLADDR1, 30);
    outtextxy(5, 17, text);
    std::memcpy(text, "  ", 2);
    C3FIELD(text + 2, R4_CAS, 11);
    text[13] = ' ';
    C3FIELD(text + 14, R4_CHEMNAME, 20);
    text[34] = ' ';
    C3FIELD(text + 35, R4_AMOUNT, 10);
    std::strcpy(text + 45, " lbs. ");
    C3MILES(circle_radius, text + 51);
    std::strcat(text, " miles");
    outtextxy(5, 28, text);
}

void draw_corridor(const int32_t *points, int32_t count) {
    if (points == nullptr || count < 2) return;
    double miles = 0.0;
    if (!C3NUMBER(R4_MILES, 5, &miles)) return;
    const double h = miles / 2.0;
    const double kx = double(map_w) / double(current_view.width_miles);
    const double ky = double(map_h) / double(current_view.height_miles);
    setcolor(M4_YELLOW);
    for (int32_t i = 0; i + 1 < count; ++i) {
        const double x1 = points[2 * i], y1 = points[2 * i + 1];
        const double x2 = points[2 * i + 2], y2 = points[2 * i + 3];
        double c = 0.0, s = 1.0;
        if (x2 != x1) {
            const double a = std::atan((y2 - y1) / (x2 - x1));
            c = std::cos(a);
            s = std::sin(a);
        }
        const double dx = h * s * kx, dy = h * c * ky;
        line(m4pixel(x1 - dx), m4pixel(y1 + dy), m4pixel(x2 - dx), m4pixel(y2 + dy));
        line(m4pixel(x1 + dx), m4pixel(y1 - dy), m4pixel(x2 + dx), m4pixel(y2 - dy));
    }
}
