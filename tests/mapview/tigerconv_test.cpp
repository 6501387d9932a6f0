// The map data converter on small shapefile sets written here with
// shapelib: a sound county converts, and each spoiled set is refused with
// its message and exit status 1 and leaves no file behind, or converts
// with the damage handled (null shapes, address ranges that are not plain
// numbers, names in UTF-8).
#include <gtest/gtest.h>
#include <shapefil.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/common/dbf_fixture.h"

namespace {

const std::string tool = std::string(HAZ_BINARY_DIR) + "/tools/tigerconv";

struct edge {
    std::string tlid = "101";
    std::vector<double> x = {-80.10, -80.20}, y = {37.00, 37.00};
    bool null_shape = false;
    std::string tfidl = "1", tfidr = "2", mtfcc = "S1400", name = "Main St";
    std::string lf = "101", lt = "199", rf = "100", rt = "198", zipl = "24091", zipr = "24091";
};

struct face {
    std::string tfid, state = "37", county = "001", tract = "000100", block = "1000", place;
};

// A small county: a named road between two blocks, a road across it and
// the county's edge.
struct county_set {
    std::string state = "37", county = "001";
    std::vector<edge> edges;
    std::vector<face> faces;
    int extra_shapes = 0;           // shapes without a .dbf record
    bool faces_have_blocks = true;
    county_set() {
        edge a;
        edge b;
        b.tlid = "102";
        b.x = {-80.15, -80.15};
        b.y = {36.95, 37.05};
        b.name = "Oak Rd";
        b.lf = b.lt = b.rf = b.rt = "";
        edge c;
        c.tlid = "103";
        c.x = {-80.10, -80.10, -80.20};
        c.y = {37.00, 37.10, 37.10};
        c.tfidr = "99";                  // outside the county
        c.mtfcc = "P0001";
        c.name = "";
        c.lf = c.lt = c.rf = c.rt = "";
        edges = {a, b, c};
        face f1;
        f1.tfid = "1";
        face f2;
        f2.tfid = "2";
        f2.block = "1001";
        faces = {f1, f2};
    }
};

void write_set(const county_set &s, const std::string &dir) {
    const std::string edges = dir + "/tl_2020_" + s.state + s.county + "_edges";
    SHPHandle shp = SHPCreate(edges.c_str(), SHPT_ARC);
    DBFHandle dbf = DBFCreate((edges + ".dbf").c_str());
    ASSERT_TRUE(shp && dbf);
    const char *const text_fields[] = {"STATEFP", "COUNTYFP", "TLID",   "TFIDL", "TFIDR",
                                       "MTFCC",   "FULLNAME", "LFROMADD", "LTOADD", "RFROMADD",
                                       "RTOADD",  "ZIPL",     "ZIPR",   "PERSIST"};
    for (const char *f : text_fields) DBFAddField(dbf, f, FTString, 40, 0);
    int r = 0;
    for (const edge &e : s.edges) {
        SHPObject *o = e.null_shape
                           ? SHPCreateSimpleObject(SHPT_NULL, 0, nullptr, nullptr, nullptr)
                           : SHPCreateSimpleObject(SHPT_ARC, int(e.x.size()), e.x.data(), e.y.data(), nullptr);
        SHPWriteObject(shp, -1, o);
        SHPDestroyObject(o);
        const std::string values[] = {s.state, s.county, e.tlid, e.tfidl, e.tfidr, e.mtfcc, e.name,
                                      e.lf,    e.lt,     e.rf,   e.rt,    e.zipl,  e.zipr,  ""};
        for (int f = 0; f < 14; ++f) DBFWriteStringAttribute(dbf, r, f, values[f].c_str());
        ++r;
    }
    for (int k = 0; k < s.extra_shapes; ++k) {
        const double x[2] = {-80.3, -80.4}, y[2] = {37.0, 37.0};
        SHPObject *o = SHPCreateSimpleObject(SHPT_ARC, 2, x, y, nullptr);
        SHPWriteObject(shp, -1, o);
        SHPDestroyObject(o);
    }
    SHPClose(shp);
    DBFClose(dbf);
    const std::string faces = dir + "/tl_2020_" + s.state + s.county + "_faces";
    SHPClose(SHPCreate(faces.c_str(), SHPT_POLYGON));
    DBFHandle fd = DBFCreate((faces + ".dbf").c_str());
    ASSERT_TRUE(fd);
    std::vector<std::string> names = {"TFID", "STATEFP20", "COUNTYFP20", "TRACTCE20", "PLACEFP20"};
    if (s.faces_have_blocks) names.push_back("BLOCKCE20");
    for (const std::string &n : names) DBFAddField(fd, n.c_str(), FTString, 20, 0);
    for (size_t i = 0; i < s.faces.size(); ++i) {
        const face &f = s.faces[i];
        const std::string v[] = {f.tfid, f.state, f.county, f.tract, f.place, f.block};
        for (size_t k = 0; k < names.size(); ++k)
            DBFWriteStringAttribute(fd, int(i), int(k), v[k].c_str());
    }
    DBFClose(fd);
}

struct run_result {
    int status = -1;
    std::string message;
};

run_result run(const std::string &args, const std::string &cwd) {
    const std::string err = cwd + "/../tigerconv.err";
    int rc = 0;
    dbf_run("cd '" + cwd + "' && PCL_SCREEN=script timeout 60 '" + tool + "' " + args + " </dev/null >/dev/null 2>'" +
                err + "'",
            &rc);
    run_result r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.message = dbf_slurp(err);
    std::filesystem::remove(err);
    return r;
}

size_t files_in(const std::string &dir) {
    size_t n = 0;
    for (const auto &e : std::filesystem::directory_iterator(dir)) n += e.is_regular_file();
    return n;
}

// Field 'name' of every record of a data file, read from its bytes.
std::vector<std::string> column(const std::string &path, const std::string &name) {
    const std::string b = dbf_slurp(path);
    std::vector<std::string> out;
    if (b.size() < 32) return out;
    const size_t header = uint8_t(b[8]) | (uint8_t(b[9]) << 8), length = uint8_t(b[10]) | (uint8_t(b[11]) << 8);
    size_t offset = 1, width = 0;
    bool found = false;
    for (size_t at = 32; at + 32 <= header && b[at] != '\x0d'; at += 32) {
        const std::string n = b.substr(at, 11).c_str();
        if (n == name) {
            width = uint8_t(b[at + 16]);
            found = true;
            break;
        }
        offset += uint8_t(b[at + 16]);
    }
    if (!found) return out;
    for (size_t at = header; at + length <= b.size(); at += length) out.push_back(b.substr(at + offset, width));
    return out;
}

std::string area_name_of(const std::string &dir) {
    const std::vector<std::string> v = column(dir + "/TGRPARMS.DBF", "AREA_NAME");
    if (v.size() != 1) return "?";
    return v[0].substr(0, v[0].find_last_not_of(' ') + 1);
}

class TigerConv : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(tool)) << tool;
        root = dbf_temp_dir("tigerconv");
        in = root + "/in";
        out = root + "/out";
        std::filesystem::create_directory(in);
        std::filesystem::create_directory(out);
    }
    void TearDown() override { dbf_remove_dir(root); }
    run_result convert(const county_set &s, const std::string &extra = "") {
        write_set(s, in);
        return run("county " + extra + " '" + in + "' '" + out + "'", out);
    }
    std::string root, in, out;
};

