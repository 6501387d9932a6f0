// The site-plan editor run whole: mapview started on a copy of the sample
// with a site-plan request in PARAMS.DBF (OVRNUMBER the facility, MILES
// blank) under key scripts; SITEPLAN.DBF read back by python3-dbfread and
// the screen judged by its pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "datafile/d4base.h"
#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "datafile/f4field.h"
#include "datafile/i4index.h"
#include "platform/pcvideo.h"
#include "tests/common/dbf_fixture.h"
#include "tests/common/png_read.h"
#include "tests/common/script_run.h"

namespace {

namespace fs = std::filesystem;

const std::string mapview_exe = std::string(HAZ_BINARY_DIR) + "/mapview/mapview";
const std::string sample_map = std::string(HAZ_SOURCE_DIR) + "/sample/map";

// VGA 640 x 480: the page frame y 14..437, key lines at 442 and 454.
constexpr int BOTTOM = 479 - 42;

std::string python(const std::string &code) {
    const std::string py = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    int status = 0;
    const std::string out = dbf_run(py + " -c \"" + code + "\" 2>&1", &status);
    return status == 0 ? out : "python failed: " + out;
}

bool have_python_dbf() { return python("import dbf, dbfread").empty(); }

struct picture {
    int32_t w = 0, h = 0;
    std::vector<int> c;
    int at(int32_t x, int32_t y) const {
        if (x < 0 || y < 0 || x >= w || y >= h) return -1;
        return c[std::size_t(y) * std::size_t(w) + std::size_t(x)];
    }
    int count(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour) const {
        int n = 0;
        for (int32_t y = y1; y <= y2; ++y)
            for (int32_t x = x1; x <= x2; ++x) n += at(x, y) == colour;
        return n;
    }
};

picture load(const std::string &path) {
    picture p;
    std::vector<uint32_t> rgb;
    if (!read_png(path, &p.w, &p.h, rgb)) {
        ADD_FAILURE() << "no picture " << path;
        return p;
    }
    p.c.resize(rgb.size(), -1);
    for (std::size_t i = 0; i < rgb.size(); ++i)
        for (int k = 0; k < 16; ++k)
            if (pc_palette16[k] == rgb[i]) {
                p.c[i] = k;
                break;
            }
    return p;
}

class SitePlan : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        if (!have_python_dbf()) GTEST_SKIP() << "python3-dbf / python3-dbfread not installed";
        dir = dbf_temp_dir("m4siteplan");
        dbf_run("cp -r '" + sample_map + "/.' '" + dir + "'");
        request("00001", "", "");
    }
    void TearDown() override {
        if (!dir.empty() && !getenv("M4SITE_KEEP")) dbf_remove_dir(dir);
    }
    // The site-plan request: the facility, the chemical and codes (LONGITUDE)
    // and the location text (FACLNAME).
    void request(const std::string &facility, const std::string &longitude,
                 const std::string &location) {
        ASSERT_EQ(python("import dbf\n"
                         "t = dbf.Table('" + dir + "/PARAMS.DBF')\n"
                         "t.open(dbf.READ_WRITE)\n"
                         "with t[0] as r:\n"
                         "    r.on_off = '1'\n"
                         "    r.ovrnumber = '" + facility + "'\n"
                         "    r.miles = ''\n"
                         "    r.miles2 = ''\n"
                         "    r.longitude = '" + longitude + "'\n"
                         "    r.faclname = '" + location + "'\n"
                         "t.close()\n"),
                  "");
    }
    script_result run(const std::string &script) {
        return run_script_program(mapview_exe, {}, script, dir, {}, 120);
    }
    std::string pic(const std::string &name) { return "picture " + dir + "/" + name + ".png\n"; }
    picture shot(const std::string &name) { return load(dir + "/" + name + ".png"); }
    // SITEPLAN.DBF's records as dbfread reads them, one a line:
    // FACLROUTID|PAGE|KIND|X1|X2|Y1|Y2|OBJ_TEXT|STOR_CODES|CHEMID|ICON_NO.
    std::string objects() {
        return python("from dbfread import DBF\n"
                      "for r in DBF('" + dir + "/SITEPLAN.DBF', char_decode_errors='replace'):\n"
                      "    print('|'.join(str(r[f]).split(chr(0))[0].rstrip() for f in ('FACLROUTID', "
                      "'PAGE', 'KIND', 'X1', 'X2', 'Y1', 'Y2', 'OBJ_TEXT', 'STOR_CODES', 'CHEMID', "
                      "'ICON_NO')))\n");
    }
    // Every file of the folder with its bytes.
    std::map<std::string, std::string> files() {
        std::map<std::string, std::string> m;
        for (const auto &e : fs::directory_iterator(dir))
            if (e.is_regular_file()) m[e.path().filename().string()] = dbf_slurp(e.path().string());
        return m;
    }
};

