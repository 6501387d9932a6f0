// The icon editor: what each key does to the icon, the grid and preview
// pixels it draws, and a graphics start that fails.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datafile/d4base.h"
#include "mapview/m4icon.h"
#include "platform/pcgraph.h"
#include "platform/pcvideo.h"
#include "tests/common/dbf_fixture.h"
#include "tests/common/png_read.h"
#include "tests/common/script_run.h"

namespace {

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// An icon with the cells given as (x, y) set.
std::string icon_of(const std::vector<std::pair<int, int>> &cells) {
    std::string icon(100, ' ');
    for (const auto &c : cells) icon[static_cast<size_t>(10 * c.first + c.second)] = '1';
    return icon;
}

struct icon_run {
    int exit_code = -1;
    std::string icon;      // the icon after the editor
    int graphics_after = 0;
    std::string err;
};

int fail_graphics(void) { return grNotDetected; }

icon_run run_icon(const std::string &dir, const std::string &start, int colour,
                  const std::string &script, bool fail = false) {
    const script_result res = run_script(
        [start, colour, fail] {
            d4startup();
            if (fail) icon_start_graphics = fail_graphics;
            char icon[101];
            std::memcpy(icon, start.data(), 100);
            icon[100] = 0;
            edit_icon(icon, colour);
            std::ofstream out("icon.txt", std::ios::binary);
            out << std::string(icon, 100) << (getgraphmode() >= 0 ? 1 : 0);
            return 0;
        },
        script, dir);
    icon_run r;
    r.exit_code = res.exit_code;
    r.err = res.err;
    const std::string got = slurp(dir + "/icon.txt");
    if (got.size() == 101) {
        r.icon = got.substr(0, 100);
        r.graphics_after = got[100] - '0';
    }
    return r;
}

TEST(MapIcon, KeysOnTheIcon) {
    const std::string dir = dbf_temp_dir("icon_keys");
    const std::string start = icon_of({{0, 0}, {9, 9}, {5, 2}});
    struct row {
        const char *name, *script;
        std::string want;
    } rows[] = {
        {"Esc after changes", "key Space Right Space Del Space\nkey Esc\n", start},
        {"Del then F10", "key Del F10\n", std::string(100, ' ')},
        // Left and Up at the corner stay there: the toggle clears (0, 0).
        {"edges", "key Left Up Space F10\n", icon_of({{9, 9}, {5, 2}})},
        // Column 3, row 7 is character 37.
        {"cell 3,7", "key Right Right Right Down Down Down Down Down Down Down Space F10\n",
         icon_of({{0, 0}, {9, 9}, {5, 2}, {3, 7}})},
        // Right and Down stop at column 9 and row 9.
        {"far edges",
         "key Right Right Right Right Right Right Right Right Right Right Right\n"
         "key Down Down Down Down Down Down Down Down Down Down Down Space F10\n",
         icon_of({{0, 0}, {5, 2}})},
        // Other keys do nothing; a toggle twice gives the cell back.
        {"others", "key a F1 Enter Space Space F10\n", start},
    };
    for (const row &r : rows) {
        const icon_run got = run_icon(dir, start, 4, r.script);
        ASSERT_EQ(got.exit_code, 0) << r.name << got.err;
        EXPECT_EQ(got.icon, r.want) << r.name;
        EXPECT_EQ(got.graphics_after, 0) << r.name;
    }
    dbf_remove_dir(dir);
}

// Colour numbers of a picture (-1 where no palette colour matches).
std::vector<int> colours_of(const std::string &path, int32_t *w, int32_t *h) {
    std::vector<uint32_t> rgb;
    std::vector<int> c;
    if (!read_png(path, w, h, rgb)) return c;
    c.resize(rgb.size(), -1);
    for (size_t i = 0; i < rgb.size(); ++i)
        for (int k = 0; k < 16; ++k)
            if (pc_palette16[k] == rgb[i]) {
                c[i] = k;
                break;
            }
    return c;
}

TEST(MapIcon, GridPreviewFrameAndHelpPixels) {
    const std::string dir = dbf_temp_dir("icon_pixels");
    // Cell (3, 7) set on the way in, (6, 1) set by the user; the cursor then
    // stands on (6, 1).
    const std::string start = icon_of({{3, 7}});
    const icon_run got = run_icon(dir, start, 4,
                                  "key Right Right Right Right Right Right Down Space\n"
                                  "picture icon.png\nkey F10\n");
    ASSERT_EQ(got.exit_code, 0) << got.err;
    EXPECT_EQ(got.icon, icon_of({{3, 7}, {6, 1}}));
    int32_t w = 0, h = 0;
    const std::vector<int> c = colours_of(dir + "/icon.png", &w, &h);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    auto at = [&](int32_t x, int32_t y) { return c[static_cast<size_t>(y * w + x)]; };
    // A set cell: its square's outline in 15, its inside in the colour.
    const int32_t gx = 250 + 30, gy = 90 + 70;
    for (int i = 0; i <= 9; ++i) {
        EXPECT_EQ(at(gx + i, gy), 15) << i;
        EXPECT_EQ(at(gx + i, gy + 9), 15) << i;
        EXPECT_EQ(at(gx, gy + i), 15) << i;
        EXPECT_EQ(at(gx + 9, gy + i), 15) << i;
    }
    for (int y = 1; y <= 8; ++y)
        for (int x = 1; x <= 8; ++x) ASSERT_EQ(at(gx + x, gy + y), 4) << x << "," << y;
    // The cell the user set, inside the cursor's square.
    EXPECT_EQ(at(250 + 65, 90 + 15), 4);
    // A clear cell is black.
    for (int y = 0; y <= 9; ++y)
        for (int x = 0; x <= 9; ++x) ASSERT_EQ(at(250 + 50 + x, 90 + 50 + y), 0);
    // The preview: one pixel a cell.
    EXPECT_EQ(at(400 + 3, 140 + 7), 4);
    EXPECT_EQ(at(400 + 6, 140 + 1), 4);
    EXPECT_EQ(at(400 + 5, 140 + 5), 0);
    // The frame: three pixels thick around (247, 87)-(353, 193).
    for (int d = -1; d <= 1; ++d) {
        EXPECT_EQ(at(300, 87 + d), 15) << d;
        EXPECT_EQ(at(247 + d, 140), 15) << d;
        EXPECT_EQ(at(353 + d, 140), 15) << d;
        EXPECT_EQ(at(300, 193 + d), 15) << d;
    }
    // The cursor: a dotted square around (6, 1) in XOR, so it leaves some
    // pixels of its line lit and some dark on a clear neighbour's edge.
    int lit = 0;
    for (int x = 0; x <= 10; ++x) lit += at(250 + 60 + x, 90 + 20) == 15;
    EXPECT_GT(lit, 0);
    EXPECT_LT(lit, 11);
    // The help lines: light pixels on the rows of the two texts only.
    int top = 0, second = 0, elsewhere = 0;
    for (int32_t y = 0; y < 480; ++y)
        for (int32_t x = 0; x < 640; ++x) {
            if (at(x, y) != 15) continue;
            if (y >= 451 && y < 459 && x >= 200 && x < 200 + 29 * 8) ++top;
            else if (y >= 463 && y < 471 && x < 75 * 8) ++second;
            else if (y > 200) ++elsewhere;
        }
    EXPECT_GT(top, 50);
    EXPECT_GT(second, 200);
    EXPECT_EQ(elsewhere, 0);
    dbf_remove_dir(dir);
}

// Graphics that cannot start: a message on the text screen, the icon as it
// was, and the program goes on (before the mend the program ended at once
// with exit code 0, losing the definitions).
TEST(MapIcon, GraphicsThatCannotStart) {
    const std::string dir = dbf_temp_dir("icon_nographics");
    const std::string start = icon_of({{1, 1}});
    const std::string script = "text t1.txt\nkey Enter\n";
    const icon_run got = run_icon(dir, start, 4, script, true);
    ASSERT_EQ(got.exit_code, 0) << got.err;
    EXPECT_EQ(got.icon, start);
    EXPECT_EQ(got.graphics_after, 0);
    const std::string screen = slurp(dir + "/t1.txt");
    EXPECT_NE(screen.find("GRAPHICS MODE CANNOT BE STARTED"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Press any key to continue"), std::string::npos);
    dbf_remove_dir(dir);
}

}  // namespace
