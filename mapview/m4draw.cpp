// m4draw: the line drawing and street tracing (see m4draw.h).
//
// Everything on the map is drawn dashed in XOR mode, so drawing a line a
// second time removes it: the polyline on the screen is always exactly the
// lines between consecutive drawn_points (a band that adds no point is
// taken back off), and redraw_drawn_line removes it again on Esc.
//
// Screen and map positions convert with the same formulas everywhere
// (map = edge - pixel size x pixel, truncated; pixel through m4pixel), so a
// point taken from a pixel converts back to that pixel.
#include "mapview/m4draw.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "datafile/c4date.h"
#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "datafile/i4index.h"
#include "datafile/u4report.h"
#include "datafile/w4window.h"
#include "mapview/m4help.h"
#include "mapview/m4identify.h"
#include "mapview/m4labels.h"
#include "mapview/m4lines.h"
#include "mapview/m4mouse.h"
#include "mapview/m4plot.h"
#include "mapview/m4state.h"
#include "mapview/m4status.h"
#include "platform/pcfile.h"
#include "platform/pcgraph.h"
#include "platform/pckey.h"
#include "platform/pcmemory.h"

std::vector<drawn_point> drawn_points;
int16_t drawn_count = 0;
int16_t drawing_colour = 15;
std::vector<street_piece> street_pieces;
int32_t piece_count = 0;
int32_t (*draw_read_key)(void) = g4waitkey;
int32_t end_x = 0, end_y = 0;

namespace {

constexpr int NAME_KEY_LENGTH = 36;   // FEANME1.NDX keys the first 36 characters
constexpr int NAME_LENGTH = 40;       // FEAT_NAME
constexpr int32_t NO_DISTANCE = 999999999;
constexpr int32_t LEFT_BUTTON = -1;   // command: the left button moved the end point

// Bytes of the two arrays declared to the memory measure.
int64_t points_declared = 0, pieces_declared = 0;

// The title of the trace's key-help page ("TRACING " and the name).
char trace_title[NAME_LENGTH + 9];

const char *const no_index_message[] = {"CANNOT TRACE", "STREET INDEX MISSING", " ",
                                        "PRESS ANY KEY TO CONTINUE"};
const char *const full_message[] = {"LINE IS FULL", "8191 POINTS", " ", "PRESS ANY KEY TO CONTINUE"};

// Memory for 'bytes' more: when the measure says it is short, the segment
// cache is given up and the measure asked again; still short stops the
// program (the out-of-memory stop).
void D3ROOM(int64_t bytes) {
    if (pc_memory_free() >= bytes) return;
    free_segment_cache();
    if (pc_memory_free() >= bytes) return;
    check_alloc(nullptr);
}

void D3DECLARE(int64_t *declared, int64_t now) {
    pc_memory_use(now - *declared);
    *declared = now;
}

// The map position of a map-area pixel.
int32_t D3LON(int32_t x) { return d4trunc(double(current_view.left_lon) - double(current_view.lon_per_px) * x); }
int32_t D3LAT(int32_t y) { return d4trunc(double(current_view.top_lat) - double(current_view.lat_per_px) * y); }
// The map-area pixel of a map position.
int32_t D3X(int32_t lon) { return m4pixel(double(int64_t(current_view.left_lon) - lon) / current_view.lon_per_px); }
int32_t D3Y(int32_t lat) { return m4pixel(double(int64_t(current_view.top_lat) - lat) / current_view.lat_per_px); }

void D3POINTER(bool on) {
    if (mouse_present) mouse_show(on ? 1 : 0);
}

// The drawing's settings: map-area viewport, its colour, dashed XOR lines.
void D3DRAWING(void) {
    m4map_viewport();
    setcolor(drawing_colour);
    setlinestyle(DASHED_LINE, 0, NORM_WIDTH);
    setwritemode(XOR_PUT);
}

// A message of four lines in the key-help panel in the drawing's colour,
// until a key or a button.
void D3PANEL_MESSAGE(const char *const *lines, int count) {
    D3POINTER(false);
    setviewport(map_w + 4, m4panel_top(), getmaxx() - 4, map_h + 14, 1);
    setwritemode(COPY_PUT);
    clearviewport();
    settextstyle(SMALL_FONT, HORIZ_DIR, 0);
    settextjustify(LEFT_TEXT, TOP_TEXT);
    setcolor(drawing_colour);
    for (int i = 0; i < count; ++i) outtextxy(1, 1 + i * help_line_height, lines[i]);
    D3POINTER(true);
    wait_key_or_click();
}

// The cross at the cursor, solid XOR (drawing it twice removes it).
void D3CROSS(void) {
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    line(cursor_x, cursor_y - 3, cursor_x, cursor_y + 3);
    line(cursor_x - 3, cursor_y, cursor_x + 3, cursor_y);
}

bool D3BLANK(const uint8_t *p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i] != ' ') return false;
    return true;
}

