// Overlay object definitions: the load by field name (any field order, a
// missing field blank, COLOR blank -> "15", related objects off, sorted by
// name, full-width slots), the plot list, the save in place into the file the
// load found on the PATH with its backup and restore, more than 291 objects,
// the overlay number rule, the overlay files' number formats, and the
// sample's FACILITIES key.  Files written are read back by python3-dbfread.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "datafile/c4date.h"
#include "datafile/d4file.h"
#include "datafile/d4pack.h"
#include "datafile/d4record.h"
#include "datafile/f4field.h"
#include "datafile/i4index.h"
#include "mapview/m4objects.h"
#include "mapview/m4start.h"
#include "mapview/m4state.h"
#include "platform/pcscreen.h"
#include "tests/common/dbf_fixture.h"
#include "tests/common/ndx_fixture.h"
#include "tests/common/script_run.h"

namespace {

namespace fs = std::filesystem;
const std::string source_dir = HAZ_SOURCE_DIR;

// The thirteen fields, deliberately not in the usual order; 'drop' leaves
// one field out of the file.
dbf_fixture objects_file(const std::string &drop = "") {
    dbf_fixture f;
    const dbf_field all[] = {{"ICON_IMAGE", 'C', 100}, {"COLOR", 'C', 2},   {"OBJNAME", 'C', 25},
                             {"OBJTYPE", 'C', 7},      {"FILENAME", 'C', 12}, {"INDEXNAME", 'C', 12},
                             {"LABELFIELD", 'C', 11},  {"LABEL_LEN", 'C', 2}, {"OBJ_RELATD", 'C', 25},
                             {"RELATD_FLD", 'C', 11},  {"DISP_ICON", 'C', 1}, {"DISP_LABEL", 'C', 1},
                             {"POLY_FILL", 'C', 1}};
    for (const dbf_field &d : all)
        if (d.name != drop) f.fields.push_back(d);
    return f;
}

// One object row: name, type, file, related parent, colour.
void add_object(dbf_fixture &f, const std::string &name, const std::string &type,
                const std::string &file, const std::string &parent, const std::string &colour) {
    std::vector<std::string> v;
    for (const dbf_field &d : f.fields) {
        if (d.name == "OBJNAME") v.push_back(name);
        else if (d.name == "OBJTYPE") v.push_back(type);
        else if (d.name == "FILENAME") v.push_back(file);
        else if (d.name == "OBJ_RELATD") v.push_back(parent);
        else if (d.name == "COLOR") v.push_back(colour);
        else if (d.name == "ICON_IMAGE") v.push_back("1");
        else if (d.name == "DISP_ICON" || d.name == "DISP_LABEL") v.push_back("Y");
        else v.push_back("");
    }
    f.add(v);
}

std::string python(const std::string &code) {
    const std::string py = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    int status = 0;
    const std::string out = dbf_run(py + " -c \"" + code + "\" 2>&1", &status);
    return status == 0 ? out : "python failed: " + out;
}

bool have_dbfread() { return python("import dbfread").empty(); }

// OBJNAME|COLOR|ICON length of every record, one a line.
std::string read_objects(const std::string &path) {
    return python("from dbfread import DBF\n"
                  "for r in DBF('" + path + "'):\n"
                  "    print(r['OBJNAME'] + '|' + r['COLOR'] + '|' + str(len(r['ICON_IMAGE'])))\n");
}

void load_from(const std::string &path) {
    ASSERT_GE(d4openfile(path.c_str()), 0);
    ASSERT_EQ(overlay_objects("LOAD"), 0);
}

TEST(ObjectLoad, ByNameSortedColouredRelatedOffAndThePlotList) {
    pc_start();
    const std::string dir = dbf_temp_dir("objload");
    dbf_fixture f = objects_file("LABELFIELD");
    add_object(f, "FIRE STATIONS", "POINT", "", "", "");
    add_object(f, "ROUTES", "LINES", "FACILITY.DBF", "", "13");
    add_object(f, "FACILITIES", "POINT", "FACILITY.DBF", "", "12");
    add_object(f, "TANKS", "RELATED", "TANKS.DBF", "FACILITIES", "2");
    add_object(f, "ZONES", "POLYGON", "ZONES.DBF", "", "3");
    add_object(f, "HIDDEN ZONES", "POLYGON", "HIDDEN.DBF", "ZONES", "3");
    ASSERT_TRUE(f.write(dir + "/OBJECTS.DBF"));
    load_from(dir + "/OBJECTS.DBF");
    EXPECT_LT(d4named((dir + "/OBJECTS.DBF").c_str()), 0) << "the load closes the file";
    ASSERT_EQ(object_count(), 6);
    const char *order[] = {"FACILITIES", "FIRE STATIONS", "HIDDEN ZONES", "ROUTES", "TANKS", "ZONES"};
    for (int i = 0; i < 6; ++i) {
        const object_def &o = object_table[size_t(i)];
        EXPECT_EQ(std::string(o.OBJNAME).substr(0, std::strlen(order[i])), order[i]);
        EXPECT_EQ(std::strlen(o.OBJNAME), 25u);
        EXPECT_EQ(std::strlen(o.ICON_IMAGE), 100u);
        EXPECT_EQ(std::string(o.LABELFIELD), std::string(11, ' ')) << "a field the file lacks is blank";
    }
    EXPECT_STREQ(object_table[1].COLOR, "15");
    EXPECT_EQ(object_table[2].display_on, 0);
    EXPECT_EQ(object_table[4].display_on, 0);
    EXPECT_EQ(object_table[0].display_on, 1);
    // Displayed polygons' files first, one slot per file, hidden objects out.
    ASSERT_EQ(plot_file_count(), 2);
    EXPECT_STREQ(plot_files[0].name, "ZONES.DBF   ");
    EXPECT_STREQ(plot_files[1].name, "FACILITY.DBF");
    EXPECT_EQ(object_colour(object_table[1]), 15);
    free_object_tables();
    dbf_remove_dir(dir);
}

// The colour and label length read from the slots, whatever the file held.
TEST(ObjectLoad, ColourAndLabelLengthFromTheirTexts) {
    struct row { const char *colour, *len; int want_colour, want_len; } rows[] = {
        {"12", "20", 12, 20}, {" 1", " 5", 1, 5}, {"0 ", "25", 15, 20},
        {"16", "-3", 15, 0}, {"AB", "XX", 15, 0}, {"15", "  ", 15, 0},
    };
    for (const row &r : rows) {
        object_def o;
        object_clear(&o);
        std::memcpy(o.COLOR, r.colour, 2);
        std::memcpy(o.LABEL_LEN, r.len, 2);
        EXPECT_EQ(object_colour(o), r.want_colour) << r.colour;
        EXPECT_EQ(object_label_len(o), r.want_len) << r.len;
    }
}

// Three hundred objects (past the 291 a 64 KB block held) load, and a save
// writes every one back.  The save goes to the file the load opened through
// the PATH, not to the current directory, with the old file kept beside it.
TEST(ObjectSave, InPlaceOnThePathWithABackupAndThreeHundredObjects) {
    if (!have_dbfread()) GTEST_SKIP() << "python3-dbfread not installed";
    const std::string data = dbf_temp_dir("objsave_data");
    const std::string work = dbf_temp_dir("objsave_work");
    dbf_fixture f = objects_file();
    for (int i = 0; i < 300; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "OBJECT %03d", 299 - i);
        add_object(f, name, "POINT", "", "", i == 7 ? "" : "4");
    }
    ASSERT_TRUE(f.write(data + "/OBJECTS.DBF"));
    const std::string before = dbf_slurp(data + "/OBJECTS.DBF");
    const script_result r = run_script(
        [&]() {
            ::setenv("PATH", data.c_str(), 1);
            if (m4open_on_path("OBJECTS.DBF", -10, nullptr) < 0) return 2;
            if (overlay_objects("LOAD") != 0 || object_count() != 300) return 3;
            object_table[0].COLOR[0] = '9';
            object_table[0].COLOR[1] = ' ';
            objects_changed = true;
            return overlay_objects("SAVE") == 0 ? 0 : 4;
        },
        "", work);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_FALSE(fs::exists(work + "/OBJECTS.DBF"));
    EXPECT_EQ(dbf_slurp(data + "/OBJECTS.BAK"), before);
    const std::string got = read_objects(data + "/OBJECTS.DBF");
    std::string want;
    for (int i = 0; i < 300; ++i) {
        char line[64];
        const int k = 299 - i;   // file order was reversed: the save is sorted
        std::snprintf(line, sizeof line, "OBJECT %03d|%s|1\n", i, i == 0 ? "9" : (k == 7 ? "15" : "4"));
        want += line;
    }
    EXPECT_EQ(got, want);
    dbf_remove_dir(data);
    dbf_remove_dir(work);
}

