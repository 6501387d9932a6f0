// The map data sets: the Floyd County sample in sample/map, rebuilt by
// tigerconv from the Census shapefiles, and the synthetic test area, each
// read back through the library by the checker and by outside readers.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/common/dbf_fixture.h"
#include "tests/common/mapdata_check.h"
#include "tests/common/ndx_check.h"
#include "tests/common/test_skip.h"

namespace {

const std::string source_dir = HAZ_SOURCE_DIR;
const std::string sample = source_dir + "/sample/map";
const std::string tiger = source_dir + "/../shared/data/tiger/floyd-va-2020";
const std::string tool = std::string(HAZ_BINARY_DIR) + "/tools/tigerconv";

bool exists(const std::string &path) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

// Runs the converter into a fresh directory; "" when it failed.
std::string convert(const std::string &args, const std::string &tag) {
    const std::string dir = dbf_temp_dir(tag);
    int status = 0;
    dbf_run("cd '" + dir + "' && '" + tool + "' " + args + " '" + dir + "' >/dev/null 2>&1", &status);
    if (status != 0) {
        dbf_remove_dir(dir);
        return "";
    }
    return dir;
}

// Counts read straight from the shapefiles by the outside reader.
struct shape_counts {
    long lines = 0, points = 0, names = 0, blocks = 0;
};

shape_counts count_shapefiles() {
    const std::string script =
        "import dbfread,struct,sys\n"
        "d=sys.argv[1]\n"
        "e=list(dbfread.DBF(d+'/tl_2020_51063_edges.dbf'))\n"
        "f=list(dbfread.DBF(d+'/tl_2020_51063_faces.dbf'))\n"
        "b=open(d+'/tl_2020_51063_edges.shp','rb').read()\n"
        "at=100;pts=0\n"
        "while at<len(b):\n"
        "  n=struct.unpack('>i',b[at+4:at+8])[0]*2\n"
        "  pts+=struct.unpack('<i',b[at+8+40:at+8+44])[0]\n"
        "  at+=8+n\n"
        "names=set(r['FULLNAME'].upper() for r in e if r['MTFCC'][0]=='S' and r['FULLNAME'])\n"
        "blocks=set(r['TRACTCE20']+r['BLOCKCE20'] for r in f)\n"
        "print(len(e),pts,len(names),len(blocks))\n";
    const std::string out = dbf_run("/usr/bin/python3 -c \"$(cat <<'EOF'\n" + script +
                                    "EOF\n)\" '" + tiger + "'");
    shape_counts c;
    if (std::sscanf(out.c_str(), "%ld %ld %ld %ld", &c.lines, &c.points, &c.names, &c.blocks) != 4)
        return shape_counts{};
    return c;
}

const char *const data_files[] = {"TIGER1",   "TIGER2",   "TIGER1X",  "TGRPARMS", "TGRBLK1",
                                  "TGRBLK2",  "TGSTREET", "TGRISECT", "TGRADDR",  "FEATURES",
                                  "LAYERSEL", "PARAMS",   "OBJECTS",  "OVERLAYS", "OVERLAY2",
                                  "FACILITY", "INVENLOC", "CODE",     "SITEPLAN", "STLOCTMP",
                                  "PRINTERS", "PRT_SEL",  "CHMNAME1"};
const char *const index_files[] = {"TIGER1",   "FEANME1",  "TGSTREET", "TGRISECT", "TGRADDR",
                                   "FEATURES", "OVERLAYS", "OVERLAY2", "FAC_I1",   "FAC_I2",
                                   "INL_I1",   "COD_I1",   "SIT_I1",   "STLOCTMP", "PRT_I1",
                                   "CH1_I1"};

// The records of a data file, flag byte first, read from its bytes.
std::vector<std::string> records(const std::string &path) {
    const std::string b = dbf_slurp(path);
    std::vector<std::string> out;
    if (b.size() < 32) return out;
    const size_t header = static_cast<size_t>(dbf_stored_header_length(b));
    const size_t length = static_cast<unsigned char>(b[10]) | (static_cast<unsigned char>(b[11]) << 8);
    for (size_t at = header; at + length <= b.size(); at += length) out.push_back(b.substr(at, length));
    return out;
}

}  // namespace

