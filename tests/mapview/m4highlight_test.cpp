// The highlighted street on the map and in the inset, by pixels projected
// from the data: the two lines of the synthetic area whose names share their
// first 15 characters, FEANME1.NDX missing, a shown view that cannot be
// projected, and H / Alt-H in a whole run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "datafile/c4date.h"
#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "mapview/m4highlight.h"
#include "mapview/m4identify.h"
#include "mapview/m4lines.h"
#include "mapview/m4mouse.h"
#include "mapview/m4plot.h"
#include "mapview/m4refview.h"
#include "mapview/m4start.h"
#include "mapview/m4state.h"
#include "mapview/m4view.h"
#include "platform/pcgraph.h"
#include "platform/pcscreen.h"
#include "platform/pcvideo.h"
#include "tests/common/dbf_fixture.h"
#include "tests/common/palette_picture.h"
#include "tests/common/png_read.h"
#include "tests/common/script_run.h"

namespace {

namespace fs = std::filesystem;
const std::string source_dir = HAZ_SOURCE_DIR;
const std::string binary_dir = HAZ_BINARY_DIR;

std::string synth_area(const std::string &tag, bool suite) {
    const std::string dir = dbf_temp_dir(tag);
    int status = 0;
    std::string command = "'" + binary_dir + "/tools/tigerconv' synth '" + dir + "' >/dev/null 2>&1";
    if (suite)
        command += " && '" + binary_dir + "/tools/mapsuite' '" + dir + "' '" + source_dir +
                   "/sample/suite' >/dev/null 2>&1";
    dbf_run(command, &status);
    EXPECT_EQ(status, 0);
    return dir;
}

struct line_ends {
    int32_t from_lon = 0, from_lat = 0, to_lon = 0, to_lat = 0;
};

// The from and to points of the line of that name, read from the file's bytes.
line_ends line_of(const std::string &dir, const std::string &name) {
    const std::string b = dbf_slurp(dir + "/TIGER1.DBF");
    const auto *u = reinterpret_cast<const uint8_t *>(b.data());
    const int header = u[8] | (u[9] << 8), length = u[10] | (u[11] << 8);
    for (int64_t at = header; at + length <= int64_t(b.size()); at += length) {
        const char *r = b.data() + at;
        if (std::string(r + T1_FEAT_NAME, 40).rfind(name, 0) != 0) continue;
        return {c4atol(r + T1_FRLONG, 9), c4atol(r + T1_FRLAT, 8), c4atol(r + T1_TOLONG, 9),
                c4atol(r + T1_TOLAT, 8)};
    }
    ADD_FAILURE() << "no line " << name;
    return {};
}

// Screen pixel of a position: in the map area, or in the inset through
// shown_view scaled by 0.33.
void project(int32_t lon, int32_t lat, bool inset, int32_t *x, int32_t *y) {
    const map_view &v = inset ? shown_view : current_view;
    *x = m4pixel((double(v.left_lon) - lon) / v.lon_per_px);
    *y = m4pixel((double(v.top_lat) - lat) / v.lat_per_px);
    if (inset) {
        *x = map_w + 4 + m4pixel(*x * 0.33);
        *y = 16 + m4pixel(*y * 0.33);
    } else {
        *y += STATUS_HEIGHT;
    }
}

// Colour-13 pixels within one pixel of the points at 1/4, 1/2 and 3/4 of
// the line: how many of the three have one.
int marked(const line_ends &l, bool inset) {
    m4whole_viewport();
    int hits = 0;
    for (double f : {0.25, 0.5, 0.75}) {
        int32_t x = 0, y = 0;
        project(int32_t(l.from_lon + f * (l.to_lon - l.from_lon)),
                int32_t(l.from_lat + f * (l.to_lat - l.from_lat)), inset, &x, &y);
        bool hit = false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) hit |= getpixel(x + dx, y + dy) == 13u;
        hits += hit;
    }
    return hits;
}

int32_t count13(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    m4whole_viewport();
    int32_t n = 0;
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x) n += getpixel(x, y) == 13u;
    return n;
}

struct area_run {
    fs::path old_cwd;
    std::string dir;
};

void open_area(area_run &a, const std::string &dir) {
    a.dir = dir;
    pc_start();
    m4register_hooks();
    start_graphics();
    mouse_present = 0;
    a.old_cwd = fs::current_path();
    fs::current_path(a.dir);
    const database_number t = d4openfile("TGRPARMS.DBF");
    ASSERT_GE(t, 0);
    ASSERT_TRUE(read_map_extent());
    d4choose(t);
    (void)d4closefile();
    aspect = float(double(map_h) / double(map_w));
    plot_forget_run();
    open_street_files();
    free_segment_cache();
    inset_mode = names_on = blocks_on = false;
    std::memset(highlight_name, 0, sizeof highlight_name);
}

void close_area(area_run &a) {
    std::memset(highlight_name, 0, sizeof highlight_name);
    free_segment_cache();
    close_street_files();
    (void)d4closefiles();
    closegraph();
    fs::current_path(a.old_cwd);
    dbf_remove_dir(a.dir);
}

// The map pass and the inset highlight, as a repaint runs them.
void paint(void) {
    cleardevice();
    free_segment_cache();
    ASSERT_EQ(plot_map_layers(draw_map_segment, 0), 10);
    draw_highlight_inset();
}