bool D3ARROW(int32_t k) { return k == KEY_UP || k == KEY_DOWN || k == KEY_LEFT || k == KEY_RIGHT; }

// The rubber band's next command: a key, Enter for the right button (once
// every button is up), LEFT_BUTTON when the left button moved the end
// point (its new place in *x, *y).
int32_t D3BAND_COMMAND(int32_t *x, int32_t *y) {
    if (!mouse_present) return draw_read_key();
    for (;;) {
        if (pc_kbhit()) return draw_read_key();
        const int16_t buttons = mouse_poll();
        if (buttons & 2) {
            while (mouse_poll() != 0) {
            }
            return KEY_ENTER;
        }
        if (buttons & 1) {
            end_point_from_mouse(mouse_x, mouse_y, x, y);
            if (*x != end_x || *y != end_y) return LEFT_BUTTON;
        }
    }
}

// The trace's next command: a key, or while a button is down the arrow
// pointing from the end point towards the pointer (held, it repeats).
int32_t D3TRACE_COMMAND(void) {
    if (!mouse_present) return draw_read_key();
    for (;;) {
        if (pc_kbhit()) return draw_read_key();
        if (mouse_poll() == 0) continue;
        const int32_t dx = mouse_x - end_x, dy = mouse_y - STATUS_HEIGHT - end_y;
        if (dx == 0 && dy == 0) continue;
        if (std::abs(dx) > std::abs(dy)) return dx < 0 ? KEY_LEFT : KEY_RIGHT;
        return dy < 0 ? KEY_UP : KEY_DOWN;
    }
}

// The end point nearest the current position in the arrow's direction,
// by the one coordinate the arrow moves along; false when none lies there.
bool D3NEXT_POINT(int32_t k, int32_t lon, int32_t lat, drawn_point *best) {
    int32_t best_distance = NO_DISTANCE;
    bool found = false;
    auto consider = [&](int32_t plon, int32_t plat) {
        int64_t d = -1;
        if (k == KEY_RIGHT && plon < lon) d = int64_t(lon) - plon;
        if (k == KEY_LEFT && plon > lon) d = int64_t(plon) - lon;
        if (k == KEY_UP && plat > lat) d = int64_t(plat) - lat;
        if (k == KEY_DOWN && plat < lat) d = int64_t(lat) - plat;
        if (d >= 0 && d < best_distance) {
            best_distance = int32_t(d);
            *best = {plon, plat};
            found = true;
        }
    };
    for (const street_piece &p : street_pieces) {
        consider(p.from_lon, p.from_lat);
        consider(p.to_lon, p.to_lat);
    }
    return found;
}

// The view centred on a traced point that left the map area, the map
// plotted anew and the polyline drawn on it.
void D3RECENTRE(int32_t lon, int32_t lat) {
    previous_view = current_view;
    map_view &v = current_view;
    auto edge = [](int64_t e) { return d4trunc(double(e)); };
    v.centre_lon = lon;
    v.centre_lat = lat;
    v.top_lat = edge(int64_t(lat) + v.lat_span / 2);
    v.bottom_lat = edge(int64_t(lat) - v.lat_span / 2);
    v.left_lon = edge(int64_t(lon) + v.lon_span / 2);
    v.right_lon = edge(int64_t(lon) - v.lon_span / 2);
    v.lat_per_px = float(double(int64_t(v.top_lat) - v.bottom_lat) / map_h);
    v.lon_per_px = float(double(int64_t(v.left_lon) - v.right_lon) / map_w);
    D3POINTER(false);
    free_segment_cache();
    m4map_viewport();
    setwritemode(COPY_PUT);
    clearviewport();
    (void)plot_map_layers(draw_map_segment, 0);
    free_segment_cache();
    free_label_table();
    draw_status_line(0);
    m4map_viewport();
    setcolor(15);
    setwritemode(COPY_PUT);
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    rectangle(0, 0, map_w, map_h);
    D3POINTER(true);
    D3DRAWING();
    redraw_drawn_line();
}

