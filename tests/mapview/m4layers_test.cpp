// Layer colours (COLORS.DAT) and thresholds (LAYERSEL.DBF): the defaults of
// an empty or short file, the flags of a view, and what the ending writes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "mapview/m4layers.h"
#include "mapview/m4state.h"
#include "tests/common/dbf_fixture.h"
#include "tests/common/script_run.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened comes back as an empty string, so a caller sees a failed comparison
// and not an error. Binary mode keeps the bytes of a DBF or DAT file exact.
std::string slurp_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes one record per threshold, and an empty list gives a file with a header and no records. A
// failed ASSERT leaves only this helper; the calling test goes on.
void write_layersel(const std::string &dir, const std::vector<std::string> &miles) {
    dbf_fixture f;
    f.fields = {{"MILES", 'C', 3}};
    for (const std::string &m : miles) f.add({m});
    ASSERT_TRUE(f.write(dir + "/LAYERSEL.DBF"));
}

// The ten threshold texts after loading LAYERSEL.DBF for a whole-area width.
std::vector<std::string> thresholds(const std::string &dir, double width) {
    // The table is filled inside the script, so its contents come back through miles.txt, written
    // to the script's working folder, which is dir.
    const script_result res = run_script(
        [width] {
            current_view.width_miles = float(width);
            load_layer_thresholds();
            std::ofstream out("miles.txt");
            for (const layer_entry &e : layer_table) out << e.miles << '|' << e.override_ << '\n';
            return 0;
        },
        "", dir);
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(res.exit_code, 0);
    std::vector<std::string> got;
    std::istringstream in(slurp_file(dir + "/miles.txt"));
    for (std::string line; std::getline(in, line);) {
        // The override after the bar must be three blanks: loading thresholds leaves no layer
        // forced on or off.
        EXPECT_EQ(line.substr(line.find('|')), "|   ");
        got.push_back(line.substr(0, line.find('|')));
    }
    return got;
}

TEST(MapLayers, ThresholdDefaults) {
    // The texts are compared exactly, padding included: " 13" is right-justified, "11" is not. In
    // the default rows entry 0 is 999, and entries 1 and 8 hold the rounded width up to 100 (12.7
    // gives 13, 150 gives 100). The rest hold the whole miles less one (12.7 gives 11, 150 gives
    // 149), up to 999. At 3.2 miles entries 1 to 9 are all "  4".
    struct row {
        double width;
        std::vector<std::string> records;
        std::vector<std::string> want;
    } rows[] = {
        {12.7, {}, {"999", " 13", "11", "11", "11", "11", "11", "11", " 13", "11"}},
        {3.2, {}, {"999", "  4", "  4", "  4", "  4", "  4", "  4", "  4", "  4", "  4"}},
        {150.0, {}, {"999", "100", "149", "149", "149", "149", "149", "149", "100", "149"}},
        // B would be "1499": three characters is all a threshold holds.
        {1500.0, {}, {"999", "100", "999", "999", "999", "999", "999", "999", "100", "999"}},
        {5.0, {}, {"999", "  5", "4", "4", "4", "4", "4", "4", "  5", "4"}},
        // A short file: its records first, the defaults for the rest.
        {12.7, {" 50", "  7", "1"}, {" 50", "  7", "1  ", "11", "11", "11", "11", "11", " 13", "11"}},
        // A full file is taken as it is.
        {12.7, {"999", " 40", " 40", " 20", " 10", " 20", " 10", " 20", " 40", " 20"},
         {"999", " 40", " 40", " 20", " 10", " 20", " 10", " 20", " 40", " 20"}},
    };
    for (const row &r : rows) {
        const std::string dir = dbf_temp_dir("thresholds");
        write_layersel(dir, r.records);
        // Three rows share the width 12.7, so the message adds the record count (0, 3 or 10) to
        // tell them apart.
        EXPECT_EQ(thresholds(dir, r.width), r.want) << r.width << " " << r.records.size();
        dbf_remove_dir(dir);
    }
}

TEST(MapLayers, MissingLayerselIsFatal) {
    const std::string dir = dbf_temp_dir("nolayersel");
    // The script returns 0 if the load comes back, so exit code 1 shows that the load itself ended
    // the program. The Enter answers the "Press any key" of the message.
    const script_result res = run_script(
        [] {
            load_layer_thresholds();
            return 0;
        },
        "key Enter\n", dir);
    EXPECT_EQ(res.exit_code, 1);
    ASSERT_FALSE(res.screen.empty());
    EXPECT_EQ(res.screen[0], "File LAYERSEL.DBF not found.  Program aborting.  Press any key.");
    dbf_remove_dir(dir);
}