std::string keys(const std::string &k, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "key " + k + "\n";
    return s;
}

// F4 Enter at the start: a 50 x 50 rectangle from the centre of the page,
// written at once and drawn; the screen's frame, heading and key lines.
TEST_F(SitePlan, F4EnterStoresTheRectangleFromTheCentre) {
    const script_result r = run(pic("start") + "key F4\nkey Enter\n" + pic("f4") + "key Esc\n");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(objects(), "00001|01|R|319|369|218|268||||\n");
    const picture p = shot("f4");
    ASSERT_EQ(p.w, 640);
    for (int x = 320; x < 360; x += 7) {
        EXPECT_EQ(p.at(x, 218), 15) << x;
        EXPECT_EQ(p.at(x, 268), 15) << x;
    }
    for (int y = 219; y < 260; y += 7) {
        EXPECT_EQ(p.at(319, y), 15) << y;
        EXPECT_EQ(p.at(369, y), 15) << y;
    }
    EXPECT_EQ(p.count(330, 225, 360, 260, 15), 0) << "an outline only";
    // The thick frame and the texts: heading (the facility's name), the
    // page at x 608, both key lines.
    EXPECT_EQ(p.at(300, 14), 15);
    EXPECT_EQ(p.at(0, 200), 15);
    EXPECT_EQ(p.at(300, BOTTOM), 15);
    EXPECT_GT(p.count(0, 4, 200, 11, 15), 100) << "BLUE RIDGE FEED AND SUPPLY";
    EXPECT_GT(p.count(608, 4, 624, 11, 15), 10) << "01";
    EXPECT_GT(p.count(6, BOTTOM + 5, 630, BOTTOM + 12, 15), 300);
    EXPECT_GT(p.count(6, BOTTOM + 17, 630, BOTTOM + 24, 15), 300);
    const picture s = shot("start");
    EXPECT_EQ(s.count(300, 200, 340, 240, 11), 49) << "the cursor in XOR at the centre";
}

// Alt-D after a drag: the rectangle and its copy one step right and down;
// the copy is selected next (Ctrl-Home then moves it, not the first).
TEST_F(SitePlan, AltDCopiesOffsetAndSelectsTheCopy) {
    const script_result r = run("key F4\nkey Alt-D\nkey Ctrl-Home\nkey Enter\n" + pic("d") + "key Esc\n");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(objects(), "00001|01|R|319|369|218|268||||\n00001|01|R|0|50|228|278||||\n");
    const picture p = shot("d");
    EXPECT_EQ(p.at(340, 218), 15);
    EXPECT_EQ(p.at(25, 228), 15);
    EXPECT_EQ(p.count(331, 228, 375, 228, 15), 0) << "no drawing left at the copy's first place";
}

// F2 between objects at equal distance (50 to a corner of each) takes the
// first in SIT_I1.NDX order; the queued F4 then works on it (Ctrl-Home).
TEST_F(SitePlan, EquidistantF2TakesTheFirstInIndexOrder) {
    const script_result r = run("key F4\nkey Enter\nkey Ctrl-C\n" + keys("Right", 10) + "key F4\nkey Enter\n" +
                                "key Ctrl-C\n" + keys("Right", 5) + "key F2\nkey Ctrl-Home\nkey Enter\nkey Esc\n");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(objects(), "00001|01|R|0|50|218|268||||\n00001|01|R|419|469|218|268||||\n");
}

