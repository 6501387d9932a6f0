// The key-help panel: the lines each map page and the box's mode draw (key
// names in colour 11) on VGA and EGA, a click on each line giving the key
// drawn there and nothing below the last, and F1 from a held click waiting
// for the release before its message.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mapview/m4help.h"
#include "mapview/m4loop.h"
#include "platform/pcgraph.h"
#include "platform/pckey.h"
#include "platform/pcvideo.h"
#include "tests/common/dbf_fixture.h"
#include "tests/common/png_read.h"
#include "tests/common/script_run.h"
#include "tests/mapview/m4fixture.h"

namespace {

const std::string bin = HAZ_BINARY_DIR;
const std::string sample = std::string(HAZ_SOURCE_DIR) + "/sample/map";

// Panel lines (from the panel's top) holding a pixel of colour c.
std::vector<int> lines_with(int c) {
    setviewport(0, 0, getmaxx(), getmaxy(), 1);
    std::vector<int> lines;
    const int32_t top = m4panel_top(), bottom = map_h + 14;
    for (int line = 0; 1 + line * help_line_height + top <= bottom; ++line) {
        bool hit = false;
        for (int32_t y = top + 1 + line * help_line_height;
             y < top + 1 + (line + 1) * help_line_height && y <= bottom; ++y)
            for (int32_t x = map_w + 4; x <= getmaxx() - 4; ++x) hit = hit || int(getpixel(x, y)) == c;
        if (hit) lines.push_back(line);
    }
    return lines;
}

// The key a left click in the middle of panel line 'line' queues.
int32_t click_line(int line) {
    mouse_x = int16_t(map_w + 20);
    mouse_y = int16_t(m4panel_top() + 1 + line * help_line_height + help_line_height / 2);
    queued_key = 0;
    handle_map_key(KEY_MOUSE_LEFT);
    return queued_key;
}

// Draws the map page and checks its lines against the entries from
// first: every entry with a key name is on its line, and a click there
// gives that entry's key; below the last nothing.  Bits of the faults.
int check_page(int16_t page, int want_first, int want_lines) {
    int fails = 0;
    show_key_help(1, page);
    if (help_first_line != want_first) fails |= 1;
    const std::vector<int> lines = lines_with(11);
    if (int(lines.size()) != want_lines) fails |= 2;
    std::fprintf(stderr, "page %d first %d lines %zu\n", page, help_first_line, lines.size());
    for (int line : lines) {
        const int entry = help_first_line + line;
        if (entry >= HELP_MAP_ENTRIES || click_line(line) != help_keys[entry] || help_keys[entry] == 0)
            fails |= 4;
    }
    // The lines without a key name give no key (the blank separators, and
    // every line below the last entry).
    for (int line = 0; line < 25; ++line) {
        bool drawn = false;
        for (int l : lines) drawn = drawn || l == line;
        if (!drawn && click_line(line) != 0) fails |= 8;
    }
    return fails;
}

TEST(KeyHelp, MapPagesLinesAndClicks) {
    struct mode {
        bool ega;
        int16_t lines_per_page;
        int page0, page1;
    } modes[] = {
        // VGA: 19 entries to a page; page 0 shows entries 0-20 (the blank
        // 9 and 17 have no key name), page 1 the entries from 19.
        {false, 19, 19, 6},
        // EGA: 13 to a page; page 0 entries 0-14, page 1 from 13.
        {true, 13, 14, 11},
    };
    for (const mode &m : modes) {
        const script_result r = run_script(
            [&m] {
                if (m.ega) ::setenv("PCL_ADAPTER", "ega", 1);
                else ::unsetenv("PCL_ADAPTER");
                m4fixture_view();
                if (help_lines != m.lines_per_page || help_line_height != 14) return 64;
                int fails = check_page(0, 0, m.page0);
                fails |= check_page(1, m.lines_per_page, m.page1) << 4;
                // The cursor never moved for a click on the panel.
                if (cursor_x != map_w / 2 || cursor_y != map_h / 2) fails |= 128;
                // Mode 2: 8 lines with a mouse, the first five without.
                mouse_present = 1;
                show_key_help(2, 0);
                if (lines_with(11).size() != 8) fails |= 256;
                mouse_present = 0;
                show_key_help(2, 0);
                const std::vector<int> five = lines_with(11);
                if (five != std::vector<int>{0, 1, 2, 3, 4}) fails |= 512;
                return fails;
            },
            "");
        EXPECT_EQ(r.exit_code, 0) << (m.ega ? "EGA" : "VGA") << "\n" << r.err;
    }
}

// F1 chosen by a click held on its line waits for the release: the same
// click does not also end the message.
TEST(KeyHelp, F1FromAHeldClickWaitsForTheRelease) {
    const std::string dir = dbf_temp_dir("help_f1");
    dbf_run("cp -r '" + sample + "/.' '" + dir + "'");
    const int x = 479 + 20, y = int(464 * 0.33) + 37 + 7;   // VGA, the F1 line
    const script_result r = run_script_program(
        bin + "/mapview/mapview", {},
        "mouse move " + std::to_string(x) + " " + std::to_string(y) +
            "\nmouse press left\nmouse release left\npicture " + dir +
            "/message.png\nkey x\nkey z\npicture " + dir + "/page.png\nkey F10\n",
        dir, {}, 120);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    // Colour-11 key names and other lit pixels in the panel of each picture.
    auto panel = [&](const std::string &name, int *keys, int *lit) {
        int32_t w = 0, h = 0;
        std::vector<uint32_t> rgb;
        ASSERT_TRUE(read_png(dir + "/" + name, &w, &h, rgb)) << name;
        *keys = *lit = 0;
        for (int32_t py = int32_t(464 * 0.33 + 36.0); py <= 464 + 14; ++py)
            for (int32_t px = 479 + 4; px <= 640 - 5; ++px) {
                const uint32_t c = rgb[std::size_t(py) * std::size_t(w) + std::size_t(px)];
                *keys += c == pc_palette16[11];
                *lit += c != pc_palette16[0];
            }
    };
    int keys = 0, lit = 0;
    panel("message.png", &keys, &lit);
    EXPECT_EQ(keys, 0);     // the map page is gone
    EXPECT_GT(lit, 100);    // "HELP NOT AVAILABLE" and "PRESS ANY KEY TO CONTINUE"
    panel("page.png", &keys, &lit);
    EXPECT_GT(keys, 100);   // the map page again
    dbf_remove_dir(dir);
}

}  // namespace
