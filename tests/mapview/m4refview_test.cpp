// Reference views: the entry view stored on the first run (its file's sizes
// and its picture equal to the inset's pixels, VGA and EGA), the numbering
// from every two-digit name, PgDn and End at the ends, storing, Esc at the
// name, replacing, damaged files shown as the empty inset and never applied,
// pictures of the other screen mode cut to the inset, saves that fail (a
// directory in the file's place, a file-size limit) leaving the old file,
// and the current view's outline in the inset.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "datafile/d4file.h"
#include "mapview/m4help.h"
#include "mapview/m4loop.h"
#include "mapview/m4plot.h"
#include "mapview/m4refview.h"
#include "mapview/m4start.h"
#include "mapview/m4state.h"
#include "mapview/m4view.h"
#include "platform/pcgraph.h"
#include "platform/pckey.h"
#include "platform/pcvideo.h"
#include "tests/common/dbf_fixture.h"
#include "tests/common/png_read.h"
#include "tests/common/script_run.h"
#include "tests/mapview/m4fixture.h"

namespace {

namespace fs = std::filesystem;

const std::string bin = HAZ_BINARY_DIR;
const std::string sample = std::string(HAZ_SOURCE_DIR) + "/sample/map";

std::string sample_copy(const std::string &tag) {
    const std::string dir = dbf_temp_dir(tag);
    dbf_run("cp -r '" + sample + "/.' '" + dir + "'");
    return dir;
}

std::string view_file(const std::string &dir, int n) {
    char name[16];
    std::snprintf(name, sizeof name, "/RFVIEW%02d.PIC", n);
    return dir + name;
}

// A view file's parts.
struct view_bytes {
    uint16_t n = 0;
    map_view v{};
    std::string image;
};

view_bytes parse(const std::string &bytes) {
    view_bytes b;
    if (bytes.size() < 85) return b;
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.data());
    b.n = uint16_t(p[0] | (p[1] << 8));
    m4view_unpack(p + 2, &b.v);
    b.image = bytes.substr(85);
    return b;
}

// Colour of pixel (x, y) of an image in the saved-image format.
int image_pixel(const std::string &image, int x, int y) {
    const auto *p = reinterpret_cast<const uint8_t *>(image.data());
    const int w = (p[0] | (p[1] << 8)) + 1, bpr = (w + 7) / 8;
    int c = 0;
    for (int plane = 0; plane < 4; ++plane)
        if (p[4 + (y * 4 + plane) * bpr + x / 8] & (0x80 >> (x & 7))) c |= 1 << plane;
    return c;
}

// A file of a sound view around the Floyd centre with a w x h image all in
// colour c (the record as compute_view leaves a 4-mile view).
std::string make_view(const char *name, int w, int h, int c, float width = 4.0f) {
    m4fixture_view(width);
    map_view v = current_view;
    std::memset(v.view_name, 0, sizeof v.view_name);
    std::memcpy(v.view_name, name, std::strlen(name));
    const int bpr = (w + 7) / 8;
    std::string image(std::size_t(4 + h * 4 * bpr), '\0');
    image[0] = char((w - 1) & 0xFF);
    image[1] = char((w - 1) >> 8);
    image[2] = char((h - 1) & 0xFF);
    image[3] = char((h - 1) >> 8);
    for (int y = 0; y < h; ++y)
        for (int plane = 0; plane < 4; ++plane)
            if (c & (1 << plane))
                for (int i = 0; i < bpr; ++i) image[std::size_t(4 + (y * 4 + plane) * bpr + i)] = char(0xFF);
    uint8_t rec[MAP_VIEW_BYTES];
    m4view_pack(v, rec);
    std::string bytes(2, '\0');
    bytes[0] = char(image.size() & 0xFF);
    bytes[1] = char(image.size() >> 8);
    return bytes + std::string(reinterpret_cast<char *>(rec), 83) + image;
}

// The map of the current directory set up as the program starts it.
void start_map(void) {
    pc_start();
    std::memset(map_request, ' ', sizeof map_request);   // no request
    std::string path;
    (void)m4open_on_path("TGRPARMS.DBF", 0, &path);
    set_view_path(path);
    (void)read_map_extent();
    count_reference_views();
    start_graphics();
    mouse_present = 0;
    open_street_files();
    set_up_first_view();
}