// Alt-F2 on the nearest object asks; N keeps SITEPLAN.DBF's bytes, Y
// removes the record with an immediate pack.
TEST_F(SitePlan, AltF2NKeepsTheBytesYRemovesTheRecord) {
    ASSERT_EQ(run("key F4\nkey Enter\nkey Esc\n").exit_code, 1);
    const std::string stored = dbf_slurp(dir + "/SITEPLAN.DBF");
    request("00001", "", "");
    const script_result n = run("key Alt-F2\n" + pic("ask") + "key n\n" + pic("kept") + "key Esc\n");
    EXPECT_EQ(n.exit_code, 1) << n.err;
    EXPECT_EQ(dbf_slurp(dir + "/SITEPLAN.DBF"), stored);
    const picture ask = shot("ask");
    EXPECT_GT(ask.count(0, 0, 300, 13, 15), 100) << "Delete This Object? (Y/N):";
    EXPECT_GT(ask.count(320, 218, 368, 218, 15), 15) << "the object shown dashed";
    EXPECT_LT(ask.count(320, 218, 368, 218, 15), 45);
    EXPECT_EQ(shot("kept").count(330, 218, 368, 218, 15), 39) << "drawn solid again";
    request("00001", "", "");
    const script_result y = run("key Alt-F2\nkey Y\n" + pic("gone") + "key Esc\n");
    EXPECT_EQ(y.exit_code, 1) << y.err;
    EXPECT_EQ(objects(), "");
    EXPECT_EQ(dbf_stored_count(dbf_slurp(dir + "/SITEPLAN.DBF")), 0);
    EXPECT_EQ(shot("gone").count(310, 210, 375, 275, 15), 0);
}

// PgDn from page 9 gives page 10; on page 99 PgDn does nothing; PgUp on 1
// stays on 1.
TEST_F(SitePlan, PagesRunFrom1To99) {
    const script_result r = run("key PgUp\nkey F4\nkey Enter\n" + keys("PgDn", 9) + "key F4\nkey Enter\n" +
                                pic("p10") + keys("PgDn", 90) + "key F4\nkey Enter\nkey Esc\n");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(objects(), "00001|01|R|319|369|218|268||||\n00001|10|R|319|369|218|268||||\n"
                         "00001|99|R|319|369|218|268||||\n");
    const picture p = shot("p10");
    EXPECT_GT(p.count(608, 4, 624, 11, 15), 10);
}

// A facility without storage locations: F8 says so on the key lines and
// never opens the list (the next keys still work in the editor); an id not
// in FACILITY.DBF gives a blank heading.
TEST_F(SitePlan, F8WithoutLocationsNeverOpensTheList) {
    request("00009", "", "");
    const script_result r =
        run("key F8\n" + pic("none") + "key x\n" + pic("back") + "key F4\nkey Enter\nkey Esc\n");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(objects(), "00009|01|R|319|369|218|268||||\n");
    const picture none = shot("none"), back = shot("back");
    ASSERT_EQ(none.w, 640);
    EXPECT_EQ(none.count(0, 4, 500, 11, 15), 0) << "no such facility: blank heading";
    // The message is shorter than the key lines: their right ends are dark.
    EXPECT_EQ(none.count(520, BOTTOM + 5, 639, BOTTOM + 24, 15), 0);
    EXPECT_GT(none.count(6, BOTTOM + 5, 500, BOTTOM + 12, 15), 300);
    EXPECT_GT(back.count(540, BOTTOM + 5, 639, BOTTOM + 24, 15), 50) << "key lines back";
}

