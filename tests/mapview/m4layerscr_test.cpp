// The LAYER SELECTION screen, run through mapview whole on a copy of the
// sample: the text screen's cells and colours, and what LAYERSEL.DBF and
// COLORS.DAT hold after the map ends with F10 for scripts of F2, thresholds,
// F3, Alt-F3, Home and End, clicks and a held button, Esc and F10.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "datafile/f4field.h"
#include "mapview/m4layerscr.h"
#include "mapview/m4mouse.h"
#include "mapview/m4state.h"
#include "platform/pcscreen.h"
#include "platform/pcvideo.h"
#include "tests/common/dbf_fixture.h"
#include "tests/common/png_read.h"
#include "tests/common/script_run.h"

namespace {

const std::string bin = HAZ_BINARY_DIR;
const std::string mapview_exe = bin + "/mapview/mapview";
const std::string sample = std::string(HAZ_SOURCE_DIR) + "/sample/map";

// The sample's thresholds, and the default colours (no COLORS.DAT).
const std::vector<std::string> sample_miles = {"999", " 40", " 40", " 20", " 10",
                                               " 20", " 10", " 20", " 40", " 20"};
const std::vector<int> default_colours = {14, 15, 15, 15, 15, 2, 12, 14, 9, 9};

std::string sample_copy(const std::string &tag) {
    const std::string dir = dbf_temp_dir(tag);
    dbf_run("cp -r '" + sample + "/.' '" + dir + "'");
    return dir;
}

std::string colour_bytes(const std::vector<int> &c) {
    std::string b;
    for (int v : c) {
        b += char(v & 0xFF);
        b += char((v >> 8) & 0xFF);
    }
    return b;
}

std::vector<int> read_colours(const std::string &dir) {
    const std::string b = dbf_slurp(dir + "/COLORS.DAT");
    std::vector<int> c;
    for (std::size_t i = 0; i + 1 < b.size(); i += 2)
        c.push_back(int(int16_t(uint8_t(b[i]) | (uint8_t(b[i + 1]) << 8))));
    return c;
}

std::vector<std::string> read_miles(const std::string &dir) {
    std::vector<std::string> m;
    read_ahead_size = 0;
    const database_number db = d4openfile((dir + "/LAYERSEL.DBF").c_str());
    EXPECT_GE(db, 0);
    if (db < 0) return m;
    const field_ref miles = f4byname("MILES");
    for (int r = d4first(); r == 0; r = d4step(1)) m.push_back(std::string(f4text(miles), 3));
    (void)d4closefile();
    return m;
}

// The text screen's cells of a line (UTF-8 back to one character a cell).
std::u32string cells(const std::string &line) {
    std::u32string out;
    for (std::size_t i = 0; i < line.size();) {
        const unsigned char c = uint8_t(line[i]);
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t v = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < n && i + k < line.size(); ++k) v = (v << 6) | (uint8_t(line[i + k]) & 0x3F);
        out += v;
        i += std::size_t(n);
    }
    return out;
}

std::u32string u32(const char *utf8) { return cells(utf8); }

// The text at column c of a screen line.
std::u32string at(const std::vector<std::string> &screen, int row, int c, std::size_t n) {
    const std::u32string l = cells(screen[std::size_t(row)]);
    if (std::size_t(c) >= l.size()) return U"";
    return l.substr(std::size_t(c), n);
}