TEST_F(TigerConv, SoundCountyConverts) {
    const run_result r = convert(county_set());
    ASSERT_EQ(r.status, 0) << r.message;
    EXPECT_EQ(column(out + "/TIGER1.DBF", "TLID").size(), 3u);
    EXPECT_EQ(column(out + "/TGRBLK1.DBF", "BLOCK_ID").size(), 2u);
    // Nothing of one county in the converter: the codes are the data's, the
    // area name is made from them when nothing names it, and streets
    // without a place take the area name.
    EXPECT_EQ(column(out + "/TIGER1.DBF", "SEG_CODE")[0], "37001");
    EXPECT_EQ(area_name_of(out), "STATE 37 COUNTY 001");
    for (const std::string &p : column(out + "/TGSTREET.DBF", "PLACE_NAME"))
        EXPECT_EQ(p, "STATE 37 COUNTY 001 ");
}

// Place names and the area name from the places file beside the
// shapefiles, or from one given with -places, or from the command line.
TEST_F(TigerConv, PlaceNamesComeFromTheData) {
    county_set s;
    s.faces[0].place = "12345";
    s.edges[1].tfidl = s.edges[1].tfidr = "2";      // Oak Rd: faces without a place
    s.edges[1].zipl = s.edges[1].zipr = "27001";
    dbf_spit(in + "/places.txt",
             "# test places\narea Some County, Carolina\nplace 12345 Springfield\nzip 27001 Oakville\n");
    run_result r = convert(s);
    ASSERT_EQ(r.status, 0) << r.message;
    EXPECT_EQ(area_name_of(out), "SOME COUNTY, CAROLINA");
    const std::vector<std::string> streets = column(out + "/TGSTREET.DBF", "STREET"),
                                    places = column(out + "/TGSTREET.DBF", "PLACE_NAME");
    std::map<std::string, std::string> place_of;
    for (size_t i = 0; i < streets.size(); ++i) place_of[streets[i].substr(0, 7)] = places[i];
    EXPECT_EQ(place_of["MAIN ST"], "SPRINGFIELD         ");
    EXPECT_EQ(place_of["OAK RD "], "OAKVILLE            ");
    // The command line's area name wins; a places file elsewhere is read.
    std::filesystem::remove(in + "/places.txt");
    dbf_spit(root + "/other.txt", "area Other Area\n");
    for (const auto &e : std::filesystem::directory_iterator(out)) std::filesystem::remove(e.path());
    r = run("county -places '" + root + "/other.txt' '" + in + "' '" + out + "' 'Named Area'", out);
    ASSERT_EQ(r.status, 0) << r.message;
    EXPECT_EQ(area_name_of(out), "NAMED AREA");
    // A places file line that is not an entry is refused with its line.
    dbf_spit(root + "/bad.txt", "area X\n\nplace 12345\n");
    for (const auto &e : std::filesystem::directory_iterator(out)) std::filesystem::remove(e.path());
    r = run("county -places '" + root + "/bad.txt' '" + in + "' '" + out + "'", out);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.message.find("line 3"), std::string::npos) << r.message;
    EXPECT_EQ(files_in(out), 0u);
}