// Runs in the test process on the global table and view, with no script or file. An override
// decides first: layer 2 (ON) shows at every width and layer 3 (OFF) at none, though both have the
// threshold 11.
TEST(MapLayers, FlagsFromThresholdsAndOverrides) {
    const char *miles[10] = {"999", " 13", "11", "11", "  4", "11", "", "11", " 13", "11"};
    const char *over[10] = {"   ", "   ", "ON ", "OFF", "   ", "OFF", "   ", "   ", "   ", "ON "};
    for (int i = 0; i < 10; ++i) {
        std::memset(&layer_table[i], 0, sizeof layer_table[i]);
        std::strcpy(layer_table[i].miles, miles[i]);
        std::strcpy(layer_table[i].override_, over[i]);
    }
    // At 12.7, 11, 2, 999 and 1000 miles; a threshold equal to the width shows
    // the layer, a blank one reads as 0.
    const char *want[] = {"YYY     YY", "YYY    YYY", "YYY Y  YYY", "Y Y      Y", "  Y      Y"};
    // Each width moves some threshold across the limit. From 12.7 to 11 layer 7 (11) comes on, at
    // 2 layer 4 (4) joins it, at 999 only layer 0 and the two ON layers remain, and at 1000 layer
    // 0 goes too.
    const float widths[] = {12.7f, 11.0f, 2.0f, 999.0f, 1000.0f};
    for (int k = 0; k < 5; ++k) {
        current_view.width_miles = widths[k];
        set_layer_flags();
        EXPECT_EQ(std::string(current_view.layer_flags, 10), want[k]) << widths[k];
    }
}

// The saved file must hold exactly ten records whatever it held before: the twelve-record file
// loses its last two and the empty one gains ten.
TEST(MapLayers, SavedThresholdsReplaceTheRecords) {
    struct row {
        std::vector<std::string> records;
        const char *want;
    } rows[] = {
        {{"  1", "  2", "  3", "  4", "  5", "  6", "  7", "  8", "  9", " 10", " 11", " 12"},
         "   1|   2|   3| 42 |   5|   6|   7|   8|   9|  10|"},
        // An empty file gains the defaults of a 12.7-mile area.
        {{}, " 999|  13| 11 | 42 | 11 | 11 | 11 | 11 |  13| 11 |"},
    };
    for (const row &r : rows) {
        const std::string dir = dbf_temp_dir("savesel");
        write_layersel(dir, r.records);
        const script_result res = run_script(
            [] {
                current_view.width_miles = 12.7f;
                load_layer_thresholds();
                // One changed entry proves that the table is written and not just the old records
                // kept. "42" is stored left-justified, as "42 ".
                std::strcpy(layer_table[3].miles, "42");
                return save_layer_thresholds() == 0 ? 0 : 9;
            },
            "", dir);
        ASSERT_EQ(res.exit_code, 0);
        const std::string bytes = slurp_file(dir + "/LAYERSEL.DBF");
        ASSERT_EQ(dbf_stored_count(bytes), 10);
        const int head = dbf_stored_header_length(bytes);
        // A record takes 4 bytes, the deletion flag and three characters, and one end-of-file byte
        // follows the last. Records cut from the table must therefore leave no bytes behind.
        ASSERT_EQ(bytes.size(), size_t(head + 10 * 4 + 1));
        std::string miles;
        // Each piece starts with the deletion flag, so the leading blank in "   1" or " 999" also
        // shows that the record is not marked deleted.
        for (int i = 0; i < 10; ++i) miles += bytes.substr(size_t(head + i * 4), 4) + "|";
        EXPECT_EQ(miles, r.want) << r.records.size();
        dbf_remove_dir(dir);
    }
}

// With no LAYERSEL.DBF to open, the ending leaves every other file alone
// (the range removal must not fall on whatever file is selected).
TEST(MapLayers, UnopenableLayerselTouchesNoOtherFile) {
    const std::string dir = dbf_temp_dir("nosel");
    dbf_fixture other;
    other.fields = {{"NAME", 'C', 5}};
    for (int i = 0; i < 4; ++i) other.add({"x"});
    ASSERT_TRUE(other.write(dir + "/OTHER.DBF"));
    const std::string before = slurp_file(dir + "/OTHER.DBF");
    const script_result res = run_script(
        [] {
            // OTHER.DBF is left open and selected, so a save that went on after its failed open
            // would act on these four records. Exit code 9 means the setup failed, 8 a wrong
            // result.
            if (d4openfile("OTHER.DBF") < 0) return 9;
            for (layer_entry &e : layer_table) std::strcpy(e.miles, " 10");
            const int rc = save_layer_thresholds();
            return rc == -1 && d4count() == 4 ? 0 : 8;
        },
        "key Enter\nkey Enter\n", dir);
    EXPECT_EQ(res.exit_code, 0);
    EXPECT_EQ(slurp_file(dir + "/OTHER.DBF"), before);
    EXPECT_FALSE(fs::exists(dir + "/LAYERSEL.DBF"));
    dbf_remove_dir(dir);
}

