// m4print: the printer number read at start-up, the print command and
// PRINTER SELECTION, in-process and in whole runs of mapview under the
// script screen on a copy of sample/map (printer 3, a LaserJet at 300 dpi).
// Printouts are decoded by netpbm's thinkjettopbm and compared with the
// screen the run shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "datafile/d4base.h"
#include "mapview/m4print.h"
#include "mapview/m4state.h"
#include "platform/pcvideo.h"
#include "tests/common/dbf_fixture.h"
#include "tests/common/palette_picture.h"
#include "tests/common/png_read.h"
#include "tests/common/script_run.h"

namespace {

const std::string bin = HAZ_BINARY_DIR;
const std::string mapview_exe = bin + "/mapview/mapview";
const std::string source = HAZ_SOURCE_DIR;
const std::string sample = source + "/sample/map";

constexpr int SW = 640, SH = 480, MW = 479, MH = 464;

std::string sample_copy(const std::string &tag) {
    const std::string dir = dbf_temp_dir(tag);
    dbf_run("cp -r '" + sample + "/.' '" + dir + "'");
    return dir;
}

// PRT_SEL.DBF of the sample with record 1's PRT_NO set to 'number', or
// with no record at all when 'number' is null.
void write_prt_sel(const std::string &dir, const char *number) {
    std::string f = dbf_slurp(sample + "/PRT_SEL.DBF");
    const size_t header = size_t(uint8_t(f[8])) | size_t(uint8_t(f[9])) << 8;
    if (number == nullptr) {
        f.resize(header);
        f += '\x1a';
        f[4] = f[5] = f[6] = f[7] = '\0';
    } else {
        f.replace(header + 1, 3, number);
    }
    dbf_spit(dir + "/PRT_SEL.DBF", f);
}

// The text of record 1 of PRT_SEL.DBF: PRT_NO (3) and PRINTER (30).
std::string prt_sel_record(const std::string &dir) {
    const std::string f = dbf_slurp(dir + "/PRT_SEL.DBF");
    if (f.size() < 32) return "";
    const size_t header = size_t(uint8_t(f[8])) | size_t(uint8_t(f[9])) << 8;
    return f.size() >= header + 34 ? f.substr(header + 1, 33) : "";
}

script_result run_map(const std::string &dir, const std::string &script,
                      const std::vector<std::string> &env = {}) {
    return run_script_program(mapview_exe, {}, script, dir, env, 120);
}

using picture = palette_picture;

picture load(const std::string &path) { return load_palette_picture(path); }

struct pbm {
    int width = 0, height = 0;
    std::vector<uint8_t> bits;   // 1 = black
    int at(int x, int y) const { return bits[size_t(y) * size_t(width) + size_t(x)]; }
};

bool read_pbm(const std::string &data, pbm &out) {
    size_t i = 0;
    auto token = [&]() {
        std::string t;
        while (i < data.size()) {
            const char c = data[i];
            if (c == '#') {
                while (i < data.size() && data[i] != '\n') ++i;
                continue;
            }
            if (std::isspace(static_cast<unsigned char>(c))) {
                if (!t.empty()) break;
                ++i;
                continue;
            }
            t += c;
            ++i;
        }
        return t;
    };
    if (token() != "P4") return false;
    out.width = std::stoi(token());
    out.height = std::stoi(token());
    ++i;
    const size_t row = size_t((out.width + 7) / 8);
    if (data.size() < i + row * size_t(out.height)) return false;
    out.bits.assign(size_t(out.width) * size_t(out.height), 0);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.bits[size_t(y) * size_t(out.width) + size_t(x)] =
                uint8_t((uint8_t(data[i + size_t(y) * row + size_t(x / 8)]) >> (7 - x % 8)) & 1);
    return true;
}

// thinkjettopbm's picture of a PCL stream.  It starts raster only at
// ESC * r A (at the left edge), so the stream's ESC * r 1 A (at the cursor)
// is shortened to that first.
bool decode_pcl(const std::string &dir, std::string stream, pbm &out) {
    const std::string cursor = "\x1b*r1A";
    const size_t at = stream.find(cursor);
    if (at == std::string::npos) return false;
    stream.erase(at + 3, 1);
    dbf_spit(dir + "/stream.pcl", stream);
    int status = 0;
    dbf_run("timeout 60 thinkjettopbm '" + dir + "/stream.pcl' > '" + dir + "/stream.pbm' 2>/dev/null",
            &status);
    return status == 0 && read_pbm(dbf_slurp(dir + "/stream.pbm"), out);
}

// The map area of 'screen' (the cursor's square aside) at the dots of the
// printout where each pixel's middle falls: colour 0 white, any other black.
void expect_printout_of(const pbm &got, const picture &screen) {
    ASSERT_EQ(screen.w, SW);
    ASSERT_EQ(screen.h, SH);
    ASSERT_GE(got.width, 2250);
    const int rows = got.height;
    // 7.5 inches at 300 dpi across; the height by the screen's 4:3 shape.
    EXPECT_NEAR(rows, 2250 * 3 / 4, 2);
    int bad = 0, black = 0, white = 0;
    for (int y = 16; y < MH + 14; ++y)
        for (int x = 1; x < MW; ++x) {
            if (std::abs(x - MW / 2) <= 8 && std::abs(y - 15 - MH / 2) <= 8) continue;
            const int dx = int((2 * x + 1) * 2250L / (2 * SW)), dy = int((2 * y + 1) * long(rows) / (2 * SH));
            const int want = screen.at(x, y) != 0;
            (want ? black : white)++;
            if (got.at(dx, dy) != want && ++bad <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " colour " << screen.at(x, y);
        }
    EXPECT_EQ(bad, 0);
    EXPECT_GT(black, 1000);
    EXPECT_GT(white, 1000);
    // Nothing is printed right of the 2,250 dots of a row.
    int beyond = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = 2250; x < got.width; ++x) beyond += got.at(x, y);
    EXPECT_EQ(beyond, 0);
}

}  // namespace