TEST(MapData, FloydSampleKeepsTheMapRules) {
    const mapdata_report r = mapdata_check(sample);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.area_name, "FLOYD COUNTY, VIRGINIA");
    EXPECT_GT(r.last_band, r.first_band);
    EXPECT_EQ(r.first_band, 'A');
    // Every layer that the county has: boundaries, roads, power lines,
    // non-visible boundaries, shoreline and streams (no railroad runs there).
    for (int layer : {0, 1, 3, 4, 6, 7, 8, 9}) EXPECT_GT(r.per_layer[layer], 0) << layer;
    EXPECT_EQ(r.per_layer[5], 0);
    // Every line is found by the plot pass's look back of 55 records.
    EXPECT_EQ(r.beyond_reach, 0);
}

TEST(MapData, FloydCountsMatchTheShapefiles) {
    if (!exists(tiger + "/tl_2020_51063_edges.shp")) TEST_SKIP_MISSING("no shapefiles at " << tiger);
    const shape_counts c = count_shapefiles();
    ASSERT_GT(c.lines, 0) << "python3-dbfread could not count the shapefiles";
    const mapdata_report r = mapdata_check(sample);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.lines, c.lines);
    EXPECT_EQ(r.points, c.points);
    EXPECT_EQ(r.names, c.names);
    EXPECT_EQ(r.blocks, c.blocks);
}

// The committed sample is what the converter makes today (bytes 1-3 of a
// data file, its date of last update, aside).  After a change of the
// converter or of sample/suite, run scripts/make-sample-map.sh.
TEST(MapData, SampleIsUpToDateWithTheConverter) {
    if (!exists(tiger + "/tl_2020_51063_edges.shp")) TEST_SKIP_MISSING("no shapefiles at " << tiger);
    ASSERT_TRUE(exists(tool)) << tool;
    const std::string dir =
        convert("county -places '" + source_dir + "/sample/places/floyd-va-2020.txt' '" + tiger + "'",
                "mapdata_floyd");
    ASSERT_FALSE(dir.empty());
    int status = 0;
    dbf_run("cd '" + dir + "' && '" + std::string(HAZ_BINARY_DIR) + "/tools/mapsuite' '" + dir + "' '" +
                source_dir + "/sample/suite' >/dev/null 2>&1",
            &status);
    ASSERT_EQ(status, 0);
    for (const char *f : data_files) {
        std::string made = dbf_slurp(dir + "/" + f + ".DBF"), kept = dbf_slurp(sample + "/" + f + ".DBF");
        ASSERT_GT(made.size(), 4u) << f;
        ASSERT_EQ(made.size(), kept.size()) << f;
        made.replace(1, 3, "DAT"), kept.replace(1, 3, "DAT");
        EXPECT_TRUE(made == kept) << f << ".DBF differs from sample/map";
    }
    // Indexes by their entries: the library's block layout may change.
    for (const char *f : index_files) {
        const ndx_report made = ndx_check(dir + "/" + f + ".NDX"), kept = ndx_check(sample + "/" + f + ".NDX");
        ASSERT_TRUE(made.ok && kept.ok) << f;
        EXPECT_TRUE(made.entries == kept.entries && made.key_length == kept.key_length)
            << f << ".NDX differs from sample/map";
    }
    EXPECT_TRUE(dbf_slurp(dir + "/ICONS.PIC") == dbf_slurp(sample + "/ICONS.PIC")) << "ICONS.PIC differs from sample/map";
    dbf_remove_dir(dir);
}