// ------------------------------------------------------------ COLORS.DAT

std::string colours_le(const std::vector<int> &c) {
    // Two bytes a colour, low byte first: 300 becomes 2C 01 and -1 becomes FF FF.
    std::string s;
    for (int v : c) {
        s.push_back(char(v & 0xFF));
        s.push_back(char((v >> 8) & 0xFF));
    }
    return s;
}

std::vector<int> loaded_colours(const std::string &dir) {
    const script_result res = run_script(
        [] {
            load_layer_colours();
            std::ofstream out("colours.txt");
            // An int16_t prints as a number, which the reading loop below relies on.
            for (int16_t c : layer_colors) out << c << ' ';
            return 0;
        },
        "", dir);
    EXPECT_EQ(res.exit_code, 0);
    std::vector<int> got;
    std::istringstream in(slurp_file(dir + "/colours.txt"));
    for (int c; in >> c;) got.push_back(c);
    return got;
}

TEST(MapLayers, ColoursLoaded) {
    const std::vector<int> defaults = {14, 15, 15, 15, 15, 2, 12, 14, 9, 9};
    // The file flag is needed because "none" and "empty" have the same bytes but different
    // results: no file gives the defaults, an empty one all zeros. Values outside 0 to 15 fall
    // back to that layer's own default, while 0 is kept. 0x100 + 4 gives 12 and not 4, so the
    // whole 16-bit value is checked, not its low byte.
    struct row {
        const char *what;
        bool file;
        std::string bytes;
        std::vector<int> want;
    } rows[] = {
        {"none", false, "", defaults},
        {"all twenty", true, colours_le({1, 2, 3, 4, 5, 6, 7, 8, 10, 11}), {1, 2, 3, 4, 5, 6, 7, 8, 10, 11}},
        // Short: the colours it covers (the fifth byte alone is colour 2's
        // low byte); the others stay 0.
        {"short", true, colours_le({4, 5}) + "\x07", {4, 5, 7, 0, 0, 0, 0, 0, 0, 0}},
        {"empty", true, "", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"out of range", true, colours_le({16, -1, 300, 3, 15, 0, 0x100 + 4, 7, 1, 9}),
         {14, 15, 15, 3, 15, 0, 12, 7, 1, 9}},
    };
    for (const row &r : rows) {
        const std::string dir = dbf_temp_dir("colours");
        if (r.file) dbf_spit(dir + "/COLORS.DAT", r.bytes);
        EXPECT_EQ(loaded_colours(dir), r.want) << r.what;
        dbf_remove_dir(dir);
    }
}

TEST(MapLayers, ColoursSavedThroughATemporaryFile) {
    const std::string dir = dbf_temp_dir("savecol");
    dbf_spit(dir + "/COLORS.DAT", colours_le({1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    // Used for both the save that works and the one that must fail; 9 stands for any nonzero
    // result of the save.
    auto save = [] {
        const int16_t c[10] = {14, 15, 15, 15, 15, 2, 12, 14, 9, 3};
        std::memcpy(layer_colors, c, sizeof c);
        return save_layer_colours() == 0 ? 0 : 9;
    };
    ASSERT_EQ(run_script(save, "", dir).exit_code, 0);
    EXPECT_EQ(slurp_file(dir + "/COLORS.DAT"), colours_le({14, 15, 15, 15, 15, 2, 12, 14, 9, 3}));
    // The folder's full listing shows that no temporary file stays behind after a good save.
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"COLORS.DAT"});

    // A folder where nothing can be written: the old file stays as it was.
    const std::string old = colours_le({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // These colours differ from the ones the script saves, so even a partial overwrite would show.
    dbf_spit(dir + "/COLORS.DAT", old);
    // The temporary name taken by a folder fails the write even for root.
    fs::create_directory(dir + "/COLORS.$$$");
    ::chmod(dir.c_str(), 0555);
    EXPECT_EQ(run_script(save, "", dir).exit_code, 9);
    ::chmod(dir.c_str(), 0755);
    EXPECT_EQ(slurp_file(dir + "/COLORS.DAT"), old);
    // The folder has its write permission back by now; without it the entries inside could not be
    // removed.
    dbf_remove_dir(dir);
}

}  // namespace