// Clicks on the key lines: (250, bottom + 10) is F3, a line down from the
// cursor; (600, bottom + 20) is F10; a click on the page moves the cursor.
TEST_F(SitePlan, KeyLineClicks) {
    const script_result r = run("click left 250 " + std::to_string(BOTTOM + 10) + "\nkey Enter\n" +
                                "click left 100 100\nkey F4\nkey Enter\n" + "click left 600 " +
                                std::to_string(BOTTOM + 20) + "\n");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(objects(), "00001|01|L|319|319|218|268||||\n00001|01|R|100|150|100|150||||\n");
    EXPECT_NE(dbf_slurp(dir + "/KEYSTROK.MEM"), dbf_slurp(dir + "/KEYCLEAR.MEM")) << "F10 copies nothing";
}

// Esc ends with the front end's keystrokes cleared; F10 keeps them.
TEST_F(SitePlan, EscCopiesKeyclearF10DoesNot) {
    for (const char *k : {"Esc", "F10"}) {
        request("00001", "", "");
        dbf_spit(dir + "/KEYSTROK.MEM", "saved keystrokes");
        const script_result r = run(std::string("key ") + k + "\n");
        EXPECT_EQ(r.exit_code, 1) << k << r.err;
        EXPECT_EQ(dbf_slurp(dir + "/KEYSTROK.MEM"),
                  std::string(k) == "Esc" ? dbf_slurp(dir + "/KEYCLEAR.MEM") : "saved keystrokes")
            << k;
    }
}

// Icons and texts placed at the right edge stay on the page: the icon is
// shifted back inside, a text box clamped.
TEST_F(SitePlan, IconsAndTextsAtTheEdgeStayOnThePage) {
    const script_result r = run("click left 635 100\nkey F7\n" + pic("picker") +
                                "key Enter\nclick left 636 300\nkey F6\ntype HELLO\nkey Enter\nkey Esc\n");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(objects(), "00001|01|I|629|639|100|110||||4\n00001|01|T|636|639|300|308|HELLO|||\n");
    const picture p = shot("picker");
    EXPECT_EQ(p.at(170, 200), 15) << "the picker's frame at (170, 10)-(470, 350)";
    EXPECT_EQ(p.at(470, 200), 15);
    EXPECT_GT(p.count(200, 16, 440, 24, 15), 100) << "VORDA DOS SITEPLAN ICONS";
}

// A marker for a location, then a request for that location opens its page
// with the cursor 10 pixels right and below the marker; the marker carries
// its location and is drawn with its chemical's name.  Moved after its
// location vanished from the inventory, it keeps what it named.
TEST_F(SitePlan, MarkerOnPage3AndItsRequest) {
    const script_result first = run("key PgDn\nkey PgDn\nkey F8\nkey F10\n" + pic("marker") + "key Esc\n");
    EXPECT_EQ(first.exit_code, 1) << first.err;
    const std::string placed = objects();
    ASSERT_EQ(placed.substr(0, 15), "00001|03|X|319|") << placed;
    // The location chosen is the first in STLOCTMP.NDX order.
    const std::string loc = python("from dbfread import DBF\n"
                                   "r = list(DBF('" + dir + "/STLOCTMP.DBF'))\n"
                                   "r.sort(key=lambda x: x['CHEMID'] + x['STOR_CODES'] + x['STORGE_LOC'])\n"
                                   "print(r[0]['CHEMID'] + '|' + r[0]['STOR_CODES'] + '|' + r[0]['STORGE_LOC'])\n");
    const std::string chem = loc.substr(0, 5), codes = loc.substr(6, 3);
    const std::string where = loc.substr(10, loc.size() - 11);
    EXPECT_EQ(placed, "00001|03|X|319|329|218|228|" + where + "|" + codes + "|" + chem + "|\n");
    const picture m = shot("marker");
    EXPECT_GT(m.count(331, 218, 500, 225, 15), 40) << "the chemical's name beside the marker";

    request("00001", chem + codes, where);
    const script_result second = run("key F4\nkey Enter\nkey Esc\n");
    EXPECT_EQ(second.exit_code, 1) << second.err;
    EXPECT_EQ(objects(), placed + "00001|03|R|329|379|228|278||||\n");

    // The location's text changes in the inventory: the moved marker keeps
    // its own fields (not those of whatever record the seek reached).
    ASSERT_EQ(python("import dbf\n"
                     "t = dbf.Table('" + dir + "/INVENLOC.DBF')\n"
                     "t.open(dbf.READ_WRITE)\n"
                     "for r in t:\n"
                     "    with r:\n"
                     "        r.storge_loc = 'ELSEWHERE ' + r.storge_loc\n"
                     "t.close()\n"),
              "");
    request("00001", "", "");
    const script_result third = run("key PgDn\nkey PgDn\nclick left 321 220\nkey F2\nkey 6\nkey Enter\nkey Esc\n");
    EXPECT_EQ(third.exit_code, 1) << third.err;
    EXPECT_EQ(objects(), "00001|03|X|329|339|218|228|" + where + "|" + codes + "|" + chem + "|\n" +
                             "00001|03|R|329|379|228|278||||\n");
}

