// The map's line drawing, judged by its pixels: railroads as a centre line
// with dotted side lines offset by the slope, colours by layer with water
// on layer 0 and the highlight (never on railroads), the centre-line style,
// nothing drawn outside the map area, and the view_code rule.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/mapview/m4fixture.h"
#include "mapview/m4lines.h"
#include "mapview/m4plot.h"
#include "mapview/m4state.h"
#include "platform/pcgraph.h"

namespace {

using pixel = std::pair<int32_t, int32_t>;

// A view of one millionth of a degree per pixel with its top-left corner at
// (100000, 100000), so a point's pixel is 100000 minus its coordinates, and
// a record buffer of blanks for the line being drawn.
struct line_bench {
    uint8_t rec[200];
    uint8_t *saved_buffer = nullptr;

    line_bench() {
        m4fixture_view();
        current_view.left_lon = 100000;
        current_view.top_lat = 100000;
        current_view.lon_per_px = 1.0f;
        current_view.lat_per_px = 1.0f;
        inset_mode = names_on = cache_on = false;
        highlight_name[0] = '\0';
        std::memcpy(view_code, "     ", 6);
        static const int16_t colours[10] = {7, 1, 2, 3, 4, 5, 6, 10, 11, 12};
        std::memcpy(layer_colors, colours, sizeof colours);
        std::memset(rec, ' ', sizeof rec);
        saved_buffer = tiger1_buffer;
        tiger1_buffer = rec;
        clear();
    }
    ~line_bench() {
        tiger1_buffer = saved_buffer;
        closegraph();
    }
    void clear(void) {
        m4whole_viewport();
        clearviewport();
        m4map_viewport();
    }
    void line_of(int layer, const char *cfcc, const char *name, const char *seg = "51063") {
        std::memcpy(rec + T1_CFCC, cfcc, 3);
        std::memset(rec + T1_FEAT_NAME, ' ', 40);
        std::memcpy(rec + T1_FEAT_NAME, name, std::strlen(name));
        std::memcpy(rec + T1_SEG_CODE, seg, 5);
        line_segment.layer = int16_t(layer);
        line_segment.first_piece = 1;
    }
    // Draws the piece between two map-area pixels.
    void draw(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        m4map_viewport();
        line_segment.from_lon = 100000 - x1;
        line_segment.from_lat = 100000 - y1;
        line_segment.to_lon = 100000 - x2;
        line_segment.to_lat = 100000 - y2;
        (void)draw_map_segment();
    }
    // Lit pixels of the screen, in map-area coordinates (y less the
    // status line).
    std::set<pixel> lit(void) {
        m4whole_viewport();
        std::set<pixel> out;
        for (int32_t y = 0; y <= getmaxy(); ++y)
            for (int32_t x = 0; x <= getmaxx(); ++x)
                if (getpixel(x, y) != 0) out.insert({x, y - STATUS_HEIGHT});
        m4map_viewport();
        return out;
    }
    unsigned colour_at(int32_t x, int32_t y) {
        m4whole_viewport();
        const unsigned c = getpixel(x, y + STATUS_HEIGHT);
        m4map_viewport();
        return c;
    }
};

TEST(MapLines, RailroadSideLinesFollowTheSlope) {
    struct row {
        const char *what;
        int32_t x1, y1, x2, y2;
        int32_t dx, dy;   // offset of the first side line; the other is opposite
        bool sides_apart;  // the side lines leave the centre line
    };
    const row rows[] = {
        {"slope 1", 100, 100, 160, 160, 1, -1, true},
        // Rising to the right the same offsets fall on the centre line.
        {"slope -1", 100, 160, 160, 100, 1, -1, false},
        {"level", 100, 100, 200, 100, 0, 1, true},
        {"shallow", 100, 100, 200, 130, 0, 1, true},
        {"steep", 100, 100, 115, 200, 1, 0, true},
        {"upright", 100, 100, 100, 200, 1, 0, true},
    };
    line_bench b;
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // The centre line alone, as the layer draws it.
        b.clear();
        setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
        setcolor(15);
        line(r.x1, r.y1, r.x2, r.y2);
        const std::set<pixel> centre = b.lit();

        b.clear();
        b.line_of(5, "B11", "NORFOLK SOUTHERN");
        std::strcpy(highlight_name, "NORFOLK SOUTHERN");
        b.draw(r.x1, r.y1, r.x2, r.y2);
        highlight_name[0] = '\0';
        int32_t side_a = 0, side_b = 0, stray = 0, centre_lit = 0;
        for (const pixel &p : b.lit()) {
            if (centre.count(p)) {
                ++centre_lit;
                EXPECT_EQ(b.colour_at(p.first, p.second), unsigned(layer_colors[5]));
            } else if (centre.count({p.first - r.dx, p.second - r.dy})) {
                ++side_a;
            } else if (centre.count({p.first + r.dx, p.second + r.dy})) {
                ++side_b;
            } else {
                ++stray;
            }
        }
        EXPECT_EQ(centre_lit, int32_t(centre.size()));
        EXPECT_EQ(stray, 0);
        // One dot in four along each side line.
        const int32_t expect = r.sides_apart ? int32_t(centre.size()) / 4 : 0;
        EXPECT_GE(side_a, expect - 2);
        EXPECT_LE(side_a, expect + 2);
        EXPECT_GE(side_b, expect - 2);
        EXPECT_LE(side_b, expect + 2);
    }
}

