// Street labels: where each label's letters go for level, upright, shallow
// and steep pieces (against the text calls the rules name, drawn here from
// hand-worked starts and steps), the grid's move rule, the pieces refused,
// names that share their first 15 characters, pieces that end far outside
// the map area, a table that cannot grow; then F4 and a 1-mile view in a
// whole run on the sample.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "datafile/d4file.h"
#include "mapview/m4labels.h"
#include "mapview/m4lines.h"
#include "mapview/m4plot.h"
#include "mapview/m4state.h"
#include "platform/pcgraph.h"
#include "platform/pckey.h"
#include "platform/pcvideo.h"
#include "tests/common/dbf_fixture.h"
#include "tests/common/palette_picture.h"
#include "tests/common/png_read.h"
#include "tests/common/script_run.h"
#include "tests/mapview/m4fixture.h"

namespace {

using pixel_set = std::set<std::pair<int32_t, int32_t>>;

uint8_t record[256];

class Labels : public ::testing::Test {
  protected:
    void SetUp() override {
        m4fixture_view(10.0f);
        std::memset(record, ' ', sizeof record);
        tiger1_buffer = record;
        inset_mode = false;
        names_on = true;
        free_label_table();
        label_realloc = saved_realloc;
    }
    void TearDown() override {
        label_realloc = saved_realloc;
        free_label_table();
        tiger1_buffer = nullptr;
        names_on = false;
        closegraph();
    }
    void *(*saved_realloc)(void *, std::size_t) = label_realloc;
};

// The map-coordinate longitude and latitude that world_to_screen turns into
// pixel x, y of the current view.
int32_t lon_at(int32_t x) {
    const double half = x >= 0 ? 0.5 : -0.5;
    return int32_t(std::llround(current_view.left_lon - (x + half) * current_view.lon_per_px));
}
int32_t lat_at(int32_t y) {
    const double half = y >= 0 ? 0.5 : -0.5;
    return int32_t(std::llround(current_view.top_lat - (y + half) * current_view.lat_per_px));
}

// Offers the first piece (x1, y1)-(x2, y2) of a road called name.
void offer(const char *name, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    std::memset(record + T1_FEAT_NAME, ' ', 40);
    std::memcpy(record + T1_FEAT_NAME, name, std::strlen(name));
    line_segment.from_lon = lon_at(x1);
    line_segment.from_lat = lat_at(y1);
    line_segment.to_lon = lon_at(x2);
    line_segment.to_lat = lat_at(y2);
    world_to_screen();
    ASSERT_EQ(line_segment.x1, x1);
    ASSERT_EQ(line_segment.y1, y1);
    ASSERT_EQ(line_segment.x2, x2);
    ASSERT_EQ(line_segment.y2, y2);
    consider_street_label();
}

void clear_map(void) {
    m4whole_viewport();
    cleardevice();
    m4map_viewport();
}

// Colour-15 pixels of the whole screen.
pixel_set white_pixels(void) {
    m4whole_viewport();
    pixel_set s;
    for (int32_t y = 0; y <= getmaxy(); ++y)
        for (int32_t x = 0; x <= getmaxx(); ++x)
            if (getpixel(x, y) == 15) s.insert({x, y});
    m4map_viewport();
    return s;
}

// The label pass as the plot pass runs it: counts cleared, labels drawn in
// the map area with the pass's text scaling.
pixel_set labels_drawn(void) {
    clear_map();
    setusercharsize(1, 1, 1, 1);
    std::memset(cell_counts, 0, sizeof cell_counts);
    draw_street_labels();
    return white_pixels();
}

void small_font(int direction, int horiz, int vert) {
    settextstyle(SMALL_FONT, direction, 0);
    setusercharsize(1, 1, 1, 1);
    settextjustify(horiz, vert);
    setcolor(15);
}

struct sloped_case {
    const char *what;
    int32_t x1, y1, x2, y2;
    int32_t x0, y0;            // first letter's origin before the steps
    int start;
    double step_x, step_y;
    int direction, horiz;
};

TEST_F(Labels, LettersGoWhereTheRulesPutThem) {
    const char *name = "ABCDEFG";
    // Slope 1.0 is shallow: start 1, steps (6, 6).  1.01 is steep: offset
    // (3, 0), step y 8, step x 8 x run / rise.  -1.2 is steep and stays
    // horizontal, stacked upward from the lower end; -2.0 turns vertical.
    // 0.5 is shallow and starts at 2; -0.5 starts at 2, written right-justified.
    const sloped_case cases[] = {
        {"slope 1.0", 50, 250, 150, 350, 50, 247, 1, 6.0, 6.0, HORIZ_DIR, LEFT_TEXT},
        {"slope 1.01", 250, 250, 350, 351, 253, 250, 1, 8.0 * 100.0 / 101.0, 8.0, HORIZ_DIR,
         LEFT_TEXT},
        {"slope -1.2", 200, 440, 300, 320, 197, 440, 1, 7.0 * 100.0 / 120.0, -7.0, HORIZ_DIR,
         RIGHT_TEXT},
        {"slope -2.0", 350, 440, 400, 340, 347, 440, 1, 3.5, -7.0, VERT_DIR, RIGHT_TEXT},
        {"slope 0.5", 40, 150, 140, 200, 40, 147, 2, 6.0, 3.0, HORIZ_DIR, LEFT_TEXT},
        {"slope -0.5", 240, 150, 340, 100, 240, 147, 2, 6.0, -3.0, HORIZ_DIR, RIGHT_TEXT},
    };
    for (const sloped_case &c : cases) {
        free_label_table();
        offer(name, c.x1, c.y1, c.x2, c.y2);
        ASSERT_EQ(label_count, 1) << c.what;
        const pixel_set got = labels_drawn();
        clear_map();
        small_font(c.direction, c.horiz, BOTTOM_TEXT);
        for (int i = 0; i < 7; ++i) {
            const char letter[2] = {name[i], '\0'};
            const int32_t x = c.x0 + int32_t(std::trunc((i + c.start) * c.step_x));
            const int32_t y = c.y0 + int32_t(std::trunc((i + c.start) * c.step_y));
            const pixel_set before = white_pixels();
            small_font(c.direction, c.horiz, BOTTOM_TEXT);
            outtextxy(x, y, letter);
            EXPECT_GT(white_pixels().size(), before.size()) << c.what << " letter " << i;
        }
        const pixel_set want = white_pixels();
        EXPECT_FALSE(got.empty()) << c.what;
        EXPECT_EQ(got, want) << c.what;
    }

    // Level and upright pieces: the name whole, blanks after it dropped,
    // centred on the midpoint two pixels above or left of the piece.
    struct whole_case {
        const char *what;
        int32_t x1, y1, x2, y2;
        int32_t x, y;
        int direction, horiz, vert;
    } const whole[] = {
        {"level", 100, 100, 200, 100, 150, 98, HORIZ_DIR, CENTER_TEXT, BOTTOM_TEXT},
        {"upright", 300, 100, 300, 201, 298, 150, VERT_DIR, RIGHT_TEXT, CENTER_TEXT},
    };
    for (const whole_case &c : whole) {
        free_label_table();
        offer("MAIN ST", c.x1, c.y1, c.x2, c.y2);   // 7 characters and 8 blanks
        const pixel_set got = labels_drawn();
        clear_map();
        small_font(c.direction, c.horiz, c.vert);
        outtextxy(c.x, c.y, "MAIN ST");
        const pixel_set want = white_pixels();
        EXPECT_FALSE(got.empty()) << c.what;
        EXPECT_EQ(got, want) << c.what;
    }
}

TEST_F(Labels, NothingIsWrittenOutsideTheMapArea) {
    // Labels at every edge: above the top, past the right, below the bottom.
    offer("TOP EDGE ROAD", 200, 2, 300, 2);
    offer("RIGHT EDGE RD", map_w - 3, 100, map_w - 3, 200);
    offer("FAR RIGHT LANE", map_w - 10, 300, map_w + 200, 300);
    offer("DOWNHILL DRIVE", map_w - 30, map_h - 20, map_w + 60, map_h + 70);
    offer("LEFT EDGE PIKE", 2, 300, 2, 420);
    ASSERT_EQ(label_count, 5);
    const pixel_set got = labels_drawn();
    EXPECT_GT(got.size(), 20u);
    int outside = 0;
    for (auto [x, y] : got)
        outside += x < 0 || x > map_w || y < STATUS_HEIGHT || y > map_h + STATUS_HEIGHT;
    EXPECT_EQ(outside, 0);
}

TEST_F(Labels, ALabelMovesOnlyToACellTwoLabelsEmptier) {
    // Cell 0 holds three labels and cell 5 one: a later piece of the first
    // road, lying in cell 5, takes its label there.
    offer("ROAD A", 10, 10, 20, 10);
    offer("ROAD B", 30, 30, 40, 30);
    offer("ROAD C", 50, 50, 60, 50);
    offer("ROAD D", 150, 150, 160, 150);
    ASSERT_EQ(label_count, 4);
    EXPECT_EQ(cell_counts[0], 3);
    EXPECT_EQ(cell_counts[5], 1);
    offer("ROAD A", 170, 170, 180, 170);
    EXPECT_EQ(label_count, 4);
    EXPECT_EQ(label_table[0].cell, 5);
    EXPECT_EQ(label_table[0].x1, 170);
    EXPECT_EQ(label_table[0].x2, 180);
    EXPECT_EQ(cell_counts[0], 2);
    EXPECT_EQ(cell_counts[5], 2);

    // Two against one: the label stays.
    free_label_table();
    offer("ROAD A", 10, 10, 20, 10);
    offer("ROAD B", 30, 30, 40, 30);
    offer("ROAD D", 150, 150, 160, 150);
    offer("ROAD A", 170, 170, 180, 170);
    EXPECT_EQ(label_table[0].cell, 0);
    EXPECT_EQ(label_table[0].x1, 10);
    EXPECT_EQ(cell_counts[0], 2);
    EXPECT_EQ(cell_counts[5], 1);
}

TEST_F(Labels, PiecesStartingOnOrOutsideTheEdgeAreRefused) {
    const int32_t refused[][2] = {{0, 100},  {map_w, 100}, {100, 0},
                                  {100, map_h}, {-5, 100}, {100, map_h + 3}};
    for (auto [x, y] : refused) offer("EDGE ROAD", x, y, 200, 200);
    EXPECT_EQ(label_count, 0);
    EXPECT_EQ(label_table, nullptr);
    offer("CORNER ROAD", 1, 1, 200, 200);
    offer("FAR CORNER", map_w - 1, map_h - 1, 200, 200);
    EXPECT_EQ(label_count, 2);
}

TEST_F(Labels, NamesAgreeingInFifteenCharactersShareOneLabel) {
    offer("BLUE RIDGE PARKWAY NORTH", 100, 100, 150, 100);
    offer("BLUE RIDGE PARKWAY SOUTH", 200, 300, 250, 300);
    offer("BLUE RIDGE PARK", 300, 300, 350, 300);
    ASSERT_EQ(label_count, 1);
    EXPECT_STREQ(label_table[0].name, "BLUE RIDGE PARK");
    offer("BLUE RIDGE PAR", 300, 300, 350, 300);   // 14 characters and a blank
    EXPECT_EQ(label_count, 2);
}

TEST_F(Labels, PiecesEndingFarOutsideStayInTheGridAndIn32Bits) {
    // The midpoint lies far outside: the cell is the grid's nearest corner.
    offer("SOUTHEAST ROAD", map_w - 9, map_h - 4, 100000, 100000);
    offer("NORTHWEST ROAD", 5, 5, -100000, -100000);
    offer("EAST ROAD", 10, 200, 5000000, 200);
    ASSERT_EQ(label_count, 3);
    EXPECT_EQ(label_table[0].cell, 15);
    EXPECT_EQ(label_table[1].cell, 0);
    EXPECT_EQ(label_table[2].cell, 7);
    EXPECT_EQ(cell_counts[15], 1);
    EXPECT_EQ(cell_counts[0], 1);
    EXPECT_EQ(cell_counts[7], 1);
    int sum = 0;
    for (int16_t n : cell_counts) sum += n;
    EXPECT_EQ(sum, 3);
    (void)labels_drawn();

    // A level piece to x = 65,736 has its middle at 33,068, far off the
    // map: cut to 16 bits it would be 200 and the name would show at 300.
    free_label_table();
    offer("WRAPPED ROAD", 400, 100, 65736, 100);
    ASSERT_EQ(label_count, 1);
    EXPECT_EQ(label_table[0].x2, 65736);
    EXPECT_TRUE(labels_drawn().empty());
}

int grow_calls = 0, fail_at = 0;
void *failing_realloc(void *p, std::size_t bytes) {
    if (++grow_calls == fail_at) return nullptr;
    return std::realloc(p, bytes);
}

TEST_F(Labels, ATableThatCannotGrowLeavesNoLabelsAndNamesOff) {
    grow_calls = 0;
    fail_at = 3;
    label_realloc = failing_realloc;
    offer("FIRST ROAD", 100, 100, 200, 100);
    offer("SECOND ROAD", 100, 200, 200, 200);
    offer("THIRD ROAD", 100, 300, 200, 300);
    EXPECT_FALSE(names_on);
    EXPECT_EQ(label_table, nullptr);
    EXPECT_EQ(label_count, 0);
    for (int16_t n : cell_counts) EXPECT_EQ(n, 0);
    EXPECT_TRUE(labels_drawn().empty());

    // Names on again: only the new road's label is there to draw.
    names_on = true;
    offer("FOURTH ROAD", 100, 400, 200, 400);
    ASSERT_EQ(label_count, 1);
    EXPECT_EQ(cell_counts[label_table[0].cell], 1);
    const pixel_set got = labels_drawn();
    clear_map();
    small_font(HORIZ_DIR, CENTER_TEXT, BOTTOM_TEXT);
    outtextxy(150, 398, "FOURTH ROAD");
    EXPECT_EQ(got, white_pixels());
}

// ------------------------------------------------------------ plot passes

int pieces_seen = 0, esc_after = 0;
int16_t draw_then_esc(void) {
    if (++pieces_seen == esc_after) {
        uint16_t esc = 0;
        if (pc_key_by_name("Esc", &esc)) pc_key_push(esc);
    }
    return draw_map_segment();
}

// On the sample: the labels of a reading pass, of the replay of its cache
// (the same labels), and of a pass ended by Esc (those collected so far);
// the table is there after each pass until the caller releases it.
TEST(LabelPass, ReadingReplayAndEscAllDrawTheirLabels) {
    const std::string dir = dbf_temp_dir("m4labels_pass");
    dbf_run("cp -r '" + std::string(HAZ_SOURCE_DIR) + "/sample/map/.' '" + dir + "'");
    m4fixture_view(10.0f);
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    const database_number parms = d4openfile("TGRPARMS.DBF");
    ASSERT_GE(parms, 0);
    ASSERT_TRUE(read_map_extent());
    d4choose(parms);
    (void)d4closefile();
    aspect = float(double(map_h) / double(map_w));
    plot_forget_run();
    open_street_files();
    free_segment_cache();
    current_view.width_miles = 5.0f;
    compute_view();
    previous_view = current_view;
    names_on = true;
    inset_mode = blocks_on = false;

    pieces_seen = 0;
    esc_after = 0;
    clear_map();
    EXPECT_EQ(plot_map_layers(draw_then_esc, 0), 10);
    const int32_t read_labels = label_count;
    const int total_pieces = pieces_seen;
    EXPECT_GT(read_labels, 5);
    EXPECT_NE(label_table, nullptr);
    const pixel_set read_picture = white_pixels();
    for (int16_t n : cell_counts) EXPECT_EQ(n, 0);   // cleared for the next pass
    free_label_table();

    clear_map();
    EXPECT_EQ(plot_map_layers(draw_then_esc, 0), 0);
    EXPECT_EQ(label_count, read_labels);
    EXPECT_EQ(white_pixels(), read_picture);
    free_label_table();

    free_segment_cache();
    pieces_seen = 0;
    esc_after = total_pieces / 20;
    clear_map();
    EXPECT_EQ(plot_map_layers(draw_then_esc, 0), 12);
    EXPECT_GT(label_count, 0);
    EXPECT_LE(label_count, read_labels);
    const pixel_set esc_picture = white_pixels();
    free_label_table();
    pc_key_clear();
    // The same pass without names: the names are what the first one adds.
    names_on = false;
    free_segment_cache();
    pieces_seen = 0;
    clear_map();
    EXPECT_EQ(plot_map_layers(draw_then_esc, 0), 12);
    pc_key_clear();
    const pixel_set plain_picture = white_pixels();
    int added = 0;
    for (const auto &p : esc_picture) added += plain_picture.count(p) == 0;
    EXPECT_GT(added, 50);
    EXPECT_LE(plain_picture.size(), esc_picture.size());

    names_on = false;
    free_segment_cache();
    close_street_files();
    (void)d4closefiles();
    closegraph();
    std::filesystem::current_path(old);
    dbf_remove_dir(dir);
}

// ------------------------------------------------------------ a whole run

const std::string bin = HAZ_BINARY_DIR;
const std::string sample = std::string(HAZ_SOURCE_DIR) + "/sample/map";
constexpr int SW = 640, MW = 479, MH = 464;

using picture = palette_picture;

picture load(const std::string &path) { return load_palette_picture(path); }

// Compares two pictures of the same map inside the map area, away from the
// cursor (at the middle): pixels white only in 'with', and pixels that
// differ otherwise.
struct label_diff {
    int added = 0, other = 0;
};
label_diff map_diff(const picture &without, const picture &with) {
    label_diff d;
    for (int y = 16; y < MH + 15; ++y)
        for (int x = 1; x < MW; ++x) {
            if (std::abs(x - MW / 2) <= 8 && std::abs(y - 15 - MH / 2) <= 8) continue;
            if (without.at(x, y) == with.at(x, y)) continue;
            if (with.at(x, y) == 15)
                ++d.added;
            else
                ++d.other;
        }
    return d;
}

// F4 writes the names over the present map (white over the lines, nothing
// else changed); a 1-mile view keeps them, as names stay on through the
// repaint; F4 again repaints the same view without them.
TEST(LabelRun, F4WritesTheNamesAndA1MileViewKeepsThem) {
    const std::string dir = dbf_temp_dir("m4labels_run");
    dbf_run("cp -r '" + sample + "/.' '" + dir + "'");
    const std::string pic = "picture " + dir + "/";
    const script_result r = run_script_program(
        bin + "/mapview/mapview", {},
        pic + "a.png\nkey F4\n" + pic + "b.png\nkey M\ntype 1\nkey Enter\n" + pic +
            "c.png\nkey F4\n" + pic + "d.png\nkey F10\n",
        dir, {}, 120);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    const picture a = load(dir + "/a.png"), b = load(dir + "/b.png");
    const picture c = load(dir + "/c.png"), d = load(dir + "/d.png");
    ASSERT_EQ(a.w, SW);
    ASSERT_EQ(b.w, SW);
    ASSERT_EQ(c.w, SW);
    ASSERT_EQ(d.w, SW);
    const label_diff whole = map_diff(a, b);
    EXPECT_GT(whole.added, 500);
    EXPECT_EQ(whole.other, 0);
    const label_diff mile = map_diff(d, c);
    EXPECT_GT(mile.added, 100);
    EXPECT_EQ(mile.other, 0);
    dbf_remove_dir(dir);
}

}  // namespace