// F9 near a marker shows its storage location's whole record in text mode
// and comes back to the page.
TEST_F(SitePlan, F9ShowsTheMarkersLocation) {
    const script_result r = run("key F8\nkey F10\nkey F9\ntext " + dir + "/f9.txt\nkey Esc\n" + pic("back") +
                                "key Esc\n");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    const std::string shown = dbf_slurp(dir + "/f9.txt");
    EXPECT_NE(shown.find("CHEM_NAME"), std::string::npos) << shown;
    EXPECT_NE(shown.find("STORGE_LOC"), std::string::npos) << shown;
    EXPECT_NE(shown.find(objects().substr(28, 10)), std::string::npos) << shown;
    const picture back = shot("back");
    ASSERT_EQ(back.w, 640);
    EXPECT_GT(back.count(331, 218, 500, 225, 15), 40) << "the page again, the marker named";
}

// Markers of the requested location on page "00" (a PAGE no page of the
// editor has) and on page 03: the request opens page 03, never page 0.
TEST_F(SitePlan, RequestNeverJumpsToAPageOutside1To99) {
    const script_result fill = run_script(
        [] {
            if (database_table == nullptr) (void)d4startup();
            const database_number db = d4openfile("SITEPLAN.DBF");
            if (db < 0 || i4openfile("SIT_I1.NDX") < 0) return 2;
            for (const char *rec : {"0000100X100110100110WAREHOUSE, NORTH WALL         D1400001  ",
                                    "0000103X200210200210WAREHOUSE, NORTH WALL         D1400001  "}) {
                std::memcpy(d4buffer() + 1, rec, 60);
                for (int f : {12, 18}) d4buffer()[f] = ' ';
                if (d4save(0) < 0) return 3;
            }
            return d4closefile() == 0 ? 0 : 4;
        },
        "", dir);
    ASSERT_EQ(fill.exit_code, 0) << fill.err;
    request("00001", "00001D14", "WAREHOUSE, NORTH WALL");
    const script_result r = run("key F4\nkey Enter\nkey Esc\n");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    const std::string all = objects();
    EXPECT_NE(all.find("00001|03|R|210|260|210|260||||"), std::string::npos) << all;
}

// P asks on the key lines; Esc prints nothing and the page comes back whole.
TEST_F(SitePlan, PrintAskThenEscRedrawsThePage) {
    const script_result r = run("key F4\nkey Enter\nkey P\n" + pic("ask") + "key Esc\n" + pic("after") + "key F10\n");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    const picture ask = shot("ask"), after = shot("after");
    ASSERT_EQ(ask.w, 640);
    ASSERT_EQ(after.w, 640);
    EXPECT_GT(ask.count(6, BOTTOM + 5, 300, BOTTOM + 12, 15), 100) << "Output to Printer or File? (P/F):";
    EXPECT_EQ(ask.count(6, BOTTOM + 17, 639, BOTTOM + 24, 15), 0) << "the second key line cleared";
    EXPECT_GT(after.count(6, BOTTOM + 17, 630, BOTTOM + 24, 15), 300) << "key lines back";
    EXPECT_EQ(after.count(320, 218, 368, 218, 15), 49) << "the plan drawn again";
}