std::vector<std::string> read_text(const std::string &path) {
    std::vector<std::string> lines;
    const std::string s = dbf_slurp(path);
    std::size_t start = 0;
    while (start <= s.size()) {
        const std::size_t end = s.find('\n', start);
        if (end == std::string::npos) {
            if (start < s.size()) lines.push_back(s.substr(start));
            break;
        }
        lines.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    lines.resize(25);
    return lines;
}

// A run of the map: F6, the screen's keys, then F10 ends the map.
script_result run_screen(const std::string &dir, const std::string &keys, int timeout = 60) {
    return run_script_program(mapview_exe, {}, "key F6\n" + keys + "key F10\n", dir, {}, timeout);
}

// The colour number of the palette (-1: none of them).
int colour_of(uint32_t rgb) {
    for (int k = 0; k < 16; ++k)
        if (pc_palette16[k] == rgb) return k;
    return -1;
}

// The colours of the lit pixels of a text cell (8 x 16 in the picture).
std::vector<int> cell_colours(const std::vector<uint32_t> &px, int32_t w, int row, int col) {
    std::vector<int> seen;
    for (int y = row * 16; y < row * 16 + 16; ++y)
        for (int x = col * 8; x < col * 8 + 8; ++x) {
            const int c = colour_of(px[std::size_t(y) * std::size_t(w) + std::size_t(x)]);
            if (c == 0) continue;
            bool known = false;
            for (int s : seen) known |= s == c;
            if (!known) seen.push_back(c);
        }
    return seen;
}

TEST(LayerScreen, CellsAndColours) {
    const std::string dir = sample_copy("m4ls_cells");
    const std::vector<int> colours = {14, 15, 1, 3, 4, 2, 12, 13, 9, 10};
    dbf_spit(dir + "/COLORS.DAT", colour_bytes(colours));
    const script_result r = run_screen(
        dir, "text " + dir + "/s.txt\npicture " + dir + "/s.png\nkey Esc\n");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    const std::vector<std::string> s = read_text(dir + "/s.txt");
    // The double border with the centred title.
    EXPECT_EQ(at(s, 0, 0, 1), U"╔");
    EXPECT_EQ(at(s, 0, 79, 1), U"╗");
    EXPECT_EQ(at(s, 24, 0, 1), U"╚");
    EXPECT_EQ(at(s, 24, 79, 1), U"╝");
    EXPECT_EQ(at(s, 12, 0, 1), U"║");
    EXPECT_EQ(at(s, 12, 79, 1), U"║");
    EXPECT_EQ(at(s, 0, 30, 19), U"═ LAYER SELECTION ═");
    // Headings and the key line.
    EXPECT_EQ(at(s, 2, 2, 10), U"COLOR (F2)");
    EXPECT_EQ(at(s, 2, 28, 19), U"Turn on at Miles <=");
    EXPECT_EQ(at(s, 2, 61, 13), U"OVERRIDE (F3)");
    EXPECT_EQ(at(s, 23, 2, 76),
              u32("ESC: ABORT AND RETURN TO MAP                     F10: SAVE AND RETURN TO MAP"));
    // One line per layer on screen rows 4, 6, ... 22.
    const char *names[10] = {"COUNTY BOUNDARIES", "PRIMARY ROADS", "SECONDARY ROADS",
                             "COUNTY ROADS", "ALL OTHER ROADS", "RAILROADS",
                             "MISCELLANEOUS FEATURES", "NON-VISIBLE BOUNDARIES",
                             "PERENNIAL SHORELINE", "OTHER HYDROLOGIC FEATURES"};
    for (int n = 0; n < 10; ++n) {
        const int row = 4 + 2 * n;
        EXPECT_EQ(at(s, row, 4, 1), U"☻") << n;
        EXPECT_EQ(at(s, row, 13, std::char_traits<char>::length(names[n])), u32(names[n])) << n;
        EXPECT_EQ(at(s, row, 46, 3), u32(sample_miles[std::size_t(n)].c_str())) << n;
        if (n < 9) {
            EXPECT_EQ(at(s, row + 1, 4, 1), U" ") << n;   // the row below is blank
        }
    }
    // Colours: each line in its layer's colour, the headings in 15.
    int32_t w = 0, h = 0;
    std::vector<uint32_t> px;
    ASSERT_TRUE(read_png(dir + "/s.png", &w, &h, px));
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 400);
    for (int n = 0; n < 10; ++n) {
        const int row = 4 + 2 * n;
        for (int col : {4, 13, 47})   // sample, name, threshold
            EXPECT_EQ(cell_colours(px, w, row, col), std::vector<int>{colours[std::size_t(n)]})
                << "layer " << n << " column " << col;
    }
    EXPECT_EQ(cell_colours(px, w, 2, 2), std::vector<int>{15});
    EXPECT_EQ(cell_colours(px, w, 23, 2), std::vector<int>{15});
    EXPECT_EQ(cell_colours(px, w, 0, 31 + 1), std::vector<int>{15});   // the title's "L"
    // Esc: the files as they were (COLORS.DAT rewritten with the same bytes).
    EXPECT_EQ(read_colours(dir), colours);
    EXPECT_EQ(read_miles(dir), sample_miles);
    dbf_remove_dir(dir);
}

