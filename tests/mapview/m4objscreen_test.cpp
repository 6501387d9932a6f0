// The OVERLAY OBJECTS screen run whole: mapview on a copy of the sample,
// F7 and a key script, the text screens captured where the program next
// waits for input, and the definitions read back by python3-dbfread after
// the run: the texts at their rows, the delete's question, the related
// object and the switches, the colour key of the form, mouse rows, and the
// screen with no object at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/dbf_fixture.h"
#include "tests/common/script_run.h"

namespace {

namespace fs = std::filesystem;
const std::string bin = HAZ_BINARY_DIR;
const std::string mapview_exe = bin + "/mapview/mapview";
const std::string sample = std::string(HAZ_SOURCE_DIR) + "/sample/map";

std::string sample_copy(const std::string &tag) {
    const std::string dir = dbf_temp_dir(tag);
    dbf_run("cp -r '" + sample + "/.' '" + dir + "'");
    return dir;
}

std::vector<std::string> lines_of(const std::string &path) {
    std::vector<std::string> v;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    v.resize(25);
    return v;
}

struct screen_run {
    int exit_code = -1;
    std::string err;
    std::vector<std::vector<std::string>> texts;
};

// "text" lines of the script become numbered captures.
screen_run run_map(const std::string &dir, const std::string &script) {
    std::string s;
    std::istringstream in(script);
    int n = 0;
    for (std::string line; std::getline(in, line);) {
        if (line == "text") line = "text " + dir + "/t" + std::to_string(++n) + ".txt";
        s += line + "\n";
    }
    const script_result r = run_script_program(mapview_exe, {}, s, dir, {}, 120);
    screen_run out;
    out.exit_code = r.exit_code;
    out.err = r.err;
    for (int i = 1; i <= n; ++i) out.texts.push_back(lines_of(dir + "/t" + std::to_string(i) + ".txt"));
    return out;
}

// Characters from column c of a captured line (code page 437 as UTF-8).
std::string at(const std::string &line, size_t c, size_t n) {
    std::string out;
    // Columns count characters; box characters read as '#'.
    size_t col = 0;
    for (size_t i = 0; i < line.size() && out.size() < n;) {
        const unsigned char b = static_cast<unsigned char>(line[i]);
        const size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        if (col >= c) out += len == 1 ? static_cast<char>(b) : '#';
        i += len;
        ++col;
    }
    return out;
}

std::string python(const std::string &code) {
    const std::string path = dbf_temp_dir("scrpy") + "/p.py";
    std::ofstream(path) << code;
    int status = 0;
    const std::string out = dbf_run("/usr/bin/python3 '" + path + "' 2>&1", &status);
    dbf_remove_dir(fs::path(path).parent_path().string());
    return status == 0 ? out : "python failed: " + out;
}

// OBJNAME|OBJTYPE|COLOR|OBJ_RELATD of every object, one a line.
std::string objects(const std::string &dir) {
    return python("from dbfread import DBF\n"
                  "for r in DBF('" + dir + "/OBJECTS.DBF'):\n"
                  "    print(r['OBJNAME'] + '|' + r['OBJTYPE'] + '|' + r['COLOR'] + '|' + r['OBJ_RELATD'])\n");
}

bool tools_missing() { return python("import dbf, dbfread") != ""; }

const char SORTED_OBJECTS[] =
    "FACILITIES|POINT|12|\nFIRE STATIONS|POINT|4|\nHAZMAT ROUTES|LINES|13|\nSCHOOLS|POINT|14|\n";

TEST(ObjectScreen, TextsAtTheirRows) {
    const std::string dir = sample_copy("objscr");
    const screen_run r = run_map(dir,
                                 "key F7\ntext\nkey F1\ntext\nkey Esc\nkey F10\nkey F10\n");
    ASSERT_EQ(r.exit_code, 1) << r.err;
    const auto &t = r.texts[0];
    EXPECT_NE(t[0].find("OVERLAY OBJECTS"), std::string::npos);
    EXPECT_EQ(at(t[0], 32, 15), "OVERLAY OBJECTS") << "centred on the top frame row";
    EXPECT_EQ(at(t[5], 10, 1), "#") << "menu frame at row 5, column 10";
    EXPECT_EQ(at(t[15], 65, 1), "#");
    // Items (one column in from the frame): name at 0, type at 30, display
    // state at 40 of the item text.
    EXPECT_EQ(at(t[6], 12, 51), "FACILITIES                    POINT     Display ON ");
    EXPECT_EQ(at(t[7], 12, 13), "FIRE STATIONS");
    EXPECT_EQ(at(t[8], 12, 13), "HAZMAT ROUTES");
    EXPECT_EQ(at(t[8], 42, 5), "LINES");
    EXPECT_EQ(at(t[9], 12, 7), "SCHOOLS");
    EXPECT_EQ(at(t[21], 1, 78),
              "F1: HELP  F2: PLOT ON MAP  F3: FIND ON MAP  F4: ADD NEW OBJECT  F5: VIEW/MODIF");
    EXPECT_EQ(at(t[22], 3, 73), "F6: ON/OFF  F7: DELETE  F8: BROWSE  F9: SET DISPLAY CRITERIA  F10: RETURN");
    EXPECT_EQ(at(t[23], 5, 69), "ALT_F2: REMOVE FROM MAP   ALT_F6: TURN ALL OFF   CTRL_F6: TURN ALL ON");
    bool help = false;
    for (const std::string &l : r.texts[1]) help = help || l.find("Help not available") != std::string::npos;
    EXPECT_TRUE(help);
    dbf_remove_dir(dir);
}

TEST(ObjectScreen, DeleteAsksAndOnlyYDeletes) {
    if (tools_missing()) GTEST_SKIP() << "python3-dbf / python3-dbfread missing";
    struct row { const char *answer; bool deletes; } rows[] = {{"n", false}, {"Y", true}, {"y", true}};
    for (const row &w : rows) {
        SCOPED_TRACE(w.answer);
        const std::string dir = sample_copy("objdel");
        const std::string before = dbf_slurp(dir + "/OBJECTS.DBF");
        const screen_run r = run_map(dir, std::string("key F7\nkey F7\ntext\nkey ") + w.answer +
                                              "\ntext\nkey F10\nkey F10\n");
        ASSERT_EQ(r.exit_code, 1) << r.err;
        bool asked = false;
        for (const std::string &l : r.texts[0])
            asked = asked || l.find("THIS ACTION WILL DELETE ALL OVERLAY POINTS FOR FACILITIES") != std::string::npos;
        EXPECT_TRUE(asked);
        if (w.deletes) {
            EXPECT_EQ(objects(dir), "FIRE STATIONS|POINT|4|\nHAZMAT ROUTES|LINES|13|\nSCHOOLS|POINT|14|\n");
            EXPECT_EQ(at(r.texts[1][6], 12, 13), "FIRE STATIONS") << "the next object is highlighted";
        } else {
            EXPECT_EQ(dbf_slurp(dir + "/OBJECTS.DBF"), before) << "nothing saved";
            EXPECT_EQ(at(r.texts[1][6], 12, 10), "FACILITIES");
        }
        dbf_remove_dir(dir);
    }
}

// Alt-F4 on FACILITIES makes a displayed RELATED object; switched off and on
// again it turns FACILITIES (and every object on its file) off; Alt-F6 then
// Ctrl-F6 leave the related object off; F2 on it names its parent.
TEST(ObjectScreen, RelatedObjectAndTheSwitches) {
    if (tools_missing()) GTEST_SKIP() << "python3-dbf / python3-dbfread missing";
    const std::string dir = sample_copy("objrel");
    dbf_fixture f;
    f.fields = {{"TANK_ID", 'C', 5}, {"FACLROUTID", 'C', 5}, {"MAP__ID", 'C', 8}};
    f.add({"T1", "00001", ""});
    ASSERT_TRUE(f.write(dir + "/TANKS.DBF"));
    const screen_run r = run_map(dir,
                                 "key F7\nkey Alt-F4\ntype TANKS\nkey Enter\ntype TANKS.DBF\nkey Enter\n"
                                 "key Enter\ntype FACLROUTID\ntext\nkey F10\ntext\n"
                                 "key T\nkey F6\ntext\nkey F6\ntext\n"
                                 "key Alt-F6\nkey Ctrl-F6\ntext\n"
                                 "key F2\ntext\nkey Esc\nkey F10\nkey F10\n");
    ASSERT_EQ(r.exit_code, 1) << r.err;
    ASSERT_EQ(r.texts.size(), 6u);
    const auto &form = r.texts[0];
    EXPECT_EQ(at(form[3], 3, 12), "OBJECT NAME:");
    EXPECT_EQ(at(form[3], 21, 5), "TANKS");
    EXPECT_EQ(at(form[3], 64, 7), "RELATED");
    EXPECT_EQ(at(form[7], 3, 18), "OBJECT RELATED TO:");
    EXPECT_EQ(at(form[7], 21, 10), "FACILITIES");
    EXPECT_EQ(at(form[7], 49, 14), "RELATED FIELD:");
    EXPECT_EQ(at(form[7], 64, 10), "FACLROUTID");
    EXPECT_EQ(at(form[23], 12, 55), "ESC: ABORT                         F10: SAVE AND RETURN");
    // The list is sorted: FACILITIES, FIRE STATIONS, HAZMAT ROUTES, SCHOOLS, TANKS.
    const auto &added = r.texts[1];
    EXPECT_EQ(at(added[10], 12, 51), "TANKS                         RELATED   Display ON ");
    EXPECT_EQ(at(r.texts[2][10], 52, 11), "Display OFF");
    EXPECT_EQ(at(r.texts[3][10], 52, 11), "Display ON ");
    EXPECT_EQ(at(r.texts[3][6], 52, 11), "Display OFF") << "the parent goes off";
    EXPECT_EQ(at(r.texts[4][6], 52, 11), "Display ON ");
    EXPECT_EQ(at(r.texts[4][8], 52, 11), "Display ON ");
    EXPECT_EQ(at(r.texts[4][10], 52, 11), "Display OFF") << "Ctrl-F6 leaves related objects off";
    bool named = false;
    for (const std::string &l : r.texts[5]) named = named || l.find("You must plot from FACILITIES") != std::string::npos;
    EXPECT_TRUE(named);
    EXPECT_NE(objects(dir).find("TANKS|RELATED|15|FACILITIES"), std::string::npos);
    dbf_remove_dir(dir);
}

TEST(ObjectScreen, FormColourKeyEscAndF10) {
    if (tools_missing()) GTEST_SKIP() << "python3-dbf / python3-dbfread missing";
    struct row { const char *end; const char *colour; } rows[] = {{"Esc", "12"}, {"F10", "10"}};
    for (const row &w : rows) {
        SCOPED_TRACE(w.end);
        const std::string dir = sample_copy("objcol");
        const screen_run r = run_map(dir, std::string("key F7\nkey F5\ntext\nkey F2\nkey F2\nkey ") + w.end +
                                              "\nkey F10\nkey F10\n");
        ASSERT_EQ(r.exit_code, 1) << r.err;
        const auto &form = r.texts[0];
        EXPECT_EQ(at(form[3], 3, 12), "OBJECT NAME:");
        EXPECT_EQ(at(form[3], 21, 10), "FACILITIES");
        EXPECT_EQ(at(form[3], 49, 12), "OBJECT TYPE:");
        EXPECT_EQ(at(form[5], 21, 12), "FACILITY.DBF");
        EXPECT_EQ(at(form[5], 64, 10), "FAC_I2.NDX");
        EXPECT_EQ(at(form[7], 49, 12), "LABEL LENGTH");
        EXPECT_EQ(at(form[11], 3, 16), "FILL IF POLYGON:");
        EXPECT_EQ(at(form[13], 3, 18), "DEFAULT COLOR (F2)");
        EXPECT_EQ(at(form[13], 49, 9), "ICON (F3)");
        EXPECT_EQ(at(form[23], 10, 59), "ESC: ABORT    F2: COLOR    F3: ICON    F10: SAVE AND RETURN");
        const std::string o = objects(dir);
        EXPECT_EQ(o.substr(0, o.find('\n')), std::string("FACILITIES|POINT|") + w.colour + "|");
        dbf_remove_dir(dir);
    }
}

// From colour 2 two presses of F2 wrap to 15.
TEST(ObjectScreen, FormColourWrapsBelowOne) {
    if (tools_missing()) GTEST_SKIP() << "python3-dbf / python3-dbfread missing";
    const std::string dir = sample_copy("objwrap");
    ASSERT_EQ(python("import dbf\nt = dbf.Table('" + dir + "/OBJECTS.DBF')\nt.open(dbf.READ_WRITE)\n"
                     "with t[0] as r:\n    r['color'] = '2'\nt.close()\n"), "");
    const screen_run r = run_map(dir, "key F7\nkey F5\nkey F2\nkey F2\nkey F10\nkey F10\nkey F10\n");
    ASSERT_EQ(r.exit_code, 1) << r.err;
    const std::string o = objects(dir);
    EXPECT_EQ(o.substr(0, o.find('\n')), "FACILITIES|POINT|15|");
    dbf_remove_dir(dir);
}

// A type the form does not know is refused at F10 as well.
TEST(ObjectScreen, FormF10ChecksTheType) {
    if (tools_missing()) GTEST_SKIP() << "python3-dbf / python3-dbfread missing";
    const std::string dir = sample_copy("objtype");
    const screen_run r = run_map(dir, "key F7\nkey F4\ntype NEW ONE\nkey F10\ntext\nkey Esc\nkey Esc\n"
                                      "text\nkey F10\nkey F10\n");
    ASSERT_EQ(r.exit_code, 1) << r.err;
    bool refused = false;
    for (const std::string &l : r.texts[0]) refused = refused || l.find("Object Type must be") != std::string::npos;
    EXPECT_TRUE(refused);
    EXPECT_EQ(at(r.texts[1][9], 12, 7), "SCHOOLS");
    EXPECT_EQ(at(r.texts[1][10], 12, 7), "       ") << "Esc dropped the new object";
    // The form set the changed flag: the table is saved, in its sorted order.
    EXPECT_EQ(objects(dir), SORTED_OBJECTS);
    dbf_remove_dir(dir);
}

TEST(ObjectScreen, ClickRows) {
    const std::string dir = sample_copy("objclick");
    // Row 22 at x 240 is F8 (browse); row 20 is no zone row.
    const screen_run r = run_map(dir, "key F7\nclick left 240 176\ntext\nkey Esc\nclick left 240 160\ntext\n"
                                      "key F10\nkey F10\n");
    ASSERT_EQ(r.exit_code, 1) << r.err;
    ASSERT_EQ(r.texts.size(), 2u);
    EXPECT_NE(r.texts[0][0].find("File: FACILITY.DBF"), std::string::npos);
    EXPECT_EQ(at(r.texts[0][23], 0, 57), "F5: VIEW COMPLETE RECORD                 ESC/F10:  RETURN");
    EXPECT_NE(r.texts[1][0].find("OVERLAY OBJECTS"), std::string::npos);
    EXPECT_EQ(at(r.texts[1][6], 12, 10), "FACILITIES");
    dbf_remove_dir(dir);
}

// No object defined: the screen says so and reads keys itself; a key that
// needs an object says there is none; the run ends at the script's end
// (waiting for a key), not in a loop.
TEST(ObjectScreen, EmptyTable) {
    const std::string dir = sample_copy("objnone");
    dbf_fixture f;
    f.fields = {{"OBJNAME", 'C', 25}, {"OBJTYPE", 'C', 7}, {"FILENAME", 'C', 12}, {"INDEXNAME", 'C', 12},
                {"LABELFIELD", 'C', 11}, {"LABEL_LEN", 'C', 2}, {"OBJ_RELATD", 'C', 25},
                {"RELATD_FLD", 'C', 11}, {"COLOR", 'C', 2}, {"DISP_ICON", 'C', 1},
                {"DISP_LABEL", 'C', 1}, {"POLY_FILL", 'C', 1}, {"ICON_IMAGE", 'C', 100}};
    ASSERT_TRUE(f.write(dir + "/OBJECTS.DBF"));
    const screen_run r = run_map(dir, "key F7\ntext\nkey F2\ntext\nkey Esc\nkey F1\ntext\nkey Esc\nkey F6\n");
    EXPECT_EQ(r.exit_code, 86) << r.err;
    ASSERT_EQ(r.texts.size(), 3u);
    bool none = false, told = false, help = false;
    for (const std::string &l : r.texts[0]) none = none || l.find("NO OBJECTS DEFINED") != std::string::npos;
    for (const std::string &l : r.texts[1]) told = told || l.find("There is no object") != std::string::npos;
    for (const std::string &l : r.texts[2]) help = help || l.find("Help not available") != std::string::npos;
    EXPECT_TRUE(none);
    EXPECT_TRUE(told);
    EXPECT_TRUE(help);
    // F4 still adds, and F10 leaves the screen.
    const screen_run add = run_map(dir, "key F7\nkey F4\ntype NEW ONE\nkey Enter\ntype POINT\nkey F10\ntext\n"
                                        "key F10\nkey F10\n");
    ASSERT_EQ(add.exit_code, 1) << add.err;
    EXPECT_EQ(at(add.texts[0][6], 12, 7), "NEW ONE");
    dbf_remove_dir(dir);
}

}  // namespace