TEST(M4Print, SampleMapShipsThePrinterTable) {
    const std::string kept = dbf_slurp(sample + "/PRX_TBL.BIN");
    EXPECT_FALSE(kept.empty());
    EXPECT_TRUE(kept == dbf_slurp(source + "/sample/PRX_TBL.BIN"));
}

// PRT_SEL.DBF first, PRINTER.DAT only when PRT_SEL.DBF is not there, else 0;
// a missing PRT_SEL.DBF shows no open error (the run would wait for a key
// the empty script does not hold).  A number of 0 refuses to print with the
// message that names PRINTER.DAT.
TEST(M4Print, ReadPrinterNumber) {
    struct row {
        const char *prt_sel;   // PRT_NO, "" for an empty file, null for none
        const char *printer_dat;
        int number;
    } rows[] = {
        {" 12", "7  ", 12},
        {"", "7  ", 0},
        {nullptr, "7  ", 7},
        {nullptr, "  3\r\n", 3},
        {nullptr, nullptr, 0},
    };
    for (const row &r : rows) {
        const std::string dir = dbf_temp_dir("m4print_number");
        if (r.prt_sel != nullptr) write_prt_sel(dir, *r.prt_sel ? r.prt_sel : nullptr);
        if (r.printer_dat != nullptr) dbf_spit(dir + "/PRINTER.DAT", r.printer_dat);
        const script_result res = run_script(
            [] {
                d4startup();
                read_printer_number();
                const int n = printer_number;
                if (n == 0 && print_screen('F', "MAP.PRN") != 0) return 99;
                return n;
            },
            r.number == 0 ? "key x\n" : "", dir);
        const std::string what = std::string(r.prt_sel ? r.prt_sel : "none") + "/" +
                                 (r.printer_dat ? r.printer_dat : "none");
        EXPECT_EQ(res.exit_code, r.number) << what << res.err;
        if (r.number == 0) {
            EXPECT_NE(res.out.find("Printer not defined in file PRINTER.DAT \nPress any key to continue  "),
                      std::string::npos)
                << what << res.out;
        }
        EXPECT_FALSE(std::filesystem::exists(dir + "/MAP.PRN")) << what;
        dbf_remove_dir(dir);
    }
}

// F replaces an earlier MAP.PRN with the map on screen, 7.5 inches wide at
// 300 dpi, half an inch from the left edge; P to the printer gives the same
// bytes; Esc prints nothing.
TEST(M4Print, MapPrintedToFileAndPrinter) {
    const std::string dir = sample_copy("m4print_file");
    dbf_spit(dir + "/MAP.PRN", std::string(100000, 'x'));
    const script_result r = run_map(dir, "key P\nkey f\npicture " + dir + "/after.png\nkey F10\n");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    const std::string stream = dbf_slurp(dir + "/MAP.PRN");
    ASSERT_GT(stream.size(), 1000u);
    EXPECT_EQ(stream.find('x' + std::string(20, 'x')), std::string::npos) << "MAP.PRN was not replaced";
    EXPECT_NE(stream.find("\x1b*t300R"), std::string::npos);
    EXPECT_NE(stream.find("\x1b*b282W"), std::string::npos);   // 2,250 dots a row
    pbm got;
    ASSERT_TRUE(decode_pcl(dir, stream, got));
    expect_printout_of(got, load(dir + "/after.png"));

    const std::string lpt = dir + "/lpt1.out";
    const script_result p = run_map(dir, "key P\nkey p\nkey F10\n", {"PCL_PRINTER=" + lpt});
    EXPECT_EQ(p.exit_code, 1) << p.err;
    EXPECT_TRUE(dbf_slurp(lpt) == stream) << "the printer got other bytes than the file";

    std::filesystem::remove(dir + "/MAP.PRN");
    const script_result e = run_map(dir, "key P\nkey Esc\nkey F10\n");
    EXPECT_EQ(e.exit_code, 1) << e.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/MAP.PRN"));
    dbf_remove_dir(dir);
}