// A TIGER place file beside the shapefiles names the places of the faces;
// an entry of the places file wins over it.
TEST_F(TigerConv, PlaceNamesFromTheTigerPlaceFile) {
    county_set s;
    s.faces[0].place = "12345";
    s.faces[1].place = "67890";
    s.edges[1].tfidl = s.edges[1].tfidr = "2";
    DBFHandle d = DBFCreate((in + "/tl_2020_37_place.dbf").c_str());
    ASSERT_TRUE(d);
    DBFAddField(d, "PLACEFP", FTString, 5, 0);
    DBFAddField(d, "NAME", FTString, 40, 0);
    const char *const rows[][2] = {{"12345", "Springfield"}, {"67890", "Mount Airy"}};
    for (int r = 0; r < 2; ++r)
        for (int f = 0; f < 2; ++f) DBFWriteStringAttribute(d, r, f, rows[r][f]);
    DBFClose(d);
    dbf_spit(in + "/places.txt", "place 67890 Airy Town\n");
    const run_result r = convert(s);
    ASSERT_EQ(r.status, 0) << r.message;
    const std::vector<std::string> streets = column(out + "/TGSTREET.DBF", "STREET"),
                                    places = column(out + "/TGSTREET.DBF", "PLACE_NAME");
    std::map<std::string, std::string> place_of;
    for (size_t i = 0; i < streets.size(); ++i) place_of[streets[i].substr(0, 7)] = places[i];
    EXPECT_EQ(place_of["MAIN ST"], "SPRINGFIELD         ");
    EXPECT_EQ(place_of["OAK RD "], "AIRY TOWN           ");
}