// The trace's key-help page.
void D3TRACE_HELP(void) {
    std::memcpy(text_buffer, trace_title, sizeof trace_title);
    show_key_help(4, 0);
}

}  // namespace

void release_drawn_points(void) {
    drawn_points.clear();
    drawn_points.shrink_to_fit();
    drawn_count = 0;
    D3DECLARE(&points_declared, 0);
}

int16_t add_drawn_point(int32_t lon, int32_t lat) {
    if (!drawn_points.empty() && drawn_points.back().lon == lon && drawn_points.back().lat == lat) return 0;
    if (drawn_points.size() >= size_t(MAX_DRAWN_POINTS)) {
        D3PANEL_MESSAGE(full_message, 4);
        return -1;
    }
    if (drawn_points.capacity() < size_t(MAX_DRAWN_POINTS)) {
        // One request for the whole line: 65,528 bytes.
        const int64_t bytes = int64_t(MAX_DRAWN_POINTS) * int64_t(sizeof(drawn_point));
        D3ROOM(bytes - points_declared);
        drawn_points.reserve(size_t(MAX_DRAWN_POINTS));
        D3DECLARE(&points_declared, bytes);
    }
    drawn_points.push_back({lon, lat});
    drawn_count = int16_t(drawn_points.size());
    return 1;
}

void end_point_from_mouse(int32_t mx, int32_t my, int32_t *x, int32_t *y) {
    int32_t px = mx, py = my - STATUS_HEIGHT;
    if (px < 1) px = 1;
    if (px > map_w - 1) px = map_w - 1;
    if (py < 1) py = 1;
    if (py > map_h - 1) py = map_h - 1;
    *x = px;
    *y = py;
}

void show_end_position(void) {
    const double lat = (double(current_view.top_lat) - double(current_view.lat_per_px) * end_y) / 1000000.0;
    const double lon = (double(current_view.left_lon) - double(current_view.lon_per_px) * end_x) / 1000000.0;
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    settextjustify(LEFT_TEXT, TOP_TEXT);
    setwritemode(COPY_PUT);
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    m4whole_viewport();
    setfillstyle(SOLID_FILL, M4_CYAN);
    setcolor(M4_CYAN);
    const int32_t box[] = {266, 5, 266, 12, 428, 12, 428, 5, 266, 5};
    fillpoly(5, box);
    char text[64];
    position_text(lat, lon, text);
    setcolor(M4_BLUE);
    outtextxy(266, 5, text);
    D3DRAWING();
}

void redraw_drawn_line(void) {
    D3POINTER(false);
    setlinestyle(DASHED_LINE, 0, NORM_WIDTH);
    setwritemode(XOR_PUT);
    for (size_t i = 0; i < drawn_points.size(); ++i) {
        const int32_t x = D3X(drawn_points[i].lon), y = D3Y(drawn_points[i].lat);
        if (i > 0) line(end_x, end_y, x, y);
        end_x = x;
        end_y = y;
    }
    D3POINTER(true);
}

