// m4labels: street labels (see m4labels.h).
//
// Pixel coordinates are 32-bit, as world_to_screen gives them (saturated
// far off the map), so the midpoint is taken in 64 bits and the cell is
// clamped into the grid: a piece whose first point lies inside the map area
// can still end far outside it.
#include "mapview/m4labels.h"

#include <cstdlib>
#include <cstring>

#include "mapview/m4plot.h"
#include "mapview/m4state.h"
#include "platform/pcgraph.h"

// Collects one label per distinct 15-character street name and spreads the labels over a 4 by 4
// grid of the map area. For each line piece, consider_street_label fills label_name and the screen
// coordinates in line_segment; add_street_label takes both as its input. The counts here sum to
// label_count, so entries and counts must change together. draw_street_labels then draws the
// table, reusing label_name as its work buffer, and free_label_table resets table and counts for
// the next pass.
int16_t cell_counts[16];
street_label *label_table = nullptr;
int32_t label_count = 0;
char label_name[16];
// High-water mark: raised when an entry is added, not lowered when the table is freed.
int64_t label_peak_bytes = 0;
namespace {
void *L4REALLOC(void *p, std::size_t bytes) { return std::realloc(p, bytes); }
}  // namespace
// A replacement must keep the old block intact when it returns null, and its blocks must suit
// std::free, because free_label_table releases them.
void *(*label_realloc)(void *p, std::size_t bytes) = L4REALLOC;

namespace {

// Quarter of the map that mid falls in: with size 400, 250 gives 2.5 and so 2, while 400 gives 4
// and is clamped to 3.
int32_t L4GRID(int64_t mid, int32_t size) {
    if (size <= 0) return 0;
    const int32_t n = d4trunc(double(mid) / double(size) * 4.0);
    return n < 0 ? 0 : n > 3 ? 3 : n;
}

int16_t L4CELL(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const int64_t mx = (int64_t(x1) + x2) / 2, my = (int64_t(y1) + y2) / 2;
    return int16_t(L4GRID(my, map_h) * 4 + L4GRID(mx, map_w));
}

// One character of a sloping label.
void L4LETTER(int32_t x, int32_t y, char c) {
    const char text[2] = {c, '\0'};
    outtextxy(x, y, text);
}

// Expects x1 != x2 and y1 != y2, since it divides by both differences; last is the index of the
// final non-blank character, and -1 draws nothing.
void L4SLOPED(const street_label &e, int last) {
    const int32_t xl = e.x1 < e.x2 ? e.x1 : e.x2;
    const int32_t xr = e.x1 < e.x2 ? e.x2 : e.x1;
    const float s = float(double(int64_t(e.y2) - e.y1) / double(int64_t(e.x2) - e.x1));
    int32_t ya, yb;
    int start;
    // Screen y grows downwards, so a positive slope falls to the right. Either way (xl, ya) is the
    // left end of the piece, and the text reads from left to right.
    if (s > 0.0f) {
        ya = e.y1 < e.y2 ? e.y1 : e.y2;
        yb = e.y1 < e.y2 ? e.y2 : e.y1;
        start = s >= 1.0f ? 1 : 2;
        settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    } else {
        ya = e.y1 < e.y2 ? e.y2 : e.y1;
        yb = e.y1 < e.y2 ? e.y1 : e.y2;
        start = s <= -1.0f ? 1 : 2;
        settextjustify(RIGHT_TEXT, BOTTOM_TEXT);
    }
    int32_t off_x, off_y;
    double step_x, step_y;
    // Shallow pieces advance 6 pixels in x per letter and let y follow. Steep ones advance in y:
    // slope 2 gives t = 0.5 and steps (4, 8), slope -2 gives t = -0.5 and steps (3.5, -7).
    if (s >= -1.0f && s <= 1.0f) {
        off_x = 0;
        off_y = -3;
        step_x = 6.0;
        step_y = 6.0 * double(s);
        settextstyle(SMALL_FONT, HORIZ_DIR, 0);
    } else {
        off_x = s > 0.0f ? 3 : -3;
        off_y = 0;
        settextstyle(SMALL_FONT, s > -1.5f ? HORIZ_DIR : VERT_DIR, 0);
        const double t = double(int64_t(xr) - xl) / double(int64_t(yb) - ya);
        step_y = t > 0.0 ? 8.0 : -7.0;
        step_x = step_y * t;
    }
    const int64_t x0 = int64_t(xl) + off_x, y0 = int64_t(ya) + off_y;
    // Each offset is multiplied out from the start, so truncation errors do not add up along the
    // name.
    for (int i = 0; i <= last; ++i)
        L4LETTER(m4pixel(double(x0) + d4trunc((i + start) * step_x)),
                 m4pixel(double(y0) + d4trunc((i + start) * step_y)), label_name[i]);
}

}  // namespace

