// The street, intersection and address search: the street list of the view's
// code, the sub-lists and their way back, the position reached and the view
// recentred only from outside, what stays open, and the lists' files found
// only along PATH.  Each run searches small files (or the sample's) under the
// script screen and writes what the search left behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "datafile/d4file.h"
#include "datafile/h4pool.h"
#include "datafile/i4index.h"
#include "datafile/w4window.h"
#include "mapview/m4search.h"
#include "mapview/m4state.h"
#include "platform/pckey.h"
#include "tests/common/dbf_fixture.h"
#include "tests/common/ndx_fixture.h"
#include "tests/common/script_run.h"

namespace {

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct street_row { std::string name, id, lon, lat, code; };

// Record order is not key order, so index order shows.
const std::vector<street_row> streets = {
    {"MAIN ST", "0000000000001", "080400000", "36900000", "51063"},
    {"ELM ST", "0000000000002", "080410000", "36910000", "51063"},
    {"OAK RD", "0000000000003", "080420000", "36920000", "51121"},
    {"ASH LN", "0000000000004", "080430000", "36930000", "51063"},
};

// TGSTREET, TGRISECT and TGRADDR in dir; street_width is STREET's width in
// TGSTREET.DBF.
void write_area(const std::string &dir, int street_width = 50,
                const std::string &elm_cross_lon = "080415000") {
    dbf_fixture s;
    s.fields = {{"STREET", 'C', street_width}, {"PLACE_NAME", 'C', 20}, {"STREET_ID", 'C', 13},
                {"LONG", 'C', 9}, {"LAT", 'C', 8}, {"SEG_CODE", 'C', 5}};
    ndx_fixture sx;
    sx.key_length = 5 + street_width;
    sx.expression = "SEG_CODE+STREET";
    int k = 0;
    for (const street_row &r : streets) {
        s.add({r.name, "FLOYD", r.id, r.lon, r.lat, r.code});
        sx.add(r.code + r.name, ++k);
    }
    ASSERT_TRUE(s.write(dir + "/TGSTREET.DBF"));
    ASSERT_TRUE(sx.write(dir + "/TGSTREET.NDX"));

    dbf_fixture i;
    i.fields = {{"CROSS_ST", 'C', 50}, {"STREET", 'C', 50}, {"STREET_ID", 'C', 13},
                {"LONG", 'C', 9}, {"LAT", 'C', 8}};
    i.add({"OAK RD", "ELM ST", "0000000000002", elm_cross_lon, "36915000"});
    i.add({"ELM ST", "MAIN ST", "0000000000001", "080405000", "36905000"});
    i.add({"MAIN ST", "ELM ST", "0000000000002", "080416000", "36916000"});
    ndx_fixture ix;
    ix.key_length = 63;
    ix.expression = "STREET_ID+CROSS_ST";
    ix.add("0000000000002OAK RD", 1);
    ix.add("0000000000001ELM ST", 2);
    ix.add("0000000000002MAIN ST", 3);
    ASSERT_TRUE(i.write(dir + "/TGRISECT.DBF"));
    ASSERT_TRUE(ix.write(dir + "/TGRISECT.NDX"));

    dbf_fixture a;
    a.fields = {{"FROM_ADDR", 'C', 9}, {"TO_ADDR", 'C', 9}, {"STREET", 'C', 50},
                {"STREET_ID", 'C', 13}, {"LONG", 'C', 9}, {"LAT", 'C', 8}};
    a.add({"      200", "      298", "ELM ST", "0000000000002", "080417000", "36917000"});
    a.add({"      100", "      198", "ELM ST", "0000000000002", "080418000", "36918000"});
    ndx_fixture ax;
    ax.key_length = 22;
    ax.expression = "STREET_ID+FROM_ADDR";
    ax.add("0000000000002      200", 1);
    ax.add("0000000000002      100", 2);
    ASSERT_TRUE(a.write(dir + "/TGRADDR.DBF"));
    ASSERT_TRUE(ax.write(dir + "/TGRADDR.NDX"));
}

// A 10 x 10 view (in millionths) whose west edge is 080450000 and north edge
// 36950000: every fixture position lies inside it.
void set_view(int32_t left = 80450000, int32_t top = 36950000) {
    current_view = {};
    current_view.left_lon = left;
    current_view.right_lon = left - 100000;
    current_view.top_lat = top;
    current_view.bottom_lat = top - 100000;
    current_view.lon_span = 100000;
    current_view.lat_span = 100000;
    current_view.centre_lon = left - 50000;
    current_view.centre_lat = top - 50000;
    current_view.scale_denom = 1234;
}

int open_count(entry_pool pool, bool (*is_open)(int16_t)) {
    if (pool == nullptr) return 0;
    int n = 0;
    for (int16_t k = 0; k < h4capacity(pool); ++k) n += is_open(k) ? 1 : 0;
    return n;
}

// What a search left: result, highlight, cursor request, view, files open.
struct search_run {
    int exit_code = -1;
    int rc = -9;
    std::string highlight;
    int32_t cursor_x = 0, lon = 0, lat = 0;
    int32_t left = 0, top = 0, centre_lon = 0, centre_lat = 0;
    bool previous_is_before = false;
    int files_open = -1, indexes_open = -1, selected_kept = -1;
    std::vector<std::vector<std::string>> texts;
    std::string err;
};

// Runs the search in dir with the given code; 'before' runs first (it may
// open files), 'path' (when not empty) becomes PATH.
search_run run_search(const std::string &dir, const std::string &script, const char *code,
                      std::function<void()> before = {}, const std::string &path = "") {
    std::string s;
    std::istringstream in(script);
    int texts = 0;
    for (std::string line; std::getline(in, line);) {
        if (line == "text") line = "text t" + std::to_string(++texts) + ".txt";
        s += line + "\n";
    }
    const script_result res = run_script(
        [code, before, path] {
            if (!path.empty()) setenv("PATH", path.c_str(), 1);
            d4startup();
            w4erase(-1);
            key = 0;
            set_view();
            std::memset(highlight_name, 0, sizeof highlight_name);
            std::memcpy(view_code, code, 6);
            cursor_x = 123;
            line_segment = {};
            if (before) before();
            const database_number selected = selected_database;
            const map_view start = current_view;
            previous_view = {};
            const int rc = street_search();
            std::ofstream out("result.txt");
            out << rc << '|' << highlight_name << '|' << cursor_x << ' ' << line_segment.from_lon
                << ' ' << line_segment.from_lat << ' ' << current_view.left_lon << ' '
                << current_view.top_lat << ' ' << current_view.centre_lon << ' '
                << current_view.centre_lat << ' '
                << (std::memcmp(&previous_view, &start, sizeof start) == 0 ? 1 : 0) << ' '
                << open_count(database_table, d4is_open) << ' '
                << open_count(index_table, i4is_open) << ' '
                << (selected >= 0 ? (selected_database == selected && d4is_open(selected) ? 1 : 0) : 1)
                << '\n';
            return 0;
        },
        s, dir);
    search_run r;
    r.exit_code = res.exit_code;
    r.err = res.err;
    const std::string text = slurp(dir + "/result.txt");
    const size_t a = text.find('|'), b = text.find('|', a + 1);
    if (a == std::string::npos || b == std::string::npos) return r;
    r.rc = std::atoi(text.substr(0, a).c_str());
    r.highlight = text.substr(a + 1, b - a - 1);
    std::istringstream rest(text.substr(b + 1));
    int prev = 0;
    rest >> r.cursor_x >> r.lon >> r.lat >> r.left >> r.top >> r.centre_lon >> r.centre_lat >> prev >>
        r.files_open >> r.indexes_open >> r.selected_kept;
    r.previous_is_before = prev == 1;
    for (int i = 1; i <= texts; ++i) {
        std::vector<std::string> lines;
        std::istringstream t(slurp(dir + "/t" + std::to_string(i) + ".txt"));
        for (std::string l; std::getline(t, l);) lines.push_back(l);
        lines.resize(25);
        r.texts.push_back(lines);
    }
    return r;
}

// The highlight holds STREET's first 36 characters, blanks included.
std::string pad36(std::string name) {
    name.resize(36, ' ');
    return name;
}

bool contains(const std::vector<std::string> &screen, const std::string &text) {
    for (const std::string &l : screen)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace

// The street list holds the streets of the view's code in key order; F10
// takes the street's own position (inside the view: no recentring) and name.
TEST(MapSearch, StreetListOfTheCodeInKeyOrder) {
    const std::string dir = dbf_temp_dir("search_list");
    write_area(dir);
    struct { const char *keys; const char *code; const char *name; int32_t lon; } cases[] = {
        {"key F10", "51063", "ASH LN", 80430000},
        {"key Down F10", "51063", "ELM ST", 80410000},
        {"key Ctrl-PgDn End F10", "51063", "MAIN ST", 80400000},
        {"key Ctrl-PgDn End F10", "51121", "OAK RD", 80420000},
    };
    for (const auto &c : cases) {
        const search_run r = run_search(dir, std::string("text\n") + c.keys + "\n", c.code);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.rc, 1) << c.keys;
        EXPECT_EQ(r.highlight, pad36(c.name));
        EXPECT_EQ(r.cursor_x, -1);
        EXPECT_EQ(r.lon, c.lon);
        EXPECT_EQ(r.left, 80450000);   // inside: the view stays
        EXPECT_TRUE(r.previous_is_before);
        EXPECT_EQ(r.files_open, 0);
        EXPECT_EQ(r.indexes_open, 0);
        ASSERT_EQ(r.texts.size(), 1u);
        EXPECT_TRUE(contains(r.texts[0], "STREET NAME SEARCH"));
        EXPECT_TRUE(contains(r.texts[0], "ESC: ABORT     F3: INTERSECTIONS    F4: ADDRESSES    F10: RETURN TO MAP"));
        EXPECT_EQ(contains(r.texts[0], "OAK RD"), std::strcmp(c.code, "51121") == 0);
    }
    dbf_remove_dir(dir);
}

// F3 and F4 list the chosen street's intersections and addresses under
// their titles; F10 there takes the entry's position and STREET.
TEST(MapSearch, IntersectionsAndAddressesOfTheChosenStreet) {
    const std::string dir = dbf_temp_dir("search_sub");
    write_area(dir);
    search_run r = run_search(dir, "key Down F3\ntext\nkey Down F10\n", "51063");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.rc, 1);
    ASSERT_EQ(r.texts.size(), 1u);
    EXPECT_TRUE(contains(r.texts[0], " INTERSECTIONS FOR ELM ST"));
    EXPECT_FALSE(contains(r.texts[0], "INTERSECTIONS FOR ELM ST "));
    EXPECT_TRUE(contains(r.texts[0], "ESC: ABORT                     F10: RETURN TO THIS INTERSECTION"));
    EXPECT_TRUE(contains(r.texts[0], "CROSS_ST"));   // field 1 only
    EXPECT_FALSE(contains(r.texts[0], "STREET_ID"));
    EXPECT_EQ(r.highlight, pad36("ELM ST"));                 // the second of ELM ST's two, by key
    EXPECT_EQ(r.lon, 80415000);
    EXPECT_EQ(r.files_open, 0);
    EXPECT_EQ(r.indexes_open, 0);