// Alt-F's list is in FAC_I2.NDX order (by name): the second row is
// BUFFALO MOUNTAIN ORCHARDS (00004), not record 2; Esc in the list keeps
// the heading.
TEST_F(SitePlan, AltFChoosesByNameEscKeepsTheHeading) {
    const script_result r = run(pic("h0") + "key Alt-F\nkey Esc\n" + pic("h1") +
                                "key Alt-F\nkey Down\nkey F10\nkey F4\nkey Enter\nkey Esc\n");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(objects(), "00004|01|R|319|369|218|268||||\n");
    const picture a = shot("h0"), b = shot("h1");
    ASSERT_EQ(a.w, 640);
    ASSERT_EQ(b.w, 640);
    int differ = 0;
    for (int y = 4; y < 12; ++y)
        for (int x = 16; x < 320; ++x) differ += a.at(x, y) != b.at(x, y);
    EXPECT_EQ(differ, 0) << "the heading after Esc";
    EXPECT_GT(b.count(0, 4, 200, 11, 15), 100);
}

// From the map: Alt-S on the facility overlay nearest the cursor opens its
// plan (00002 at the sample's entry view); F10 goes back to the map, which
// is painted again, and the request record is left as it was.
TEST_F(SitePlan, AltSFromTheMap) {
    ASSERT_EQ(python("import dbf\n"
                     "t = dbf.Table('" + dir + "/PARAMS.DBF')\n"
                     "t.open(dbf.READ_WRITE)\n"
                     "with t[0] as r:\n"
                     "    r.on_off = '0'\n"
                     "t.close()\n"),
              "");
    const std::string params = dbf_slurp(dir + "/PARAMS.DBF");
    const script_result r = run("key Alt-S\n" + pic("plan") + "key F4\nkey Enter\nkey F10\n" + pic("map") + "key F10\n");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(objects(), "00002|01|R|319|369|218|268||||\n");
    EXPECT_EQ(dbf_slurp(dir + "/PARAMS.DBF"), params);
    const picture plan = shot("plan"), map = shot("map");
    ASSERT_EQ(plan.w, 640);
    ASSERT_EQ(map.w, 640);
    EXPECT_GT(plan.count(0, 4, 300, 11, 15), 100) << "LITTLE RIVER WATER TREATMENT";
    EXPECT_EQ(plan.count(0, BOTTOM, 639, BOTTOM, 15), 640);
    EXPECT_LT(map.count(0, BOTTOM, 639, BOTTOM, 15), 100) << "the plan's frame gone";
    EXPECT_GT(map.count(0, 20, 470, 470, 14), 500) << "the map's roads again";
}

// A file the editor cannot use ends it at once, answering Esc; nothing is
// written (beyond the hand-over's ON_OFF and Esc's KEYSTROK.MEM).
TEST_F(SitePlan, UnusableFilesEndTheEditorAndChangeNothing) {
    struct {
        const char *what;
        std::string command;
    } cases[] = {
        {"no SITEPLAN.DBF", "rm SITEPLAN.DBF"},
        {"no STLOCTMP.NDX", "rm STLOCTMP.NDX"},
        {"STLOCTMP.DBF of another record length", "cp FACILITY.DBF STLOCTMP.DBF"},
        {"SITEPLAN.DBF of another record length", "cp FACILITY.DBF SITEPLAN.DBF"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dbf_run("rm -rf '" + dir + "' && mkdir -p '" + dir + "' && cp -r '" + sample_map + "/.' '" + dir +
                "' && cd '" + dir + "' && " + c.command);
        request("00001", "", "");
        auto before = files();
        const script_result r = run("key Enter\nkey F4\nkey Enter\n");
        EXPECT_EQ(r.exit_code, 1) << r.err;
        auto after = files();
        EXPECT_EQ(after["KEYSTROK.MEM"], before["KEYCLEAR.MEM"]) << "ended as Esc";
        for (auto *m : {&before, &after}) {
            m->erase("PARAMS.DBF");
            m->erase("KEYSTROK.MEM");
        }
        EXPECT_TRUE(before == after) << "a file changed";
    }
}

}  // namespace