// A write that fails halfway (the file size limit stops the appends) puts
// the old definitions back and says they were not saved; a directory in
// which no backup can be made is not written at all.
TEST(ObjectSave, FailedWritesLeaveTheOldFile) {
    const std::string dir = dbf_temp_dir("objfail");
    dbf_fixture f = objects_file();
    for (int i = 0; i < 5; ++i) add_object(f, "OBJECT " + std::to_string(i), "POINT", "", "", "4");
    ASSERT_TRUE(f.write(dir + "/OBJECTS.DBF"));
    const std::string before = dbf_slurp(dir + "/OBJECTS.DBF");
    const script_result r = run_script(
        [&]() {
            if (d4openfile("OBJECTS.DBF") < 0 || overlay_objects("LOAD") != 0) return 2;
            object_def extra = object_table[0];
            for (int i = 0; i < 50; ++i) object_table.push_back(extra);
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit lim{};
            lim.rlim_cur = lim.rlim_max = rlim_t(before.size() + 200);
            ::setrlimit(RLIMIT_FSIZE, &lim);
            return overlay_objects("SAVE") == -1 ? 0 : 3;
        },
        "key Enter\nkey Enter\nkey Enter\nkey Enter\n", dir);
    std::string shown;
    for (const std::string &l : r.screen) shown += l + "\n";
    EXPECT_EQ(r.exit_code, 0) << r.out << shown;
    EXPECT_NE(r.out.find("the object definitions were not saved"), std::string::npos) << r.out;
    EXPECT_EQ(dbf_slurp(dir + "/OBJECTS.DBF"), before);

    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
        fs::remove(dir + "/OBJECTS.BAK");
        const script_result ro = run_script(
            [&]() {
                if (d4openfile("OBJECTS.DBF") < 0 || overlay_objects("LOAD") != 0) return 2;
                object_table.pop_back();
                return overlay_objects("SAVE") == -1 ? 0 : 3;
            },
            "key Enter\nkey Enter\nkey Enter\n", dir);
        EXPECT_EQ(ro.exit_code, 0) << ro.out;
        EXPECT_NE(ro.out.find("problem opening objects.dbf"), std::string::npos) << ro.out;
        EXPECT_EQ(dbf_slurp(dir + "/OBJECTS.DBF"), before);
        ::chmod(dir.c_str(), 0755);
    }
    dbf_remove_dir(dir);
}

