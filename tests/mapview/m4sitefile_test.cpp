// The site-plan files: the number fields of a site object, the rebuilt
// location list (read back by python3-dbfread and Perl's XBase::Index), the
// location seek, and the icon images of ICONS.PIC.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "datafile/i4index.h"
#include "mapview/m4sitefile.h"
#include "platform/pcgraph.h"
#include "platform/pcscreen.h"
#include "tests/common/dbf_fixture.h"
#include "tests/common/ndx_check.h"
#include "tests/common/ndx_fixture.h"
#include "tests/common/script_run.h"

namespace {

namespace fs = std::filesystem;
// The path must be absolute: copy() and the icon tests read it after scratch has changed the
// working directory.
const std::string sample = std::string(HAZ_SOURCE_DIR) + "/sample/map";

// Runs a test body inside a scratch folder (the files are opened by their
// plain names), with PATH holding nothing of the suite's.
struct scratch {
    // The last two are what the destructor puts back. The working directory and PATH belong to the
    // whole process, so a change left behind would reach the tests that follow.
    std::string dir, old_cwd, old_path;
    // An unset PATH is kept as an empty string, and comes back as one. The old directory is read
    // before the change, since afterwards it could no longer be asked for.
    explicit scratch(const std::string &tag) {
        dir = dbf_temp_dir(tag);
        old_cwd = fs::current_path().string();
        const char *p = std::getenv("PATH");
        old_path = p ? p : "";
        ::setenv("PATH", "/usr/bin:/bin", 1);
        fs::current_path(dir);
    }
    // The order matters: the data files are closed while their folder still exists, and the
    // process steps back to its old directory before the folder is removed.
    ~scratch() {
        (void)d4closefiles();
        // The number belonged to a file just closed. Since location_db is global, the next test
        // would otherwise start with a stale number.
        location_db = -1;
        fs::current_path(old_cwd);
        ::setenv("PATH", old_path.c_str(), 1);
        dbf_remove_dir(dir);
    }
    void copy(const char *name) const { fs::copy_file(sample + "/" + name, dir + "/" + name); }
    // Copies the inventory, chemical and code tables with their indexes, and also an existing
    // STLOCTMP pair, because open_locations() opens the list before build_location_list() refills
    // it.
    void copy_location_files() const {
        for (const char *f : {"INVENLOC.DBF", "INL_I1.NDX", "CHMNAME1.DBF", "CH1_I1.NDX", "CODE.DBF",
                              "COD_I1.NDX", "STLOCTMP.DBF", "STLOCTMP.NDX"})
            copy(f);
    }
};

// The code is put between double quotes on a shell command line, so it may use only single quotes
// itself. It runs in the current folder, which is why plain file names work. On failure the
// interpreter's message is part of the answer and so shows up in the failed comparison.
std::string python(const std::string &code) {
    int status = 0;
    const std::string out = dbf_run("/usr/bin/python3 -c \"" + code + "\" 2>&1", &status);
    return status == 0 ? out : "python failed: " + out;
}

// Opens STLOCTMP.DBF and its index as the editor does.
void open_locations(const char *index = "STLOCTMP.NDX") {
    // A failed ASSERT here leaves only this helper, not the test that called it, so the caller
    // still runs on to its own checks.
    location_db = d4openfile("STLOCTMP.DBF");
    ASSERT_GE(location_db, 0);
    ASSERT_GE(i4openfile(index), 0);
}

// ------------------------------------------------------------ number fields

TEST(SiteFile, CornersAsDigitsFromTheFirstByteClampedToTheField) {
    uint8_t rec[site_object::RECORD];
    std::memset(rec, ' ', sizeof rec);
    const struct {
        int16_t value;
        const char *stored;   // three bytes
        int16_t back;
    } rows[] = {{5, "5\0\0", 5},     {639, "639", 639}, {0, "0\0\0", 0},
                {-3, "0\0\0", 0},    // below the field's range
                {1000, "999", 999},  // above it: never "100"
                {10, "10\0", 10}};   // y inside the heading band is stored as it is
    for (const auto &r : rows) {
        // The row's value goes to x1, x2 and y2 while y1 stays 10, so a write that strays into the
        // neighbouring field shows up as a wrong y1.
        site_corners c{r.value, 10, r.value, r.value};
        write_corners(rec, c);
        // Both strings are built with an explicit length of 3, so the zero bytes after a short
        // number are compared too. The value 5 must give the digit 5 and two zero bytes, not
        // blanks.
        EXPECT_EQ(std::string(reinterpret_cast<char *>(rec + site_object::X1), 3), std::string(r.stored, 3)) << r.value;
        EXPECT_EQ(std::string(reinterpret_cast<char *>(rec + site_object::Y1), 3), std::string("10\0", 3));
        site_corners back{};
        read_corners(rec, &back);
        EXPECT_EQ(back.x1, r.back);
        EXPECT_EQ(back.x2, r.back);
        EXPECT_EQ(back.y2, r.back);
        EXPECT_EQ(back.y1, 10);
    }
    // Fields written by others: digits up to the first other byte.
    const struct {
        const char *field;
        int16_t value;
    } reads[] = {{"5\0x", 5}, {"   ", 0}, {"12a", 12}, {"639", 639}, {"\0\0\0", 0}};
    for (const auto &r : reads) {
        // The bytes are put straight into the field, past write_corners(), to give read_corners()
        // input it would not meet from its own writer. For example, 12a must read as 12 and three
        // blanks as 0.
        std::memcpy(rec + site_object::X2, r.field, 3);
        site_corners back{};
        read_corners(rec, &back);
        EXPECT_EQ(back.x2, r.value) << r.field;
    }
    // The page "%02d"; the icon number like the corners in its two bytes.
    write_site_page(rec, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(rec + site_object::PAGE), 2), "03");
    write_site_page(rec, 99);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(rec + site_object::PAGE), 2), "99");
    // One digit leaves a zero byte behind it, but 16 fills both bytes and has no terminator. The
    // reader must therefore be told the width and stop there.
    write_site_number(rec + site_object::ICON_NO, 2, 7);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(rec + site_object::ICON_NO), 2), std::string("7\0", 2));
    EXPECT_EQ(read_site_number(rec + site_object::ICON_NO, 2), 7);
    write_site_number(rec + site_object::ICON_NO, 2, 16);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(rec + site_object::ICON_NO), 2), "16");
}