void push_text(const char *text) {
    for (const char *p = text; *p; ++p) pc_key_push(pc_key_for_char(uint8_t(*p)));
}
void push_key(const char *name) {
    uint16_t word = 0;
    if (pc_key_by_name(name, &word)) pc_key_push(word);
}

// Pixels of the inset picture (whole-screen rectangle) with colour c.
int inset_count(int c) {
    m4whole_viewport();
    int n = 0;
    for (int32_t y = 16; y <= m4inset_bottom(); ++y)
        for (int32_t x = map_w + 4; x <= getmaxx() - 4; ++x) n += int(getpixel(x, y)) == c;
    return n;
}

// ------------------------------------------------------------ first run

TEST(RefView, FirstRunStoresTheEntryViewAsTheInsetShowsIt) {
    struct mode {
        bool ega;
        std::size_t file;
        int w, h;
    } modes[] = {{false, 12409, 153, 154}, {true, 8969, 153, 111}};
    for (const mode &m : modes) {
        const std::string dir = sample_copy("rv_first");
        const script_result r = run_script_program(
            bin + "/mapview/mapview", {}, "key z\npicture " + dir + "/p.png\nkey F10\n", dir,
            m.ega ? std::vector<std::string>{"PCL_ADAPTER=ega"} : std::vector<std::string>{}, 120);
        EXPECT_EQ(r.exit_code, 1) << r.err;
        const std::string bytes = dbf_slurp(view_file(dir, 1));
        ASSERT_EQ(bytes.size(), m.file) << m.ega;
        const view_bytes b = parse(bytes);
        EXPECT_EQ(b.n, m.file - 85);
        EXPECT_EQ(std::string(b.v.view_name, 21), std::string("Entry View          ") + '\0');
        // The whole area's centre (Floyd's extent).
        EXPECT_EQ(b.v.centre_lat, (36708718 + 37123361) / 2);
        EXPECT_EQ(b.v.centre_lon, (80104413 + 80633987) / 2);
        const auto *im = reinterpret_cast<const uint8_t *>(b.image.data());
        EXPECT_EQ(im[0] | (im[1] << 8), m.w - 1);
        EXPECT_EQ(im[2] | (im[3] << 8), m.h - 1);
        // The image is the inset's picture, pixel for pixel.
        int32_t pw = 0, ph = 0;
        std::vector<uint32_t> rgb;
        ASSERT_TRUE(read_png(dir + "/p.png", &pw, &ph, rgb));
        int wrong = 0, lit = 0;
        for (int y = 0; y < m.h; ++y)
            for (int x = 0; x < m.w; ++x) {
                const int c = image_pixel(b.image, x, y);
                lit += c != 0;
                wrong += rgb[std::size_t(16 + y) * std::size_t(pw) + std::size_t(483 + x)] != pc_palette16[c];
            }
        EXPECT_EQ(wrong, 0) << m.ega;
        EXPECT_GT(lit, 500) << m.ega;   // the area's lines are in it
        EXPECT_FALSE(fs::exists(dir + "/RFVIEW01.$$$"));
        dbf_remove_dir(dir);
    }
}

// Ctrl-PgUp with the cursor on the inset: the inset drawn over the cursor
// leaves no ghost of it when the cursor moves off.
TEST(RefView, StoringWithTheCursorOnTheInsetLeavesNoGhost) {
    const std::string dir = sample_copy("rv_ghost");
    std::string keys;
    for (int i = 0; i < 60; ++i) keys += "key Up\n";      // to row 4
    for (int i = 0; i < 65; ++i) keys += "key Right\n";   // onto the inset (x 499)
    keys += "key Ctrl-PgUp\n";
    for (int i = 0; i < 10; ++i) keys += "key Left\n";    // off it again (x 459)
    const script_result r = run_script_program(
        bin + "/mapview/mapview", {}, keys + "picture " + dir + "/p.png\nkey F10\n", dir, {}, 120);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    const view_bytes b = parse(dbf_slurp(view_file(dir, 1)));
    int32_t pw = 0, ph = 0;
    std::vector<uint32_t> rgb;
    ASSERT_TRUE(read_png(dir + "/p.png", &pw, &ph, rgb));
    int wrong = 0;
    for (int y = 0; y < 154; ++y)
        for (int x = 0; x < 153; ++x)
            wrong += rgb[std::size_t(16 + y) * std::size_t(pw) + std::size_t(483 + x)] !=
                     pc_palette16[image_pixel(b.image, x, y)];
    EXPECT_EQ(wrong, 0);
    dbf_remove_dir(dir);
}