    r = run_search(dir, "key Down F4\ntext\nkey F10\n", "51063");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(contains(r.texts[0], " ADDRESSES FOR ELM ST"));
    EXPECT_TRUE(contains(r.texts[0], "ESC: ABORT                     F10: RETURN TO THIS ADDRESS"));
    EXPECT_TRUE(contains(r.texts[0], "FROM_ADDR"));
    EXPECT_TRUE(contains(r.texts[0], "TO_ADDR"));
    EXPECT_FALSE(contains(r.texts[0], "STREET_ID"));
    EXPECT_EQ(r.lon, 80418000);   // address 100 comes first by key
    EXPECT_EQ(r.files_open, 0);
    dbf_remove_dir(dir);
}

// Esc in a sub-list returns to the street list on the street chosen before;
// Esc there leaves no highlight, the view as it was and the cursor alone.
TEST(MapSearch, EscInASubListKeepsTheStreetAndInTheStreetListChangesNothing) {
    const std::string dir = dbf_temp_dir("search_esc");
    write_area(dir);
    search_run r = run_search(dir, "key Down Down F3 Esc\ntext\nkey F10\n", "51063");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.highlight, pad36("MAIN ST"));
    EXPECT_TRUE(contains(r.texts[0], "STREET NAME SEARCH"));

    r = run_search(dir, "key Down F4 Esc Esc\n", "51063");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.highlight, "");
    EXPECT_EQ(r.cursor_x, 123);
    EXPECT_EQ(r.left, 80450000);
    EXPECT_EQ(r.top, 36950000);
    EXPECT_TRUE(r.previous_is_before);
    EXPECT_EQ(r.files_open, 0);
    EXPECT_EQ(r.indexes_open, 0);
    dbf_remove_dir(dir);
}

