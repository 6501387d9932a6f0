// Overlay record maintenance run whole: mapview on a copy of the sample with
// key scripts for plot (F2), find (F3) and remove (Alt-F2) from the OVERLAY
// OBJECTS screen, each run's files read back afterwards by python3-dbfread
// and Perl's XBase::Index: overlay numbers, positions at the cursor,
// KEYVAL, FREE_STAND, MAP__ID of the data record and of related records,
// the pack after removals; and runs that must write nothing (an abandoned
// drawing, a missing index).  The line store itself is run in-process with
// a drawing routine of the test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "datafile/w4window.h"
#include "mapview/m4draw.h"
#include "mapview/m4objects.h"
#include "mapview/m4ovrecord.h"
#include "mapview/m4refview.h"
#include "mapview/m4state.h"
#include "tests/common/dbf_fixture.h"
#include "tests/common/ndx_check.h"
#include "tests/common/ndx_fixture.h"
#include "tests/common/script_run.h"

namespace {

namespace fs = std::filesystem;
// HAZ_BINARY_DIR and HAZ_SOURCE_DIR must reach the compiler as string literals. bin stays above
// mapview_exe because namespace-scope strings in one source file are built from top to bottom.
const std::string bin = HAZ_BINARY_DIR;
const std::string mapview_exe = bin + "/mapview/mapview";
const std::string sample = std::string(HAZ_SOURCE_DIR) + "/sample/map";

// The "/." makes cp copy the contents of the sample, so OBJECTS.DBF lands directly in dir. The
// caller owns the directory and removes it; a test body that stops at an ASSERT leaves it on disk
// with its files.
std::string sample_copy(const std::string &tag) {
    const std::string dir = dbf_temp_dir(tag);
    dbf_run("cp -r '" + sample + "/.' '" + dir + "'");
    return dir;
}

// Runs the code from a script file, so quotes in it never meet the shell. stderr is merged into
// the output: code that prints nothing and succeeds gives "", and a failed run gives text starting
// "python failed: ". Callers rely on this when they compare with "" to see whether a module can be
// imported.
std::string python(const std::string &code) {
    const std::string path = dbf_temp_dir("ovrpy") + "/p.py";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // script before python3 reads it.
    std::ofstream(path) << code;
    int status = 0;
    const std::string out = dbf_run("/usr/bin/python3 '" + path + "' 2>&1", &status);
    dbf_remove_dir(fs::path(path).parent_path().string());
    return status == 0 ? out : "python failed: " + out;
}

// Every live record as "F1|F2|..." (dbfread's texts) one a line, after a
// first line with the number of records marked deleted.
std::vector<std::string> records(const std::string &path) {
    const std::string out = python(
        "from dbfread import DBF\n"
        "t = DBF('" + path + "', load=True, char_decode_errors='replace')\n"
        "print(len(t.deleted))\n"
        "for r in t:\n"
        "    print('|'.join(str(v) for v in r.values()))\n");
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// Changes one field of one record (0-based) with python3-dbf.
void set_field(const std::string &path, int record, const std::string &field, const std::string &value) {
    // Field and value are pasted between single quotes in Python source, so they must not contain
    // one. Record 0 here is index 1 in what records() returns.
    const std::string out = python(
        "import dbf\n"
        "t = dbf.Table('" + path + "')\n"
        "t.open(dbf.READ_WRITE)\n"
        "with t[" + std::to_string(record) + "] as r:\n"
        "    r['" + field + "'] = '" + value + "'\n"
        "t.close()\n");
    // The script prints nothing when it works, so any output is an error. A failed ASSERT leaves
    // only this helper; the calling test goes on.
    ASSERT_EQ(out, "");
}

// Splits at '|' and returns field k, counted from 0. An empty last field comes back as "":
// field_of("T1|00001|", 2) reads "T1", "00001" and then nothing. Asking beyond the last field does
// not fail, it returns the last text read.
std::string field_of(const std::string &line, int k) {
    std::istringstream in(line);
    std::string f;
    for (int i = 0; i <= k && std::getline(in, f, '|'); ++i) {
    }
    return f;
}

// The objects of the sample plus a RELATED object TANKS on TANKS.DBF
// (FACLROUTID ties a tank to its facility); tanks T1, T2 of facility 00001
// and T3 of 00002 with the given MAP__IDs.
void add_tanks(const std::string &dir, const std::string &id1, const std::string &id3) {
    // relatd_fld names the field that both files share, and obj_relatd names the parent object.
    // The tanks therefore follow a facility through FACLROUTID, while their own MAP__ID holds the
    // overlay number under test.
    const std::string out = python(
        "import dbf\n"
        "t = dbf.Table('" + dir + "/OBJECTS.DBF')\n"
        "t.open(dbf.READ_WRITE)\n"
        "t.append({'objname': 'TANKS', 'objtype': 'RELATED', 'filename': 'TANKS.DBF',"
        " 'obj_relatd': 'FACILITIES', 'relatd_fld': 'FACLROUTID', 'color': '2'})\n"
        "t.close()\n");
    ASSERT_EQ(out, "");
    dbf_fixture f;
    f.fields = {{"TANK_ID", 'C', 5}, {"FACLROUTID", 'C', 5}, {"MAP__ID", 'C', 8}};
    f.add({"T1", "00001", id1});
    f.add({"T2", "00001", id1});
    // T3 belongs to another facility, so it shows whether a change spreads beyond the records
    // related to the one being plotted or removed.
    f.add({"T3", "00002", id3});
    ASSERT_TRUE(f.write(dir + "/TANKS.DBF"));
}

// The sample's first overlay and its cursor position in the first view.
const char CURSOR_LONG[] = " 80369760", CURSOR_LAT[] = "36916039";

// One mapview run: setup alters the fresh copy before the start and may be null, script holds the
// keys, and check reads the files after the program has ended. Both functions get the copy's
// directory.
struct run_case {
    const char *name;
    std::function<void(const std::string &)> setup;
    const char *script;
    std::function<void(const std::string &)> check;
};

TEST(OverlayRecord, PlotFindRemoveRuns) {
    // Each import failure makes python() return text, so a machine without the Python modules
    // skips the test and does not report failures in mapview.
    if (!records(sample + "/OBJECTS.DBF").size() || python("import dbf, dbfread") != "")
        GTEST_SKIP() << "python3-dbf / python3-dbfread missing";
    const run_case cases[] = {
        {"a record with a blank MAP__ID gets the next number, at the cursor",
         [](const std::string &d) { set_field(d + "/FACILITY.DBF", 0, "map__id", ""); },
         "key F7\nkey F2\nkey F10\nkey F10\n",
         [](const std::string &d) {
             const auto o = records(d + "/OVERLAYS.DBF");
             // Thirteen lines are the deleted count, the sample's eleven overlays and the new one.
             // The sample's numbers run from 1 to 11, so the next is 00000012.
             ASSERT_EQ(o.size(), 13u);
             // OBJNAME OVRNUMBER OBJTYPE LONG LAT OVRLABEL KEYVAL FREE_STAND NUM_POINTS
             EXPECT_EQ(o[12], std::string("FACILITIES|00000012|POINT|") + CURSOR_LONG + "|" + CURSOR_LAT +
                                  "|BLUE RIDGE FEED AND|BLUE RIDGE00001|0|000001");
             // KEYVAL from FAC_I2.NDX: FACLROUTID at characters 11 to 15.
             EXPECT_EQ(field_of(o[12], 6).substr(10, 5), "00001");
             // f[1] is the record that setup blanked (record 0 there); field 6 is MAP__ID. The
             // number must be written back to it, as it is the link from the facility to its
             // overlay.
             const auto f = records(d + "/FACILITY.DBF");
             EXPECT_EQ(field_of(f[1], 6), "00000012");
             bool ran = false;
             const auto keys = ndx_xbase_entries(d + "/OVERLAYS.NDX", &ran);
             ASSERT_TRUE(ran);
             ASSERT_EQ(keys.size(), 12u);
             // Each index entry pairs a key with a record number. The new key is the highest, so
             // it comes last, and it points at record 12, the one just appended.
             EXPECT_EQ(keys.back(), std::make_pair(std::string("00000012"), int32_t(12)));
         }},
        {"plotting a plotted record again rewrites it in place under its number", nullptr,
         "key F7\nkey F2\nkey F10\nkey F10\n",
         [](const std::string &d) {
             const auto o = records(d + "/OVERLAYS.DBF");
             // Still eleven overlays. The facility already carried 00000001, so the cursor
             // position must turn up in o[1] and no record be added.
             ASSERT_EQ(o.size(), 12u);
             EXPECT_EQ(o[1], std::string("FACILITIES|00000001|POINT|") + CURSOR_LONG + "|" + CURSOR_LAT +
                                 "|BLUE RIDGE FEED AND|BLUE RIDGE00001|0|000001");
             EXPECT_EQ(field_of(records(d + "/FACILITY.DBF")[1], 6), "00000001");
         }},
        {"a free-standing plot appends with the typed label", nullptr,
         "key F7\nkey F\nkey F2\ntype NEW STATION\nkey Enter\nkey F10\n",
         [](const std::string &d) {
             const auto o = records(d + "/OVERLAYS.DBF");
             // A free-standing overlay belongs to no data record: KEYVAL is empty, FREE_STAND is
             // 1, and the label is the typed text instead of a field's value.
             ASSERT_EQ(o.size(), 13u);
             EXPECT_EQ(o[12], std::string("FIRE STATIONS|00000012|POINT|") + CURSOR_LONG + "|" + CURSOR_LAT +
                                  "|NEW STATION||1|000001");
         }},
        {"an abandoned line drawing writes nothing and keeps the MAP__ID",
         [](const std::string &d) { set_field(d + "/OBJECTS.DBF", 0, "objtype", "LINES"); },
         "key F7\nkey F2\nkey Esc\nkey F10\nkey F10\nkey F10\n",
         [](const std::string &d) {
             const auto o = records(d + "/OVERLAYS.DBF");
             ASSERT_EQ(o.size(), 12u);
             // The longitude is the sample's own, different from CURSOR_LONG, so finding it
             // unchanged shows that the record was not rewritten.
             EXPECT_EQ(field_of(o[1], 3), " 80314457");
             EXPECT_EQ(field_of(records(d + "/FACILITY.DBF")[1], 6), "00000001");
         }},
        {"Alt-F2 removes the overlay, blanks the MAP__ID, and the exit packs", nullptr,
         "key F7\nkey Alt-F2\nkey F10\nkey F10\n",
         [](const std::string &d) {
             const auto o = records(d + "/OVERLAYS.DBF");
             // Ten overlays are left. Because records() lists only live records, the size alone
             // would not tell a marked record from a packed one; the "0" in o[0] does.
             ASSERT_EQ(o.size(), 11u);
             EXPECT_EQ(o[0], "0") << "packed";
             for (const std::string &l : o) EXPECT_NE(field_of(l, 1), "00000001");
             EXPECT_EQ(field_of(records(d + "/FACILITY.DBF")[1], 6), "");
             bool ran = false;
             // The pack must bring the index along as well: ten keys for ten records.
             EXPECT_EQ(ndx_xbase_entries(d + "/OVERLAYS.NDX", &ran).size(), 10u);
             EXPECT_TRUE(ran);
         }},
        {"Alt-F2 on a record with a blank MAP__ID does nothing",
         [](const std::string &d) { set_field(d + "/FACILITY.DBF", 0, "map__id", ""); },
         "key F7\nkey Alt-F2\nkey F10\nkey F10\nkey F10\n",
         [](const std::string &d) {
             const auto o = records(d + "/OVERLAYS.DBF");
             ASSERT_EQ(o.size(), 12u);
             // A zero deleted count together with twelve lines means nothing was marked. The first
             // overlay must survive although the facility it was plotted for no longer names it.
             EXPECT_EQ(o[0], "0");
             EXPECT_EQ(field_of(o[1], 1), "00000001");
         }},
        {"without OVERLAYS.NDX a plot stops before writing",
         [](const std::string &d) { fs::remove(d + "/OVERLAYS.NDX"); },
         "key F7\nkey F2\nkey F10\nkey Esc\nkey F10\nkey F10\n",
         [](const std::string &d) {
             const auto o = records(d + "/OVERLAYS.DBF");
             ASSERT_EQ(o.size(), 12u);
             // The facility still has number 00000001, so a plot would have rewritten o[1] with
             // the cursor position. The old longitude shows that the run stopped before that.
             EXPECT_EQ(field_of(o[1], 3), " 80314457");
             EXPECT_EQ(field_of(records(d + "/FACILITY.DBF")[1], 6), "00000001");
         }},
        {"without OVERLAYS.NDX a removal stops before writing",
         [](const std::string &d) { fs::remove(d + "/OVERLAYS.NDX"); },
         "key F7\nkey Alt-F2\nkey F10\nkey Esc\nkey F10\nkey F10\n",
         [](const std::string &d) {
             // A record that is only marked deleted already drops out of the live list, so twelve
             // lines rule out the mark as well as the pack.
             EXPECT_EQ(records(d + "/OVERLAYS.DBF").size(), 12u);
             EXPECT_EQ(field_of(records(d + "/FACILITY.DBF")[1], 6), "00000001");
         }},
        {"a plot stamps the related records with the new number",
         [](const std::string &d) {
             // The blank MAP__ID forces a new number. Without it the plot would reuse 00000001 and
             // the tanks could not show a stamp of 00000012.
             set_field(d + "/FACILITY.DBF", 0, "map__id", "");
             add_tanks(d, "", "00000002");
         },
         "key F7\nkey F2\nkey F10\nkey F10\n",
         [](const std::string &d) {
             const auto t = records(d + "/TANKS.DBF");
             ASSERT_EQ(t.size(), 4u);
             EXPECT_EQ(t[1], "T1|00001|00000012");
             EXPECT_EQ(t[2], "T2|00001|00000012");
             // T3 is tied to facility 00002 and keeps its number; only tanks with the plotted
             // record's FACLROUTID are stamped.
             EXPECT_EQ(t[3], "T3|00002|00000002");
         }},
        {"Alt-F2 blanks the related records that carry the removed number",
         [](const std::string &d) { add_tanks(d, "00000001", "00000002"); },
         "key F7\nkey Alt-F2\nkey F10\nkey F10\n",
         [](const std::string &d) {
             const auto t = records(d + "/TANKS.DBF");
             ASSERT_EQ(t.size(), 4u);
             EXPECT_EQ(t[1], "T1|00001|");
             EXPECT_EQ(t[2], "T2|00001|");
             EXPECT_EQ(t[3], "T3|00002|00000002");
         }},
        {"deleting an object clears stale MAP__IDs in its file and its related objects' files",
         [](const std::string &d) { add_tanks(d, "00000001", "00000002"); },
         "key F7\nkey F7\nkey y\nkey F10\nkey F10\n",
         [](const std::string &d) {
             const auto t = records(d + "/TANKS.DBF");
             ASSERT_EQ(t.size(), 4u);
             EXPECT_EQ(t[1], "T1|00001|");
             // Here T3 is blanked too, unlike after a single removal: overlay 00000002 also
             // belongs to FACILITIES and goes with the object.
             EXPECT_EQ(t[3], "T3|00002|");
             for (size_t i = 1; i < 6; ++i) EXPECT_EQ(field_of(records(d + "/FACILITY.DBF")[i], 6), "");
             const auto o = records(d + "/OVERLAYS.DBF");
             // Five of the eleven overlays were facilities, one for each record of FACILITY.DBF,
             // which leaves six and the count line.
             EXPECT_EQ(o.size(), 7u) << "six overlays left, packed";
             const auto obj = records(d + "/OBJECTS.DBF");
             for (const std::string &l : obj) EXPECT_NE(field_of(l, 0), "FACILITIES");
         }},
        {"deleting a LINES object deletes its overlay's points too", nullptr,
         "key F7\nkey H\nkey F7\nkey y\nkey F10\nkey F10\n",
         [](const std::string &d) {
             EXPECT_EQ(records(d + "/OVERLAYS.DBF").size(), 11u);
             // A lone "0" means no live points and none marked: the line's points were removed and
             // then packed away.
             EXPECT_EQ(records(d + "/OVERLAY2.DBF"), std::vector<std::string>{"0"});
         }},
        {"without OVERLAY2.NDX deleting a LINES object marks nothing",
         [](const std::string &d) { fs::remove(d + "/OVERLAY2.NDX"); },
         "key F7\nkey H\nkey F7\nkey y\nkey Esc\nkey F10\nkey F10\n",
         [](const std::string &d) {
             const auto o = records(d + "/OVERLAYS.DBF");
             // The overlay in OVERLAYS.DBF and its points in OVERLAY2.DBF must stay together, so
             // when the points cannot be handled the overlay is not marked either.
             ASSERT_EQ(o.size(), 12u);
             EXPECT_EQ(o[0], "0");
             EXPECT_EQ(records(d + "/OVERLAY2.DBF").size(), 4u);
             EXPECT_NE(dbf_run("cat '" + d + "/OBJECTS.DBF'").find("HAZMAT ROUTES"), std::string::npos);
         }},
        {"a data file that was open before (OVERLAYS.DBF itself) is never closed",
         [](const std::string &d) {
             // The record is appended last, yet the script presses F8 without moving: the name AAA
             // sorts ahead of FACILITIES and takes the first row. One Down then reaches
             // FACILITIES.
             const std::string out = python(
                 "import dbf\n"
                 "t = dbf.Table('" + d + "/OBJECTS.DBF')\n"
                 "t.open(dbf.READ_WRITE)\n"
                 "t.append({'objname': 'AAA', 'objtype': 'POINT', 'filename': 'OVERLAYS.DBF', 'color': '2'})\n"
                 "t.close()\n");
             ASSERT_EQ(out, "");
             // With a blank MAP__ID the later plot has to append. Had the browse closed
             // OVERLAYS.DBF, that thirteenth line could not appear.
             set_field(d + "/FACILITY.DBF", 0, "map__id", "");
         },
         // F8 browses OVERLAYS.DBF, F2 refuses it (no MAP__ID); then a plot of
         // a facility still writes OVERLAYS.DBF.
         "key F7\nkey F8\nkey Esc\nkey F2\nkey Enter\nkey Down\nkey F2\nkey F10\nkey F10\n",
         [](const std::string &d) {
             const auto o = records(d + "/OVERLAYS.DBF");
             ASSERT_EQ(o.size(), 13u);
             EXPECT_EQ(field_of(o[12], 1), "00000012");
         }},
    };
    for (const run_case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from its own copy, since most runs change the files and the expected
        // counts and numbers hold only for the unaltered sample.
        const std::string dir = sample_copy("ovrec");
        if (c.setup) c.setup(dir);
        const script_result r = run_script_program(mapview_exe, {}, c.script, dir, {}, 120);
        // An exit code of 1 is the expected end of a mapview run that is left with F10, not an
        // error.
        EXPECT_EQ(r.exit_code, 1) << r.err;
        // An ASSERT inside check returns from that function only, so the directory is still
        // removed and the remaining cases still run.
        c.check(dir);
        dbf_remove_dir(dir);
    }
}

// The line store with a drawing of the test's own: five points where the
// third repeats the second become four OVERLAY2 points, numbered 1 to 4;
// the three points of the old line are rewritten and the fourth appended;
// the overlay's position is the average.
std::vector<drawn_point> test_points;
// Takes the place of interactive drawing through map_drawing. It has to fill drawn_points and
// drawn_count as well as return the count; a count of 0 stands for an abandoned drawing. It takes
// no arguments, so the points come in through test_points.
int16_t test_drawing(void) {
    drawn_points = test_points;
    drawn_count = static_cast<int16_t>(test_points.size());
    return drawn_count;
}

TEST(OverlayRecord, LineStoreSkipsRepeatsAndAverages) {
    if (python("import dbfread") != "") GTEST_SKIP() << "python3-dbfread missing";
    const std::string dir = sample_copy("ovline");
    // The body gives back only an exit code, so the values to compare go into files in dir and are
    // read after the run.
    const script_result r = run_script(
        [] {
            d4startup();
            object_def o;
            object_clear(&o);
            // OBJTYPE takes all seven characters padded with blanks and no terminator, whereas the
            // copy of nine bytes into overlay_number_text includes the closing null.
            std::memcpy(o.OBJTYPE, "LINES  ", 7);
            test_points = {{80300000, 36900000}, {80310000, 36910000}, {80310000, 36910000},
                           {80320000, 36930000}, {80330001, 36940003}};
            map_drawing = test_drawing;
            std::memcpy(overlay_number_text, "00000011", 9);
            overlay_fields shape{};
            const int16_t rc = draw_overlay_line(o, &shape);
            std::ofstream("result.txt") << rc << '|' << shape.num_points << '|' << shape.lon << '|'
                                        << shape.lat << '|' << drawn_points.size() << '\n';
            // An abandoned drawing stores nothing.
            test_points.clear();
            std::memcpy(overlay_number_text, "00000099", 9);
            std::ofstream("abandoned.txt") << draw_overlay_line(o, &shape) << '\n';
            return 0;
        },
        "", dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The four stored longitudes add up to 321260001, a quarter of which is 80315000.25; the
    // latitudes give 36920000.75, stored as 36920000, so the average is cut off and not rounded.
    // Counting the repeated point would have given 80314000. The final 0 shows that the store
    // empties drawn_points.
    EXPECT_EQ(dbf_run("cat '" + dir + "/result.txt'"), "1|000004|080315000|36920000|0\n");
    EXPECT_EQ(dbf_run("cat '" + dir + "/abandoned.txt'"), "0\n");
    const auto p = records(dir + "/OVERLAY2.DBF");
    std::vector<std::string> mine;
    // Starts at 1 to step over the deleted count, then keeps the points of overlay 00000011 only.
    for (size_t i = 1; i < p.size(); ++i)
        if (field_of(p[i], 0) == "00000011") mine.push_back(p[i]);
    ASSERT_EQ(mine.size(), 4u);
    EXPECT_EQ(mine[0], "00000011|000001|080300000|36900000");
    EXPECT_EQ(mine[1], "00000011|000002|080310000|36910000");
    EXPECT_EQ(mine[2], "00000011|000003|080320000|36930000");
    EXPECT_EQ(mine[3], "00000011|000004|080330001|36940003");
    bool ran = false;
    const auto keys = ndx_xbase_entries(dir + "/OVERLAY2.NDX", &ran);
    ASSERT_TRUE(ran);
    int found = 0;
    for (const auto &k : keys)
        if (k.first == "00000011000004") ++found;
    // The key is the eight-digit overlay number followed by the six-digit point number. The
    // appended fourth point must be in the index exactly once.
    EXPECT_EQ(found, 1);
    dbf_remove_dir(dir);
}

}  // namespace

namespace {

// A file that cannot be opened gives no lines, so shows() then returns false and the expectation
// on it fails.
std::vector<std::string> text_lines(const std::string &path) {
    std::vector<std::string> v;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

bool shows(const std::vector<std::string> &lines, const std::string &text) {
    for (const std::string &l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

// F3 on a record whose MAP__ID names no overlay says so and changes nothing.
TEST(OverlayRecord, FindOfAnUnplottedRecord) {
    if (python("import dbf, dbfread") != "") GTEST_SKIP() << "python3-dbf / python3-dbfread missing";
    const std::string dir = sample_copy("ovfind");
    // The sample's overlays end at 00000011, so 00000077 is a filled-in MAP__ID with no overlay
    // behind it, a different case from a blank one.
    set_field(dir + "/FACILITY.DBF", 0, "map__id", "00000077");
    // The text line has to come before Esc: it saves the screen while the message is still
    // displayed.
    const script_result r = run_script_program(
        mapview_exe, {}, "key F7\nkey F3\nkey F10\ntext " + dir + "/t.txt\nkey Esc\nkey F10\nkey F10\n", dir, {},
        120);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    const auto t = text_lines(dir + "/t.txt");
    EXPECT_TRUE(shows(t, "FIND ON MAP"));
    EXPECT_TRUE(shows(t, "This record has not been plotted"));
    EXPECT_EQ(records(dir + "/OVERLAYS.DBF").size(), 12u);
    dbf_remove_dir(dir);
}

// The whole round on the sample: plot a facility at the cursor, show every
// overlay with F5, find it with F3, remove it with Alt-F2, leave with F10;
// the overlay files, OBJECTS.DBF and FACILITY.DBF then read back by the
// outside tools, the overlay files packed.
TEST(OverlayRecord, PlotShowFindRemoveOnTheSample) {
    if (python("import dbf, dbfread") != "") GTEST_SKIP() << "python3-dbf / python3-dbfread missing";
    const std::string dir = sample_copy("ovround");
    set_field(dir + "/FACILITY.DBF", 1, "map__id", "");   // LITTLE RIVER, 00002
    // The raw bytes are kept, not the records, so the comparison at the end also catches a rewrite
    // that changes nothing but the header.
    const std::string objects_before = dbf_slurp(dir + "/OBJECTS.DBF");
    const std::string script =
        "key F7\nkey F2\nkey End\nkey F10\n"          // the last row of FAC_I2 order: LITTLE RIVER
        "picture " + dir + "/plotted.png\n"
        "key F5\nkey F5\npicture " + dir + "/all.png\n"
        "key F7\nkey F3\nkey End\nkey F10\n"
        "key F7\nkey Alt-F2\nkey End\nkey F10\n"
        "key F10\n";
    const script_result r = run_script_program(mapview_exe, {}, script, dir, {}, 120);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.out.find("PACKING OVERLAYS"), std::string::npos);
    const auto o = records(dir + "/OVERLAYS.DBF");
    ASSERT_EQ(o.size(), 12u) << "the new overlay removed, the eleven others kept";
    EXPECT_EQ(o[0], "0") << "packed";
    // The eleven of the sample are all there: the record packed away was the
    // new one (and the pack shows something was removed).
    for (size_t i = 1; i < o.size(); ++i) {
        char want[9];
        // Eight digits and the null fill want exactly; i = 3 gives "00000003". The sample's
        // numbers equal their record positions, so this checks both that all are there and that
        // the pack kept their order.
        std::snprintf(want, sizeof want, "%08d", int(i));
        EXPECT_EQ(field_of(o[i], 1), want);
    }
    bool ran = false;
    const auto keys = ndx_xbase_entries(dir + "/OVERLAYS.NDX", &ran);
    ASSERT_TRUE(ran);
    EXPECT_EQ(keys.size(), 11u);
    const auto p = records(dir + "/OVERLAY2.DBF");
    EXPECT_EQ(p.size(), 4u) << "the route's three points";
    EXPECT_EQ(ndx_xbase_entries(dir + "/OVERLAY2.NDX", &ran).size(), 3u);
    const auto f = records(dir + "/FACILITY.DBF");
    ASSERT_EQ(f.size(), 6u);
    // f[2] is record 1, blanked before the run, numbered by the plot and blank again after Alt-F2.
    // f[1] was never touched and keeps its number.
    EXPECT_EQ(field_of(f[2], 6), "");
    EXPECT_EQ(field_of(f[1], 6), "00000001");
    EXPECT_EQ(dbf_slurp(dir + "/OBJECTS.DBF"), objects_before) << "definitions unchanged, not rewritten";
    EXPECT_TRUE(fs::exists(dir + "/plotted.png"));
    dbf_remove_dir(dir);
}

}  // namespace


namespace {

// An OVERLAYS.DBF of the given overlay numbers with its OVERLAYS.NDX.
void overlay_files(const std::string &dir, const std::vector<std::string> &numbers) {
    // The field order matters, since the tests compare whole records as joined text. With an empty
    // numbers list this makes a file with no records and an index with no keys.
    dbf_fixture f;
    f.fields = {{"OBJNAME", 'C', 25}, {"OVRNUMBER", 'C', 8}, {"OBJTYPE", 'C', 7},
                {"LONG", 'C', 9},     {"LAT", 'C', 8},       {"OVRLABEL", 'C', 20},
                {"KEYVAL", 'C', 50},  {"FREE_STAND", 'C', 1}, {"NUM_POINTS", 'C', 6}};
    ndx_fixture x;
    x.key_length = 8;
    x.expression = "OVRNUMBER";
    int k = 0;
    for (const std::string &n : numbers) {
        f.add({"MARKS", n, "POINT", " 80000000", "37000000", "OLD", "", "1", "000001"});
        // Index entries use record numbers counted from 1, so k is raised before use and matches
        // the record just added.
        x.add(n, ++k);
    }
    ASSERT_TRUE(f.write(dir + "/OVERLAYS.DBF"));
    ASSERT_TRUE(x.write(dir + "/OVERLAYS.NDX"));
}

// The copies fill only the leading bytes of each field, so object_clear has to run first to set
// the rest.
object_def marks_object(void) {
    object_def o;
    object_clear(&o);
    std::memcpy(o.OBJNAME, "MARKS", 5);
    std::memcpy(o.OBJTYPE, "POINT  ", 7);
    return o;
}

// Runs body in dir with OVERLAYS.DBF open as the map's file; the body's
// result and the records of OVERLAYS.DBF afterwards.
int in_dir(const std::string &dir, const std::string &script, std::function<int()> body) {
    // The body's return value travels back as the exit code. 90 is kept for a failed open of
    // OVERLAYS.DBF, so it cannot be mistaken for the 0 or 1 of a body.
    const script_result r = run_script(
        [body] {
            d4startup();
            w4erase(-1);
            overlays_db = d4openfile("OVERLAYS.DBF");
            if (overlays_db < 0) return 90;
            return body();
        },
        script, dir);
    return r.exit_code;
}

// A cursor in the inset plots at the place the inset shows there (three
// times the map's scale, from the shown view's corner), not at a point off
// the map view's edge.
TEST(OverlayRecord, CursorInTheInsetPlotsWhereTheInsetShows) {
    if (python("import dbfread") != "") GTEST_SKIP() << "python3-dbfread missing";
    const std::string dir = dbf_temp_dir("ovinset");
    overlay_files(dir, {});
    const int rc = in_dir(dir, "", [] {
        map_w = 479;
        map_h = 464;
        current_view.left_lon = 80400000;
        current_view.top_lat = 37000000;
        current_view.lon_per_px = 100.0f;
        current_view.lat_per_px = 100.0f;
        // Copying first leaves the two views equal in every field not set below. Their corners and
        // scales then differ, so the stored position tells which view was used.
        shown_view = current_view;
        shown_view.left_lon = 81000000;
        shown_view.top_lat = 37100000;
        shown_view.lon_per_px = 1000.0f;
        shown_view.lat_per_px = 1000.0f;
        // Ten pixels into the inset, which begins three pixels past the map's width: 479 + 3 + 10
        // = 492.
        cursor_x = map_w + 3 + 10;
        cursor_y = 20;
        std::memcpy(overlay_number_text, "        ", 9);
        std::memcpy(overlay_label, "IN THE INSET        ", 21);
        overlay_key[0] = '\0';
        // write_overlay returns 1 when the overlay is stored; this turns it into exit code 0 for
        // success.
        return write_overlay(marks_object(), -1, false, -1) == 1 ? 0 : 1;
    });
    ASSERT_EQ(rc, 0);
    const auto o = records(dir + "/OVERLAYS.DBF");
    ASSERT_EQ(o.size(), 2u);
    // At 3 x 1000 units a pixel, 81000000 - 10 x 3000 = 80970000 and 37100000 - 20 x 3000 =
    // 37040000. Longitude falls towards the right. Taken from the map view, the longitude would
    // have been 80400000 - 492 x 100 = 80350800.
    EXPECT_EQ(o[1], "MARKS|00000001|POINT| 80970000|37040000|IN THE INSET||1|000001");
    dbf_remove_dir(dir);
}

// Past 99999999 no number is left: the plot is refused, nothing written.
TEST(OverlayRecord, NoNumberPastTheLast) {
    if (python("import dbfread") != "") GTEST_SKIP() << "python3-dbfread missing";
    const std::string dir = dbf_temp_dir("ovlast");
    // The next number follows the highest one, and 99999999 + 1 does not fit the eight characters
    // of OVRNUMBER. The free numbers between the two are not used to fill the gap.
    overlay_files(dir, {"00000007", "99999999"});
    const int rc = in_dir(dir, "text " + dir + "/t.txt\nkey Esc\n", [] {
        map_w = 479;
        map_h = 464;
        current_view.left_lon = 80400000;
        current_view.top_lat = 37000000;
        current_view.lon_per_px = 100.0f;
        current_view.lat_per_px = 100.0f;
        cursor_x = 100;
        cursor_y = 100;
        std::memcpy(overlay_number_text, "        ", 9);
        std::memcpy(overlay_label, "ONE MORE            ", 21);
        overlay_key[0] = '\0';
        return write_overlay(marks_object(), -1, false, -1);
    });
    // Here the result of write_overlay is passed on unchanged, so 0 means the plot was refused,
    // not that it worked.
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(records(dir + "/OVERLAYS.DBF").size(), 3u);
    dbf_remove_dir(dir);
}

// A numeric index gives KEYVAL as the key field's text, not a double's bytes.
TEST(OverlayRecord, NumericIndexKeyAsTheFieldText) {
    if (python("import dbfread") != "") GTEST_SKIP() << "python3-dbfread missing";
    const std::string dir = dbf_temp_dir("ovnum");
    overlay_files(dir, {"00000001"});
    dbf_fixture f;
    f.fields = {{"ID", 'N', 5}, {"NAME", 'C', 10}, {"MAP__ID", 'C', 8}};
    f.add({"42", "TANK FORTY", ""});
    ASSERT_TRUE(f.write(dir + "/NUMS.DBF"));
    ndx_fixture x;
    // A numeric NDX key is stored as an eight-byte double, whatever the width of the field; hence
    // length 8 for an ID field five wide.
    x.numeric = true;
    x.key_length = 8;
    x.expression = "ID";
    x.add_number(42.0, 1);
    ASSERT_TRUE(x.write(dir + "/NUM_I1.NDX"));
    const int rc = in_dir(dir, "key F10\n", [] {
        map_w = 479;
        map_h = 464;
        current_view.left_lon = 80400000;
        current_view.top_lat = 37000000;
        current_view.lon_per_px = 100.0f;
        current_view.lat_per_px = 100.0f;
        cursor_x = 100;
        cursor_y = 100;
        object_def o = marks_object();
        std::memcpy(o.OBJNAME, "NUMBERED", 8);
        std::memcpy(o.FILENAME, "NUMS.DBF", 8);
        std::memcpy(o.INDEXNAME, "NUM_I1.NDX", 10);
        std::memcpy(o.LABELFIELD, "NAME", 4);
        std::memcpy(o.LABEL_LEN, "10", 2);
        // The table holds this one object, so plot_record(0) can only mean it. The F10 in the
        // script picks the single record of NUMS.DBF.
        object_table = {o};
        return plot_record(0) == 1 ? 0 : 1;
    });
    ASSERT_EQ(rc, 0);
    const auto o = records(dir + "/OVERLAYS.DBF");
    ASSERT_EQ(o.size(), 3u);
    // KEYVAL is "   42", the number right-aligned in the five characters of ID. The cursor at 100,
    // 100 gives 80400000 - 100 x 100 = 80390000 and 37000000 - 100 x 100 = 36990000.
    EXPECT_EQ(o[2], "NUMBERED|00000002|POINT| 80390000|36990000|TANK FORTY|   42|0|000001");
    // The new number is 00000002, because the fixture already holds 00000001, and it must also be
    // written to the data record's MAP__ID.
    EXPECT_EQ(field_of(records(dir + "/NUMS.DBF")[1], 2), "00000002");
    dbf_remove_dir(dir);
}

}  // namespace