// Spoiled sets: each refused with its message, exit 1 and no output.
TEST_F(TigerConv, SpoiledSetsAreRefused) {
    struct spoil {
        const char *what, *message;
        void (*make)(county_set &);
        long cut_dbf;                   // bytes cut off the edges .dbf
    } cases[] = {
        {"truncated .dbf", "cut short", [](county_set &) {}, 30},
        {"more shapes than records", "3 records", [](county_set &s) { s.extra_shapes = 1; }, 0},
        {"duplicate TLID", "TLID 101 appears twice", [](county_set &s) { s.edges[1].tlid = "101"; }, 0},
        {"TLID not a number", "not a number", [](county_set &s) { s.edges[1].tlid = "10x"; }, 0},
        {"empty county", "no lines", [](county_set &s) { s.edges.clear(); }, 0},
        {"only null shapes", "no lines",
         [](county_set &s) {
             for (edge &e : s.edges) e.null_shape = true;
         },
         0},
        {"eastern longitude", "eastern longitude", [](county_set &s) { s.edges[0].x = {10.5, 10.6}; }, 0},
        {"southern latitude", "southern latitude", [](county_set &s) { s.edges[2].y = {-33.9, -33.9, -33.8}; }, 0},
        {"faces without blocks", "no census blocks", [](county_set &s) { s.faces_have_blocks = false; }, 0},
        {"face without a block number", "block number", [](county_set &s) { s.faces[1].block = ""; }, 0},
        {"name CP437 cannot show", "cannot show", [](county_set &s) { s.edges[0].name = "\xe6\x9d\xb1 Rd"; }, 0},
        {"name not UTF-8", "not UTF-8", [](county_set &s) { s.edges[0].name = "Pe\xf1" "a Rd"; }, 0},
    };
    for (const spoil &c : cases) {
        for (const auto &e : std::filesystem::directory_iterator(in)) std::filesystem::remove(e.path());
        county_set s;
        c.make(s);
        write_set(s, in);
        if (c.cut_dbf) {
            const std::string dbf = in + "/tl_2020_37001_edges.dbf";
            std::filesystem::resize_file(dbf, std::filesystem::file_size(dbf) - uint64_t(c.cut_dbf));
        }
        const run_result r = run("county '" + in + "' '" + out + "'", out);
        EXPECT_EQ(r.status, 1) << c.what << ": " << r.message;
        EXPECT_NE(r.message.find(c.message), std::string::npos) << c.what << ": " << r.message;
        EXPECT_EQ(r.message.find('\n'), r.message.size() - 1) << c.what << ": one line, not " << r.message;
        EXPECT_EQ(files_in(out), 0u) << c.what;
    }
}

TEST_F(TigerConv, NullShapesAreSkippedAndCounted) {
    county_set s;
    edge n;
    n.tlid = "104";
    n.null_shape = true;
    s.edges.insert(s.edges.begin() + 1, n);
    const run_result r = convert(s);
    ASSERT_EQ(r.status, 0) << r.message;
    EXPECT_NE(r.message.find("1 null shapes skipped"), std::string::npos) << r.message;
    const std::vector<std::string> tlids = column(out + "/TIGER1.DBF", "TLID");
    ASSERT_EQ(tlids.size(), 3u);
    for (const std::string &t : tlids) EXPECT_NE(t, "       104");
}

// Address ranges that are not plain numbers keep their text, right-aligned;
// a side whose text does not fit the field is left out, never a number
// made up from it.
TEST_F(TigerConv, AddressRangesKeepTheirText) {
    county_set s;
    s.edges[0].lf = "LO01";
    s.edges[0].lt = "UN98";
    s.edges[0].rf = "145-101";
    s.edges[0].rt = "145-199";
    s.edges[1].lf = "1234567890A";
    s.edges[1].lt = "12";
    s.edges[1].rf = "0200";
    s.edges[1].rt = "298";
    const run_result r = convert(s);
    ASSERT_EQ(r.status, 0) << r.message;
    std::map<std::string, std::vector<std::string>> by_tlid;
    const std::vector<std::string> tl = column(out + "/TIGER1X.DBF", "TLID");
    const char *const f[] = {"FRADDL", "TOADDL", "FRADDR", "TOADDR"};
    for (const char *name : f) {
        const std::vector<std::string> v = column(out + "/TIGER1X.DBF", name);
        for (size_t i = 0; i < v.size(); ++i) by_tlid[tl[i]].push_back(v[i]);
    }
    EXPECT_EQ(by_tlid["       101"], (std::vector<std::string>{"     LO01", "     UN98", "  145-101", "  145-199"}));
    EXPECT_EQ(by_tlid["       102"], (std::vector<std::string>{"         ", "         ", "      200", "      298"}));
    // The street list's ranges: Main St both sides, Oak Rd its right only.
    const std::vector<std::string> from = column(out + "/TGRADDR.DBF", "FROM_ADDR"),
                                    side = column(out + "/TGRADDR.DBF", "SIDE");
    std::multiset<std::string> got;
    for (size_t i = 0; i < from.size(); ++i) got.insert(side[i] + from[i]);
    EXPECT_EQ(got, (std::multiset<std::string>{"L     LO01", "R  145-101", "R      200"}));
}