// A view that drew no line leaves a code beginning with a blank: nothing is
// listed.
TEST(MapSearch, BlankCodeListsNothing) {
    const std::string dir = dbf_temp_dir("search_blank");
    write_area(dir);
    const search_run r = run_search(dir, "text\nkey Esc\n", " 1063");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.rc, 0);
    EXPECT_TRUE(contains(r.texts[0], "NO RECORDS FOUND"));
    EXPECT_EQ(r.files_open, 0);
    dbf_remove_dir(dir);
}

// Recentring: a position on any edge is inside; one millionth beyond it
// moves the view's centre onto the position.
TEST(MapSearch, RecentredOnlyFromOutsideTheView) {
    struct { int32_t lon, lat; bool moves; } cases[] = {
        {80450000, 36900000, false}, {80450001, 36900000, true},   // west edge
        {80350000, 36900000, false}, {80349999, 36900000, true},   // east edge
        {80400000, 36950000, false}, {80400000, 36950001, true},   // north edge
        {80400000, 36850000, false}, {80400000, 36849999, true},   // south edge
    };
    for (const auto &c : cases) {
        set_view();
        const map_view before = current_view;
        cursor_x = 5;
        search_goto(c.lon, c.lat);
        EXPECT_EQ(std::memcmp(&previous_view, &before, sizeof before), 0);
        EXPECT_EQ(cursor_x, -1);
        EXPECT_EQ(line_segment.from_lon, c.lon);
        EXPECT_EQ(line_segment.from_lat, c.lat);
        if (c.moves) {
            EXPECT_EQ(current_view.centre_lon, c.lon);
            EXPECT_EQ(current_view.centre_lat, c.lat);
            EXPECT_EQ(current_view.left_lon, c.lon + 50000);
            EXPECT_EQ(current_view.top_lat, c.lat + 50000);
        } else {
            EXPECT_EQ(std::memcmp(&current_view, &before, sizeof before), 0) << c.lon << ' ' << c.lat;
        }
    }
}

