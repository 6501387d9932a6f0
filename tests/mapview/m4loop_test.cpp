// The main loop's key table: the cursor keys and their bounds, clicks on the
// map, the inset and the key-help panel, the keyboard's Shift-F9 and
// Shift-F10 as clicks, Esc against F10 and a closed window, and the ending
// with and without overlays to pack.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "datafile/d4file.h"
#include "datafile/d4pack.h"
#include "mapview/m4help.h"
#include "mapview/m4loop.h"
#include "mapview/m4objects.h"
#include "mapview/m4status.h"
#include "platform/pcgraph.h"
#include "platform/pckey.h"
#include "platform/pcscreen_impl.h"
#include "tests/common/dbf_fixture.h"
#include "tests/common/ndx_check.h"
#include "tests/common/script_run.h"
#include "tests/mapview/m4fixture.h"

namespace {

const std::string sample = std::string(HAZ_SOURCE_DIR) + "/sample/map";

// A copy of the sample map in a fresh folder.
std::string sample_copy(const std::string &tag) {
    const std::string dir = dbf_temp_dir(tag);
    dbf_run("cp -r '" + sample + "/.' '" + dir + "'");
    return dir;
}

int32_t key_of(const char *name) {
    uint16_t word = 0;
    EXPECT_TRUE(pc_key_by_name(name, &word)) << name;
    return pc_key_code(word);
}

TEST(MapLoop, CursorKeys) {
    m4fixture_view();
    const int32_t W = map_w, H = map_h, R = getmaxx() - 4;
    // The inset's picture ends at screen row map_h * 0.33 + 16: in map-area
    // rows one below the last row beside which Right enters the inset.
    const int32_t band = int32_t(H * 0.33), last = band + 1;
    struct { int32_t x, y; const char *key; int32_t want_x, want_y; } rows[] = {
        {100, 4, "Up", 100, 4},          // the step must be smaller than y
        {100, 5, "Up", 100, 1},
        {100, 1, "8", 100, 1},
        {100, 2, "8", 100, 1},
        {100, H - 1, "Down", 100, H + 3},
        {100, H + 3, "Down", 100, H + 3},
        {100, H - 1, "2", 100, H},
        {100, H, "2", 100, H},
        {4, 50, "Left", 4, 50},
        {5, 50, "Left", 1, 50},
        {8, 50, "Ctrl-Left", 8, 50},
        {9, 50, "Ctrl-Left", 1, 50},
        {1, 50, "4", 1, 50},
        // Into the inset only beside its picture.
        {W, band, "Right", W + 4, band},
        {W, band + 1, "Right", W, band + 1},
        {W, H / 2, "6", W, H / 2},
        {W - 1, band, "6", W, band},
        {W - 1, H / 2, "Right", W + 3, H / 2},      // the last step, into the gap
        {W + 3, H / 2, "Right", W + 3, H / 2},
        {W - 1, H / 2, "Ctrl-Right", W + 3, H / 2}, // never onto the inset
        {W - 1, band, "Ctrl-Right", W + 7, band},
        // On the inset: up to its last column and its last picture row.
        {R, 50, "Right", R, 50},
        {R - 2, 50, "Ctrl-Right", R, 50},
        {W + 20, last - 2, "Down", W + 20, last},
        {W + 20, last, "Down", W + 20, last},
        {W + 20, last, "Left", W + 16, last},
        {W + 2, H - 1, "Down", W + 2, H + 3},       // the gap is still the map
    };
    for (const auto &r : rows) {
        cursor_x = r.x;
        cursor_y = r.y;
        handle_map_key(key_of(r.key));
        EXPECT_EQ(cursor_x, r.want_x) << r.key << " at " << r.x << "," << r.y;
        EXPECT_EQ(cursor_y, r.want_y) << r.key << " at " << r.x << "," << r.y;
        EXPECT_FALSE(redraw) << r.key;
        EXPECT_EQ(queued_key, 0) << r.key;
    }
}

TEST(MapLoop, ClicksOnTheMapTheInsetAndTheHelpPanel) {
    m4fixture_view();
    const int32_t W = map_w, H = map_h, band = int32_t(H * 0.33);
    // The keyboard's Shift-F9 is the left click.
    ASSERT_EQ(key_of("Shift-F9"), KEY_MOUSE_LEFT);
    ASSERT_EQ(key_of("Shift-F10"), KEY_MOUSE_OTHER);
    struct { int32_t x, y, want_x, want_y; } moves[] = {
        {200, 215, 200, 200},
        {W, H + 15, W, H},
        {W + 50, 30, W + 50, 15},
        // On the inset the cursor stays on its picture.
        {W + 50, band + 30, W + 50, band + 1},
        {getmaxx(), 20, getmaxx() - 4, 5},
    };
    for (const auto &m : moves) {
        mouse_x = int16_t(m.x);
        mouse_y = int16_t(m.y);
        handle_map_key(key_of("Shift-F9"));
        EXPECT_EQ(cursor_x, m.want_x) << m.x << "," << m.y;
        EXPECT_EQ(cursor_y, m.want_y) << m.x << "," << m.y;
        EXPECT_EQ(queued_key, 0);
        EXPECT_FALSE(redraw);
    }

    // The panel: line n of the page gives entry n + help_first_line.
    cursor_x = 100;
    cursor_y = 100;
    const int32_t top = band + 37, lh = help_line_height;
    ASSERT_EQ(lh, 14);
    ASSERT_GT(help_lines, 6);
    ASSERT_LT(help_lines, 25);
    show_key_help(1, 0);
    EXPECT_EQ(help_first_line, 0);
    show_key_help(1, 1);
    EXPECT_EQ(help_page, 1);
    EXPECT_EQ(help_first_line, help_lines);
    const int32_t shown_on_page1 = HELP_MAP_ENTRIES - help_lines;
    struct { int16_t page; int32_t line; int32_t want; } clicks[] = {
        {0, 0, KEY_F1},
        {0, 7, KEY_F8},
        {0, 9, 0},                  // the blank line between the groups
        {0, 12, 'M'},
        {0, 14, 0x3200},            // IM: Alt-M
        {1, 0, help_keys[help_lines]},
        {1, shown_on_page1 - 1, KEY_TAB},
        {1, shown_on_page1, 0},     // below the last entry of the page
        {1, shown_on_page1 + 3, 0},
    };
    for (const auto &c : clicks) {
        show_key_help(1, c.page);
        mouse_x = int16_t(W + 10);
        mouse_y = int16_t(top + c.line * lh + lh / 2);
        handle_map_key(KEY_MOUSE_LEFT);
        EXPECT_EQ(queued_key, c.want) << "page " << c.page << " line " << c.line;
        EXPECT_EQ(cursor_x, 100);
        EXPECT_EQ(cursor_y, 100);
        queued_key = 0;
    }
    // The panel's left frame and the rows above its first line are not the panel.
    mouse_x = int16_t(W + 4);
    mouse_y = int16_t(top + 5);
    handle_map_key(KEY_MOUSE_LEFT);
    EXPECT_EQ(queued_key, 0);
    EXPECT_EQ(cursor_x, W + 4);
}

// Key codes above 7FFFh (Ctrl-PgUp is 8400h) are keys like any other: it
// takes previous_view before storing the view.
TEST(MapLoop, CtrlPgUpIsAKey) {
    m4fixture_view();
    current_view.centre_lat += 1000;
    ASSERT_NE(std::memcmp(&previous_view, &current_view, sizeof current_view), 0);
    handle_map_key(key_of("Ctrl-PgUp"));
    EXPECT_EQ(key, 0x8400);
    EXPECT_EQ(std::memcmp(&previous_view, &current_view, sizeof current_view), 0);
    EXPECT_FALSE(redraw);
}

TEST(MapLoop, QueuedKeyComesFirst) {
    m4fixture_view();
    queued_key = 'S';
    EXPECT_EQ(read_map_key(), 'S');
    EXPECT_EQ(queued_key, 0);
}

TEST(MapLoop, RightClickAndF2OpenTheZoomBoxOnlyOffTheInset) {
    // Each opening box is ended by the next Esc of the script.
    const script_result r = run_script(
        [] {
            m4fixture_view();
            int fails = 0;
            handle_map_key(key_of("Shift-F10"));
            if (key != KEY_ESC || redraw) fails |= 1;
            key = 0;
            handle_map_key(KEY_F2);
            if (key != KEY_ESC || redraw) fails |= 2;
            // On the inset the box does not open: the third Esc stays unread
            // for the next box.
            cursor_x = map_w + 4;
            key = 0;
            handle_map_key(KEY_F2);
            handle_map_key(KEY_MOUSE_OTHER);
            if (key != KEY_MOUSE_OTHER) fails |= 4;
            cursor_x = map_w / 2;
            handle_map_key(KEY_F2);
            if (key != KEY_ESC || redraw) fails |= 8;
            // An Enter takes the box: the map is repainted.
            handle_map_key(KEY_F2);
            if (key != KEY_ENTER || !redraw) fails |= 16;
            return fails;
        },
        "key Esc\nkey Esc\nkey Esc\nkey Enter\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST(MapLoop, EscCopiesKeyclearF10DoesNot) {
    for (const char *k : {"Esc", "F10"}) {
        const std::string dir = dbf_temp_dir("m4loop_esc");
        dbf_spit(dir + "/KEYCLEAR.MEM", "cleared\x1a");
        dbf_spit(dir + "/KEYSTROK.MEM", "saved keystrokes");
        const std::string name = k;
        const script_result r = run_script(
            [name] {
                m4fixture_view();
                handle_map_key(key_of(name.c_str()));
                return quit && redraw ? 0 : 1;
            },
            "", dir);
        EXPECT_EQ(r.exit_code, 0) << k << r.err;
        EXPECT_EQ(dbf_slurp(dir + "/KEYSTROK.MEM"),
                  name == "Esc" ? std::string("cleared\x1a") : std::string("saved keystrokes"))
            << k;
        dbf_remove_dir(dir);
    }
}

TEST(MapLoop, ClosedWindowReadsAsF10) {
    const std::string dir = dbf_temp_dir("m4loop_close");
    dbf_spit(dir + "/KEYCLEAR.MEM", "cleared");
    dbf_spit(dir + "/KEYSTROK.MEM", "saved");
    const script_result r = run_script(
        [] {
            m4fixture_view();
            pc_set_close_rule(PC_CLOSE_FLAG);
            int fails = 0;
            // With a mouse the loop polls: the flag is read before any key.
            mouse_present = 1;
            pc_key_push(0x011B);   // the Esc a close also delivers
            pc_raise_close();
            if (read_map_key() != KEY_F10) fails |= 1;
            // Without one it waits for a key, and the close's Esc reads as F10.
            mouse_present = 0;
            if (read_map_key() != KEY_F10) fails |= 2;
            handle_map_key(KEY_ESC);   // even a real Esc copies nothing now
            if (!quit) fails |= 4;
            return fails;
        },
        "", dir);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(dbf_slurp(dir + "/KEYSTROK.MEM"), "saved");
    dbf_remove_dir(dir);
}

// The ending packs the overlay files only after deletions, and says so.
TEST(MapLoop, EndingPacksOnlyAfterDeletions) {
    for (bool deleted : {false, true}) {
        const std::string dir = sample_copy("m4loop_end");
        const int32_t before = dbf_stored_count(dbf_slurp(dir + "/OVERLAYS.DBF"));
        const int32_t before2 = dbf_stored_count(dbf_slurp(dir + "/OVERLAY2.DBF"));
        ASSERT_GT(before, 2);
        const script_result r = run_script(
            [deleted] {
                m4fixture_view();
                if (deleted) {
                    read_ahead_size = 0;
                    if (d4openfile("OVERLAYS.DBF") < 0 || d4mark_deleted(2) != 0) return 2;
                    (void)d4closefile();
                    overlays_deleted = true;
                }
                end_map();
            },
            "", dir);
        EXPECT_EQ(r.exit_code, 1) << r.err;
        std::string screen;
        for (const std::string &line : r.screen) screen += line + "\n";
        EXPECT_EQ(screen.find("PACKING OVERLAYS........."), deleted ? 0u : std::string::npos)
            << screen;
        const int32_t after = dbf_stored_count(dbf_slurp(dir + "/OVERLAYS.DBF"));
        EXPECT_EQ(after, deleted ? before - 1 : before);
        EXPECT_EQ(dbf_stored_count(dbf_slurp(dir + "/OVERLAY2.DBF")), before2);
        const ndx_report ndx = ndx_check(dir + "/OVERLAYS.NDX");
        EXPECT_TRUE(ndx.ok) << ndx.error;
        EXPECT_TRUE(ndx_every_record_once(ndx, after));
        // The settings are written back on every ending.
        EXPECT_EQ(dbf_slurp(dir + "/COLORS.DAT").size(), 20u);
        EXPECT_EQ(dbf_stored_count(dbf_slurp(dir + "/LAYERSEL.DBF")), 10);
        dbf_remove_dir(dir);
    }
}

}  // namespace
