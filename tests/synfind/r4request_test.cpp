// Tests of the request record module: the PARAMS.DBF layout it writes, and
// reading and replacing record 1's fields by name through the library, on
// files it made and on files of the tests' own writer and of python3-dbf.
#include "datafile/r4request.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "tests/common/dbf_fixture.h"
#include "tests/common/script_run.h"
#include "tests/common/synfind_fixture.h"

namespace {

class RequestTest : public ::testing::Test {
protected:
    void SetUp() override { dir = dbf_temp_dir("r4request"); }
    void TearDown() override { dbf_remove_dir(dir); }
    std::string dir;
};

TEST(RequestLayout, FieldsFollowEachOtherToTheRecordLength) {
    int16_t at = 1;
    for (const r4request_field &f : r4request_layout) {
        EXPECT_EQ(f.offset, at) << f.name;
        at = static_cast<int16_t>(at + f.width);
    }
    EXPECT_EQ(at, R4_RECORD_LENGTH);
    ASSERT_NE(r4request_find("CHEMNAME"), nullptr);
    EXPECT_EQ(r4request_find("CHEMNAME")->offset, 114);
    EXPECT_EQ(r4request_find("CHEMNAME")->width, 20);
    EXPECT_EQ(r4request_find("FOOTPRINT")->width, 175);
    EXPECT_EQ(r4request_find("chemname"), nullptr);
}

// An empty PARAMS.DBF from r4create is a dBASE III file that other readers
// take as the request layout; a record saved through the helpers lands at
// the layout's offsets.
TEST_F(RequestTest, CreatedFileHoldsTheLayoutAndSavesRecordOne) {
    const script_result r = run_script(
        [&]() {
            if (r4create("PARAMS.DBF") < 0) return 10;
            const database_number db = r4open(0);
            if (db < 0) return 11;
            if (r4first(db) != move_end) return 12;    // no record yet
            if (r4put(db, "ON_OFF", "1") < 0 || r4put(db, "CHEMNAME", "ammonia") < 0 ||
                r4put(db, "MILES", "2.5") < 0)
                return 13;
            if (r4put(db, "NOSUCH", "x") != -1) return 14;
            if (r4save(db) < 0) return 15;
            // A second save rewrites record 1, it does not append.
            if (r4put(db, "ON_OFF", "0") < 0 || r4save(db) < 0) return 16;
            if (r4get(db, "CHEMNAME") != "ammonia             ") return 17;
            if (r4get(db, "NOSUCH") != "") return 18;
            return r4close(db) < 0 ? 19 : 0;
        },
        "", dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;

    const std::string bytes = dbf_slurp(dir + "/PARAMS.DBF");
    ASSERT_EQ(dbf_stored_header_length(bytes), 32 + 15 * 32 + 1);
    EXPECT_EQ(dbf_stored_count(bytes), 1);
    ASSERT_EQ(bytes.size(), static_cast<size_t>(513 + 322 + 1));
    const std::string record = bytes.substr(513, 322);
    EXPECT_EQ(record[0], ' ');
    EXPECT_EQ(record.substr(R4_ON_OFF, 1), "0");
    EXPECT_EQ(record.substr(R4_MILES, 5), "2.5  ");
    EXPECT_EQ(record.substr(R4_CHEMNAME, 20), "ammonia             ");
    EXPECT_EQ(bytes.back(), '\x1a');

    int status = -1;
    const std::string out = dbf_run(
        "cd '" + dir + "' && /usr/bin/python3 -c \"import dbfread\n"
        "t = dbfread.DBF('PARAMS.DBF')\n"
        "print(','.join('%s:%d' % (f.name, f.length) for f in t.fields))\n"
        "r = list(t)[0]\n"
        "print(r['ON_OFF'] + '|' + r['CHEMNAME'] + '|' + r['MILES'])\"",
        &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out,
              "ON_OFF:1,SCREEN:5,LONGITUDE:9,LATITUDE:8,MILES:5,MILES2:5,CIRCLE:1,OVRNUMBER:8,"
              "FACLNAME:30,FACLADDR1:30,CAS:11,CHEMNAME:20,AMOUNT:10,WIND_FROM:3,FOOTPRINT:175\n"
              "0|ammonia|2.5\n");
}

// A request record written by another program: the image and the fields by
// name, found through the PATH search from another directory.
TEST_F(RequestTest, ReadsAFrontEndRecordThroughThePathSearch) {
    synfind_suite suite = synfind_small_suite();
    suite.chemname = "CHLORINE";
    suite.screen = "MAP  ";
    ASSERT_TRUE(suite.write(dir));
    const std::string expected = dbf_slurp(dir + "/PARAMS.DBF").substr(513, 322);
    const std::string elsewhere = dbf_temp_dir("r4request-cwd");
    std::string image;
    const std::string image_file = elsewhere + "/image.bin";
    const script_result r = run_script(
        [&]() {
            ::setenv("PATH", dir.c_str(), 1);
            const database_number db = r4open(1);
            if (db < 0) return 10;
            if (r4first(db) != 0) return 11;
            if (r4get(db, "CHEMNAME") != "CHLORINE            ") return 12;
            if (r4get(db, "SCREEN") != "MAP  ") return 13;
            uint8_t buf[400];
            const int32_t n = r4image(db, buf, sizeof buf);
            dbf_spit(image_file, std::string(reinterpret_cast<char *>(buf), static_cast<size_t>(n)));
            if (r4put(db, "SCREEN", "     ") < 0 || r4save(db) < 0) return 14;
            return r4close(db) < 0 ? 15 : 0;
        },
        "", elsewhere);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(dbf_slurp(image_file), expected);
    EXPECT_EQ(synfind_param(dir, "SCREEN"), "     ");
    EXPECT_EQ(synfind_param(dir, "CHEMNAME"), "CHLORINE            ");
    dbf_remove_dir(elsewhere);
}

}  // namespace