TEST(MapData, SyntheticAreaHasTheEdgeCases) {
    ASSERT_TRUE(exists(tool)) << tool;
    const std::string dir = convert("synth", "mapdata_synth");
    ASSERT_FALSE(dir.empty());
    const mapdata_report r = mapdata_check(dir);
    ASSERT_TRUE(r.ok) << r.error;
    for (int layer = 0; layer < 10; ++layer) EXPECT_GT(r.per_layer[layer], 0) << layer;
    EXPECT_GT(r.max_lines_in_band, 55);
    EXPECT_GE(r.max_shape_records, 3);
    EXPECT_GE(r.blocks_across_bands, 1);
    EXPECT_GE(r.shared_prefix_names, 2);
    EXPECT_GT(r.last_band, r.first_band);
    EXPECT_EQ(r.beyond_reach, 0);
    // The empty LAYERSEL.DBF lets the map program take its defaults.
    EXPECT_EQ(dbf_stored_count(dbf_slurp(dir + "/LAYERSEL.DBF")), 0);
    dbf_remove_dir(dir);
}

// The checker itself finds the faults it is there for: each row spoils one
// stored byte of a copy of the synthetic area.
TEST(MapData, CheckerFindsSpoiledFiles) {
    ASSERT_TRUE(exists(tool)) << tool;
    const std::string base = convert("synth", "mapdata_spoil");
    ASSERT_FALSE(base.empty());
    struct row {
        const char *file;
        int record;       // from 1
        int offset;       // in the record, flag byte at 0
        const char *text; // written there
        const char *fault;
    } rows[] = {
        {"TIGER1", 1, 59, "09", "out of key order"},
        {"TIGER1", 5, 62, "4", "SORT_LAT"},
        {"TIGER1", 5, 71, "4", "MAXLAT_KEY"},
        {"TIGER1", 2, 121, "99999999", "TIGER2_NO out of range"},
        {"TIGER1", 2, 113, "00000000", "TIGER1X_NO out of range"},
        {"TIGER1", 3, 79, "070000000", "outside the extent"},
        {"TGRBLK1", 1, 24, "000", "NUM_PTS"},
        {"TGRBLK1", 2, 27, "Z", "BAND"},
        {"TGRPARMS", 1, 30, "080200000", "divides the extent"},   // 200000 over 4 bands
        {"TGRPARMS", 1, 40, "\x80", "bad bands"},                 // read once signed, once not
    };
    for (const row &w : rows) {
        std::string bytes = dbf_slurp(base + "/" + w.file + ".DBF");
        const int header = dbf_stored_header_length(bytes);
        const int length = static_cast<unsigned char>(bytes[10]) | (static_cast<unsigned char>(bytes[11]) << 8);
        const std::string keep = bytes;
        bytes.replace(static_cast<size_t>(header + (w.record - 1) * length + w.offset), std::string(w.text).size(), w.text);
        dbf_spit(base + "/" + w.file + ".DBF", bytes);
        const mapdata_report r = mapdata_check(base);
        EXPECT_FALSE(r.ok) << w.file << " " << w.offset;
        EXPECT_NE(r.error.find(w.fault), std::string::npos) << r.error << " (expected " << w.fault << ")";
        dbf_spit(base + "/" + w.file + ".DBF", keep);
    }
    EXPECT_TRUE(mapdata_check(base).ok);

    // A local road of the crowded band stretched north past the starts of
    // the other 59: a view whose bottom edge lies near its north end seeks
    // more than 55 records beyond it.
    {
        const std::string path = base + "/TIGER1.DBF", keep = dbf_slurp(path);
        std::string bytes = keep;
        const size_t header = static_cast<size_t>(dbf_stored_header_length(bytes));
        const size_t length = static_cast<unsigned char>(bytes[10]) | (static_cast<unsigned char>(bytes[11]) << 8);
        size_t at = header;
        while (at + length <= bytes.size() && bytes.compare(at + 16, 13, "LOCAL ROAD 1 ") != 0) at += length;
        ASSERT_LE(at + length, bytes.size());
        bytes.replace(at + 71, 8, "37070000");    // MAXLAT_KEY digits
        bytes.replace(at + 105, 8, "37070000");   // TOLAT
        dbf_spit(path, bytes);
        const mapdata_report r = mapdata_check(base);
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.beyond_reach, 1);
        dbf_spit(path, keep);
    }
    dbf_remove_dir(base);
}