// OVERLAYS.DBF with the given numbers (a leading '*' marks a record deleted)
// and its index on OVRNUMBER.
void overlays_with(const std::string &dir, const std::vector<std::string> &numbers) {
    dbf_fixture f;
    f.fields = {{"OBJNAME", 'C', 25}, {"OVRNUMBER", 'C', 8}, {"OBJTYPE", 'C', 7},
                {"LONG", 'C', 9},     {"LAT", 'C', 8},       {"OVRLABEL", 'C', 20},
                {"KEYVAL", 'C', 50},  {"FREE_STAND", 'C', 1}, {"NUM_POINTS", 'C', 6}};
    ndx_fixture x;
    x.key_length = 8;
    x.expression = "OVRNUMBER";
    int32_t n = 0;
    for (std::string s : numbers) {
        const bool deleted = !s.empty() && s[0] == '*';
        if (deleted) s = s.substr(1);
        f.add({"FACILITIES", s, "POINT", " 80314457", "36912132", "", "", "1", "000001"}, deleted);
        x.add(s, ++n);
    }
    ASSERT_EQ(f.record_length(), OVR_RECORD);
    ASSERT_TRUE(f.write(dir + "/OVERLAYS.DBF"));
    ASSERT_TRUE(x.write(dir + "/OVERLAYS.NDX"));
}

TEST(OverlayNumber, RuleTable) {
    pc_start();
    struct row {
        std::vector<std::string> numbers;
        const char *map_id;
        int16_t rc;
        const char *want;
        record_number rewrite;
    } rows[] = {
        {{}, "        ", 0, "00000001", 0},
        {{"00000041", "00000007", "*00000042"}, "        ", 0, "00000043", 0},
        {{"00000041", "00000007", "*00000042"}, "00000007", 0, "00000007", 2},
        {{"00000041", "00000007", "*00000042"}, "00000042", 0, "00000043", 0},
        {{"00000041", "00000007"}, "00000099", 0, "00000042", 0},
        {{"00000041", "0000005X", "ZZZZZZZZ"}, "        ", 0, "00000042", 0},
        {{"00000041", "99999999"}, "        ", -1, "", 0},
        {{"99999998"}, "        ", 0, "99999999", 0},
    };
    int k = 0;
    for (const row &r : rows) {
        const std::string dir = dbf_temp_dir("ovrnum" + std::to_string(k++));
        overlays_with(dir, r.numbers);
        const database_number db = d4openfile((dir + "/OVERLAYS.DBF").c_str());
        ASSERT_GE(db, 0);
        ASSERT_GE(i4openfile((dir + "/OVERLAYS.NDX").c_str()), 0);
        char number[9] = "";
        record_number rewrite = -5;
        EXPECT_EQ(next_overlay_number(r.map_id, number, &rewrite), r.rc) << k;
        if (r.rc == 0) {
            EXPECT_STREQ(number, r.want) << k;
        }
        EXPECT_EQ(rewrite, r.rewrite) << k;
        (void)d4choose(db);
        (void)d4closefile();
        dbf_remove_dir(dir);
    }
}