// The screen's keys and what the map's F10 then writes.
TEST(LayerScreen, FilesAfterTheMapEnds) {
    struct row {
        const char *what;
        std::vector<int> colours_before;   // empty: no COLORS.DAT
        std::string keys;
        std::vector<int> colours;
        std::vector<std::string> miles;
    };
    auto with = [](std::vector<int> v, int i, int c) {
        v[std::size_t(i)] = c;
        return v;
    };
    auto miles_with = [](int i, const char *m) {
        std::vector<std::string> v = sample_miles;
        v[std::size_t(i)] = m;
        return v;
    };
    const std::vector<int> odd = {1, 0, 16, 2, -3, 15, 12, 14, 9, 9};
    const std::vector<row> rows = {
        // F2 counts down and comes back to 15 from 1 and from 0; 16 and -3
        // are read as the layers' defaults (15) at start-up.
        {"F2 on 1, 0, 16, 2, -3", odd, "key F2 Enter F2 Enter F2 Enter F2 Enter F2 F10\n",
         {15, 15, 14, 1, 14, 15, 12, 14, 9, 9}, sample_miles},
        {"F2 three times", {}, "key F2 F2 F2 F10\n", with(default_colours, 0, 11), sample_miles},
        // A threshold typed short is right-justified; one left blank stays
        // blank; three digits end the field as Enter does.
        {"5 Enter", {}, "key Ctrl-Y\ntype 5\nkey Enter F10\n", default_colours, miles_with(0, "  5")},
        {"all blank", {}, "key Ctrl-Y Enter F10\n", default_colours, miles_with(0, "   ")},
        {"two places", {}, "key Down Ctrl-Y\ntype 12\nkey Enter F10\n", default_colours,
         miles_with(1, " 12")},
        {"three digits", {}, "type 123\nkey F2 F10\n", with(default_colours, 1, 14),
         miles_with(0, "123")},
        // Home and End choose the first and the last layer.
        {"End F2 Home F2", {}, "key Down Down End F2 Home F2 F10\n",
         with(with(default_colours, 9, 8), 0, 13), sample_miles},
        {"Up from the first", {}, "key Up F2 F10\n", with(default_colours, 9, 8), sample_miles},
        {"Enter from the last", {}, "key End Enter F2 F10\n", with(default_colours, 0, 13),
         sample_miles},
        // Clicks: a layer's line (and the blank row under it), the key line
        // at columns 10 (Esc) and 60 (F10), elsewhere (as Enter).
        {"click rows", {},
         "click left 0 80\nkey F2\nclick left 300 104\nkey F2\nclick left 8 16\nkey F2\n"
         "click left 480 184\n",
         with(with(with(default_colours, 3, 14), 4, 14), 5, 1), sample_miles},
        {"click Esc", {}, "key F2\nclick left 80 184\n", default_colours, sample_miles},
        {"click on the title row", {}, "click left 80 0\nkey F2 F10\n", with(default_colours, 1, 14),
         sample_miles},
        // Esc after changes of every kind puts everything back.
        {"Esc after changes", {}, "key F2 Alt-F3 Ctrl-Y\ntype 7\nkey Enter F2 End F3 F2 Esc\n",
         default_colours, sample_miles},
        // A button held down is one press: one step, then F2 on layer 1.
        {"held button", {},
         "mouse move 8 16\nmouse press left\ntick 2\ntick 2\ntick 2\ntick 2\nkey F2\n"
         "mouse release left\nkey F10\n",
         with(default_colours, 1, 14), sample_miles},
    };
    for (const row &r : rows) {
        const std::string dir = sample_copy("m4ls_files");
        if (!r.colours_before.empty()) dbf_spit(dir + "/COLORS.DAT", colour_bytes(r.colours_before));
        const script_result res = run_screen(dir, r.keys, 30);
        EXPECT_EQ(res.exit_code, 1) << r.what << ": " << res.err;
        EXPECT_EQ(read_colours(dir), r.colours) << r.what;
        EXPECT_EQ(read_miles(dir), r.miles) << r.what;
        dbf_remove_dir(dir);
    }
}