// ------------------------------------------------------------ numbering

TEST(RefView, NumbersFromEveryTwoDigitNameAndTheEnds) {
    const std::string dir = dbf_temp_dir("rv_numbers");
    std::vector<std::string> all;
    for (int n = 1; n <= 99; ++n) all.push_back(fs::path(view_file("", n)).filename().string());
    struct row {
        std::vector<std::string> files, dirs;
        int16_t current, last;
    } rows[] = {
        {{}, {}, 0, 0},
        {{"RFVIEW01.PIC", "RFVIEW02.PIC", "RFVIEW05.PIC"}, {}, 1, 5},
        // Without the entry view the others still count: it never lands on them.
        {{"RFVIEW02.PIC", "RFVIEW05.PIC"}, {}, 0, 5},
        // Not views: 00, letters, a directory; any case counts.
        {{"RFVIEW00.PIC", "RFVIEWAB.PIC", "RFVIEW1X.PIC", "rfview03.pic"}, {"RFVIEW07.PIC"}, 0, 3},
        {{"rfview01.pic", "RFVIEW00.PIC"}, {}, 1, 1},
        {all, {}, 1, 99},
    };
    for (const row &r : rows) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const std::string &f : r.files) dbf_spit(dir + "/" + f, "x");
        for (const std::string &d : r.dirs) fs::create_directory(dir + "/" + d);
        set_view_path(dir + "/TGRPARMS.DBF");
        count_reference_views();
        EXPECT_EQ(current_no, r.current) << r.files.size();
        EXPECT_EQ(last_no, r.last) << r.files.size();
    }
    // PgDn from 02 with 01 02 05: the empty slots 03 and 04, 05, the empty
    // slot 06, then nothing.
    m4fixture_view();
    set_view_path(dir + "/TGRPARMS.DBF");
    last_no = 5;
    current_no = 2;
    for (int16_t want : {3, 4, 5, 6, 6}) {
        handle_map_key(KEY_PGDN);
        EXPECT_EQ(current_no, want);
    }
    // With every number taken PgDn stops at 99.
    last_no = 99;
    handle_map_key(KEY_END);
    EXPECT_EQ(current_no, 99);
    handle_map_key(KEY_PGDN);
    EXPECT_EQ(current_no, 99);
    handle_map_key(KEY_HOME);
    EXPECT_EQ(current_no, 1);
    handle_map_key(KEY_PGUP);
    EXPECT_EQ(current_no, 1);
    dbf_remove_dir(dir);
}

// ------------------------------------------------------------ storing

// The entry view, a named view on the empty slot, Esc at the name on slot
// 03, replacing view 02, nothing past 99, then Ctrl-PgDn.
TEST(RefView, StoreEscReplaceAndApply) {
    const std::string dir = sample_copy("rv_store");
    // 05 and 99 stand beside the views stored here and must stay as they are.
    const std::string five = make_view("Five", 8, 2, 13), ninety = make_view("Last", 8, 2, 13);
    dbf_spit(view_file(dir, 5), five);
    dbf_spit(view_file(dir, 10), five);
    dbf_spit(view_file(dir, 99), ninety);
    const script_result r = run_script(
        [] {
            int fails = 0;
            start_map();
            if (current_no != 0 || last_no != 99) fails |= 1;
            repaint();   // stores the entry view
            if (current_no != 1 || last_no != 99) fails |= 2;
            // Slot 02 is empty: Ctrl-PgUp asks for the name.
            handle_map_key(KEY_PGDN);
            push_text("Second");
            push_key("Enter");
            handle_map_key(KEY_CTRL_PGUP);
            if (current_no != 2 || pc_key_count() != 0) fails |= 4;
            if (std::strcmp(shown_view.view_name, "Second              ") != 0) fails |= 8;
            // Esc at the name on slot 03 stores nothing and shows view 02.
            handle_map_key(KEY_PGDN);
            push_text("abc");
            push_key("Esc");
            handle_map_key(KEY_CTRL_PGUP);
            if (current_no != 2 || std::strncmp(shown_view.view_name, "Second", 6) != 0) fails |= 16;
            // Replacing view 02 with a 5-mile view.
            current_view.width_miles = 5.0f;
            compute_view();
            push_text("Other");
            push_key("Enter");
            handle_map_key(KEY_CTRL_PGUP);
            // Past 99 nothing is stored (never into view 10's file).
            current_no = 100;
            if (save_reference_view() != 0) fails |= 32;
            // Ctrl-PgDn applies the shown view: view 01 again.
            current_no = 1;
            show_reference_view(1);
            handle_map_key(KEY_CTRL_PGDN);
            if (!redraw || current_view.width_miles <= 5.0f || cursor_x != -1) fails |= 64;
            // On an empty slot the last view read, with a blank name.
            current_no = 3;
            show_reference_view(1);
            apply_reference_view();
            if (std::strcmp(current_view.view_name, "                    ") != 0 ||
                current_view.width_miles <= 5.0f)
                fails |= 128;
            return fails;
        },
        "", dir);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const view_bytes one = parse(dbf_slurp(view_file(dir, 1)));
    const view_bytes two = parse(dbf_slurp(view_file(dir, 2)));
    EXPECT_EQ(std::string(one.v.view_name), "Entry View          ");
    EXPECT_EQ(std::string(two.v.view_name), "Other               ");
    EXPECT_FLOAT_EQ(two.v.width_miles, 5.0f);
    EXPECT_EQ(dbf_slurp(view_file(dir, 2)).size(), 12409u);
    EXPECT_FALSE(fs::exists(view_file(dir, 3)));
    EXPECT_EQ(dbf_slurp(view_file(dir, 5)), five);
    EXPECT_EQ(dbf_slurp(view_file(dir, 10)), five);
    EXPECT_EQ(dbf_slurp(view_file(dir, 99)), ninety);
    for (const auto &e : fs::directory_iterator(dir))
        EXPECT_NE(e.path().extension(), ".$$$") << e.path();
    dbf_remove_dir(dir);
}