TEST(OverlayFiles, NumberTextsAndFieldOffsets) {
    char lon[10], lat[9], count[7], number[9];
    format_point_position(80314457, 36912132, lon, lat);
    EXPECT_STREQ(lon, " 80314457");
    EXPECT_STREQ(lat, "36912132");
    format_shape_position(80314457, 6912132, lon, lat);
    EXPECT_STREQ(lon, "080314457");
    EXPECT_STREQ(lat, "06912132");
    format_count(3, count);
    EXPECT_STREQ(count, "000003");
    format_overlay_number(43, number);
    EXPECT_STREQ(number, "00000043");
    // The sample's files at the offsets the front end reads.
    const std::string o = dbf_slurp(source_dir + "/sample/map/OVERLAYS.DBF");
    const int header = dbf_stored_header_length(o);
    ASSERT_GT(header, 0);
    EXPECT_EQ((uint8_t(o[10]) | (uint8_t(o[11]) << 8)), OVR_RECORD);
    const char *rec = o.data() + header;
    EXPECT_EQ(std::string(rec + OVR_OVRNUMBER, 8), "00000001");
    EXPECT_EQ(std::string(rec + OVR_LONG, 9), " 80314457");
    EXPECT_EQ(std::string(rec + OVR_NUM_POINTS, 6), "000001");
    const std::string p = dbf_slurp(source_dir + "/sample/map/OVERLAY2.DBF");
    EXPECT_EQ((uint8_t(p[10]) | (uint8_t(p[11]) << 8)), OV2_RECORD);
    const char *pt = p.data() + dbf_stored_header_length(p);
    EXPECT_EQ(std::string(pt + OV2_SEQ, 6), "000001");
    EXPECT_EQ(std::string(pt + OV2_LONG, 9), "080172219");
}

// The sample's FACILITIES object orders its records by FAC_I2.NDX, whose key
// is SUBSTR(FACL_NAME,1,10)+FACLROUTID: the key stored with a facility's
// overlay holds the facility id at characters 11 to 15, as the overlays the
// sample already holds do.
TEST(OverlayFiles, SampleFacilityKeyHoldsTheIdAtElevenToFifteen) {
    pc_start();
    const std::string map = source_dir + "/sample/map";
    load_from(map + "/OBJECTS.DBF");
    const object_def *fac = nullptr;
    for (const object_def &o : object_table)
        if (std::strncmp(o.OBJNAME, "FACILITIES ", 11) == 0) fac = &o;
    ASSERT_NE(fac, nullptr);
    EXPECT_STREQ(fac->INDEXNAME, "FAC_I2.NDX  ");
    EXPECT_STREQ(fac->FILENAME, "FACILITY.DBF");
    const database_number ovr = d4openfile((map + "/OVERLAYS.DBF").c_str());
    ASSERT_GE(ovr, 0);
    const database_number db = d4openfile((map + "/FACILITY.DBF").c_str());
    ASSERT_GE(db, 0);
    const index_number i = i4openfile((map + "/FAC_I2.NDX").c_str());
    ASSERT_GE(i, 0);
    const field_ref id = f4byname("FACLROUTID");
    int seen = 0;
    const record_number count = d4count();
    for (record_number n = 1; n <= count; ++n) {
        (void)d4choose(db);
        ASSERT_EQ(d4fetch(n), 0);
        const std::string key(static_cast<const char *>(i4key(i)), 15);
        const std::string fid(f4text(id), 5);
        char map_id[9];
        ASSERT_TRUE(map_id_read(map_id));
        EXPECT_EQ(key.substr(10, 5), fid);
        (void)d4choose(ovr);
        ASSERT_EQ(d4fetch(c4atol(map_id, 8)), 0);
        overlay_fields r;
        overlay_read(&r);
        EXPECT_EQ(std::string(r.ovrnumber), std::string(map_id));
        EXPECT_EQ(std::string(r.keyval, 15), key);
        ++seen;
    }
    EXPECT_EQ(seen, 5);
    (void)d4closefiles();
    free_object_tables();
}

}  // namespace