// Names go from UTF-8 to code page 437 in upper case: letters it has are
// its bytes, letters it lacks their plain letters.
TEST_F(TigerConv, NamesAreStoredInCodePage437) {
    county_set s;
    s.edges[0].name = "Pe\xc3\xb1" "a \xc5\x81\xc3\xb3" "d\xc5\xba \xc3\x86sir Stra\xc3\x9f" "e";
    const run_result r = run("county '" + in + "' '" + out + "' 'Caf\xc3\xa9 County'", (write_set(s, in), out));
    ASSERT_EQ(r.status, 0) << r.message;
    bool found = false;
    for (const std::string &n : column(out + "/TIGER1.DBF", "FEAT_NAME"))
        if (n.rfind("PE", 0) == 0) {
            found = true;
            EXPECT_EQ(n.substr(0, 21), "PE\xa5" "A LODZ \x92SIR STRA\xe1" "E");
        }
    EXPECT_TRUE(found);
    EXPECT_EQ(area_name_of(out), "CAF\x90 COUNTY");
}

// Usage errors and a missing output folder: the tool's own line, exit 1,
// never the library's screen report.
TEST_F(TigerConv, CommandLineErrors) {
    write_set(county_set(), in);
    struct {
        std::string args, message;
    } cases[] = {
        {"county '" + in + "'", "usage: tigerconv"},
        {"", "usage: tigerconv"},
        {"convert a b", "usage: tigerconv"},
        {"county -places", "usage: tigerconv"},
        {"county '" + in + "' '" + root + "/missing'", "tigerconv: no folder"},
        {"large '" + in + "' '" + out + "' 0", "tigerconv: N must be"},
        {"large '" + in + "' '" + out + "' x", "tigerconv: N must be"},
        {"large '" + in + "' '" + out + "' -3", "tigerconv: N must be"},
    };
    for (const auto &c : cases) {
        const run_result r = run(c.args, out);
        EXPECT_EQ(r.status, 1) << c.args << ": " << r.message;
        EXPECT_EQ(r.message.rfind(c.message, 0), 0u) << c.args << ": " << r.message;
        EXPECT_EQ(r.message.find("\x1b"), std::string::npos) << c.args;
        EXPECT_EQ(files_in(out), 0u) << c.args;
    }
    const run_result ok = run("large '" + in + "' '" + out + "' 1", out);
    EXPECT_EQ(ok.status, 0) << ok.message;
}

}  // namespace

namespace {

// scripts/make-sample-map.sh, run on a copy of itself in a scratch tree, with
// a build folder that holds tigerconv but no mapsuite (and cannot build
// it): it stops with an error before any file of sample/map goes.
TEST(MakeSampleMap, StopsBeforeDeletingWhenAToolIsMissing) {
    const std::string root = dbf_temp_dir("makemap");
    std::filesystem::create_directories(root + "/scripts");
    std::filesystem::create_directories(root + "/sample/map");
    std::filesystem::create_directories(root + "/build/tools");
    std::filesystem::copy_file(std::string(HAZ_SOURCE_DIR) + "/scripts/make-sample-map.sh",
                               root + "/scripts/make-sample-map.sh");
    dbf_spit(root + "/sample/map/TIGER1.DBF", "kept");
    dbf_spit(root + "/build/CMakeCache.txt", "# not a build\n");
    dbf_spit(root + "/build/tools/tigerconv", "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(root + "/build/tools/tigerconv", std::filesystem::perms::owner_all);
    int rc = 0;
    dbf_run("cd '" + root + "' && bash scripts/make-sample-map.sh '" + root + "/tiger' '" + root +
                "/build' >/dev/null 2>&1",
            &rc);
    EXPECT_NE(rc, 0);
    EXPECT_EQ(dbf_slurp(root + "/sample/map/TIGER1.DBF"), "kept");
    dbf_remove_dir(root);
}

}  // namespace