// Outside readers: python3-dbfread reads every data file of the sample with
// the library's record count, and Perl's XBase::Index reads every index
// with the entries of the independent tree walk.
TEST(MapData, OutsideReadersReadTheSample) {
    std::vector<std::string> files(std::begin(data_files), std::end(data_files));
    std::string list;
    for (const std::string &f : files) list += " '" + sample + "/" + f + ".DBF'";
    int status = 0;
    const std::string out = dbf_run(
        "/usr/bin/python3 -c \"import dbfread,sys\nfor p in sys.argv[1:]: print(len(list(dbfread.DBF(p,encoding='cp437',char_decode_errors='strict'))))\"" +
            list + " 2>&1",
        &status);
    ASSERT_EQ(status, 0) << out;
    size_t at = 0;
    for (const std::string &f : files) {
        const size_t end = out.find('\n', at);
        ASSERT_NE(end, std::string::npos) << f;
        EXPECT_EQ(out.substr(at, end - at), std::to_string(dbf_stored_count(dbf_slurp(sample + "/" + f + ".DBF")))) << f;
        at = end + 1;
    }
    std::vector<std::string> indexes(std::begin(index_files), std::end(index_files));
    for (const std::string &f : indexes) {
        const std::string path = sample + "/" + f + ".NDX";
        const ndx_report mine = ndx_check(path);
        ASSERT_TRUE(mine.ok) << f << ": " << mine.error;
        bool ran = false;
        const auto theirs = ndx_xbase_entries(path, &ran);
        ASSERT_TRUE(ran) << f;
        ASSERT_EQ(theirs.size(), mine.entries.size()) << f;
        for (size_t k = 0; k < theirs.size(); ++k) EXPECT_EQ(theirs[k].second, mine.entries[k].second) << f << " " << k;
    }
}

