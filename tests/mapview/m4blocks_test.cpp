// Census blocks: synthetic blocks filled in their colours with the outline
// in 14, the band test (east of the view, spanning it), FIRST_PT 0, and
// records that cannot describe a polygon inside TGRBLK2.DBF skipped; block
// files missing or too short; the point buffer's second request and the
// out-of-memory stop; a 0.05-mile view inside Floyd County's largest block;
// Alt-B in a whole run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "datafile/c4date.h"
#include "datafile/d4file.h"
#include "mapview/m4blocks.h"
#include "mapview/m4lines.h"
#include "mapview/m4plot.h"
#include "mapview/m4state.h"
#include "mapview/m4view.h"
#include "platform/pcgraph.h"
#include "platform/pcvideo.h"
#include "tests/common/dbf_fixture.h"
#include "tests/common/palette_picture.h"
#include "tests/common/png_read.h"
#include "tests/common/script_run.h"
#include "tests/mapview/m4fixture.h"

namespace {

namespace fs = std::filesystem;

const std::string bin = HAZ_BINARY_DIR;
const std::string sample = std::string(HAZ_SOURCE_DIR) + "/sample/map";

int32_t lon_at(int32_t x) {
    return int32_t(std::llround(current_view.left_lon - (x + 0.5) * current_view.lon_per_px));
}
int32_t lat_at(int32_t y) {
    return int32_t(std::llround(current_view.top_lat - (y + 0.5) * current_view.lat_per_px));
}

std::string num(int64_t v, int width) {
    std::string s = std::to_string(v);
    return std::string(size_t(std::max<int>(0, width - int(s.size()))), ' ') + s;
}

// The two block files being built: blocks with their points in pixels of
// the current view.
struct block_files {
    dbf_fixture b1, b2;
    block_files() {
        b1.fields = {{"BLOCK_ID", 'C', 15}, {"FIRST_PT", 'C', 8}, {"NUM_PTS", 'C', 3},
                     {"FIRST_BAND", 'C', 1}, {"LAST_BAND", 'C', 1}, {"FILL_COLOR", 'C', 2}};
        b2.fields = {{"LONG", 'C', 9}, {"LAT", 'C', 8}};
    }
    int32_t points(const std::vector<std::pair<int, int>> &pts) {
        const int32_t first = int32_t(b2.records.size()) + 1;
        for (auto [x, y] : pts) b2.add({num(lon_at(x), 9), num(lat_at(y), 8)});
        return first;
    }
    void block(const std::string &first_pt, const std::string &num_pts, int fb, int lb,
               const std::string &colour) {
        b1.add({"BLOCK", first_pt, num_pts, std::string(1, char(uint8_t(fb))),
                std::string(1, char(uint8_t(lb))), colour});
    }
    void write(const std::string &dir) {
        ASSERT_TRUE(b1.write(dir + "/TGRBLK1.DBF"));
        ASSERT_TRUE(b2.write(dir + "/TGRBLK2.DBF"));
    }
};

std::vector<std::pair<int, int>> square(int x, int y) {
    return {{x, y}, {x + 100, y}, {x + 100, y + 100}, {x, y + 100}};
}

// Pixel of the map area, in map-area coordinates.
unsigned at(int32_t x, int32_t y) {
    m4map_viewport();
    return getpixel(x, y);
}

// Colours other than 0 inside a square of the map area (border included).
int painted(int x, int y, int size = 100) {
    int n = 0;
    for (int yy = y; yy <= y + size; ++yy)
        for (int xx = x; xx <= x + size; ++xx) n += at(xx, yy) != 0;
    return n;
}

class Blocks : public ::testing::Test {
  protected:
    void SetUp() override {
        m4fixture_view(10.0f);
        old_cwd = fs::current_path();
        dir = dbf_temp_dir("m4blocks");
        fs::current_path(dir);
        visible_bands();
        from = map_extent.band_from;
        to = map_extent.band_to;
        block_alloc = saved_alloc;
    }
    void TearDown() override {
        block_alloc = saved_alloc;
        free_segment_cache();
        tiger1_buffer = nullptr;
        (void)d4closefiles();
        closegraph();
        fs::current_path(old_cwd);
        dbf_remove_dir(dir);
    }
    // The sound blocks: a red square, a green triangle, a cyan square
    // whose bands span the view's, a magenta square east of the view's
    // bands and a brown one with FIRST_PT 0.
    void sound_blocks(block_files &f) {
        f.block(num(f.points(square(40, 40)), 8), "  4", from, to, " 4");
        f.block(num(f.points({{200, 40}, {300, 40}, {250, 140}}), 8), "  3", to, to, " 2");
        f.block(num(f.points(square(40, 200)), 8), "  4", from - 1, to + 1, " 3");
        f.block(num(f.points(square(350, 40)), 8), "  4", from - 1, from - 1, " 5");
        (void)f.points(square(200, 200));
        f.block("       0", "  4", from, to, " 6");
    }
    void check_sound_blocks(void) {
        EXPECT_EQ(at(90, 90), 4u);
        EXPECT_EQ(at(40, 90), 14u);
        EXPECT_EQ(at(140, 90), 14u);
        EXPECT_EQ(at(90, 40), 14u);
        EXPECT_EQ(at(250, 80), 2u);
        EXPECT_EQ(at(250, 40), 14u);
        EXPECT_EQ(at(90, 250), 3u);
        EXPECT_EQ(painted(350, 40), 0);
        EXPECT_EQ(painted(200, 200), 0);
    }
    fs::path old_cwd;
    std::string dir;
    int from = 0, to = 0;
    void *(*saved_alloc)(std::size_t) = block_alloc;
};

TEST_F(Blocks, BlocksOfTheViewsBandsAreFilledInTheirColours) {
    ASSERT_GT(from, 1);
    ASSERT_LT(to, 127);
    block_files f;
    sound_blocks(f);
    f.write(dir);
    map_extent.band_from = map_extent.band_to = 0;
    draw_census_blocks();
    EXPECT_EQ(map_extent.band_from, from);
    EXPECT_EQ(map_extent.band_to, to);
    check_sound_blocks();
    EXPECT_EQ(blocks_drawn, 3);
    // Only the drawn blocks' points are read: 4 + 3 + 4.
    EXPECT_EQ(block_points_read, 11);
    // Both files closed again.
    EXPECT_LT(d4named("TGRBLK1.DBF"), 0);
    EXPECT_LT(d4named("TGRBLK2.DBF"), 0);
}

TEST_F(Blocks, SpoiledRecordsAreSkipped) {
    block_files f;
    sound_blocks(f);
    // Each spoiled block has sound points of its own at its own place.
    struct spoiled {
        const char *what;
        int x, y;
        const char *num_pts;
        int fb, lb;
        const char *colour;
    } const cases[] = {
        {"no points", 350, 200, "  0", from, to, " 9"},
        {"no number of points", 350, 320, "ABC", from, to, " 9"},
        {"negative points", 200, 320, " -4", from, to, " 9"},
        {"colour 16", 40, 320, "  4", from, to, "16"},
        {"colour -1", 200, 200, "  4", from, to, "-1"},
        {"band byte 200", 320, 200, "  4", 200, to + 1, " 9"},
        {"band byte 0", 320, 320, "  4", 0, from, " 9"},
    };
    for (const spoiled &c : cases)
        f.block(num(f.points(square(c.x, c.y)), 8), c.num_pts, c.fb, c.lb, c.colour);
    const int32_t count = int32_t(f.b2.records.size());
    f.block(num(count + 1, 8), "  3", from, to, "10");
    f.block(num(999999, 8), "  3", from, to, "10");
    f.block(num(-3, 8), "  3", from, to, "10");
    // The last block's points run past the end of TGRBLK2.DBF.
    const int32_t tail = f.points({{360, 360}, {440, 360}});
    f.block(num(tail, 8), "  4", from, to, "11");
    f.write(dir);
    draw_census_blocks();
    check_sound_blocks();
    for (const spoiled &c : cases) EXPECT_EQ(painted(c.x, c.y), 0) << c.what;
    EXPECT_EQ(painted(360, 350, 80), 0);
    EXPECT_EQ(blocks_drawn, 3);
    EXPECT_EQ(block_points_read, 11);
}

TEST_F(Blocks, ABlockFileThatCannotBeUsedEndsThePass) {
    // Without TGRBLK2.DBF nothing is drawn and TGRBLK1.DBF is closed.
    block_files f;
    sound_blocks(f);
    f.write(dir);
    fs::remove(dir + "/TGRBLK2.DBF");
    map_extent.band_from = map_extent.band_to = 0;
    draw_census_blocks();
    EXPECT_EQ(blocks_drawn, 0);
    EXPECT_EQ(painted(40, 40, 300), 0);
    EXPECT_LT(d4named("TGRBLK1.DBF"), 0);
    EXPECT_EQ(map_extent.band_from, from);
    EXPECT_EQ(map_extent.band_to, to);

    // Without TGRBLK1.DBF: the bands are still the view's.
    fs::remove(dir + "/TGRBLK1.DBF");
    map_extent.band_from = map_extent.band_to = 0;
    draw_census_blocks();
    EXPECT_EQ(map_extent.band_from, from);
    EXPECT_EQ(map_extent.band_to, to);

    // Records too short for the fields read.
    dbf_fixture short1;
    short1.fields = {{"BLOCK_ID", 'C', 15}, {"FIRST_PT", 'C', 8}, {"NUM_PTS", 'C', 3}};
    short1.add({"BLOCK", "       1", "  4"});
    ASSERT_TRUE(short1.write(dir + "/TGRBLK1.DBF"));
    block_files g;
    (void)g.points(square(40, 40));
    ASSERT_TRUE(g.b2.write(dir + "/TGRBLK2.DBF"));
    draw_census_blocks();
    EXPECT_EQ(blocks_drawn, 0);
    EXPECT_EQ(block_points_read, 0);
    EXPECT_EQ(painted(40, 40), 0);
    EXPECT_LT(d4named("TGRBLK1.DBF"), 0);
    EXPECT_LT(d4named("TGRBLK2.DBF"), 0);
}

TEST_F(Blocks, FarPointsSaturateInsteadOfWrapping) {
    // A block whose east corners lie 65,536 pixels further east: cut to 16
    // bits they would land back on the map and close a small square there.
    block_files f;
    f.block(num(f.points({{40, 40}, {40 + 65536, 40}, {40 + 65536, 140}, {40, 140}}), 8), "  4",
            from, to, " 4");
    f.write(dir);
    draw_census_blocks();
    EXPECT_EQ(blocks_drawn, 1);
    // Filled from x = 40 to the right edge of the map area.
    EXPECT_EQ(at(90, 90), 4u);
    EXPECT_EQ(at(map_w - 2, 90), 4u);
    EXPECT_EQ(at(40, 90), 14u);
}

int alloc_calls = 0, alloc_fail_until = 0;
void *failing_alloc(std::size_t bytes) {
    if (++alloc_calls <= alloc_fail_until) return nullptr;
    return std::malloc(bytes);
}

uint8_t record[256];

// One cached piece, so that the cache holds something to give up.
void fill_cache(void) {
    std::memset(record, ' ', sizeof record);
    std::memcpy(record + T1_CFCC, "A41", 3);
    tiger1_buffer = record;
    line_segment = {};
    line_segment.layer = 1;
    segment_cache_start();
    (void)draw_map_segment();
    segment_cache_finish();
}

TEST_F(Blocks, AFailedPointBufferGivesUpTheCacheAndAsksAgain) {
    block_files f;
    sound_blocks(f);
    f.write(dir);
    fill_cache();
    ASSERT_TRUE(segment_cache_filled());
    alloc_calls = 0;
    alloc_fail_until = 1;
    block_alloc = failing_alloc;
    draw_census_blocks();
    EXPECT_FALSE(segment_cache_filled());
    EXPECT_EQ(alloc_calls, 4);   // the first block twice, then one each
    check_sound_blocks();
    EXPECT_EQ(blocks_drawn, 3);

    // Failing twice: the out-of-memory stop, exit code 0.
    const std::string here = dir;
    const script_result r = run_script(
        [here]() {
            m4fixture_view(10.0f);
            fs::current_path(here);
            alloc_calls = 0;
            alloc_fail_until = 2;
            block_alloc = failing_alloc;
            draw_census_blocks();
            return 5;
        },
        "key Enter\nkey Enter\n", dir, 30);
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

// ------------------------------------------------------------- the sample

struct plain_points {
    std::string b1, b2;
    int h1 = 0, l1 = 0, h2 = 0, l2 = 0;
    int32_t n1 = 0, n2 = 0;
};

plain_points plain_blocks(const std::string &dir) {
    plain_points p;
    p.b1 = dbf_slurp(dir + "/TGRBLK1.DBF");
    p.b2 = dbf_slurp(dir + "/TGRBLK2.DBF");
    auto head = [](const std::string &b, int *h, int *l, int32_t *n) {
        const auto *u = reinterpret_cast<const uint8_t *>(b.data());
        *h = u[8] | (u[9] << 8);
        *l = u[10] | (u[11] << 8);
        *n = int32_t((int64_t(b.size()) - *h) / *l);
    };
    head(p.b1, &p.h1, &p.l1, &p.n1);
    head(p.b2, &p.h2, &p.l2, &p.n2);
    return p;
}

// The sample's largest block by area; a point deep inside it; its colour.
TEST(BlocksSample, AViewInsideTheLargestBlockShowsItsColour) {
    const std::string dir = dbf_temp_dir("m4blocks_floyd");
    dbf_run("cp -r '" + sample + "/.' '" + dir + "'");
    const plain_points p = plain_blocks(dir);
    ASSERT_EQ(p.n1, 709);
    double best_area = -1;
    std::vector<std::pair<double, double>> ring;
    int colour = -1;
    for (int32_t n = 0; n < p.n1; ++n) {
        const char *r = p.b1.data() + p.h1 + int64_t(n) * p.l1;
        const int32_t first = c4atol(r + 16, 8), count = c4atol(r + 24, 3);
        if (first < 1 || count < 3) continue;
        std::vector<std::pair<double, double>> pts;
        for (int32_t k = 0; k < count; ++k) {
            const char *q = p.b2.data() + p.h2 + int64_t(first - 1 + k) * p.l2;
            // Miles east and north of a fixed corner.
            pts.push_back({-c4atol(q + 1, 9) / 1e6 * 55.0, c4atol(q + 10, 8) / 1e6 * 69.0});
        }
        double a = 0;
        for (size_t i = 0; i < pts.size(); ++i) {
            const auto &u = pts[i], &v = pts[(i + 1) % pts.size()];
            a += u.first * v.second - v.first * u.second;
        }
        if (std::fabs(a) > best_area) {
            best_area = std::fabs(a);
            ring = pts;
            colour = c4atol(r + 29, 2);
        }
    }
    ASSERT_GT(colour, 0);
    // The inside point farthest from the outline, on a grid over the block.
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (auto [x, y] : ring) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    double best = -1, bx = 0, by = 0;
    for (int i = 1; i < 60; ++i)
        for (int j = 1; j < 60; ++j) {
            const double x = x0 + (x1 - x0) * i / 60.0, y = y0 + (y1 - y0) * j / 60.0;
            bool in = false;
            double d = 1e9;
            for (size_t k = 0; k < ring.size(); ++k) {
                const auto &u = ring[k], &v = ring[(k + 1) % ring.size()];
                if ((u.second > y) != (v.second > y) &&
                    x < u.first + (y - u.second) * (v.first - u.first) / (v.second - u.second))
                    in = !in;
                const double dx = v.first - u.first, dy = v.second - u.second;
                const double len = dx * dx + dy * dy;
                double t = len > 0 ? ((x - u.first) * dx + (y - u.second) * dy) / len : 0;
                t = std::clamp(t, 0.0, 1.0);
                d = std::min(d, std::hypot(x - u.first - t * dx, y - u.second - t * dy));
            }
            if (in && d > best) best = d, bx = x, by = y;
        }
    ASSERT_GT(best, 0.1);   // miles: the 0.05-mile view lies wholly inside

    m4fixture_view(10.0f);
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    const database_number parms = d4openfile("TGRPARMS.DBF");
    ASSERT_GE(parms, 0);
    ASSERT_TRUE(read_map_extent());
    d4choose(parms);
    (void)d4closefile();
    aspect = float(double(map_h) / double(map_w));
    plot_forget_run();
    open_street_files();
    free_segment_cache();
    current_view.centre_lon = int32_t(std::llround(-bx / 55.0 * 1e6));
    current_view.centre_lat = int32_t(std::llround(by / 69.0 * 1e6));
    current_view.width_miles = 0.05f;
    std::memcpy(current_view.layer_flags, "YYYYYYYYYY", 10);
    compute_view();
    previous_view = current_view;
    blocks_on = true;
    names_on = false;
    m4whole_viewport();
    cleardevice();
    draw_census_blocks();
    EXPECT_GE(blocks_drawn, 1);
    (void)plot_map_layers(draw_map_segment, 0);
    blocks_on = false;
    int fill = 0, black = 0, total = 0;
    for (int32_t y = 1; y < map_h; ++y)
        for (int32_t x = 1; x < map_w; ++x) {
            const unsigned c = at(x, y);
            ++total;
            fill += c == unsigned(colour);
            black += c == 0;
        }
    EXPECT_GT(fill, total * 8 / 10);
    EXPECT_EQ(black, 0);
    free_segment_cache();
    close_street_files();
    (void)d4closefiles();
    closegraph();
    fs::current_path(old);
    dbf_remove_dir(dir);
}

// ------------------------------------------------------------ a whole run

using picture = palette_picture;

picture load(const std::string &path) { return load_palette_picture(path); }

// Alt-B repaints with the blocks under the lines: the map area filled, the
// outlines in yellow, every line pixel of the plain map still there; Alt-B
// again gives the plain map back.
TEST(BlocksRun, AltBFillsTheBlocksUnderTheLines) {
    const std::string dir = dbf_temp_dir("m4blocks_run");
    dbf_run("cp -r '" + sample + "/.' '" + dir + "'");
    const std::string pic = "picture " + dir + "/";
    const script_result r = run_script_program(
        bin + "/mapview/mapview", {},
        pic + "a.png\nkey Alt-B\n" + pic + "b.png\nkey M\ntype 2\nkey Enter\n" + pic +
            "c.png\nkey Alt-B\n" + pic + "d.png\nkey F10\n",
        dir, {}, 120);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    constexpr int MW = 479, MH = 464;
    for (auto [plain, blocks] : {std::pair<const char *, const char *>{"a", "b"}, {"d", "c"}}) {
        const picture a = load(dir + "/" + plain + ".png"), b = load(dir + "/" + blocks + ".png");
        ASSERT_EQ(a.w, 640);
        ASSERT_EQ(b.w, 640);
        int filled = 0, yellow = 0, lost = 0, total = 0;
        for (int y = 16; y < MH + 15; ++y)
            for (int x = 1; x < MW; ++x) {
                if (std::abs(x - MW / 2) <= 8 && std::abs(y - 15 - MH / 2) <= 8) continue;
                ++total;
                filled += b.at(x, y) != 0;
                yellow += b.at(x, y) == 14 && a.at(x, y) != 14;
                lost += a.at(x, y) != 0 && b.at(x, y) != a.at(x, y);
            }
        // The county covers less than half of the whole view's area.
        EXPECT_GT(filled, total / 3) << blocks;
        EXPECT_GT(yellow, 100) << blocks;
        EXPECT_EQ(lost, 0) << blocks;
    }
    dbf_remove_dir(dir);
}

}  // namespace

namespace {

// The synthetic area's two blocks (tigerconv synth): a magenta rectangle
// across its bands and a cyan triangle, each inside a yellow outline.
TEST(BlocksRun, AltBOnTheSyntheticArea) {
    const std::string dir = dbf_temp_dir("m4blocks_synth");
    int status = 0;
    dbf_run("'" + bin + "/tools/tigerconv' synth '" + dir + "' >/dev/null 2>&1 && '" + bin +
                "/tools/mapsuite' '" + dir + "' '" + HAZ_SOURCE_DIR + "/sample/suite' >/dev/null 2>&1",
            &status);
    ASSERT_EQ(status, 0);
    const std::string pic = "picture " + dir + "/";
    const script_result r = run_script_program(bin + "/mapview/mapview", {},
                                               pic + "a.png\nkey Alt-B\n" + pic + "b.png\nkey F10\n",
                                               dir, {}, 120);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    const picture a = load(dir + "/a.png"), b = load(dir + "/b.png");
    ASSERT_EQ(b.w, 640);
    constexpr int MW = 479, MH = 464;
    for (int colour : {5, 3}) {
        int plain = 0, filled = 0, outlined = 0;
        for (int y = 16; y < MH + 15; ++y)
            for (int x = 1; x < MW; ++x) {
                plain += a.at(x, y) == colour;
                if (b.at(x, y) != colour) continue;
                ++filled;
                // A fill pixel next to a non-fill pixel borders the outline.
                for (auto [dx, dy] : {std::pair<int, int>{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    const int c = b.at(x + dx, y + dy);
                    if (c != colour) outlined += c == 14;
                }
            }
        EXPECT_EQ(plain, 0) << colour;
        EXPECT_GT(filled, 1000) << colour;
        EXPECT_GT(outlined, 100) << colour;
    }
    dbf_remove_dir(dir);
}

}  // namespace