TEST(MapLines, ColoursByLayerWaterAndHighlight) {
    struct row {
        int layer;
        const char *cfcc, *name, *highlight;
        int colour;   // -1 - n: layer_colors[n]
    };
    const row rows[] = {
        {0, "F10", "", "", -1 - 0},
        {0, "H01", "", "", -1 - 8},           // perennial shoreline on layer 0
        {0, "H11", "", "", -1 - 9},           // other water on layer 0
        {9, "H11", "LITTLE RIVER", "", -1 - 9},
        {3, "H01", "", "", -1 - 3},           // water on another layer: the layer's own
        {4, "A41", "MAIN ST", "", -1 - 4},
        {4, "A41", "MAIN ST", "MAIN ST", 13},
        {4, "A41", "MAIN STREET EXTENSION", "MAIN STREET EXTENSION EAST", 13},   // first 15 agree
        {4, "A41", "MAIN ST", "MAIN AVE", -1 - 4},
        {0, "H11", "MAIN ST", "MAIN ST", 13},  // the highlight over water
        {5, "B11", "MAIN ST", "MAIN ST", -1 - 5},   // never on a railroad
    };
    line_bench b;
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.cfcc) + " on layer " + std::to_string(r.layer) + " highlight '" +
                     r.highlight + "'");
        b.clear();
        b.line_of(r.layer, r.cfcc, r.name);
        std::strcpy(highlight_name, r.highlight);
        b.draw(100, 50, 200, 50);
        const unsigned want = r.colour >= 0 ? unsigned(r.colour) : unsigned(layer_colors[-1 - r.colour]);
        EXPECT_EQ(b.colour_at(150, 50), want);
        EXPECT_EQ(b.colour_at(101, 50), want);
    }
    highlight_name[0] = '\0';
}

TEST(MapLines, CentreLineStyleForClassC) {
    line_bench b;
    for (const char *cfcc : {"C20", "A41"}) {
        b.clear();
        b.line_of(6, cfcc, "");
        b.draw(100, 80, 299, 80);
        int32_t on = 0;
        for (int32_t x = 100; x <= 299; ++x) on += b.colour_at(x, 80) != 0;
        if (cfcc[0] == 'C') {
            EXPECT_LT(on, 200);
            EXPECT_GT(on, 100);
        } else {
            EXPECT_EQ(on, 200);
        }
    }
    // The style does not stay behind for the next line.
    b.clear();
    b.line_of(4, "A41", "");
    b.draw(100, 90, 299, 90);
    int32_t on = 0;
    for (int32_t x = 100; x <= 299; ++x) on += b.colour_at(x, 90) != 0;
    EXPECT_EQ(on, 200);
}