// The lists' files found only along PATH are listed in their index order.
TEST(MapSearch, FilesOnlyOnPathListInIndexOrder) {
    const std::string dir = dbf_temp_dir("search_path");
    const std::string data = dir + "/DATA";
    ASSERT_EQ(std::system(("mkdir -p " + data).c_str()), 0);
    write_area(data);
    const search_run r = run_search(dir, "key Down F3 F10\n", "51063", {}, data);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.highlight, pad36("ELM ST"));
    EXPECT_EQ(r.lon, 80416000);   // MAIN ST before OAK RD by key, record 3
    EXPECT_EQ(r.files_open, 0);
    EXPECT_EQ(r.indexes_open, 0);
    dbf_remove_dir(dir);
}

// A sub-list's missing file or index says so and counts as Esc (back to the
// street list); a missing street index ends the search.  The file selected
// before the search stays open and selected, and a street file open before
// the search stays open.
TEST(MapSearch, MissingFilesCountAsEscAndTouchNothingElse) {
    struct { const char *removed, *script, *message; int rc; int files; } cases[] = {
        {"TGRISECT.NDX", "key F3\ntext\nkey Esc\nkey F10\n", "CANNOT OPEN FILE TGRISECT.NDX", 1, 1},
        {"TGRADDR.DBF", "key F4\ntext\nkey Esc\nkey Esc\n", "CANNOT OPEN FILE TGRADDR.DBF", 0, 1},
        {"TGSTREET.NDX", "text\nkey Esc\n", "CANNOT OPEN FILE TGSTREET.NDX", 0, 1},
    };
    for (const auto &c : cases) {
        const std::string dir = dbf_temp_dir("search_missing");
        write_area(dir);
        dbf_fixture other;
        other.fields = {{"NAME", 'C', 10}};
        other.add({"KEEP"});
        ASSERT_TRUE(other.write(dir + "/TIGER1.DBF"));
        ASSERT_EQ(std::remove((dir + "/" + c.removed).c_str()), 0);
        const search_run r = run_search(dir, c.script, "51063", [] { (void)d4openfile("TIGER1.DBF"); });
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.rc, c.rc) << c.removed;
        ASSERT_EQ(r.texts.size(), 1u);
        EXPECT_TRUE(contains(r.texts[0], c.message)) << c.removed;
        EXPECT_EQ(r.files_open, c.files) << c.removed;
        EXPECT_EQ(r.selected_kept, 1) << c.removed;
        dbf_remove_dir(dir);
    }
    const std::string dir = dbf_temp_dir("search_preopen");
    write_area(dir);
    const search_run r = run_search(dir, "key Down F3 F10\n", "51063", [] { (void)d4openfile("TGSTREET.DBF"); });
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.files_open, 1);   // TGSTREET.DBF, open before, stays
    dbf_remove_dir(dir);
}