// ------------------------------------------------------------ location list

// Facility 00001 of the sample: ammonia in two places with different codes
// and chlorine in one.
TEST(SiteFile, LocationListOfTheSampleFacility) {
    pc_start();
    scratch s("m4sitefile_list");
    s.copy_location_files();
    open_locations();
    // Six bytes are the five digits and the terminating zero.
    std::memcpy(facility_id, "00001", 6);
    ASSERT_EQ(build_location_list(), 1);
    // The list must still be open under the number it had, while the three tables checked below,
    // which the caller had not opened, must be closed again.
    EXPECT_EQ(d4choose(location_db), location_db);
    EXPECT_LT(d4named("INVENLOC.DBF"), 0);
    EXPECT_LT(d4named("CODE.DBF"), 0);
    EXPECT_LT(d4named("CHMNAME1.DBF"), 0);
    (void)d4closefiles();
    location_db = -1;

    // The files are closed first, so dbfread sees what reached the disk. The rows come in record
    // order, not key order: AMMONIA is both the first and the third.
    EXPECT_EQ(python("from dbfread import DBF\n"
                     "for r in DBF('STLOCTMP.DBF'):\n"
                     "    print('|'.join(r[k] for k in ('CHEMID','CHEM_NAME','CAS','STOR_CODES','TYP_TEXT','PRS_TEXT','TMP_TEXT','RESERVED','STORGE_LOC')))\n"),
              "00001|AMMONIA|7664-41-7|D14|STEEL DRUM|AMBIENT PRESSURE|AMBIENT TEMPERATURE||WAREHOUSE, NORTH WALL\n"
              "00002|CHLORINE|7782-50-5|A14|ABOVE GROUND TANK|AMBIENT PRESSURE|AMBIENT TEMPERATURE||TANK FARM BEHIND SHOP\n"
              "00001|AMMONIA|7664-41-7|A14|ABOVE GROUND TANK|AMBIENT PRESSURE|AMBIENT TEMPERATURE||TANK FARM BEHIND SHOP\n");
    // The unwritten ten bytes are blanks, not zeros.
    const std::string b = dbf_slurp("STLOCTMP.DBF");
    const size_t first = static_cast<size_t>(dbf_stored_header_length(b));
    ASSERT_GE(b.size(), first + 3 * 210);
    // Offset 130 is the deletion flag plus the seven fields before RESERVED: 1 + 5 + 20 + 11 + 3 +
    // 30 + 30 + 30. With RESERVED's 10 and STORGE_LOC's 70 the record comes to 210 bytes.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(b.substr(first + 210 * static_cast<size_t>(k) + 130, 10), std::string(10, ' '));
    bool ran = false;
    const auto entries = ndx_xbase_entries("STLOCTMP.NDX", &ran);
    ASSERT_TRUE(ran);
    ASSERT_EQ(entries.size(), 3u);
    // A key is CHEMID, the three codes and the first 30 characters of the place, 38 in all. Record
    // 3 leads because A14 sorts before D14 for the same chemical.
    EXPECT_EQ(entries[0], std::make_pair(std::string("00001A14TANK FARM BEHIND SHOP         "), 3));
    EXPECT_EQ(entries[1], std::make_pair(std::string("00001D14WAREHOUSE, NORTH WALL         "), 1));
    EXPECT_EQ(entries[2], std::make_pair(std::string("00002A14TANK FARM BEHIND SHOP         "), 2));
}

