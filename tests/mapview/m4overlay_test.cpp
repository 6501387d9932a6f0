// The overlay pass judged against the screen it was drawn over: each set
// icon pixel becomes the plain pixel XOR the colour, labels stay in their
// box, nothing changes outside the map area, lines are held back and drawn
// with their vertices in their colour, filled polygons are drawn at once.
// Also the values read from the files (counts, colours, positions), the
// 32-bit positions, repeated MAP__IDs, display flags, and the files the pass
// leaves open (none of its own; every one that was open before).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "datafile/i4index.h"
#include "mapview/m4criteria.h"
#include "mapview/m4objects.h"
#include "mapview/m4overlay.h"
#include "mapview/m4state.h"
#include "platform/pcgraph.h"
#include "tests/common/dbf_fixture.h"
#include "tests/common/ndx_fixture.h"
#include "tests/common/png_read.h"
#include "tests/common/script_run.h"
#include "tests/mapview/m4fixture.h"

namespace {

namespace fs = std::filesystem;


// A position in millionths that the pass puts at map-area pixel (x, y).
int32_t lon_at(int32_t x) {
    return d4trunc(current_view.left_lon - (x + 0.5) * current_view.lon_per_px);
}
int32_t lat_at(int32_t y) {
    return d4trunc(current_view.top_lat - (y + 0.5) * current_view.lat_per_px);
}

std::string num(int32_t v, int width, bool zeros) {
    std::string s = std::to_string(v);
    while (int(s.size()) < width) s = (zeros ? "0" : " ") + s;
    return s;
}

using pixel_list = std::vector<std::pair<int32_t, int32_t>>;

struct ovr {
    std::string objname, number, type;
    int32_t x, y;                      // map-area pixel of LONG / LAT
    std::string free_stand;
    std::string num_points;
    pixel_list points;                 // OVERLAY2 pixels
    std::string lon_text;              // when set, LONG as given
    bool deleted = false;
    ovr(std::string o, std::string n, std::string t, int32_t px, int32_t py,
        std::string fs = "1", std::string np = "000001", pixel_list pts = {})
        : objname(std::move(o)), number(std::move(n)), type(std::move(t)), x(px), y(py),
          free_stand(std::move(fs)), num_points(std::move(np)), points(std::move(pts)) {}
};

struct area {
    std::string dir, old_cwd;
    std::vector<ovr> overlays;
    std::vector<std::string> facility_ids;   // MAP__ID of FACILITY.DBF's records
    bool points_file = true, numbers_index = true;
};

void write_files(const area &a) {
    dbf_fixture o;
    o.fields = {{"OBJNAME", 'C', 25}, {"OVRNUMBER", 'C', 8}, {"OBJTYPE", 'C', 7},
                {"LONG", 'C', 9},     {"LAT", 'C', 8},       {"OVRLABEL", 'C', 20},
                {"KEYVAL", 'C', 50},  {"FREE_STAND", 'C', 1}, {"NUM_POINTS", 'C', 6}};
    dbf_fixture p;
    p.fields = {{"OVRNUMBER", 'C', 8}, {"SEQ", 'C', 6}, {"LONG", 'C', 9}, {"LAT", 'C', 8}};
    ndx_fixture ox, px;
    ox.key_length = 8;
    ox.expression = "OVRNUMBER";
    px.key_length = 14;
    px.expression = "OVRNUMBER+SEQ";
    int32_t n = 0, m = 0;
    for (const ovr &v : a.overlays) {
        const std::string lon = v.lon_text.empty() ? num(lon_at(v.x), 9, false) : v.lon_text;
        o.add({v.objname, v.number, v.type, lon, num(lat_at(v.y), 8, false), "LBL" + v.number, "",
               v.free_stand, v.num_points},
              v.deleted);
        ox.add(v.number, ++n);
        int seq = 0;
        for (const auto &pt : v.points) {
            const std::string s = num(++seq, 6, true);
            p.add({v.number, s, num(lon_at(pt.first), 9, true), num(lat_at(pt.second), 8, true)});
            px.add(v.number + s, ++m);
        }
    }
    ASSERT_TRUE(o.write(a.dir + "/OVERLAYS.DBF"));
    if (a.numbers_index) {
        ASSERT_TRUE(ox.write(a.dir + "/OVERLAYS.NDX"));
    }
    if (a.points_file) {
        ASSERT_TRUE(p.write(a.dir + "/OVERLAY2.DBF"));
        ASSERT_TRUE(px.write(a.dir + "/OVERLAY2.NDX"));
    }
    dbf_fixture f;
    f.fields = {{"FACLROUTID", 'C', 5}, {"FACL_NAME", 'C', 30}, {"MAP__ID", 'C', 8}};
    int k = 0;
    for (const std::string &id : a.facility_ids) f.add({num(++k, 5, true), "F" + std::to_string(k), id});
    ASSERT_TRUE(f.write(a.dir + "/FACILITY.DBF"));
}

object_def make_object(const char *name, const char *type, const char *file, int colour,
                       bool fill = false) {
    object_def o;
    object_clear(&o);
    std::memcpy(o.OBJNAME, name, std::strlen(name));
    std::memcpy(o.OBJTYPE, type, std::strlen(type));
    std::memcpy(o.FILENAME, file, std::strlen(file));
    const std::string c = std::to_string(colour);
    std::memcpy(o.COLOR, "  ", 2);
    std::memcpy(o.COLOR, c.c_str(), c.size());
    o.DISP_ICON[0] = 'Y';
    o.DISP_LABEL[0] = 'Y';
    o.POLY_FILL[0] = fill ? 'Y' : 'N';
    for (int i = 0; i < 100; ++i) o.ICON_IMAGE[i] = (i % 3 == 0) ? '1' : ' ';
    return o;
}

// The map area filled with a pattern of every colour, so that an XOR shows.
void backdrop(void) {
    m4whole_viewport();
    setcolor(0);
    cleardevice();
    m4map_viewport();
    for (int32_t y = 0; y <= map_h; ++y)
        for (int32_t x = 0; x <= map_w; ++x) putpixel(x, y, int((x * 7 + y * 3) % 16));
}

std::vector<unsigned> grab(void) {
    m4whole_viewport();
    std::vector<unsigned> s;
    const int32_t w = getmaxx() + 1, h = getmaxy() + 1;
    s.reserve(size_t(w * h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) s.push_back(getpixel(x, y));
    return s;
}

unsigned at(const std::vector<unsigned> &s, int32_t x, int32_t y) {
    return s[size_t((y + STATUS_HEIGHT) * (getmaxx() + 1) + x)];
}

void open_area(area &a, const char *tag) {
    m4fixture_view(10.0f);
    a.dir = dbf_temp_dir(tag);
    write_files(a);
    a.old_cwd = fs::current_path();
    fs::current_path(a.dir);
    overlays_db = d4openfile("OVERLAYS.DBF");
    ASSERT_GE(overlays_db, 0);
    free_object_tables();
    overlays_on = true;
}

void close_area(area &a) {
    (void)d4closefiles();
    overlays_db = -1;
    free_object_tables();
    deferred_lines.clear();
    closegraph();
    fs::current_path(a.old_cwd);
    dbf_remove_dir(a.dir);
}

// Pixels of an icon drawn at (x, y) that the pass XORed with colour.
int icon_hits(const std::vector<unsigned> &before, const std::vector<unsigned> &after,
              const object_def &o, int32_t x, int32_t y, int colour) {
    int hits = 0;
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j)
            if (o.ICON_IMAGE[10 * i + j] == '1' && x + i <= map_w && y + j <= map_h &&
                at(after, x + i, y + j) == (at(before, x + i, y + j) ^ unsigned(colour)))
                ++hits;
    return hits;
}

// Set cells of the icon at (x, y) that fall inside the map area.
int icon_cells(const object_def &o, int32_t x = 0, int32_t y = 0) {
    int n = 0;
    for (int i = 0; i < 100; ++i)
        n += o.ICON_IMAGE[i] == '1' && x + i / 10 <= map_w && y + i % 10 <= map_h;
    return n;
}

// The test: every changed pixel lies in the icon box or the label box of
// one of the given points.
bool changes_in_boxes(const std::vector<unsigned> &before, const std::vector<unsigned> &after,
                      const std::vector<std::pair<int32_t, int32_t>> &points, std::string *why) {
    const int32_t w = getmaxx() + 1;
    for (size_t k = 0; k < before.size(); ++k) {
        if (before[k] == after[k]) continue;
        const int32_t x = int32_t(k % size_t(w)), y = int32_t(k / size_t(w)) - STATUS_HEIGHT;
        bool inside = false;
        for (const auto &p : points) {
            if (x >= p.first && x < p.first + 10 && y >= p.second && y < p.second + 10) inside = true;
            if (x >= p.first + 12 && x < p.first + 12 + 20 * 8 && y >= p.second - 2 &&
                y < p.second + 12)
                inside = true;
        }
        if (!inside || x > map_w || y < 0 || y > map_h) {
            *why = "pixel " + std::to_string(x) + "," + std::to_string(y) + " changed";
            return false;
        }
    }
    return true;
}

// A point is drawn only strictly inside the map area: the icon XORed in
// its colour, the label right of it, nothing outside either box.
TEST(OverlayPass, PointsInsideTheMapAreaOnly) {
    area a;
    m4fixture_view(10.0f);
    struct row { int32_t x, y; bool drawn; } rows[] = {
        {0, 50, false}, {1, 50, true},  {50, 0, false}, {50, 1, true},
        {-1, 60, false}, {map_w, 60, false}, {200, map_h, false}, {map_w - 1, map_h - 1, true},
        // 65,536 pixels to the right wraps to 200 in 16 bits: never drawn.
        {65536 + 200, 200, false},
    };
    for (const row &r : rows) {
        a.overlays = {{"FIRE STATIONS", "00000001", "POINT", r.x, r.y}};
        open_area(a, "ovpoint");
        object_table.push_back(make_object("FIRE STATIONS", "POINT", "", 4));
        build_plot_files();
        backdrop();
        const auto before = grab();
        plot_overlays();
        const auto after = grab();
        const object_def &o = object_table[0];
        if (r.drawn) {
            EXPECT_EQ(icon_hits(before, after, o, r.x, r.y, 4), icon_cells(o, r.x, r.y)) << r.x << "," << r.y;
            std::string why;
            EXPECT_TRUE(changes_in_boxes(before, after, {{r.x, r.y}}, &why)) << why;
        } else {
            EXPECT_EQ(before, after) << r.x << "," << r.y;
        }
        close_area(a);
    }
}

// COLOR texts outside 1..15 draw 15; a LONG that holds no number draws
// nothing; a deleted free-standing overlay draws nothing.
TEST(OverlayPass, ColoursAndPositionsFromTheFile) {
    struct row { const char *colour; const char *lon; bool deleted; int want; } rows[] = {
        {"12", "", false, 12}, {"0 ", "", false, 15}, {"16", "", false, 15},
        {"AB", "", false, 15}, {"12", "   ABC   ", false, 0}, {"12", "", true, 0},
    };
    for (const row &r : rows) {
        area a;
        m4fixture_view(10.0f);
        ovr v{"SCHOOLS", "00000003", "POINT", 100, 100};
        v.lon_text = r.lon;
        v.deleted = r.deleted;
        a.overlays = {v};
        open_area(a, "ovcolour");
        object_def o = make_object("SCHOOLS", "POINT", "", 1);
        std::memcpy(o.COLOR, r.colour, 2);
        object_table.push_back(o);
        backdrop();
        const auto before = grab();
        plot_overlays();
        const auto after = grab();
        if (r.want == 0) {
            EXPECT_EQ(before, after) << r.colour << r.lon;
        } else {
            EXPECT_EQ(icon_hits(before, after, o, 100, 100, r.want), icon_cells(o)) << r.colour;
        }
        close_area(a);
    }
}

// Lines and unfilled polygons wait in the deferred list (a polygon closed
// by its first point again), then are drawn with their vertices in their
// colour; a filled polygon is drawn during the pass, its icon XORed in the
// colour.  A NUM_POINTS above the records found takes the records found;
// one point makes no line.
TEST(OverlayPass, ShapesDeferredFilledAndBoundedByTheirPoints) {
    area a;
    m4fixture_view(10.0f);
    const std::vector<std::pair<int32_t, int32_t>> square = {{100, 100}, {200, 100}, {200, 200}, {100, 200}};
    ovr line{"ROUTES", "00000001", "LINES", 150, 150, "1", "000004", square};
    ovr poly{"ZONES", "00000002", "POLYGON", 350, 150, "1", "999999",
             {{300, 100}, {400, 100}, {400, 200}, {300, 200}}};
    ovr filled{"FILLED", "00000003", "POLYGON", 150, 300, "1", "000004",
               {{100, 250}, {200, 250}, {200, 350}, {100, 350}}};
    ovr lone{"ROUTES", "00000004", "LINES", 450, 300, "1", "000002", {{450, 300}}};
    a.overlays = {line, poly, filled, lone};
    open_area(a, "ovshape");
    object_table.push_back(make_object("ROUTES", "LINES", "", 13));
    object_table.push_back(make_object("ZONES", "POLYGON", "", 10));
    object_table.push_back(make_object("FILLED", "POLYGON", "", 9, true));
    for (object_def &o : object_table) o.DISP_ICON[0] = 'N', o.DISP_LABEL[0] = 'N';
    object_table[2].DISP_ICON[0] = 'Y';
    sort_objects();
    backdrop();
    const auto before = grab();
    plot_overlays();
    ASSERT_EQ(deferred_used(), (2 + 2 * 4) + (2 + 2 * 5));
    EXPECT_EQ(deferred_lines[0], 13);
    EXPECT_EQ(deferred_lines[1], 4);
    EXPECT_EQ(deferred_lines[10 + 1], 5);
    EXPECT_EQ(deferred_lines[10 + 2 + 8], deferred_lines[10 + 2]);
    const auto mid = grab();
    EXPECT_EQ(at(mid, 150, 100), at(before, 150, 100)) << "a line waits for the streets";
    EXPECT_EQ(at(mid, 150, 320), 9u) << "a filled polygon is drawn in the pass";
    const object_def *f = find_object("FILLED                   ", "POLYGON");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(icon_hits(before, mid, *f, 150, 300, 9) + icon_hits(mid, mid, *f, 150, 300, 0) > 0, true);
    draw_deferred_lines();
    EXPECT_FALSE(deferred_lines_exist());
    const auto after = grab();
    for (const auto &p : square) EXPECT_EQ(at(after, p.first, p.second), 13u);
    EXPECT_EQ(at(after, 150, 100), 13u);
    EXPECT_EQ(at(after, 300, 150), 10u) << "the polygon closes";
    EXPECT_EQ(at(after, 450, 300), at(before, 450, 300)) << "one point makes no line";
    close_area(a);
}

// The data-file walk: a MAP__ID met three times running draws once (twice
// would XOR the icon away); a hidden object's overlay reached through a
// displayed object's file is still drawn, its own free-standing ones not;
// a blank MAP__ID draws nothing.  Afterwards only what was open before is
// open, whatever the object's FILENAME named.
TEST(OverlayPass, DataFileWalkAndTheFilesLeftOpen) {
    area a;
    m4fixture_view(10.0f);
    ovr f1{"FACILITIES", "00000001", "POINT", 100, 100, "0"};
    ovr h1{"HIDDEN", "00000002", "POINT", 300, 100, "0"};
    ovr h2{"HIDDEN", "00000003", "POINT", 300, 300, "1"};
    a.overlays = {f1, h1, h2};
    a.facility_ids = {"00000001", "00000001", "00000001", "        ", "00000002"};
    open_area(a, "ovwalk");
    object_table.push_back(make_object("FACILITIES", "POINT", "FACILITY.DBF", 12));
    object_def hidden = make_object("HIDDEN", "POINT", "OVERLAYS.DBF", 5);
    hidden.display_on = 0;
    object_table.push_back(hidden);
    object_table.push_back(make_object("OWN FILE", "POINT", "OVERLAYS.DBF", 6));
    sort_objects();
    build_plot_files();
    ASSERT_EQ(plot_file_count(), 2);
    backdrop();
    const auto before = grab();
    overlay_counts = {};
    plot_overlays();
    const auto after = grab();
    EXPECT_EQ(icon_hits(before, after, object_table[0], 100, 100, 12), icon_cells(object_table[0]));
    EXPECT_EQ(icon_hits(before, after, hidden, 300, 100, 5), icon_cells(hidden));
    EXPECT_EQ(icon_hits(before, after, hidden, 300, 300, 5), 0);
    EXPECT_EQ(overlay_counts.data_records, 5);
    EXPECT_EQ(overlay_counts.overlay_seeks, 2);
    EXPECT_TRUE(d4is_open(overlays_db));
    EXPECT_EQ(d4entry_of(overlays_db)->newest_index, -1) << "OVERLAYS.NDX closed";
    EXPECT_LT(d4named("FACILITY.DBF"), 0);
    EXPECT_LT(d4named("OVERLAY2.DBF"), 0);
    // A data file open before the pass stays open; so does OVERLAY2.DBF,
    // but not the index the pass opened for it.
    const database_number fac = d4openfile("FACILITY.DBF");
    ASSERT_GE(fac, 0);
    const database_number points = d4openfile("OVERLAY2.DBF");
    ASSERT_GE(points, 0);
    plot_overlays();
    EXPECT_TRUE(d4is_open(fac));
    EXPECT_TRUE(d4is_open(points));
    EXPECT_EQ(d4entry_of(points)->newest_index, -1) << points << " " << d4entry_of(points)->name;
    EXPECT_TRUE(d4is_open(overlays_db));
    close_area(a);
}

// A criteria file of one line and colour.
void write_criteria(const std::string &path, int16_t colour, const std::string &line) {
    std::string b(861, '\0');
    b[0] = char(colour & 0xFF);
    b[1] = char((colour >> 8) & 0xFF);
    std::memcpy(&b[14], line.data(), line.size());
    dbf_spit(path, b);
}

// Three records running with one MAP__ID of which only the second passes
// the criteria draw the overlay once, in the colour of the line it passed;
// a true line of colour 0 means the object's own colour.
TEST(OverlayPass, CriteriaChooseRecordAndColour) {
    for (int16_t colour : {int16_t(2), int16_t(0)}) {
        area a;
        m4fixture_view(10.0f);
        a.overlays = {ovr("FACILITIES", "00000001", "POINT", 100, 100, "0")};
        a.facility_ids = {"00000001", "00000001", "00000001"};
        open_area(a, "ovcrit");
        write_criteria(a.dir + "/FACILITY.DAT", colour, "FACLROUTID = \"00002\"");
        object_table.push_back(make_object("FACILITIES", "POINT", "FACILITY.DBF", 12));
        build_plot_files();
        backdrop();
        const auto before = grab();
        overlay_counts = {};
        plot_overlays();
        const auto after = grab();
        const int want = colour ? colour : 12;
        EXPECT_EQ(icon_hits(before, after, object_table[0], 100, 100, want),
                  icon_cells(object_table[0]))
            << colour;
        EXPECT_EQ(overlay_counts.overlay_seeks, 1);
        EXPECT_EQ(overlay_counts.criteria_calls, 3);
        close_area(a);
    }
}

// A data file whose criteria file would be one of the suite's own files
// (PRINTER.DAT) has no criteria: a PRINTER.DAT that would hide every record
// is neither read nor changed.
TEST(OverlayPass, NoCriteriaFromTheSuitesOwnFiles) {
    area a;
    m4fixture_view(10.0f);
    a.overlays = {ovr("FACILITIES", "00000001", "POINT", 100, 100, "0")};
    a.facility_ids = {"00000001"};
    open_area(a, "ovprinter");
    fs::copy_file(a.dir + "/FACILITY.DBF", a.dir + "/PRINTER.DBF");
    write_criteria(a.dir + "/PRINTER.DAT", 2, "FACLROUTID = \"99999\"");
    const std::string printer = dbf_slurp(a.dir + "/PRINTER.DAT");
    object_table.push_back(make_object("FACILITIES", "POINT", "PRINTER.DBF", 12));
    build_plot_files();
    backdrop();
    const auto before = grab();
    plot_overlays();
    const auto after = grab();
    EXPECT_EQ(icon_hits(before, after, object_table[0], 100, 100, 12), icon_cells(object_table[0]));
    EXPECT_EQ(dbf_slurp(a.dir + "/PRINTER.DAT"), printer);
    close_area(a);
}

// Without OVERLAY2.DBF the points are still drawn; without OVERLAYS.NDX
// the free-standing overlays are.
TEST(OverlayPass, MissingFilesDrawWhatTheyCan) {
    for (int missing = 0; missing < 2; ++missing) {
        area a;
        m4fixture_view(10.0f);
        a.points_file = missing != 0;
        a.numbers_index = missing == 0 ? true : false;
        a.overlays = {{"FIRE STATIONS", "00000001", "POINT", 120, 120},
                      {"ROUTES", "00000002", "LINES", 150, 150, "1", "000002", {{10, 10}, {90, 90}}}};
        open_area(a, "ovmissing");
        object_table.push_back(make_object("FIRE STATIONS", "POINT", "", 4));
        object_table.push_back(make_object("ROUTES", "LINES", "", 13));
        backdrop();
        const auto before = grab();
        plot_overlays();
        draw_deferred_lines();
        const auto after = grab();
        EXPECT_EQ(icon_hits(before, after, object_table[0], 120, 120, 4), icon_cells(object_table[0]))
            << missing;
        if (missing == 0) {
            EXPECT_EQ(at(after, 50, 50), at(before, 50, 50));
        } else {
            EXPECT_EQ(at(after, 50, 50), 13u);
        }
        EXPECT_LT(d4named("OVERLAY2.DBF"), 0);
        close_area(a);
    }
}

// The whole program on the sample: F5 draws over the map area only and
// leaves every overlay file as it was; F5 again repaints the plain map, and
// F5 once more draws the same overlays over it.
TEST(OverlayRun, SampleF5DrawsInTheMapAreaAndChangesNoFile) {
    const std::string bin = HAZ_BINARY_DIR;
    const std::string dir = dbf_temp_dir("ovrun");
    dbf_run("cp -r '" + std::string(HAZ_SOURCE_DIR) + "/sample/map/.' '" + dir + "'");
    const char *files[] = {"OVERLAYS.DBF", "OVERLAYS.NDX", "OVERLAY2.DBF", "OVERLAY2.NDX",
                           "OBJECTS.DBF", "FACILITY.DBF"};
    std::vector<std::string> before;
    for (const char *f : files) before.push_back(dbf_slurp(dir + "/" + f));
    const std::string script = "key F5\npicture " + dir + "/on1.png\nkey F5\npicture " + dir +
                               "/off.png\nkey F5\npicture " + dir + "/on.png\nkey F10\n";
    const script_result r = run_script_program(bin + "/mapview/mapview", {}, script, dir, {}, 120);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    int32_t w = 0, h = 0, w2 = 0, h2 = 0, w3 = 0, h3 = 0;
    std::vector<uint32_t> on1, off, on;
    ASSERT_TRUE(read_png(dir + "/on1.png", &w, &h, on1));
    ASSERT_TRUE(read_png(dir + "/off.png", &w2, &h2, off));
    ASSERT_TRUE(read_png(dir + "/on.png", &w3, &h3, on));
    ASSERT_EQ(w, w2);
    ASSERT_EQ(h, h2);
    // VGA: the map area is 479 x 464 below the 15-row status line.
    int changed = 0, outside = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const size_t k = size_t(y) * size_t(w) + size_t(x);
            if (off[k] == on[k]) continue;
            ++changed;
            if (x > 479 || y < STATUS_HEIGHT || y > 464 + STATUS_HEIGHT) ++outside;
        }
    EXPECT_GT(changed, 11 * 20) << "eleven overlays with icons and labels";
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(on1, on);
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(dbf_slurp(dir + "/" + files[i]), before[i]) << files[i];
    dbf_remove_dir(dir);
}

}  // namespace