// The suite's files of the sample: the record layouts that the map program
// reads by position, and the ties between the files that its writers keep.
TEST(MapData, SuiteFilesKeepLayoutsAndLinks) {
    const struct {
        const char *file;
        size_t length;
    } layouts[] = {{"PARAMS", 322}, {"OVERLAYS", 135}, {"OVERLAY2", 32}, {"SITEPLAN", 61},
                   {"STLOCTMP", 210}, {"TIGER1", 129}, {"TIGER2", 189}, {"TGRPARMS", 71}};
    for (const auto &l : layouts) {
        const std::string b = dbf_slurp(sample + "/" + l.file + ".DBF");
        ASSERT_GT(b.size(), 12u) << l.file;
        EXPECT_EQ(static_cast<size_t>(static_cast<unsigned char>(b[10]) | (static_cast<unsigned char>(b[11]) << 8)),
                  l.length)
            << l.file;
    }
    const auto params = records(sample + "/PARAMS.DBF");
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params[0][1], '0');   // no request pending

    // Every facility's MAP__ID names one live, linked FACILITIES overlay;
    // overlay numbers are unique; a LINES overlay's points are in OVERLAY2.
    const auto overlays = records(sample + "/OVERLAYS.DBF");
    const auto points = records(sample + "/OVERLAY2.DBF");
    std::map<std::string, std::string> by_number;
    for (const std::string &o : overlays) {
        EXPECT_EQ(o[0], ' ');
        EXPECT_TRUE(by_number.emplace(o.substr(26, 8), o).second) << o.substr(26, 8);
        int count = 0;
        for (const std::string &p : points) count += p.compare(1, 8, o, 26, 8) == 0;
        const std::string n = o.substr(129, 6);
        EXPECT_EQ(n, count == 0 ? "000001" : std::string(6 - std::to_string(count).size(), '0') + std::to_string(count));
    }
    const auto facilities = records(sample + "/FACILITY.DBF");
    ASSERT_GE(facilities.size(), 3u);
    const ndx_report fac_i2 = ndx_check(sample + "/FAC_I2.NDX");
    ASSERT_TRUE(fac_i2.ok) << fac_i2.error;
    for (const std::string &f : facilities) {
        const std::string id = f.substr(f.size() - 8);
        ASSERT_TRUE(by_number.count(id)) << id;
        EXPECT_EQ(by_number[id].substr(1, 10), "FACILITIES");
        EXPECT_EQ(by_number[id][128], '0');
        // KEYVAL is the record's key in FAC_I2.NDX, the FACILITIES object's
        // index, and holds the id at characters 11 to 15 (Alt-S).
        EXPECT_EQ(by_number[id].substr(88, 5), f.substr(1, 5));
        bool keyed = false;
        for (const auto &[key, recno] : fac_i2.entries)
            keyed |= key == by_number[id].substr(78, 15) && facilities[static_cast<size_t>(recno - 1)] == f;
        EXPECT_TRUE(keyed) << by_number[id].substr(78, 15);
    }
    bool object_indexed = false;
    for (const std::string &o : records(sample + "/OBJECTS.DBF"))
        object_indexed |= o.compare(1, 10, "FACILITIES") == 0 && o.find("FACILITY.DBFFAC_I2.NDX  ") != std::string::npos;
    EXPECT_TRUE(object_indexed);
    // Inventories name chemicals of CHMNAME1.DBF and codes of CODE.DBF.
    std::set<std::string> chemicals, codes;
    for (const std::string &c : records(sample + "/CHMNAME1.DBF")) chemicals.insert(c.substr(1, 5));
    for (const std::string &c : records(sample + "/CODE.DBF")) codes.insert(c.substr(1, 14));
    const auto inventory = records(sample + "/INVENLOC.DBF");
    ASSERT_FALSE(inventory.empty());
    for (const std::string &r : inventory) {
        EXPECT_TRUE(chemicals.count(r.substr(6, 5))) << r.substr(6, 5);
        const char *names[] = {"STORGE_TYP", "STORGE_PRS", "STORGE_TMP"};
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(codes.count(std::string(names[k]) + r[static_cast<size_t>(12 + k)] + "   ")) << r;
    }
    // Index keys that the site plan and overlay Parts seek with.
    const struct {
        const char *index;
        int key_length;
    } keys[] = {{"STLOCTMP", 38}, {"SIT_I1", 7}, {"OVERLAYS", 8}, {"OVERLAY2", 14}, {"COD_I1", 14},
                {"INL_I1", 5}, {"FAC_I1", 5}, {"FAC_I2", 15}, {"TIGER1", 11}};
    for (const auto &k : keys) EXPECT_EQ(ndx_check(sample + "/" + k.index + ".NDX").key_length, k.key_length) << k.index;
    EXPECT_EQ(dbf_slurp(sample + "/PRINTER.DAT").substr(0, 3), "  3");
    EXPECT_EQ(dbf_slurp(sample + "/KEYCLEAR.MEM"), std::string(1, '\x1a'));
}