// An unknown chemical is left out; an unknown code leaves its text blank.
TEST(SiteFile, LocationListLeavesOutUnknownChemicalsAndBlanksUnknownCodes) {
    pc_start();
    scratch s("m4sitefile_unknown");
    s.copy_location_files();
    dbf_fixture inv;
    inv.fields = {{"FACLROUTID", 'C', 5}, {"CHEMID", 'C', 5}, {"QTY_CODE", 'C', 1}, {"STORGE_TYP", 'C', 1},
                  {"STORGE_PRS", 'C', 1}, {"STORGE_TMP", 'C', 1}, {"STORGE_LOC", 'C', 70}};
    // Three cases in one table: a chemical that is not in the chemical list, a known chemical with
    // unknown type and temperature codes, and a record of another facility that must not be picked
    // up.
    inv.add({"00007", "99999", "1", "A", "1", "4", "NOWHERE"});
    inv.add({"00007", "00002", "1", "Z", "1", "9", "BARN"});
    inv.add({"00008", "00001", "1", "A", "1", "4", "OTHER FACILITY"});
    ASSERT_TRUE(inv.write("INVENLOC.DBF"));
    ndx_fixture ndx;
    ndx.key_length = 5;
    ndx.expression = "FACLROUTID";
    // The facility's key occurs twice, so the rebuild has to go on past the first match, which is
    // the record left out, and stop before 00008.
    ndx.add("00007", 1), ndx.add("00007", 2), ndx.add("00008", 3);
    ASSERT_TRUE(ndx.write("INL_I1.NDX"));
    open_locations();
    std::memcpy(facility_id, "00007", 6);
    ASSERT_EQ(build_location_list(), 1);
    (void)d4closefiles();
    location_db = -1;
    // The codes Z, 1 and 9 are stored as Z19 even though only the pressure code 1 has a text.
    // TYP_TEXT and TMP_TEXT stay blank, and the record is kept.
    EXPECT_EQ(python("from dbfread import DBF\n"
                     "for r in DBF('STLOCTMP.DBF'):\n"
                     "    print('|'.join(r[k] for k in ('CHEMID','STOR_CODES','TYP_TEXT','PRS_TEXT','TMP_TEXT','STORGE_LOC')))\n"),
              "00002|Z19||AMBIENT PRESSURE||BARN\n");
}