// A print that cannot be made says why, waits for a key and leaves the map
// as it was before P (the map repaints).
TEST(M4Print, RefusalsAndFailuresAreTold) {
    struct row {
        const char *tag;
        const char *answer;
        void (*prepare)(const std::string &dir);
        const char *message;
        const char *env = nullptr;
    } rows[] = {
        {"noprinter", "p", [](const std::string &) {}, "Sorry, printing failed - 'LPT1' (error 15)\n"},
        {"dirprn", "f", [](const std::string &d) { std::filesystem::create_directory(d + "/MAP.PRN"); },
         "Sorry, printing failed - 'MAP.PRN' (error 15)\n"},
        {"p99", "f", [](const std::string &d) { write_prt_sel(d, " 99"); },
         "Sorry, can't read printer table - 'PRX_TBL.BIN'\n"},
        {"notable", "f", [](const std::string &d) { std::filesystem::remove(d + "/PRX_TBL.BIN"); },
         "Sorry, can't read printer table - 'PRX_TBL.BIN'\n"},
        {"p0", "f", [](const std::string &d) { write_prt_sel(d, nullptr); },
         "Printer not defined in file PRINTER.DAT \n"},
        // A printer that takes no more bytes: the short write.
        {"full", "p", [](const std::string &) {}, "Sorry, printing failed - 'LPT1' (error 516)\n",
         "PCL_PRINTER=/dev/full"},
    };
    for (const row &c : rows) {
        const std::string dir = sample_copy(std::string("m4print_") + c.tag);
        c.prepare(dir);
        const std::string pic = "picture " + dir + "/";
        const script_result r = run_map(dir, pic + "before.png\nkey P\nkey " + std::string(c.answer) +
                                                 "\n" + pic + "told.png\nkey x\n" + pic + "after.png\nkey F10\n",
                                        c.env ? std::vector<std::string>{c.env} : std::vector<std::string>{});
        EXPECT_EQ(r.exit_code, 1) << c.tag << r.err;
        EXPECT_NE(r.out.find(std::string(c.message) + "Press any key to continue  "), std::string::npos)
            << c.tag << ": " << r.out;
        const picture before = load(dir + "/before.png"), told = load(dir + "/told.png"),
                      after = load(dir + "/after.png");
        EXPECT_FALSE(told.c == before.c) << c.tag << ": the message is not on screen";
        EXPECT_TRUE(after.c == before.c) << c.tag << ": the map is not repainted";
        if (std::string(c.tag) != "dirprn") {
            EXPECT_FALSE(std::filesystem::exists(dir + "/MAP.PRN")) << c.tag;
        }
        dbf_remove_dir(dir);
    }
}

// PRINTER SELECTION stores the chosen printer as record 1 of PRT_SEL.DBF;
// this run still prints on the printer it started with (the LaserJet).
TEST(M4Print, PrinterSelectionStoresTheChoiceForTheNextRun) {
    const std::string dir = sample_copy("m4print_select");
    const std::string before = prt_sel_record(dir);
    ASSERT_EQ(before.substr(0, 3), "  3");
    const script_result r = run_map(dir, "key Alt-P\nkey Down\nkey Down\nkey Down\nkey Down\nkey F10\n"
                                         "key P\nkey f\nkey F10\n");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    std::string want = "  5Epson LQ colour 24-pin";
    want.resize(33, ' ');
    EXPECT_EQ(prt_sel_record(dir), want);
    const std::string stream = dbf_slurp(dir + "/MAP.PRN");
    EXPECT_NE(stream.find("\x1b*t300R"), std::string::npos) << "not printed on the LaserJet";
    // Esc stores nothing; F3 and F4 do not end the selection either.
    for (const char *keys : {"Down Esc", "Down F3 Esc", "Down F4 Esc"}) {
        const script_result e = run_map(dir, std::string("key Alt-P\nkey ") + keys + "\nkey F10\n");
        EXPECT_EQ(e.exit_code, 1) << keys << e.err;
        EXPECT_EQ(prt_sel_record(dir), want) << keys;
    }
    // The next run prints on the chosen printer: an ESC/P stream, no PCL.
    std::filesystem::remove(dir + "/MAP.PRN");
    const script_result n = run_map(dir, "key P\nkey f\nkey F10\n");
    EXPECT_EQ(n.exit_code, 1) << n.err;
    const std::string next = dbf_slurp(dir + "/MAP.PRN");
    EXPECT_FALSE(next.empty());
    EXPECT_EQ(next.find("\x1b*t300R"), std::string::npos);
    dbf_remove_dir(dir);
}