// STREET is taken by its width into the 36-character highlight; a chosen
// entry whose LONG holds no number leaves the view and the cursor alone.
TEST(MapSearch, StreetWidthsAndPositionsThatAreNoNumber) {
    {
        const std::string dir = dbf_temp_dir("search_width");
        write_area(dir, 4);
        const search_run r = run_search(dir, "key F10\n", "51063");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.highlight, "ASH ");
        dbf_remove_dir(dir);
    }
    {
        const std::string dir = dbf_temp_dir("search_nonumber");
        write_area(dir, 50, "       ");
        const search_run r = run_search(dir, "key Down F3 Down F10\n", "51063");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.rc, 1);
        EXPECT_EQ(r.highlight, pad36("ELM ST"));
        EXPECT_EQ(r.cursor_x, 123);
        EXPECT_EQ(r.lon, 0);
        EXPECT_EQ(r.left, 80450000);
        EXPECT_EQ(r.files_open, 0);
        dbf_remove_dir(dir);
    }
}

// The sample's street list of its one code holds exactly the TGSTREET.DBF
// records of that code (as dbfread counts them), first and last in key
// order: the bar stops on the last after count - 1 Downs, not before.
TEST(MapSearch, SampleListHoldsExactlyTheKeysOfItsCode) {
    const std::string dir = dbf_temp_dir("search_sample");
    const std::string src = std::string(HAZ_SOURCE_DIR) + "/sample/map";
    ASSERT_EQ(std::system(("cp " + src + "/TGSTREET.* " + dir + "/").c_str()), 0);
    const std::string py = "/usr/bin/python3 -c \"import dbfread\n"
                           "r=[x for x in dbfread.DBF('" + dir + "/TGSTREET.DBF') if x['SEG_CODE']=='51063']\n"
                           "k=sorted((x['SEG_CODE']+x['STREET'].upper()).ljust(55) for x in r)\n"
                           "print(len(r)); print(k[0][5:].rstrip()); print(k[-1][5:].rstrip())\" > " +
                           dir + "/count.txt";
    ASSERT_EQ(std::system(py.c_str()), 0);
    std::istringstream in(slurp(dir + "/count.txt"));
    std::string count_text, first, last;
    std::getline(in, count_text);
    std::getline(in, first);
    std::getline(in, last);
    const int count = std::atoi(count_text.c_str());
    ASSERT_GT(count, 19);
    auto downs = [](int n) {
        std::string s;
        for (int k = 0; k < n; ++k) s += (k % 40 == 0 ? "\nkey Down" : " Down");
        return s + "\n";
    };
    search_run r = run_search(dir, "key F10\n", "51063");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.highlight, pad36(first));
    r = run_search(dir, downs(count - 1) + "key F10\n", "51063");
    EXPECT_EQ(r.highlight, pad36(last));
    r = run_search(dir, downs(count + 3) + "key F10\n", "51063");
    EXPECT_EQ(r.highlight, pad36(last));
    r = run_search(dir, downs(count - 2) + "key F10\n", "51063");
    EXPECT_NE(r.highlight, pad36(last));
    EXPECT_EQ(r.files_open, 0);
    r = run_search(dir, "text\nkey Esc\n", "51121");
    EXPECT_TRUE(contains(r.texts[0], "NO RECORDS FOUND"));
    dbf_remove_dir(dir);
}