// Every way the list cannot be rebuilt answers 0 and leaves STLOCTMP.DBF's
// bytes as they were (the previous facility's list); a file the caller had
// open stays open.
TEST(SiteFile, LocationListFailuresLeaveTheOldList) {
    pc_start();
    const struct {
        const char *what, *facility;
        const char *remove;       // file taken away, or ""
        bool short_inventory;     // INVENLOC records of 84 bytes
    } rows[] = {{"no locations", "00009", "", false},
                {"CHMNAME1 missing", "00001", "CHMNAME1.DBF", false},
                {"CH1_I1 missing", "00001", "CH1_I1.NDX", false},
                {"CODE missing", "00001", "CODE.DBF", false},
                {"COD_I1 missing", "00001", "COD_I1.NDX", false},
                {"INL_I1 missing", "00001", "INL_I1.NDX", false},
                {"short INVENLOC records", "00001", "", true}};
    for (const auto &r : rows) {
        scratch s("m4sitefile_fail");
        s.copy_location_files();
        open_locations();
        // The old list is made for another facility than most rows ask for next, so a list that
        // was rebuilt after all would differ from the bytes saved below.
        std::memcpy(facility_id, "00002", 6);
        ASSERT_EQ(build_location_list(), 1) << r.what;
        (void)d4closefiles();
        const std::string dbf = dbf_slurp("STLOCTMP.DBF"), ndx = dbf_slurp("STLOCTMP.NDX");
        ASSERT_GT(dbf_stored_count(dbf), 0);
        if (r.remove[0] != '\0') fs::remove(r.remove);
        if (r.short_inventory) {
            dbf_fixture inv;
            // STORGE_LOC is 69 wide instead of 70, which makes the record 1 + 5 + 5 + 4 + 69 = 84
            // bytes, one short of the full 85.
            inv.fields = {{"FACLROUTID", 'C', 5}, {"CHEMID", 'C', 5}, {"QTY_CODE", 'C', 1}, {"STORGE_TYP", 'C', 1},
                          {"STORGE_PRS", 'C', 1}, {"STORGE_TMP", 'C', 1}, {"STORGE_LOC", 'C', 69}};
            inv.add({"00001", "00001", "1", "A", "1", "4", "SHED"});
            ASSERT_TRUE(inv.write("INVENLOC.DBF"));
        }
        // In a child: the library's report of a failed open waits for a
        // key.  CODE.DBF open before the rebuild stays open after it.
        const std::string facility = r.facility;
        const script_result run = run_script(
            [&facility]() -> int {
                pc_start();
                // One row removes CODE.DBF, and there nothing can be held open beforehand, so the
                // check that it stays open is skipped.
                const bool code_there = fs::exists("CODE.DBF");
                const database_number code = code_there ? d4openfile("CODE.DBF") : -1;
                location_db = d4openfile("STLOCTMP.DBF");
                if (location_db < 0 || i4openfile("STLOCTMP.NDX") < 0) return 100;
                std::memcpy(facility_id, facility.c_str(), 6);
                const int answer = build_location_list();
                const bool kept = !code_there || d4is_open(code);
                const bool closed = d4named("INVENLOC.DBF") < 0 && d4named("CHMNAME1.DBF") < 0;
                (void)d4closefiles();
                // The exit code tells the failures apart: 1 for a list that was rebuilt, 10 for
                // CODE.DBF closed under the caller, 20 for a source table left open. They add up,
                // so 30 means both of the last two. Only 0 passes, and 100 above means the list
                // itself did not open.
                return answer + (kept ? 0 : 10) + (closed ? 0 : 20);
            },
            "key Esc\nkey Esc\nkey Esc\nkey Esc\n", s.dir);
        EXPECT_EQ(run.exit_code, 0) << r.what << "\n" << run.err;
        // Comparing with == inside EXPECT_TRUE keeps the binary contents of the files out of a
        // failure message.
        EXPECT_TRUE(dbf_slurp("STLOCTMP.DBF") == dbf) << r.what;
        EXPECT_TRUE(dbf_slurp("STLOCTMP.NDX") == ndx) << r.what;
    }
}

// ------------------------------------------------------------ location seek