TEST(MapLines, NothingOutsideTheMapArea) {
    line_bench b;
    struct piece {
        int32_t x1, y1, x2, y2;
    };
    // Pieces that cross the map area from far outside it (far beyond the
    // 16-bit range) and railroads along its edges.
    const piece roads[] = {{-5000000, 100, 5000000, 120}, {200, -90000000, 210, 90000000},
                           {-300, -300, map_w + 300, map_h + 300}, {0, 0, map_w, 0}};
    for (const piece &p : roads) {
        b.line_of(4, "A41", "");
        b.draw(p.x1, p.y1, p.x2, p.y2);
        b.line_of(5, "B11", "");
        b.draw(p.x1, p.y1, p.x2, p.y2);
    }
    b.line_of(5, "B11", "");
    b.draw(0, 0, map_w, 0);
    b.draw(map_w, 0, map_w, map_h);
    b.draw(0, map_h, map_w, map_h);
    int32_t inside = 0, outside = 0;
    for (const pixel &p : b.lit()) {
        if (p.first >= 0 && p.first <= map_w && p.second >= 0 && p.second <= map_h)
            ++inside;
        else
            ++outside;
    }
    EXPECT_GT(inside, 1000);
    EXPECT_EQ(outside, 0);
}

TEST(MapLines, ViewCodeRule) {
    line_bench b;
    struct step {
        const char *seg;
        const char *after;
    };
    // The first code is taken; a different code marks a mixed view with
    // "9", unless its last three characters are blank.
    const step steps[] = {{"51063", "51063"}, {"51063", "51063"}, {"51   ", "51063"},
                          {"51065", "91063"}, {"51067", "91063"}};
    for (const step &s : steps) {
        b.line_of(4, "A41", "", s.seg);
        b.draw(10, 10, 20, 20);
        EXPECT_EQ(std::string(view_code, 5), s.after) << s.seg;
    }
}

TEST(MapLines, CacheRecordsPiecesInDrawingOrder) {
    line_bench b;
    free_segment_cache();
    segment_cache_start();
    b.line_of(4, "A41", "MAIN ST", "51063");
    line_segment.recno = 17;
    b.draw(10, 10, 20, 20);
    b.line_of(5, "B11", "", "51063");
    line_segment.recno = 18;
    line_segment.first_piece = 0;
    b.draw(20, 20, 30, 40);
    segment_cache_finish();
    ASSERT_NE(cache_head, nullptr);
    ASSERT_NE(cache_head->next, nullptr);
    EXPECT_EQ(cache_head->next, cache_tail);
    EXPECT_EQ(std::string(cache_head->name, 15), "MAIN ST        ");
    EXPECT_EQ(std::string(cache_head->cfcc, 3), "A41");
    EXPECT_EQ(cache_head->recno, 17);
    EXPECT_EQ(cache_head->first_piece, 1);
    EXPECT_EQ(cache_tail->layer, 5);
    EXPECT_EQ(cache_tail->from_lon, 100000 - 20);
    EXPECT_EQ(cache_tail->to_lat, 100000 - 40);
    EXPECT_EQ(segment_cache_bytes(), 2 * int64_t(sizeof(segment_cache_node)));

    // The replay hands the pieces over as the pass did, the record buffer
    // carrying their names and classes.
    std::vector<std::string> seen;
    static std::vector<std::string> *sink;
    sink = &seen;
    const segment_routine collect = [] {
        sink->push_back(std::string(reinterpret_cast<char *>(tiger1_buffer) + T1_CFCC, 3) + " " +
                        std::to_string(line_segment.recno) + " " + std::to_string(line_segment.layer));
        return int16_t(1);
    };
    EXPECT_EQ(replay_segment_cache(collect), 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"A41 17 4", "B11 18 5"}));
    EXPECT_FALSE(cache_on);   // nothing is recorded during a replay
    free_segment_cache();
    EXPECT_EQ(cache_head, nullptr);
    EXPECT_EQ(segment_cache_bytes(), 0);
}

}  // namespace