int64_t label_table_bytes(void) {
    return label_table ? int64_t(label_count) * int64_t(sizeof(street_label)) : 0;
}

int16_t label_cell(void) {
    const line_segment_rec &s = line_segment;
    return L4CELL(s.x1, s.y1, s.x2, s.y2);
}

// The name keeps its trailing blanks, so equal fields compare equal in add_street_label. Only the
// first point must lie strictly inside the map.
void consider_street_label(void) {
    std::memcpy(label_name, tiger1_buffer + T1_FEAT_NAME, 15);
    label_name[15] = '\0';
    world_to_screen();
    const line_segment_rec &s = line_segment;
    if (s.x1 > 0 && s.x1 < map_w && s.y1 > 0 && s.y1 < map_h) add_street_label();
}

void add_street_label(void) {
    if (label_table == nullptr) label_count = 0;
    const line_segment_rec &s = line_segment;
    for (int32_t i = 0; i < label_count; ++i) {
        street_label &e = label_table[i];
        if (std::strcmp(e.name, label_name) != 0) continue;
        const int16_t c = label_cell();
        // Move only if the new cell stays less full than the old one was: counts 3 and 1 become 2
        // and 2, but 3 and 2 stay. The same cell never passes.
        if (cell_counts[c] + 1 < cell_counts[e.cell]) {
            e.x1 = s.x1;
            e.y1 = s.y1;
            e.x2 = s.x2;
            e.y2 = s.y2;
            --cell_counts[e.cell];
            e.cell = c;
            ++cell_counts[c];
        }
        return;
    }
    auto *grown = static_cast<street_label *>(
        label_realloc(label_table, std::size_t(label_count + 1) * sizeof(street_label)));
    if (grown == nullptr) {
        // No labels this pass: nothing half-collected stays behind.
        free_label_table();
        names_on = false;
        return;
    }
    label_table = grown;
    street_label &e = label_table[label_count++];
    std::memcpy(e.name, label_name, 16);
    e.x1 = s.x1;
    e.y1 = s.y1;
    e.x2 = s.x2;
    e.y2 = s.y2;
    e.cell = label_cell();
    ++cell_counts[e.cell];
    if (label_table_bytes() > label_peak_bytes) label_peak_bytes = label_table_bytes();
}

void draw_street_labels(void) {
    setcolor(15);
    if (label_table == nullptr) return;
    // Newest entry first, so where labels overlap the earlier streets end up on top.
    for (int32_t n = label_count - 1; n >= 0; --n) {
        const street_label &e = label_table[n];
        std::memcpy(label_name, e.name, 16);
        label_name[15] = '\0';
        int last = 14;
        while (last >= 0 && label_name[last] == ' ') label_name[last--] = '\0';
        // Upright and level pieces get one string at the midpoint; L4SLOPED would divide by zero
        // on them.
        if (e.x1 == e.x2 || e.y1 == e.y2) {
            const int32_t mx = int32_t((int64_t(e.x1) + e.x2) / 2);
            const int32_t my = int32_t((int64_t(e.y1) + e.y2) / 2);
            if (e.x1 == e.x2) {
                settextstyle(SMALL_FONT, VERT_DIR, 0);
                settextjustify(RIGHT_TEXT, CENTER_TEXT);
                outtextxy(m4pixel(double(mx) - 2), my, label_name);
            } else {
                settextstyle(SMALL_FONT, HORIZ_DIR, 0);
                settextjustify(CENTER_TEXT, BOTTOM_TEXT);
                outtextxy(mx, m4pixel(double(my) - 2), label_name);
            }
            continue;
        }
        L4SLOPED(e, last);
    }
}

void free_label_table(void) {
    // Released whether or not names are still on: a table left behind by a
    // pass that turned them off would otherwise leak.
    std::free(label_table);
    label_table = nullptr;
    label_count = 0;
    std::memset(cell_counts, 0, sizeof cell_counts);
}