TEST(SiteFile, LocationSeekFindsOnlyTheWholeThirtyEightCharacters) {
    pc_start();
    scratch s("m4sitefile_seek");
    dbf_fixture loc;
    loc.fields = {{"CHEMID", 'C', 5},    {"CHEM_NAME", 'C', 20}, {"CAS", 'C', 11},
                  {"STOR_CODES", 'C', 3}, {"TYP_TEXT", 'C', 30}, {"PRS_TEXT", 'C', 30},
                  {"TMP_TEXT", 'C', 30},  {"RESERVED", 'C', 10}, {"STORGE_LOC", 'C', 70}};
    // Longer than the 30 characters that go into the key. The cut falls after the comma behind BAY
    // 4 OF 6, so a search can match only up to there.
    const std::string far = "LOADING DOCK EAST, BAY 4 OF 6, NEXT TO THE SCALE";
    loc.add({"00001", "AMMONIA", "7664-41-7", "A14", "", "", "", "", "PUMP HOUSE"});
    loc.add({"00002", "CHLORINE", "7782-50-5", "A14", "", "", "", "", far});
    ASSERT_TRUE(loc.write("STLOCTMP.DBF"));
    auto pad = [](std::string t, size_t n) { t.resize(n, ' '); return t; };
    const struct {
        const char *file, *expression;
        int length;
    } indexes[] = {{"S38.NDX", "CHEMID+STOR_CODES+SUBSTR(STORGE_LOC,1,30)", 38},
                   {"S78.NDX", "CHEMID+STOR_CODES+STORGE_LOC", 78},
                   {"S5.NDX", "CHEMID", 5}};
    // Each index is cut from the same full text, so only the key length differs. The 38-character
    // search text equals a whole key of S38, is the leading part of a key in S78, and is longer
    // than a key of S5.
    for (const auto &x : indexes) {
        ndx_fixture n;
        n.key_length = x.length;
        n.expression = x.expression;
        n.add(("00001A14" + pad("PUMP HOUSE", 70)).substr(0, static_cast<size_t>(x.length)), 1);
        n.add(("00002A14" + pad(far, 70)).substr(0, static_cast<size_t>(x.length)), 2);
        ASSERT_TRUE(n.write(x.file));
    }
    // A marker's record: OBJ_TEXT ended by a zero byte reads as blanks.
    uint8_t rec[site_object::RECORD];
    std::memset(rec, ' ', sizeof rec);
    std::memcpy(rec + site_object::CHEMID, "00001", 5);
    std::memcpy(rec + site_object::STOR_CODES, "A14", 3);
    // Eleven bytes are the ten letters and a zero. The blanks from the memset follow it, and
    // location_seek_text() must still give 30 characters padded with blanks.
    std::memcpy(rec + site_object::OBJ_TEXT, "PUMP HOUSE\0", 11);
    char pump[site_location::KEY + 1];
    location_seek_text(rec, pump);
    EXPECT_EQ(std::string(pump), "00001A14" + pad("PUMP HOUSE", 30));
    EXPECT_EQ(std::strlen(pump), 38u);
    const std::string far_text = "00002A14" + far.substr(0, 30);
    const std::string near_text = "00002A14" + pad("LOADING DOCK", 30);
    const std::string other_codes = "00001D14" + pad("PUMP HOUSE", 30);
    const struct {
        const char *index;
        std::string text;
        int16_t found;
        record_number record;
    } rows[] = {{"S38.NDX", pump, 1, 1},       {"S38.NDX", far_text, 1, 2},
                {"S38.NDX", near_text, 0, 0},  {"S38.NDX", other_codes, 0, 0},
                {"S78.NDX", pump, 1, 1},       {"S78.NDX", far_text, 1, 2},
                {"S78.NDX", near_text, 0, 0},  {"S5.NDX", pump, 0, 0}};
    for (const auto &r : rows) {
        open_locations(r.index);
        // With S5 the chemical 00001 is in the index, yet the seek must answer 0: a key of five
        // characters cannot tell one storage place from another.
        EXPECT_EQ(location_index_fits(), std::string(r.index) != "S5.NDX") << r.index;
        EXPECT_EQ(find_location(r.text.c_str()), r.found) << r.index << " " << r.text;
        // The current record is checked only after a hit. A miss makes no promise here about where
        // the file stands.
        if (r.found) {
            EXPECT_EQ(d4current(), r.record) << r.index << " " << r.text;
        }
        (void)d4closefiles();
        location_db = -1;
    }
}

// ------------------------------------------------------------ icons

std::string icons_file(int16_t n, const std::vector<std::string> &images) {
    // The file is a 16-bit image size N, low byte first, followed by the images without anything
    // between them. N counts bytes per image, not images.
    std::string b;
    b += static_cast<char>(static_cast<uint16_t>(n) & 0xFF);
    b += static_cast<char>(static_cast<uint16_t>(n) >> 8);
    for (const std::string &i : images) b += i;
    return b;
}

// A blank 10 x 10 image of 84 bytes, or one whose header says w x h.
std::string image(int w = 10, int h = 10, size_t bytes = 84) {
    // The header holds width - 1 and height - 1 as 16-bit numbers, low byte first, so 10 x 10 is
    // stored as 9 and 9. The byte count is separate from w and h on purpose: a header can then
    // claim more than the image holds.
    std::string i(bytes, '\0');
    i[0] = static_cast<char>((w - 1) & 0xFF), i[1] = static_cast<char>((w - 1) >> 8);
    i[2] = static_cast<char>((h - 1) & 0xFF), i[3] = static_cast<char>((h - 1) >> 8);
    return i;
}

// Counts the filled slots from 0 up. The loader must stop at the first image it refuses, so a
// filled slot behind an empty one is reported as -1, which matches no expected count.
int loaded(void) {
    int n = 0;
    while (n < SITE_ICONS && icon_table[n] != nullptr) ++n;
    for (int k = n; k < SITE_ICONS; ++k)
        if (icon_table[k] != nullptr) return -1;   // a hole: never
    return n;
}