int16_t rubber_band_step(void) {
    end_x = cursor_x;
    end_y = cursor_y;
    setwritemode(XOR_PUT);
    D3POINTER(false);
    D3CROSS();
    int32_t k = 0;
    for (;;) {
        setlinestyle(DASHED_LINE, 0, NORM_WIDTH);
        const int32_t band_x = end_x, band_y = end_y;
        line(cursor_x, cursor_y, band_x, band_y);
        show_end_position();
        D3POINTER(true);
        int32_t mx = end_x, my = end_y;
        k = D3BAND_COMMAND(&mx, &my);
        if (k == KEY_ENTER || k == KEY_F9 || k == KEY_F10 || k == KEY_ESC) break;
        if (k == '8' && end_y > 1) end_y -= 1;
        if (k == KEY_UP && end_y > 4) end_y -= 4;
        if (k == '2' && end_y + 1 < map_h) end_y += 1;
        if (k == KEY_DOWN && end_y + 4 < map_h) end_y += 4;
        if (k == '4' && end_x > 1) end_x -= 1;
        if (k == KEY_LEFT && end_x > 4) end_x -= 4;
        if (k == '6' && end_x + 1 < map_w) end_x += 1;
        if (k == KEY_RIGHT && end_x + 4 < map_w) end_x += 4;
        if (k == LEFT_BUTTON) {
            end_x = mx;
            end_y = my;
        }
        D3POINTER(false);
        setlinestyle(DASHED_LINE, 0, NORM_WIDTH);
        line(cursor_x, cursor_y, band_x, band_y);
    }
    key = k;
    D3POINTER(false);
    D3CROSS();
    D3POINTER(true);
    setlinestyle(DASHED_LINE, 0, NORM_WIDTH);
    cursor_x = end_x;
    cursor_y = end_y;
    return k == KEY_ESC ? 0 : 1;
}

bool collect_street_pieces(const char *name) {
    street_pieces.clear();
    piece_count = 0;
    if (!d4is_open(tiger1_db) || tiger1_buffer == nullptr) return false;
    std::string found;
    if (!pc_path_search("FEANME1.NDX", found)) return false;

    const database_number selected = d4choose(tiger1_db);
    const database_entry *e = d4entry();
    if (e == nullptr) {
        (void)d4choose(selected);
        return false;
    }
    const index_number order = e->selected_index;
    const index_number newest = e->newest_index;
    const index_number ndx = i4openfile(found.c_str());
    e = d4entry();
    const bool added = ndx >= 0 && ndx != newest && e && e->newest_index == ndx;
    if (ndx < 0) {
        (void)d4choose(selected);
        return false;
    }
    (void)i4choose(ndx);

    char name_key[NAME_KEY_LENGTH + 1];
    std::memcpy(name_key, name, NAME_KEY_LENGTH);
    name_key[NAME_KEY_LENGTH] = '\0';
    (void)d4seek(name_key);   // the name comparison below decides

    const uint8_t *rec = tiger1_buffer;
    auto number = [&](int offset, int width) { return c4atol(reinterpret_cast<const char *>(rec + offset), width); };
    while (d4current() > 0 && std::memcmp(rec + T1_FEAT_NAME, name_key, NAME_KEY_LENGTH) == 0) {
        line_segment.from_lon = number(T1_FRLONG, 9);
        line_segment.from_lat = number(T1_FRLAT, 8);
        line_segment.first_piece = 1;
        if (!D3BLANK(rec + T1_TIGER2_NO, 8) && d4is_open(tiger2_db)) {
            (void)d4choose(tiger2_db);
            (void)walk_shape_points(add_street_piece);
            (void)d4choose(tiger1_db);
        }
        line_segment.to_lon = number(T1_TOLONG, 9);
        line_segment.to_lat = number(T1_TOLAT, 8);
        (void)add_street_piece();
        if (d4step(1) != 0) break;
    }
    (void)d4choose(tiger1_db);
    if (added) (void)i4closefile(ndx);
    (void)i4choose(order);
    (void)d4choose(selected);
    return true;
}

int16_t add_street_piece(void) {
    if (street_pieces.size() == street_pieces.capacity()) {
        const size_t more = street_pieces.empty() ? 64 : street_pieces.capacity();
        const int64_t bytes = int64_t((street_pieces.capacity() + more) * sizeof(street_piece));
        D3ROOM(bytes - pieces_declared);
        street_pieces.reserve(street_pieces.capacity() + more);
        D3DECLARE(&pieces_declared, bytes);
    }
    const line_segment_rec &s = line_segment;
    street_pieces.push_back({s.from_lon, s.from_lat, s.to_lon, s.to_lat});
    piece_count = int32_t(street_pieces.size());
    return 1;
}