void set_name(const char *name) {
    std::memset(highlight_name, 0, sizeof highlight_name);
    std::memset(highlight_name, ' ', 36);
    std::memcpy(highlight_name, name, std::strlen(name));
}

TEST(Highlight, SharedPrefixOnTheMapFullNameInTheInset) {
    area_run a;
    open_area(a, synth_area("hlsynth", false));
    const line_ends one = line_of(a.dir, "SHARED PREFIX NAME ONE"), two = line_of(a.dir, "SHARED PREFIX NAME TWO");
    current_view.centre_lat = 37050000;
    current_view.centre_lon = 80070000;
    current_view.width_miles = 3.0f;
    std::memcpy(current_view.layer_flags, "YYYYYYYYYY", 10);
    compute_view();
    previous_view = current_view;
    // The inset shows a wider view around the same place.
    shown_view = current_view;
    shown_view.width_miles = 6.0f;
    {
        const map_view keep = current_view;
        current_view = shown_view;
        compute_view();
        shown_view = current_view;
        current_view = keep;
    }

    set_name("SHARED PREFIX NAME ONE");
    paint();
    EXPECT_EQ(marked(one, false), 3);
    EXPECT_EQ(marked(two, false), 3);
    EXPECT_EQ(marked(one, true), 3);
    EXPECT_EQ(marked(two, true), 0);
    EXPECT_EQ(highlight_lines_drawn, 1);
    // Afterwards: the view as it was, TIGER1.DBF selected in record order.
    EXPECT_EQ(current_view.width_miles, 3.0f);
    EXPECT_FALSE(inset_mode);
    EXPECT_EQ(d4choose(tiger1_db), tiger1_db);
    ASSERT_NE(d4entry(), nullptr);
    EXPECT_EQ(d4entry()->selected_index, -1);
    EXPECT_EQ(d4entry()->newest_index, -1);

    // Off (Alt-H): no colour 13 anywhere.
    std::memset(highlight_name, 0, sizeof highlight_name);
    paint();
    EXPECT_EQ(count13(0, 0, getmaxx(), getmaxy()), 0);

    // A name the index does not hold draws nothing in the inset; the map
    // still colours the lines sharing its first 15 characters.
    set_name("SHARED PREFIX NAME THREE");
    paint();
    EXPECT_EQ(marked(one, false), 3);
    EXPECT_EQ(count13(map_w + 4, 16, getmaxx() - 4, m4inset_bottom()), 0);

    // A shown view that cannot be projected: no inset highlight.
    set_name("SHARED PREFIX NAME ONE");
    const map_view good = shown_view;
    for (float bad : {0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        shown_view = good;
        shown_view.lon_per_px = bad;
        paint();
        EXPECT_EQ(highlight_lines_drawn, 0);
        EXPECT_EQ(count13(map_w + 4, 16, getmaxx() - 4, m4inset_bottom()), 0);
        EXPECT_EQ(marked(one, false), 3);
    }
    shown_view = good;

    // Without FEANME1.NDX: the inset skipped quietly (no report, no
    // repaint asked for), the map's highlight stays, TIGER1.DBF untouched.
    fs::remove(a.dir + "/FEANME1.NDX");
    redraw = false;
    paint();
    EXPECT_FALSE(redraw);
    EXPECT_EQ(marked(one, false), 3);
    EXPECT_EQ(count13(map_w + 4, 16, getmaxx() - 4, m4inset_bottom()), 0);
    EXPECT_TRUE(d4is_open(tiger1_db));
    EXPECT_EQ(d4choose(tiger1_db), tiger1_db);
    close_area(a);
}

// ------------------------------------------------------------ a whole run

using picture = palette_picture;

picture load(const std::string &path) { return load_palette_picture(path); }

int32_t count_colour(const picture &p, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int c) {
    int32_t n = 0;
    for (int32_t y = y0; y <= y1 && y < p.h; ++y)
        for (int32_t x = x0; x <= x1 && x < p.w; ++x) n += p.at(x, y) == c;
    return n;
}

TEST(Highlight, HNearANamedRoadAndAltHInAWholeRun) {
    const std::string dir = synth_area("hlrun", true);
    // A 6-mile view about the middle of the area, with the two shared-prefix
    // roads east of the cursor: H takes the nearer (TWO); both are coloured
    // on the map, TWO alone in the inset.
    const std::string script = "key M\ntype 6\nkey Enter\npicture " + dir + "/before.png\nkey H\npicture " + dir +
                               "/h.png\nkey Alt-H\npicture " + dir + "/off.png\nkey F10\n";
    const script_result r = run_script_program(binary_dir + "/mapview/mapview", {}, script, dir, {}, 120);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    const picture before = load(dir + "/before.png"), h = load(dir + "/h.png"), off = load(dir + "/off.png");
    ASSERT_EQ(h.w, 640);
    const int32_t mw = 479, mh = 464, inset_bottom = int32_t(mh * 0.33 + 16.0);
    EXPECT_EQ(count_colour(before, 0, 15, mw, mh + 15, 13), 0);
    EXPECT_GT(count_colour(h, 0, 15, mw, mh + 15, 13), 20);
    EXPECT_GT(count_colour(h, mw + 4, 16, 636, inset_bottom, 13), 2);
    EXPECT_EQ(count_colour(off, 0, 0, 639, 479, 13), 0);
    dbf_remove_dir(dir);
}

}  // namespace