int failing_after = -1;
// Counts down on each call and fails the one that finds 0. With 5, five allocations succeed and
// the sixth returns null; after that the counter is negative and calls succeed again. The starting
// value -1 therefore fails none.
void *fail_allocation(uint32_t bytes) {
    if (failing_after-- == 0) return nullptr;
    return std::malloc(bytes);
}

TEST(SiteFile, IconsLoadedWithTheirSizesChecked) {
    pc_start();
    scratch s("m4sitefile_icons");
    const std::string shipped = dbf_slurp(sample + "/ICONS.PIC");
    ASSERT_EQ(shipped.size(), 2u + 17u * 84u);
    std::vector<std::string> sixteen(16, image());
    const struct {
        const char *what;
        std::string file;
        // Slots filled from 0 up to the first refused image. A bad image 2 gives 2 although a good
        // one follows, and 21 images give 20 because the table is full.
        int slots;
    } rows[] = {
        {"the shipped 17", shipped, 17},
        {"a truncated last image", shipped.substr(0, shipped.size() - 1), 16},
        {"N 0", icons_file(0, {image()}), 0},
        {"N 3", icons_file(3, {"abcdefgh"}), 0},
        {"N 40,000 as 16 bits", icons_file(static_cast<int16_t>(40000), {std::string(80000, '\0')}), 0},
        {"image 0 wider than N", icons_file(84, {image(99, 10), image()}), 0},
        {"image 2 taller than N", icons_file(84, {image(), image(), image(10, 11), image()}), 2},
        {"an image smaller than N", icons_file(100, {image(10, 10, 100), image(1, 1, 100)}), 2},
        {"21 images", icons_file(84, std::vector<std::string>(21, image())), 20},
        {"no image", icons_file(84, {}), 0},
        {"a header alone", "\x54", 0},
    };
    for (const auto &r : rows) {
        dbf_spit("ICONS.PIC", r.file);
        // Nothing is freed between rows, so each load must also clear what the last one left: the
        // row with N 0 expects 0 right after one that filled 16 slots.
        load_site_icons();
        EXPECT_EQ(loaded(), r.slots) << r.what;
    }
    // No file: every slot null again (the images before are given back).
    dbf_spit("ICONS.PIC", shipped);
    load_site_icons();
    ASSERT_EQ(loaded(), 17);
    fs::remove("ICONS.PIC");
    load_site_icons();
    EXPECT_EQ(loaded(), 0);
    // A failed allocation ends the loading there.
    dbf_spit("ICONS.PIC", shipped);
    site_icon_allocate = fail_allocation;
    failing_after = 5;
    load_site_icons();
    // The hook is global, so plain malloc is put back before anything else can load icons.
    site_icon_allocate = [](uint32_t bytes) { return std::malloc(bytes); };
    EXPECT_EQ(loaded(), 5);
    free_site_icons();
}

// Icon numbers outside 0..19 and empty slots draw nothing; the chemical
// marker draws in XOR.
TEST(SiteFile, IconDrawingNeedsANumberInRangeAndAnImage) {
    pc_start();
    scratch s("m4sitefile_draw");
    s.copy("ICONS.PIC");
    load_site_icons();
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    ASSERT_GE(driver, 0);
    // Counts the pixels that are not background in the top left 40 x 40, the area around the
    // drawing position 10, 10.
    auto lit = [] {
        int n = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) n += getpixel(x, y) != 0;
        return n;
    };
    // -1, 20 and 25 are outside the table, and 17 and 19 are slots the sample's 17 images leave
    // empty. Slot 3 does hold an image, but drawing it must light no pixel either.
    for (int32_t k : {-1, 20, 25, 17, 19, 3}) {
        draw_site_icon(k, 10, 10);
        EXPECT_EQ(lit(), 0) << k;
    }
    EXPECT_EQ(site_icon(CHEMICAL_MARKER), icon_table[12]);
    draw_site_icon(CHEMICAL_MARKER, 10, 10);
    EXPECT_GT(lit(), 20);
    EXPECT_EQ(getpixel(15, 10), 14u);   // the flask's yellow neck
    // Drawing a second time in XOR at the same place takes the marker away again: colour 14 over 0
    // gives 14, and 14 over 14 gives 0.
    draw_site_icon(CHEMICAL_MARKER, 10, 10);
    EXPECT_EQ(lit(), 0);
    closegraph();
    free_site_icons();
}

}  // namespace