int16_t trace_street(void) {
    const bool filter = named_roads_only;
    named_roads_only = false;
    find_nearest_line();
    named_roads_only = filter;
    draw_status_line(0);

    char name[NAME_LENGTH + 1];
    std::memset(name, ' ', NAME_LENGTH);
    name[NAME_LENGTH] = '\0';
    if (nearest_recno > 0 && d4is_open(tiger1_db) && tiger1_buffer != nullptr) {
        const database_number selected = d4choose(tiger1_db);
        if (d4fetch(nearest_recno) == 0) std::memcpy(name, tiger1_buffer + T1_FEAT_NAME, NAME_LENGTH);
        (void)d4choose(selected);
    }
    if (D3BLANK(reinterpret_cast<const uint8_t *>(name), 10)) {
        show_key_help(5, 0);
        return 1;
    }
    if (!collect_street_pieces(name)) {
        D3PANEL_MESSAGE(no_index_message, 4);
        return 1;
    }
    std::snprintf(trace_title, sizeof trace_title, "TRACING %s", name);
    D3TRACE_HELP();
    D3DRAWING();

    int32_t lon = D3LON(cursor_x), lat = D3LAT(cursor_y);
    end_x = cursor_x;
    end_y = cursor_y;
    int16_t result = 1;
    for (;;) {
        show_end_position();
        if (mouse_present) mouse_moveto(int16_t(end_x), int16_t(end_y + STATUS_HEIGHT));
        const int32_t k = D3TRACE_COMMAND();
        if (k == KEY_ESC) {
            result = 0;
            break;
        }
        if (k == KEY_F10) break;
        drawn_point next{};
        if (!D3ARROW(k) || !D3NEXT_POINT(k, lon, lat, &next)) continue;
        const bool repeat = !drawn_points.empty() && drawn_points.back().lon == next.lon &&
                            drawn_points.back().lat == next.lat;
        if (!repeat && drawn_points.size() >= size_t(MAX_DRAWN_POINTS)) {
            (void)add_drawn_point(next.lon, next.lat);   // says the line is full
            D3TRACE_HELP();
            D3DRAWING();
            continue;
        }
        const int32_t x = D3X(next.lon), y = D3Y(next.lat);
        D3POINTER(false);
        D3DRAWING();
        line(end_x, end_y, x, y);
        D3POINTER(true);
        if (!repeat) (void)add_drawn_point(next.lon, next.lat);
        lon = next.lon;
        lat = next.lat;
        end_x = x;
        end_y = y;
        if (x < 0 || x > map_w || y < 0 || y > map_h) D3RECENTRE(next.lon, next.lat);
    }
    street_pieces.clear();
    street_pieces.shrink_to_fit();
    piece_count = 0;
    D3DECLARE(&pieces_declared, 0);
    cursor_x = end_x;
    cursor_y = end_y;
    return result;
}

int16_t draw_line(void) {
    release_drawn_points();
    (void)add_drawn_point(D3LON(cursor_x), D3LAT(cursor_y));
    show_key_help(3, 0);
    D3DRAWING();
    if (mouse_present) mouse_moveto(int16_t(cursor_x), int16_t(cursor_y + STATUS_HEIGHT));
    for (;;) {
        const int32_t from_x = cursor_x, from_y = cursor_y;
        moveto(cursor_x, cursor_y);
        const int16_t going = rubber_band_step();
        const int32_t k = key;
        // A band whose end never left its start adds no point, also where
        // a trace ended on a street point that the pixel only approximates.
        const bool moved = cursor_x != from_x || cursor_y != from_y;
        if (!moved || add_drawn_point(D3LON(cursor_x), D3LAT(cursor_y)) <= 0) {
            // No point for this band: it comes off the screen and the
            // cursor stays where the segment began.
            D3DRAWING();
            D3POINTER(false);
            line(from_x, from_y, cursor_x, cursor_y);
            D3POINTER(true);
            cursor_x = from_x;
            cursor_y = from_y;
            if (drawn_points.size() >= size_t(MAX_DRAWN_POINTS)) show_key_help(3, 0);
            D3DRAWING();
        }
        if (going == 0) {
            redraw_drawn_line();
            release_drawn_points();
            return 0;
        }
        if (k == KEY_F10) return drawn_count;
        if (k == KEY_F9) {
            if (trace_street() == 0) {
                release_drawn_points();
                return 0;
            }
            show_key_help(3, 0);
            D3DRAWING();
        }
    }
}
