// The record browser and the full-record view: column pages, rows, prefix
// ranges, search, keys and clicks, the alerts, and which files a browse
// leaves open.  Each run browses a small file under the script screen; the
// text screens it saves are read back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "datafile/c4date.h"
#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "datafile/f4field.h"
#include "datafile/i4index.h"
#include "datafile/w4window.h"
#include "datafile/x4filter.h"
#include "mapview/m4browse.h"
#include "mapview/m4state.h"
#include "mapview/m4zones.h"
#include "platform/pckey.h"
#include "platform/pcvideo.h"
#include "tests/common/dbf_fixture.h"
#include "tests/common/ndx_fixture.h"
#include "tests/common/png_read.h"
#include "tests/common/script_run.h"

namespace {

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines_of(const std::string &path) {
    std::vector<std::string> out;
    std::istringstream in(slurp(path));
    for (std::string l; std::getline(in, l);) out.push_back(l);
    out.resize(25);
    return out;
}

// What a browse run gives back: the result, the ending key, whether the
// data file is open afterwards, and the text screens the script saved
// (text 1, text 2, ...).
struct browse_run {
    int exit_code = -1;
    int32_t result = -99;
    int32_t key = 0;
    int open_after = -1;
    std::string extra;
    std::vector<std::vector<std::string>> texts;
    std::string err;
};

// Runs body (which returns the browse's result and may write "extra.txt")
// in dir under the script; the script's "text N" lines save to tN.txt.
browse_run run_browse(const std::string &dir, const std::string &script,
                      std::function<int32_t()> body, const std::string &file = "DATA.DBF") {
    std::string s;
    std::istringstream in(script);
    int texts = 0;
    for (std::string line; std::getline(in, line);) {
        if (line == "text") line = "text t" + std::to_string(++texts) + ".txt";
        s += line + "\n";
    }
    const script_result res = run_script(
        [body, file] {
            d4startup();
            w4erase(-1);
            key = 0;
            const int32_t r = body();
            std::ofstream out("result.txt");
            out << r << ' ' << key << ' ' << (d4named(file.c_str()) >= 0 ? 1 : 0) << '\n';
            return 0;
        },
        s, dir);
    browse_run b;
    b.exit_code = res.exit_code;
    b.err = res.err;
    std::istringstream r(slurp(dir + "/result.txt"));
    r >> b.result >> b.key >> b.open_after;
    b.extra = slurp(dir + "/extra.txt");
    for (int i = 1; i <= texts; ++i) b.texts.push_back(lines_of(dir + "/t" + std::to_string(i) + ".txt"));
    return b;
}

// A file of NAME (C 10) and NUM (N 6) records NAME_k / k for the given names.
void names_file(const std::string &path, const std::vector<std::string> &names) {
    dbf_fixture f;
    f.fields = {{"NAME", 'C', 10}, {"NUM", 'N', 6}};
    int k = 0;
    for (const std::string &n : names) f.add({n, std::to_string(++k)});
    ASSERT_TRUE(f.write(path));
}

void names_index(const std::string &path, const std::vector<std::string> &names) {
    ndx_fixture x;
    x.key_length = 10;
    x.expression = "NAME";
    int k = 0;
    for (const std::string &n : names) x.add(n, ++k);
    ASSERT_TRUE(x.write(path));
}

bool contains(const std::vector<std::string> &screen, const std::string &text) {
    for (const std::string &l : screen)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

// Window row r of the browser's window (screen row r + 1), inside the frame.
std::string row_text(const std::vector<std::string> &screen, int r) {
    const std::string &l = screen[static_cast<size_t>(r + 1)];
    // The frame's left column is one 3-byte UTF-8 character.
    return l.size() > 3 ? l.substr(3, 78) : std::string();
}

int32_t browse_plain(const char *file = "DATA.DBF", const char *index = "", const char *prefix = "",
                     int map_id = 0) {
    return browse_records(file, index, "", prefix, 0, map_id, 0);
}

TEST(MapBrowse, ColumnPagesCutAndRepeatTheFieldThatDoesNotFit) {
    const std::string dir = dbf_temp_dir("browse_pages");
    dbf_fixture f;
    f.fields = {{"A", 'C', 40}, {"B", 'C', 30}, {"C", 'C', 20}};
    f.add({std::string(40, 'a'), std::string(30, 'b'), "cccccccccdddddddddde"});
    ASSERT_TRUE(f.write(dir + "/DATA.DBF"));
    const browse_run b = run_browse(dir, "text\nkey Right\ntext\nkey Right\ntext\nkey F10\n",
                                    [] { return browse_plain(); });
    ASSERT_EQ(b.exit_code, 0) << b.err;
    ASSERT_EQ(b.texts.size(), 3u);
    // Page 1: A at 0, B at 41, C at 72 cut after six characters.
    EXPECT_EQ(row_text(b.texts[0], 0),
              "A" + std::string(40, ' ') + "B" + std::string(30, ' ') + "C     ");
    EXPECT_EQ(row_text(b.texts[0], 2), std::string(40, 'a') + " " + std::string(30, 'b') + " cccccc");
    // Page 2: C whole at column 0; a further Right stays on the last page.
    EXPECT_EQ(row_text(b.texts[1], 2).substr(0, 21), "cccccccccdddddddddde ");
    EXPECT_EQ(row_text(b.texts[1], 1).substr(0, 21), std::string(20, '-') + " ");
    EXPECT_EQ(b.texts[2], b.texts[1]);
    EXPECT_EQ(b.result, 1);
    EXPECT_EQ(b.key, KEY_F10);
    dbf_remove_dir(dir);
}

TEST(MapBrowse, NarrowFileOnePageAndDatesShownAsMonthDayYear) {
    const std::string dir = dbf_temp_dir("browse_date");
    dbf_fixture f;
    f.fields = {{"NAME", 'C', 10}, {"WHEN", 'D', 8}};
    f.add({"FIRST", "19910307"});
    ASSERT_TRUE(f.write(dir + "/DATA.DBF"));
    const browse_run b = run_browse(dir, "text\nkey Right\ntext\nkey Esc\n", [] { return browse_plain(); });
    ASSERT_EQ(b.exit_code, 0) << b.err;
    EXPECT_EQ(row_text(b.texts[0], 2).substr(0, 19), "FIRST      03/07/91");
    EXPECT_EQ(b.texts[1], b.texts[0]);
    // The title on the top frame row.
    EXPECT_NE(b.texts[0][0].find("File: DATA.DBF"), std::string::npos);
    EXPECT_EQ(b.result, 0);
    EXPECT_EQ(b.key, KEY_ESC);
    EXPECT_EQ(b.open_after, 0);   // opened by the browse, closed by Esc
    dbf_remove_dir(dir);
}

TEST(MapBrowse, MoreThanFiftyColumnPages) {
    const std::string dir = dbf_temp_dir("browse_60pages");
    dbf_fixture f;
    std::vector<std::string> values;
    for (int i = 1; i <= 60; ++i) {
        f.fields.push_back({"F" + std::to_string(i), 'C', 70});
        values.push_back("VALUE" + std::to_string(i));
    }
    f.add(values);
    ASSERT_TRUE(f.write(dir + "/DATA.DBF"));
    const browse_run b = run_browse(dir, "key Ctrl-End\ntext\nkey Left\ntext\nkey Ctrl-Home\ntext\nkey Esc\n",
                                    [] { return browse_plain(); });
    ASSERT_EQ(b.exit_code, 0) << b.err;
    EXPECT_EQ(row_text(b.texts[0], 2).substr(0, 8), "VALUE60 ");
    EXPECT_EQ(row_text(b.texts[1], 2).substr(0, 8), "VALUE59 ");
    EXPECT_EQ(row_text(b.texts[2], 2).substr(0, 7), "VALUE1 ");
    dbf_remove_dir(dir);
}

TEST(MapBrowse, StreetFileByItsBaseNameShowsStreetAndPlace) {
    const std::string dir = dbf_temp_dir("browse_street");
    ASSERT_EQ(::mkdir((dir + "/maps").c_str(), 0755), 0);
    dbf_fixture f;
    f.fields = {{"TLID", 'N', 10}, {"STREET", 'C', 12}, {"KIND", 'C', 4}, {"PLACE_NAME", 'C', 12}};
    f.add({"77", "MAIN ST", "RD", "FLOYD"});
    ASSERT_TRUE(f.write(dir + "/maps/TGSTREET.DBF"));
    // Named in any case, with or without its extension, under a directory.
    for (const char *name : {"maps/TGSTREET.DBF", "maps/tgstreet", "maps/TgStreet.dbf"}) {
        const std::string n = name;
        const browse_run b = run_browse(dir, "text\nkey Esc\n",
                                        [n] { return browse_plain(n.c_str()); }, n);
        ASSERT_EQ(b.exit_code, 0) << b.err;
        EXPECT_EQ(row_text(b.texts[0], 0).substr(0, 24), "STREET       PLACE_NAME ") << name;
        EXPECT_EQ(row_text(b.texts[0], 2).substr(0, 24), "MAIN ST      FLOYD      ") << name;
    }
    dbf_remove_dir(dir);
}

const std::vector<std::string> kStreets = {"ELM", "MAIN", "MAINE", "MAIN2", "MAPLE", "OAK", "MAINX"};

TEST(MapBrowse, PrefixKeepsOnlyItsKeysAndSearchIsUpperCaseAfterThePrefix) {
    const std::string dir = dbf_temp_dir("browse_prefix");
    names_file(dir + "/DATA.DBF", kStreets);
    names_index(dir + "/DATA.NDX", kStreets);
    const browse_run b = run_browse(
        dir, "text\nkey PgDn\ntext\nkey Down Down Down Down Down\nkey x\ntext\nkey Enter\ntext\nkey F3\n",
        [] { return browse_plain("DATA.DBF", "DATA.NDX", "MAIN"); });
    ASSERT_EQ(b.exit_code, 0) << b.err;
    // MAIN, MAIN2, MAINE, MAINX in key order; nothing else.
    const char *want[] = {"MAIN ", "MAIN2", "MAINE", "MAINX"};
    for (int r = 0; r < 4; ++r) EXPECT_EQ(row_text(b.texts[0], r + 2).substr(0, 5), want[r]) << r;
    EXPECT_EQ(row_text(b.texts[0], 6).find_first_not_of(' '), std::string::npos);
    EXPECT_NE(b.texts[0][0].find("Index: DATA.NDX"), std::string::npos);
    // PgDn at the range's end stays.
    EXPECT_EQ(b.texts[1], b.texts[0]);
    // The search line holds the typed lower-case letter; the seek is for
    // MAIN + X in capitals, so the first row shows MAINX.
    EXPECT_TRUE(contains(b.texts[2], "SEARCH FOR: x"));
    EXPECT_EQ(row_text(b.texts[3], 2).substr(0, 5), "MAINX");
    EXPECT_EQ(b.result, 7);
    EXPECT_EQ(b.key, KEY_F3);
    EXPECT_EQ(b.open_after, 1);   // a chosen record keeps the file open
    dbf_remove_dir(dir);
}

TEST(MapBrowse, RowsPagesAndTheEndsOfAHundredRecords) {
    const std::string dir = dbf_temp_dir("browse_rows");
    std::vector<std::string> names;
    for (int i = 1; i <= 100; ++i) names.push_back("N" + std::to_string(1000 + i));
    names_file(dir + "/DATA.DBF", names);
    // Down at row 19 scrolls by one; PgDn shows the record after the last
    // row; PgUp goes back 19; Ctrl-PgDn shows the last record alone; Up
    // there steps back one; End and F4 choose the last row shown.
    const browse_run b = run_browse(
        dir,
        "key End Down\ntext\nkey PgDn\ntext\nkey PgUp PgUp\ntext\nkey Ctrl-PgDn\ntext\nkey Up\ntext\n"
        "key PgUp Ctrl-PgUp Home PgDn PgDn PgDn PgDn PgDn PgDn\ntext\nkey End F4\n",
        [] { return browse_plain(); });
    ASSERT_EQ(b.exit_code, 0) << b.err;
    EXPECT_EQ(row_text(b.texts[0], 2).substr(0, 5), "N1002");
    EXPECT_EQ(row_text(b.texts[0], 20).substr(0, 5), "N1020");
    EXPECT_EQ(row_text(b.texts[1], 2).substr(0, 5), "N1021");
    EXPECT_EQ(row_text(b.texts[2], 2).substr(0, 5), "N1001");   // stops at the first
    EXPECT_EQ(row_text(b.texts[3], 2).substr(0, 5), "N1100");
    EXPECT_EQ(row_text(b.texts[3], 3).find_first_not_of(' '), std::string::npos);
    EXPECT_EQ(row_text(b.texts[4], 2).substr(0, 5), "N1099");
    EXPECT_EQ(row_text(b.texts[4], 3).substr(0, 5), "N1100");
    // Five pages of 19 from record 1: the sixth shows 96 to 100 only.
    EXPECT_EQ(row_text(b.texts[5], 2).substr(0, 5), "N1096");
    EXPECT_EQ(row_text(b.texts[5], 6).substr(0, 5), "N1100");
    EXPECT_EQ(row_text(b.texts[5], 7).find_first_not_of(' '), std::string::npos);
    EXPECT_EQ(b.result, 100);
    EXPECT_EQ(b.key, KEY_F4);
    dbf_remove_dir(dir);
}

TEST(MapBrowse, ClicksTurnIntoKeysAndAnEmptyRowChoosesNothing) {
    const std::string dir = dbf_temp_dir("browse_click");
    std::vector<std::string> names;
    for (int i = 1; i <= 30; ++i) names.push_back("N" + std::to_string(1000 + i));
    names_file(dir + "/DATA.DBF", names);
    struct row {
        const char *script;
        int32_t result;
        int32_t key;
    } rows[] = {
        // Row 3 under the pointer (y 40), then F10.
        {"click left 80 40\nkey F10\n", 3, KEY_F10},
        // The bottom frame row pages down; row 12 then is the empty row
        // below record 30 (rows 20..30 fill 1..11).
        {"click left 80 176\nclick left 80 112\nkey F10\n", 0, KEY_F10},
        // The top frame row pages up (to the first page), row 2, F3.
        {"click left 80 176\nclick left 80 0\nclick left 80 32\nkey F3\n", 2, KEY_F3},
        // The first zone row: x 500 at y 184 is Esc (limits 416 F5, 640 Esc).
        {"click left 500 184\n", 0, KEY_ESC},
        // A click elsewhere does nothing.
        {"click left 80 192\nkey F10\n", 1, KEY_F10},
    };
    for (const row &r : rows) {
        const browse_run b = run_browse(dir, r.script, [] {
            click_zones_clear();
            click_zones[0].y = 184;
            click_zone_set(0, 0, 416, KEY_F5);
            click_zone_set(0, 1, 640, KEY_ESC);
            return browse_plain();
        });
        ASSERT_EQ(b.exit_code, 0) << r.script << b.err;
        EXPECT_EQ(b.result, r.result) << r.script;
        EXPECT_EQ(b.key, r.key) << r.script;
    }
    dbf_remove_dir(dir);
}

TEST(MapBrowse, AlertsOfFilesThatCannotBeBrowsed) {
    const std::string dir = dbf_temp_dir("browse_alerts");
    names_file(dir + "/DATA.DBF", {"ONE", "TWO"});
    names_file(dir + "/EMPTY.DBF", {});
    dbf_spit(dir + "/BAD.NDX", std::string(100, 'x'));
    struct row {
        const char *name;
        std::function<int32_t()> body;
        const char *text;
        const char *file;
    } rows[] = {
        {"missing", [] { return browse_plain("NONE.DBF"); }, "CANNOT OPEN FILE NONE.DBF", "NONE.DBF"},
        {"map id", [] { return browse_plain("DATA.DBF", "", "", 1); }, "WARNING: FIELD MAP__ID NOT FOUND",
         "DATA.DBF"},
        {"empty", [] { return browse_plain("EMPTY.DBF"); }, "NO RECORDS FOUND", "EMPTY.DBF"},
        {"bad index", [] { return browse_plain("DATA.DBF", "BAD.NDX"); }, "CANNOT OPEN FILE BAD.NDX",
         "DATA.DBF"},
        {"no such key", [] { return browse_plain("DATA.DBF", "DATA.NDX", "ZZ"); }, "NO RECORDS FOUND",
         "DATA.DBF"},
    };
    names_index(dir + "/DATA.NDX", {"ONE", "TWO"});
    for (const row &r : rows) {
        // A file or index that cannot be opened is reported by the library
        // first.
        const bool missing = std::string(r.name) == "missing" || std::string(r.name) == "bad index";
        const browse_run b =
            run_browse(dir, missing ? "key Enter\ntext\nkey Enter\n" : "text\nkey Enter\n", r.body, r.file);
        ASSERT_EQ(b.exit_code, 0) << r.name << b.err;
        EXPECT_TRUE(contains(b.texts[0], r.text)) << r.name;
        EXPECT_TRUE(contains(b.texts[0], "Press any key to continue")) << r.name;
        if (std::string(r.name) == "map id") {
            EXPECT_TRUE(contains(b.texts[0], "CANNOT PLOT THIS DATA ON MAP"));
        }
        EXPECT_EQ(b.result, 0) << r.name;
        EXPECT_EQ(b.open_after, 0) << r.name;   // what the browse opened it closed
    }
    dbf_remove_dir(dir);
}

// A file already open under another name (a second link to it) is the same
// file to d4openfile: the browse must neither take it for its own nor close
// it, on Esc or on a failure path.
TEST(MapBrowse, FileOpenUnderAnotherNameStaysOpen) {
    const std::string dir = dbf_temp_dir("browse_other_name");
    names_file(dir + "/DATA.DBF", {"ONE", "TWO"});
    ASSERT_EQ(::link((dir + "/DATA.DBF").c_str(), (dir + "/ALIAS.DBF").c_str()), 0);
    // Esc out of a browse, and the MAP__ID refusal's failure path.
    struct row {
        const char *script;
        int map_id;
    } rows[] = {{"key Esc\n", 0}, {"key Enter\n", 1}};
    for (const row &w : rows) {
        const char *script = w.script;
        const int map_id = w.map_id;
        const browse_run b = run_browse(dir, script, [map_id] {
            const database_number db = d4openfile("DATA.DBF");
            if (db < 0) return -5;
            const int32_t r = browse_records("ALIAS.DBF", "", "", "", 0, map_id, 0);
            std::ofstream("extra.txt") << (d4is_open(db) ? 1 : 0) << ' ' << linked_database << '\n';
            return r;
        });
        ASSERT_EQ(b.exit_code, 0) << b.err;
        EXPECT_EQ(b.result, 0);
        EXPECT_EQ(b.extra, "1 -1\n") << script;
    }
    dbf_remove_dir(dir);
}

// OVERLAYS.DBF browsed with a filter: one that keeps nothing gives "NO
// RECORDS FOUND", leaves the file open, and the filter is gone afterwards
// (the next plain browse shows every record); one that keeps a record
// chooses it.
int16_t keep_nothing(void) { return 1; }
int16_t keep_second(void) { return d4current() == 2 ? 0 : 1; }

TEST(MapBrowse, OverlaysFilterRemovedOnEveryPath) {
    const std::string dir = dbf_temp_dir("browse_overlays");
    names_file(dir + "/OVERLAYS.DBF", {"ONE", "TWO", "THREE"});
    const browse_run b = run_browse(
        dir, "text\nkey Enter\ntext\nkey Esc\nkey F10\n",
        [] {
            overlays_db = d4openfile("OVERLAYS.DBF");
            const int32_t none = browse_overlays("OVERLAYS.DBF", "NOTHING", keep_nothing);
            std::ofstream out("extra.txt");
            out << none << ' ' << (d4is_open(overlays_db) ? 1 : 0) << ' ';
            const int32_t all = browse_records("OVERLAYS.DBF", "", "", "", 0, 0, 0);   // Esc
            (void)d4choose(overlays_db);
            out << all << ' ' << x4filtered() << ' ';
            const int32_t second = browse_overlays("OVERLAYS.DBF", "SECOND", keep_second);
            (void)d4choose(overlays_db);
            out << second << ' ' << d4current() << ' ' << (d4is_open(overlays_db) ? 1 : 0) << '\n';
            return 0;
        },
        "OVERLAYS.DBF");
    ASSERT_EQ(b.exit_code, 0) << b.err;
    EXPECT_TRUE(contains(b.texts[0], "NO RECORDS FOUND"));
    EXPECT_EQ(row_text(b.texts[1], 4).substr(0, 5), "THREE");   // no filter left
    EXPECT_EQ(b.extra, "0 1 0 0 2 2 1\n");
    dbf_remove_dir(dir);
}

// Number and date indexes are sought by the number and the date the text
// gives, never by the text's bytes taken for a key.
TEST(MapBrowse, SearchInNumberAndDateIndexes) {
    const std::string dir = dbf_temp_dir("browse_numeric");
    dbf_fixture f;
    f.fields = {{"NAME", 'C', 6}, {"NUM", 'N', 6}, {"WHEN", 'D', 8}};
    const int nums[] = {5, 17, 250, 3000, 42};
    const char *dates[] = {"19850101", "19910307", "19911231", "20020615", "19700704"};
    for (int i = 0; i < 5; ++i) f.add({"R" + std::to_string(i + 1), std::to_string(nums[i]), dates[i]});
    ASSERT_TRUE(f.write(dir + "/DATA.DBF"));
    ndx_fixture n;
    n.numeric = true;
    n.key_length = 8;
    n.expression = "NUM";
    for (int i = 0; i < 5; ++i) n.add_number(nums[i], i + 1);
    ASSERT_TRUE(n.write(dir + "/NUM.NDX"));
    ndx_fixture d;
    d.numeric = true;
    d.key_length = 8;
    d.expression = "WHEN";
    for (int i = 0; i < 5; ++i) {
        double j = 0;
        ASSERT_EQ(c4julian(dates[i], &j), 0);
        d.add_number(j, i + 1);
    }
    ASSERT_TRUE(d.write(dir + "/WHEN.NDX"));
    struct row {
        const char *index, *script, *prefix;
        int32_t result;
    } rows[] = {
        {"NUM.NDX", "type 250\nkey Enter F10\n", "", 3},
        {"NUM.NDX", "type 18\nkey Enter F10\n", "", 5},      // next greater: 42
        {"NUM.NDX", "key 9 Enter F10\n", "", 2},             // next greater: 17
        {"WHEN.NDX", "type 1991\nkey Enter F10\n", "", 2},   // first day of 1991 on
        {"WHEN.NDX", "type 19911231\nkey Enter F10\n", "", 3},
        {"NUM.NDX", "key F10\n", "17", 2},                   // a number prefix
        {"WHEN.NDX", "key F10\n", "2002", 4},                // a date prefix
    };
    for (const row &r : rows) {
        const std::string index = r.index, prefix = r.prefix;
        const browse_run b = run_browse(dir, r.script, [index, prefix] {
            return browse_records("DATA.DBF", index.c_str(), "", prefix.c_str(), 0, 0, 0);
        });
        ASSERT_EQ(b.exit_code, 0) << r.script << b.err;
        EXPECT_EQ(b.result, r.result) << r.index << ' ' << r.script << ' ' << r.prefix;
    }
    dbf_remove_dir(dir);
}

TEST(MapBrowse, FullRecordViewPagesOfTwentyFields) {
    const std::string dir = dbf_temp_dir("browse_full");
    dbf_fixture f;
    std::vector<std::string> values;
    for (int i = 1; i <= 25; ++i) {
        f.fields.push_back({"FIELD" + std::to_string(i), 'C', i == 3 ? 80 : 8});
        values.push_back(i == 3 ? std::string(70, 'x') + "YYYYYYYYYY" : "V" + std::to_string(i));
    }
    f.add(values);
    ASSERT_TRUE(f.write(dir + "/DATA.DBF"));
    const browse_run b = run_browse(
        dir, "key F5\ntext\nkey PgDn\ntext\nkey PgDn\ntext\nkey F10\ntext\nkey Esc\n", [] {
            // The caller's key lines, which the view puts back.
            key_line_window = w4create(23, 0, 24, 79);
            w4show(static_cast<window_number>(key_line_window));
            w4print(0, 0, "F5: VIEW COMPLETE RECORD");
            return browse_records("DATA.DBF", "", "", "", 0, 0, 0);
        });
    ASSERT_EQ(b.exit_code, 0) << b.err;
    const auto &v = b.texts[0];
    EXPECT_EQ(row_text(v, 1).substr(0, 16), "FIELD1    :  V1 ");
    EXPECT_EQ(row_text(v, 3), "FIELD3    :  " + std::string(65, 'x'));   // cut to 66 (65 fit the row)
    EXPECT_EQ(row_text(v, 20).substr(0, 17), "FIELD20   :  V20 ");
    EXPECT_FALSE(contains(v, "FIELD21"));
    EXPECT_NE(v[24].find("ESC/F10: RETURN"), std::string::npos);
    EXPECT_EQ(row_text(b.texts[1], 1).substr(0, 17), "FIELD21   :  V21 ");
    EXPECT_EQ(row_text(b.texts[1], 6).find_first_not_of(' '), std::string::npos);
    EXPECT_EQ(b.texts[2], b.texts[1]);   // no page after the last
    // Back in the browser: its rows and the caller's key lines.
    EXPECT_EQ(row_text(b.texts[3], 0).substr(0, 7), "FIELD1 ");
    EXPECT_NE(b.texts[3][23].find("F5: VIEW COMPLETE RECORD"), std::string::npos);
    dbf_remove_dir(dir);
}

TEST(MapBrowse, StartRecordAndChosenRecordCurrent) {
    const std::string dir = dbf_temp_dir("browse_start");
    std::vector<std::string> names;
    for (int i = 1; i <= 40; ++i) names.push_back("N" + std::to_string(1000 + i));
    names_file(dir + "/DATA.DBF", names);
    const browse_run b = run_browse(dir, "text\nkey Down F10\n", [] {
        const int32_t r = browse_records("DATA.DBF", "", "", "", 0, 0, 33);
        std::ofstream("extra.txt") << d4current() << ' ' << (linked_database >= 0 ? 1 : 0) << '\n';
        return r;
    });
    ASSERT_EQ(b.exit_code, 0) << b.err;
    EXPECT_EQ(row_text(b.texts[0], 2).substr(0, 5), "N1033");
    EXPECT_EQ(b.result, 34);
    EXPECT_EQ(b.extra, "34 1\n");
    dbf_remove_dir(dir);
}

// The selected row's 78 cells carry the highlight attribute (63: white on
// cyan), every other row the plain one (15: white on black).
TEST(MapBrowse, SelectedRowHighlighted) {
    const std::string dir = dbf_temp_dir("browse_highlight");
    names_file(dir + "/DATA.DBF", {"ONE", "TWO", "THREE", "FOUR"});
    const browse_run b = run_browse(dir, "key Down Down Up\npicture rows.png\nkey Esc\n",
                                    [] { return browse_plain(); });
    ASSERT_EQ(b.exit_code, 0) << b.err;
    int32_t w = 0, h = 0;
    std::vector<uint32_t> rgb;
    ASSERT_TRUE(read_png(dir + "/rows.png", &w, &h, rgb));
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 400);
    // A blank cell shows its background: column 70 of screen rows 3 to 6
    // (rows 1 to 4), and the cells at both ends of the selected row.
    auto background = [&](int col, int row) { return rgb[static_cast<size_t>((row * 16 + 1) * 640 + col * 8 + 1)]; };
    EXPECT_EQ(background(70, 3), pc_palette16[0]);
    EXPECT_EQ(background(70, 4), pc_palette16[3]);   // row 2 selected
    EXPECT_EQ(background(78, 4), pc_palette16[3]);
    EXPECT_EQ(background(70, 5), pc_palette16[0]);
    EXPECT_EQ(background(70, 6), pc_palette16[0]);
    dbf_remove_dir(dir);
}

// The view on its own (as the overlay identification uses it): a framed
// window of its own, only the leading fields asked for, the screen beneath
// given back afterwards; and a caller's title in place of the file's.
TEST(MapBrowse, FullRecordInItsOwnWindowAndACallersTitle) {
    const std::string dir = dbf_temp_dir("browse_own");
    names_file(dir + "/DATA.DBF", {"ONE", "TWO"});
    const browse_run b = run_browse(dir, "text\nkey Esc\ntext\nkey F10\n", [] {
        w4print(5, 5, "UNDERNEATH");
        const database_number db = d4openfile("DATA.DBF");
        if (db < 0 || d4fetch(2) != 0) return -5;
        show_full_record(1, 1);
        std::ofstream out("extra.txt");
        for (const std::string &l : script_screen_lines()) out << l << '\n';
        return browse_records("DATA.DBF", "", "MY TITLE", "", 0, 0, 0);
    });
    ASSERT_EQ(b.exit_code, 0) << b.err;
    ASSERT_EQ(b.texts.size(), 2u);
    EXPECT_EQ(row_text(b.texts[0], 1).substr(0, 17), "NAME      :  TWO ");
    EXPECT_FALSE(contains(b.texts[0], "NUM"));
    EXPECT_EQ(b.texts[0][0].substr(0, 3), "\u2554");   // the double frame
    EXPECT_NE(b.texts[0][24].find("ESC/F10: RETURN"), std::string::npos);
    EXPECT_NE(b.extra.find("UNDERNEATH"), std::string::npos);
    EXPECT_EQ(b.extra.find("ESC/F10"), std::string::npos);
    EXPECT_EQ(b.extra.find("NAME      :"), std::string::npos);
    // The browse's title, and a file that was open before stays open.
    EXPECT_NE(b.texts[1][0].find("MY TITLE"), std::string::npos);
    EXPECT_EQ(b.texts[1][0].find("File:"), std::string::npos);
    EXPECT_EQ(b.result, 1);
    EXPECT_EQ(b.open_after, 1);
    dbf_remove_dir(dir);
}

}  // namespace