// F3 steps through "ON ", "OFF" and blank; Alt-F3 steps every layer; the
// map shows what the overrides ask for after F10.
TEST(LayerScreen, OverridesOnScreenAndOnTheMap) {
    const std::string dir = sample_copy("m4ls_over");
    std::string keys;
    for (int i = 0; i < 3; ++i) keys += "key F3\ntext " + dir + "/f" + std::to_string(i) + ".txt\n";
    keys += "key Alt-F3\ntext " + dir + "/a.txt\nkey F10\npicture " + dir + "/map.png\n";
    const script_result r = run_screen(dir, "key Down\n" + keys);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    const char32_t *want[3] = {U"ON ", U"OFF", U"   "};
    for (int i = 0; i < 3; ++i) {
        const std::vector<std::string> s = read_text(dir + "/f" + std::to_string(i) + ".txt");
        std::u32string o = at(s, 6, 61, 3);
        o.resize(3, U' ');
        EXPECT_EQ(o, want[i]) << "F3 x" << i + 1;
    }
    const std::vector<std::string> a = read_text(dir + "/a.txt");
    for (int n = 0; n < 10; ++n) EXPECT_EQ(at(a, 4 + 2 * n, 61, 2), U"ON") << n;
    // Every layer on: the other hydrologic features (colour 9, threshold 20
    // against the 29.5-mile first view) show beside the shoreline (about
    // 1,300 pixels of colour 9 alone), and the thresholds are kept.
    int32_t w = 0, h = 0;
    std::vector<uint32_t> px;
    ASSERT_TRUE(read_png(dir + "/map.png", &w, &h, px));
    int blue = 0;
    for (int y = 16; y < 479; ++y)
        for (int x = 1; x < 479; ++x)
            blue += colour_of(px[std::size_t(y) * std::size_t(w) + std::size_t(x)]) == 9;
    EXPECT_GT(blue, 5000);
    EXPECT_EQ(read_miles(dir), sample_miles);
    dbf_remove_dir(dir);
}

// Without a mouse the keys alone: Home and End still choose layers; Esc
// gives 0 and both tables back, F10 gives 1 and keeps them.
TEST(LayerScreen, WithoutAMouse) {
    struct { const char *keys; int16_t result; int c0, c9; const char *m0; } rows[] = {
        {"key End F2 Home F2 F10\n", 1, 13, 8, "999"},
        {"key Ctrl-Y\ntype 4\nkey Up F2 Esc\n", 0, 14, 9, "999"},
        {"key Ctrl-Y\ntype 4\nkey Up F2 F10\n", 1, 14, 8, "  4"},
    };
    for (const auto &r : rows) {
        const auto row = r;
        const script_result res = run_script(
            [row] {
                pc_start();
                mouse_present = 0;
                for (int n = 0; n < 10; ++n) {
                    std::memcpy(layer_table[n].miles, "999", 4);
                    std::memcpy(layer_table[n].override_, "   ", 4);
                    layer_colors[n] = int16_t(default_colours[std::size_t(n)]);
                }
                int fails = 0;
                if (layer_selection_screen() != row.result) fails |= 1;
                if (layer_colors[0] != row.c0 || layer_colors[9] != row.c9) fails |= 2;
                if (std::memcmp(layer_table[0].miles, row.m0, 4) != 0) fails |= 4;
                return fails;
            },
            r.keys);
        EXPECT_EQ(res.exit_code, 0) << r.keys << res.err;
    }
}

}  // namespace