// ICONS.PIC: the image size 84, then 17 images of 10 x 10 pixels in the
// saved-image form; the icon picker's seven (4, 7, 12 to 16) are drawn,
// the others blank.
TEST(MapData, SampleIconsAreSeventeenTenByTenImages) {
    const std::string b = dbf_slurp(sample + "/ICONS.PIC");
    ASSERT_EQ(b.size(), 2u + 17u * 84u);
    EXPECT_EQ(static_cast<unsigned char>(b[0]) | (static_cast<unsigned char>(b[1]) << 8), 84);
    for (int k = 0; k < 17; ++k) {
        const std::string image = b.substr(2 + 84 * static_cast<size_t>(k), 84);
        EXPECT_EQ(image.substr(0, 4), std::string("\x09\x00\x09\x00", 4)) << k;
        int lit = 0;
        for (int row = 0; row < 10; ++row)
            for (int plane = 0; plane < 4; ++plane) {
                const size_t at = 4 + static_cast<size_t>(row * 4 + plane) * 2;
                lit += __builtin_popcount(static_cast<unsigned char>(image[at]));
                lit += __builtin_popcount(static_cast<unsigned char>(image[at + 1]) & 0xC0);
                EXPECT_EQ(static_cast<unsigned char>(image[at + 1]) & 0x3F, 0) << k;   // past the 10th pixel
            }
        const bool offered = k == 4 || k == 7 || (k >= 12 && k <= 16);
        if (offered) {
            EXPECT_GT(lit, 20) << k;
        } else {
            EXPECT_EQ(lit, 0) << k;
        }
    }
}

// The large benchmark area (the county on a 2 x 2 grid, about 59,000
// lines) keeps the same rules; run with --gtest_also_run_disabled_tests.
TEST(MapData, DISABLED_LargeAreaKeepsTheRules) {
    if (!exists(tiger + "/tl_2020_51063_edges.shp")) TEST_SKIP_MISSING("no shapefiles at " << tiger);
    const std::string dir = convert("large -places '" + source_dir + "/sample/places/floyd-va-2020.txt' '" + tiger + "'", "mapdata_large");
    ASSERT_FALSE(dir.empty());
    const mapdata_report r = mapdata_check(dir);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_GT(r.lines, 50000);
    std::printf("%d lines beyond the plot pass's look back\n", static_cast<int>(r.beyond_reach));
    EXPECT_LE(r.last_band, 127);
    dbf_remove_dir(dir);
}