// Without PRT_SEL.DBF the selection says it cannot store the choice.
TEST(M4Print, PrinterSelectionWithoutPrtSelSaysSo) {
    const std::string dir = sample_copy("m4print_nosel");
    std::filesystem::remove(dir + "/PRT_SEL.DBF");
    const script_result r =
        run_map(dir, "key Alt-P\ntext " + dir + "/list.txt\nkey F10\ntext " + dir + "/told.txt\nkey x\nkey F10\n");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    const std::string list = dbf_slurp(dir + "/list.txt"), told = dbf_slurp(dir + "/told.txt");
    EXPECT_NE(list.find("PRINTER SELECTION"), std::string::npos) << list;
    EXPECT_NE(list.find("HIGHLIGHT PRINTER"), std::string::npos) << list;
    EXPECT_NE(list.find("ESC: ABORT                     F10: SELECT THIS PRINTER"), std::string::npos) << list;
    EXPECT_NE(told.find("CANNOT OPEN FILE PRT_SEL.DBF"), std::string::npos) << told;
    EXPECT_NE(told.find("THE PRINTER CHOICE IS NOT STORED"), std::string::npos) << told;
    EXPECT_FALSE(std::filesystem::exists(dir + "/PRT_SEL.DBF"));
    dbf_remove_dir(dir);
}

// The screen layout follows the graphics driver: EGA prints by layout 16
// (640 x 350, 2,250 dots a row again), Hercules by the library's own
// layout 9 (720 x 348), an adapter the dump has no layout for is refused.
TEST(M4Print, LayoutByDriver) {
    const std::string dir = sample_copy("m4print_ega");
    const script_result r = run_map(dir, "key P\nkey f\npicture " + dir + "/ega.png\nkey F10\n", {"PCL_ADAPTER=ega"});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    const std::string stream = dbf_slurp(dir + "/MAP.PRN");
    EXPECT_NE(stream.find("\x1b*b282W"), std::string::npos);
    pbm got;
    ASSERT_TRUE(decode_pcl(dir, stream, got));
    const picture ega = load(dir + "/ega.png");
    ASSERT_EQ(ega.w, 640);
    ASSERT_EQ(ega.h, 350);
    EXPECT_NEAR(got.height, 2250 * 3 / 4, 2);
    // The map area pixel by pixel: only the cursor, drawn again after the
    // print, may differ (the panel right of x 478 is rewritten).
    int bad = 0, black = 0;
    for (int y = 16; y < ega.h; ++y)
        for (int x = 0; x < 475; ++x) {
            const int want = ega.at(x, y) != 0;
            black += want;
            const int dx = int((2 * x + 1) * 2250L / (2 * 640)), dy = int((2 * y + 1) * long(got.height) / (2 * 350));
            bad += got.at(dx, dy) != want;
        }
    EXPECT_GT(black, 1000);
    EXPECT_LT(bad, 150) << "of " << black << " lit pixels";
    dbf_remove_dir(dir);

    struct row {
        int driver;
        int result;
        const char *message;
    } rows[] = {
        {7, 1, nullptr},
        {6, 0, "video mode not supported by print screen software \nPress any key to continue  "},
        {0, 0, "video mode not supported by print screen software \nPress any key to continue  "},
    };
    for (const row &c : rows) {
        const std::string d = dbf_temp_dir("m4print_driver");
        dbf_spit(d + "/PRX_TBL.BIN", dbf_slurp(sample + "/PRX_TBL.BIN"));
        const int driver = c.driver;
        const script_result res = run_script(
            [driver] {
                d4startup();
                printer_number = 3;
                graph_driver = driver;
                return int(print_screen('F', "MAP.PRN"));
            },
            "key x\n", d);
        EXPECT_EQ(res.exit_code, c.result) << c.driver << res.err;
        if (c.message != nullptr) {
            EXPECT_NE(res.out.find(c.message), std::string::npos) << c.driver << res.out;
            EXPECT_FALSE(std::filesystem::exists(d + "/MAP.PRN"));
        } else {
            // 720 pixels across the 7.5 inches: the same 2,250 dots a row.
            EXPECT_NE(dbf_slurp(d + "/MAP.PRN").find("\x1b*b282W"), std::string::npos) << c.driver;
        }
        dbf_remove_dir(d);
    }
}