// ------------------------------------------------------------ damaged files

TEST(RefView, DamagedViewsShowEmptyAndAreNeverTaken) {
    const std::string sound = make_view("Good", 8, 2, 13);
    auto with = [&](int offset, const std::string &bytes) {
        std::string s = sound;
        s.replace(std::size_t(offset), bytes.size(), bytes);
        return s;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto f32 = [](float f) {
        std::string s(4, '\0');
        std::memcpy(s.data(), &f, 4);
        return s;
    };
    struct row {
        const char *what;
        std::string bytes;
    } rows[] = {
        {"short", sound.substr(0, 84)},
        {"image cut", sound.substr(0, sound.size() - 1)},
        {"N against the image's header", with(85, std::string("\x10\x00", 2))},
        {"NaN width", with(2 + 67, f32(nan))},
        {"width below 0.05", with(2 + 67, f32(0.01f))},
        {"zero lon_per_px", with(2 + 79, f32(0.0f))},
        {"infinite lat_per_px", with(2 + 75, f32(std::numeric_limits<float>::infinity()))},
        {"edges out of order", with(2 + 16, std::string("\0\0\0\0", 4))},
        {"no NUL in the name", with(2 + 46, std::string(21, 'N'))},
        {"layer flag", with(2 + 36, "N")},
    };
    const std::string dir = dbf_temp_dir("rv_damaged");
    for (const row &r : rows) {
        EXPECT_TRUE(reference_view_sound(reinterpret_cast<const uint8_t *>(sound.data()),
                                         int64_t(sound.size()), nullptr));
        EXPECT_FALSE(reference_view_sound(reinterpret_cast<const uint8_t *>(r.bytes.data()),
                                          int64_t(r.bytes.size()), nullptr))
            << r.what;
        // At start-up a damaged view 01 is no first view.
        dbf_spit(view_file(dir, 1), r.bytes);
        dbf_spit(view_file(dir, 2), make_view("Good", 8, 2, 13, 7.0f));
        m4fixture_view();
        set_view_path(dir + "/TGRPARMS.DBF");
        count_reference_views();
        EXPECT_EQ(current_no, 1) << r.what;
        EXPECT_FALSE(shown_view_read) << r.what;
        // Shown: view 02 first, then the damaged 01: the bare frame.
        current_no = 2;
        show_reference_view(0);
        EXPECT_FLOAT_EQ(shown_view.width_miles, 7.0f) << r.what;
        EXPECT_GT(inset_count(13), 0) << r.what;
        current_no = 1;
        show_reference_view(0);
        EXPECT_EQ(inset_count(0), (getmaxx() - 4 - map_w - 4 + 1) * (m4inset_bottom() - 15)) << r.what;
        EXPECT_FLOAT_EQ(shown_view.width_miles, 7.0f) << r.what;
        EXPECT_STREQ(shown_view.view_name, "                    ") << r.what;
        // Ctrl-PgDn gives the last sound view read, never the damaged one.
        apply_reference_view();
        EXPECT_FLOAT_EQ(current_view.width_miles, 7.0f) << r.what;
    }
    dbf_remove_dir(dir);
}

// A view stored under the other screen mode: its picture is cut to the
// inset (nothing below it is drawn over) or, smaller, leaves nothing of the
// view shown before it.
TEST(RefView, OtherModesPictureCutToTheInset) {
    const std::string dir = dbf_temp_dir("rv_modes");
    dbf_spit(view_file(dir, 1), make_view("Vga", 153, 154, 13));
    dbf_spit(view_file(dir, 2), make_view("Ega", 153, 111, 13));
    dbf_spit(view_file(dir, 3), make_view("Full", 153, 154, 9));
    const script_result r = run_script(
        [&dir] {
            int fails = 0;
            for (int ega = 0; ega <= 1; ++ega) {
                if (ega) ::setenv("PCL_ADAPTER", "ega", 1);
                else ::unsetenv("PCL_ADAPTER");
                m4fixture_view();
                set_view_path(dir + "/TGRPARMS.DBF");
                count_reference_views();
                const int32_t iw = getmaxx() - 4 - map_w - 4 + 1, ih = m4inset_bottom() - 15;
                const int32_t frame = m4inset_frame_bottom();
                // The panel below the inset in colour 12 as the repaint frames it.
                setcolor(12);
                m4whole_viewport();
                rectangle(map_w + 3, frame + 2, getmaxx() - 3, map_h + 15);
                for (int16_t n : {3, 1, 2}) {
                    current_no = n;
                    show_reference_view(0);
                }
                m4whole_viewport();
                // After the full VGA picture of 03, 01 (VGA) and 02 (EGA).
                if (inset_count(13) != (ega ? iw * ih : iw * 111)) fails |= 1 << (ega * 4);
                if (inset_count(9) != 0) fails |= 2 << (ega * 4);
                if (int(getpixel(map_w + 10, frame + 2)) != 12) fails |= 4 << (ega * 4);
                for (int32_t y = m4inset_bottom() + 1; y <= map_h + 15; ++y)
                    if (int(getpixel(map_w + 10, y)) == 13) fails |= 8 << (ega * 4);
                closegraph();
            }
            return fails;
        },
        "", dir);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    dbf_remove_dir(dir);
}

// ------------------------------------------------------------ failed saves

TEST(RefView, FailedSavesKeepTheOldFile) {
    const std::string dir = sample_copy("rv_fail");
    fs::create_directory(view_file(dir, 3));
    const script_result r = run_script(
        [&dir] {
            int fails = 0;
            ::signal(SIGXFSZ, SIG_IGN);
            start_map();
            // The entry view under a file-size limit: silent, nothing waits.
            rlimit small{4000, RLIM_INFINITY};
            ::setrlimit(RLIMIT_FSIZE, &small);
            repaint();
            if (current_no != 1 || last_no != 0 || fs::exists(view_file(dir, 1))) fails |= 1;
            // The view is still on the inset's cursor (never 0/0).
            cursor_x = map_w + 3 + 20;
            cursor_y = 30;
            double lon = 0, lat = 0;
            cursor_world(&lon, &lat);
            if (std::fabs(lon - (current_view.left_lon - 20.0 * current_view.lon_per_px * 3.0)) > 1 ||
                std::fabs(lat - (current_view.top_lat - 30.0 * current_view.lat_per_px * 3.0)) > 1)
                fails |= 2;
            cursor_x = map_w / 2;
            // View 02 stored without the limit, then replaced under it: the
            // old file stays byte for byte and the key is waited for.
            rlimit none{RLIM_INFINITY, RLIM_INFINITY};
            ::setrlimit(RLIMIT_FSIZE, &none);
            current_no = 2;
            push_text("Two");
            push_key("Enter");
            handle_map_key(KEY_CTRL_PGUP);
            if (last_no != 2 || !fs::exists(view_file(dir, 2))) fails |= 4;
            const std::string before = dbf_slurp(view_file(dir, 2));
            current_view.width_miles = 3.0f;
            compute_view();
            ::setrlimit(RLIMIT_FSIZE, &small);
            push_text("New");
            push_key("Enter");
            push_key("x");
            handle_map_key(KEY_CTRL_PGUP);
            if (pc_key_count() != 0) fails |= 8;
            if (dbf_slurp(view_file(dir, 2)) != before || last_no != 2) fails |= 16;
            ::setrlimit(RLIMIT_FSIZE, &none);
            // A directory in the place of RFVIEW03.PIC: not counted, not
            // written, the key waited for.
            current_no = 3;
            push_text("Three");
            push_key("Enter");
            push_key("x");
            handle_map_key(KEY_CTRL_PGUP);
            if (pc_key_count() != 0 || last_no != 2 || !fs::is_directory(view_file(dir, 3))) fails |= 32;
            for (const auto &e : fs::directory_iterator(dir))
                if (e.path().extension() == ".$$$") fails |= 64;
            return fails;
        },
        "", dir);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    dbf_remove_dir(dir);
}

// ------------------------------------------------------------ outline

// The shown view equal to the current one has no outline; after a zoom
// (as M leaves it) the current view's edges are drawn in colour 14 inside
// the picture, and only there.
TEST(RefView, OutlineOfTheCurrentViewAfterAZoom) {
    const std::string dir = sample_copy("rv_outline");
    const script_result r = run_script(
        [] {
            int fails = 0;
            start_map();
            repaint();
            m4whole_viewport();
            std::vector<int> same;
            for (int32_t y = 16; y <= m4inset_bottom(); ++y)
                for (int32_t x = map_w + 4; x <= getmaxx() - 4; ++x) same.push_back(int(getpixel(x, y)));
            show_reference_view(0);
            m4whole_viewport();
            int changed = 0;
            std::size_t i = 0;
            for (int32_t y = 16; y <= m4inset_bottom(); ++y)
                for (int32_t x = map_w + 4; x <= getmaxx() - 4; ++x) changed += int(getpixel(x, y)) != same[i++];
            if (changed != 0) fails |= 1;
            // A 5-mile view about the same centre.
            current_view.width_miles = 5.0f;
            compute_view();
            show_reference_view(0);
            m4whole_viewport();
            const map_view &s = shown_view, &v = current_view;
            const int32_t x1 = d4trunc((s.left_lon - v.left_lon) / double(s.lon_per_px) * 0.33);
            const int32_t y1 = d4trunc((s.top_lat - v.top_lat) / double(s.lat_per_px) * 0.33);
            const int32_t x2 = d4trunc((s.left_lon - v.right_lon) / double(s.lon_per_px) * 0.33);
            const int32_t y2 = d4trunc((s.top_lat - v.bottom_lat) / double(s.lat_per_px) * 0.33);
            if (!(x1 > 5 && x2 > x1 + 5 && y1 > 5 && y2 > y1 + 5)) fails |= 2;
            i = 0;
            int on = 0, off = 0;
            for (int32_t y = 16; y <= m4inset_bottom(); ++y)
                for (int32_t x = map_w + 4; x <= getmaxx() - 4; ++x) {
                    const int c = int(getpixel(x, y));
                    const int32_t ix = x - map_w - 4, iy = y - 16;
                    const bool edge = ((ix == x1 || ix == x2) && iy >= y1 && iy <= y2) ||
                                      ((iy == y1 || iy == y2) && ix >= x1 && ix <= x2);
                    if (edge) on += c == 14;
                    else off += c != same[i];
                    ++i;
                }
            if (on != 2 * (x2 - x1 + 1) + 2 * (y2 - y1 - 1)) fails |= 4;
            if (off != 0) fails |= 8;
            return fails;
        },
        "", dir);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    dbf_remove_dir(dir);
}

// Esc during the entry view's inset pass stores nothing; the inset's cursor
// still reads the view on the screen, not 0/0.
TEST(RefView, EscDuringTheEntryPassStoresNothing) {
    const std::string dir = sample_copy("rv_esc");
    const script_result r = run_script(
        [&dir] {
            int fails = 0;
            start_map();
            compute_view();
            push_key("Esc");
            if (store_entry_view() != 0) fails |= 1;
            if (fs::exists(view_file(dir, 1)) || current_no != 1 || last_no != 0) fails |= 2;
            cursor_x = map_w + 3 + 10;
            cursor_y = 10;
            handle_map_key(KEY_F8);
            if (std::abs(current_view.centre_lon - 80369200) > 400000 ||
                std::abs(current_view.centre_lat - 36916039) > 400000)
                fails |= 4;
            return fails;
        },
        "", dir);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    dbf_remove_dir(dir);
}

}  // namespace