// Fields that the map program reads by their place in the record stand at
// the offsets it reads them from (the flag byte is offset 0).
TEST(MapData, FieldsStandWhereTheMapReadsThem) {
    const struct {
        const char *file, *field;
        int offset, width;
    } rows[] = {
        {"TIGER1", "TLID", 1, 10},        {"TIGER1", "SEG_CODE", 11, 5},   {"TIGER1", "FEAT_NAME", 16, 40},
        {"TIGER1", "CFCC", 56, 3},        {"TIGER1", "LAYER", 59, 2},      {"TIGER1", "BAND", 61, 1},
        {"TIGER1", "SORT_LAT", 62, 8},    {"TIGER1", "MAXLAT_KEY", 70, 9}, {"TIGER1", "FRLONG", 79, 9},
        {"TIGER1", "FRLAT", 88, 8},       {"TIGER1", "TOLONG", 96, 9},     {"TIGER1", "TOLAT", 105, 8},
        {"TIGER1", "TIGER1X_NO", 113, 8}, {"TIGER1", "TIGER2_NO", 121, 8},
        {"TIGER2", "TLID", 6, 10},        {"TIGER2", "LONG1", 19, 9},      {"TIGER2", "LAT1", 28, 8},
        {"TIGER2", "LONG10", 172, 9},     {"TIGER2", "LAT10", 181, 8},
        {"TIGER1X", "FRADDL", 7, 9},      {"TIGER1X", "TOADDL", 18, 9},    {"TIGER1X", "FRADDR", 29, 9},
        {"TIGER1X", "TOADDR", 40, 9},
        {"TGRBLK1", "FIRST_PT", 16, 8},   {"TGRBLK1", "NUM_PTS", 24, 3},   {"TGRBLK1", "FIRST_BAND", 27, 1},
        {"TGRBLK1", "LAST_BAND", 28, 1},  {"TGRBLK1", "FILL_COLOR", 29, 2},
        {"TGRBLK2", "LONG", 1, 9},        {"TGRBLK2", "LAT", 10, 8},
        {"TGRPARMS", "SOUTH_LAT", 2, 8},  {"TGRPARMS", "EAST_LONG", 11, 9}, {"TGRPARMS", "NORTH_LAT", 21, 8},
        {"TGRPARMS", "WEST_LONG", 30, 9}, {"TGRPARMS", "FIRST_BAND", 39, 1}, {"TGRPARMS", "LAST_BAND", 40, 1},
        {"TGRPARMS", "AREA_NAME", 41, 30},
        {"OVERLAYS", "OBJNAME", 1, 25},   {"OVERLAYS", "OVRNUMBER", 26, 8}, {"OVERLAYS", "OBJTYPE", 34, 7},
        {"OVERLAYS", "LONG", 41, 9},      {"OVERLAYS", "LAT", 50, 8},      {"OVERLAYS", "OVRLABEL", 58, 20},
        {"OVERLAYS", "KEYVAL", 78, 50},   {"OVERLAYS", "FREE_STAND", 128, 1}, {"OVERLAYS", "NUM_POINTS", 129, 6},
        {"OVERLAY2", "OVRNUMBER", 1, 8},  {"OVERLAY2", "SEQ", 9, 6},       {"OVERLAY2", "LONG", 15, 9},
        {"OVERLAY2", "LAT", 24, 8},
        {"SITEPLAN", "FACLROUTID", 1, 5}, {"SITEPLAN", "PAGE", 6, 2},      {"SITEPLAN", "KIND", 8, 1},
        {"SITEPLAN", "X1", 9, 3},         {"SITEPLAN", "X2", 12, 3},       {"SITEPLAN", "Y1", 15, 3},
        {"SITEPLAN", "Y2", 18, 3},        {"SITEPLAN", "OBJ_TEXT", 21, 30}, {"SITEPLAN", "STOR_CODES", 51, 3},
        {"SITEPLAN", "CHEMID", 54, 5},    {"SITEPLAN", "ICON_NO", 59, 2},
        {"STLOCTMP", "CHEMID", 1, 5},     {"STLOCTMP", "CHEM_NAME", 6, 20}, {"STLOCTMP", "CAS", 26, 11},
        {"STLOCTMP", "STOR_CODES", 37, 3}, {"STLOCTMP", "TYP_TEXT", 40, 30}, {"STLOCTMP", "PRS_TEXT", 70, 30},
        {"STLOCTMP", "TMP_TEXT", 100, 30}, {"STLOCTMP", "STORGE_LOC", 140, 70},
        {"INVENLOC", "FACLROUTID", 1, 5}, {"INVENLOC", "CHEMID", 6, 5},    {"INVENLOC", "STORGE_TYP", 12, 1},
        {"INVENLOC", "STORGE_PRS", 13, 1}, {"INVENLOC", "STORGE_TMP", 14, 1}, {"INVENLOC", "STORGE_LOC", 15, 70},
        {"LAYERSEL", "MILES", 1, 3},
    };
    for (const auto &r : rows) {
        const std::string b = dbf_slurp(sample + "/" + r.file + ".DBF");
        const int header = dbf_stored_header_length(b);
        int offset = 1, found = -1, width = -1;
        for (int at = 32; at + 32 <= header && b[static_cast<size_t>(at)] != '\r'; at += 32) {
            const std::string name = b.substr(static_cast<size_t>(at), 11).c_str();
            const int w = static_cast<unsigned char>(b[static_cast<size_t>(at + 16)]) |
                          (static_cast<unsigned char>(b[static_cast<size_t>(at + 17)]) << 8);
            if (name == r.field) found = offset, width = w;
            offset += w;
        }
        EXPECT_EQ(found, r.offset) << r.file << "." << r.field;
        EXPECT_EQ(width, r.width) << r.file << "." << r.field;
    }
}
