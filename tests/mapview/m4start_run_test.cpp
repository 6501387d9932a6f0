// The map program's start-up, run whole: mapview under the script screen on
// spoiled copies of the sample map (each fatal path with its message and
// exit code 1, a key awaited only where the message asks for one), on the
// terminal screen where graphics cannot start, the hand-over of the request
// in PARAMS.DBF against files written and read by outside tools, the choice
// of mode, and one run in a window under Xvfb ended by F10 and by a close.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/dbf_fixture.h"
#include "tests/common/png_read.h"
#include "tests/common/script_run.h"

namespace {

namespace fs = std::filesystem;

const std::string mapview_exe = std::string(HAZ_BINARY_DIR) + "/mapview/mapview";
const std::string sample_map = std::string(HAZ_SOURCE_DIR) + "/sample/map";

bool have(const char *tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// A scratch copy of the sample map; removed by the fixture.
class StartRun : public ::testing::Test {
protected:
    std::vector<std::string> dirs;
    std::string copy_sample(const std::string &tag) {
        const std::string dir = dbf_temp_dir("m4start_" + tag);
        for (const fs::directory_entry &e : fs::directory_iterator(sample_map))
            if (e.is_regular_file()) fs::copy_file(e.path(), fs::path(dir) / e.path().filename());
        dirs.push_back(dir);
        return dir;
    }
    void TearDown() override {
        for (const std::string &d : dirs) dbf_remove_dir(d);
    }
};

script_result run_map(const std::string &dir, const std::string &script) {
    return run_script_program(mapview_exe, {}, script, dir, {}, 60);
}

// Header helpers on a whole .DBF image.
int record_length(const std::string &b) { return uint8_t(b[10]) | uint8_t(b[11]) << 8; }

void set_count(std::string &b, uint32_t n) {
    for (int i = 0; i < 4; ++i) b[std::size_t(4 + i)] = char(n >> (8 * i));
}

// Offset of a field in the record (flag byte = 0), or -1.
int field_offset(const std::string &b, const std::string &name) {
    int at = 1;
    for (std::size_t d = 32; d + 32 <= b.size() && b[d] != '\r'; d += 32) {
        if (std::string(b.c_str() + d) == name) return at;
        at += uint8_t(b[d + 16]);
    }
    return -1;
}

// Writes text into record 1 of a .DBF at a record offset.
void patch_record1(const std::string &path, int offset, const std::string &text) {
    std::string b = dbf_slurp(path);
    ASSERT_GT(b.size(), 32u);
    const std::size_t at = std::size_t(dbf_stored_header_length(b) + offset);
    ASSERT_LE(at + text.size(), b.size());
    b.replace(at, text.size(), text);
    dbf_spit(path, b);
}

std::string record1(const std::string &path, int offset, int n) {
    const std::string b = dbf_slurp(path);
    return b.substr(std::size_t(dbf_stored_header_length(b) + offset), std::size_t(n));
}

// The file with its records dropped (header count 0, end byte kept).
void empty_dbf(const std::string &path) {
    std::string b = dbf_slurp(path);
    b.resize(std::size_t(dbf_stored_header_length(b)));
    set_count(b, 0);
    b += '\x1A';
    dbf_spit(path, b);
}

// TIGER1.DBF cut down to its first fields (records shorter than 129
// bytes) and its first 50 records; a sound file otherwise.
void short_tiger1(const std::string &path) {
    const std::string b = dbf_slurp(path);
    dbf_fixture f;
    int kept = 1;
    for (std::size_t d = 32; d + 32 <= b.size() && b[d] != '\r'; d += 32) {
        const int len = uint8_t(b[d + 16]);
        if (kept + len > 100) break;
        f.fields.push_back({std::string(b.c_str() + d), b[d + 11], len, uint8_t(b[d + 17])});
        kept += len;
    }
    const std::size_t head = std::size_t(dbf_stored_header_length(b));
    const std::size_t rl = std::size_t(record_length(b));
    for (std::size_t r = 0; r < 50; ++r) f.records.push_back(b.substr(head + r * rl, std::size_t(kept)));
    ASSERT_TRUE(f.write(path));
}

// The text screen trims trailing blanks.
bool has_line(const std::vector<std::string> &screen, std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    for (const std::string &l : screen)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

std::string joined(const script_result &r) {
    std::string s = "exit " + std::to_string(r.exit_code) + "\n--- screen\n";
    for (const std::string &l : r.screen) s += l + "\n";
    return s + "--- stdout\n" + r.out + "\n--- stderr\n" + r.err;
}

// The fatal paths of the start-up, one spoiled copy each.
TEST_F(StartRun, EachFatalPathGivesItsMessageAndExitCode1) {
    ASSERT_TRUE(fs::exists(mapview_exe)) << mapview_exe;
    const std::string tgrparms_bad = "File TGRPARMS.DBF is not valid.  Program aborting.  Press any key.";
    struct Case {
        const char *name;
        std::function<void(const std::string &)> spoil;
        const char *message;
        bool waits;   // the message asks for a key
    } cases[] = {
        {"params", [](const std::string &d) { fs::remove(d + "/PARAMS.DBF"); },
         " PARAMS.DBF file not found.  Program aborting ", true},
        {"tiger1", [](const std::string &d) { fs::remove(d + "/TIGER1.DBF"); },
         "Map files not found.  You must put the map files in the current directory", false},
        {"tgrparms", [](const std::string &d) { fs::remove(d + "/TGRPARMS.DBF"); },
         "File TGRPARMS.DBF not found.  Program aborting.  Press any key.", true},
        {"objects", [](const std::string &d) { fs::remove(d + "/OBJECTS.DBF"); },
         "File OBJECTS.DBF not found.  Program aborting.  Press any key.", true},
        {"layersel", [](const std::string &d) { fs::remove(d + "/LAYERSEL.DBF"); },
         "File LAYERSEL.DBF not found.  Program aborting.  Press any key.", true},
        {"overlays", [](const std::string &d) { fs::remove(d + "/OVERLAYS.DBF"); },
         "File OVERLAYS.DBF not found.  Program aborting.  Press any key.", true},
        {"tiger1_empty", [](const std::string &d) { empty_dbf(d + "/TIGER1.DBF"); },
         "File TIGER1.DBF is empty.  Program aborting.  Press any key.", true},
        {"tiger1_short", [](const std::string &d) { short_tiger1(d + "/TIGER1.DBF"); },
         "File TIGER1.DBF is not valid.  Program aborting.  Press any key.", true},
        {"east_is_west", [](const std::string &d) {
             const std::string p = d + "/TGRPARMS.DBF";
             patch_record1(p, 30, record1(p, 11, 9));
         }, tgrparms_bad.c_str(), true},
        {"bands_reversed", [](const std::string &d) {
             const std::string p = d + "/TGRPARMS.DBF";
             patch_record1(p, 40, std::string(1, char(record1(p, 39, 1)[0] - 1)));
         }, tgrparms_bad.c_str(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = copy_sample(c.name);
        c.spoil(dir);
        // Keys enough for the library's own error report and the message.
        const script_result r = run_map(dir, "key Space\nkey Space\nkey Space\nkey Space\n");
        EXPECT_EQ(r.exit_code, 1) << joined(r);
        EXPECT_NE(r.out.find(c.message), std::string::npos) << joined(r);
        EXPECT_TRUE(has_line(r.screen, c.message)) << "shown in text mode\n" << joined(r);
        // Without keys: a run whose message waits stops at the script's end
        // (86); one that waits for nothing ends with 1 all the same.
        const script_result bare = run_map(dir, "");
        EXPECT_EQ(bare.exit_code, c.waits ? 86 : 1) << joined(bare);
    }
}

// A missing TIGER1.DBF: the two lines at rows 10 and 12, column 1, before
// anything else is opened.
TEST_F(StartRun, MissingMapFilesAreToldAtRows10And12) {
    const std::string dir = copy_sample("rows");
    fs::remove(dir + "/TIGER1.DBF");
    fs::remove(dir + "/TGRPARMS.DBF");   // would be reported after, never before
    fs::remove(dir + "/OBJECTS.DBF");
    const script_result r = run_map(dir, "");
    ASSERT_EQ(r.exit_code, 1) << joined(r);
    ASSERT_EQ(r.screen.size(), 25u);
    EXPECT_EQ(r.screen[9], "Map files not found.  You must put the map files in the current directory");
    EXPECT_EQ(r.screen[11], " or use the Dos PATH command to point to the map file directory");
    EXPECT_EQ(r.out.find("TGRPARMS"), std::string::npos) << joined(r);
}

// What a terminal shows after the output: an 80 x 25 grid that takes
// characters and cursor positioning (ESC [ row ; col H); other sequences
// are dropped.
std::vector<std::string> terminal_grid(const std::string &out) {
    std::vector<std::string> grid(25, std::string(80, ' '));
    int row = 0, col = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        if (c == '\x1B' && i + 1 < out.size() && out[i + 1] == '[') {
            std::size_t j = i + 2;
            while (j < out.size() && !(out[j] >= '@' && out[j] <= '~')) ++j;
            if (j < out.size() && out[j] == 'H') {
                const std::string args = out.substr(i + 2, j - i - 2);
                const std::size_t semi = args.find(';');
                int r = 1, k = 1;
                if (!args.empty() && args[0] != '?') {
                    r = std::atoi(args.substr(0, semi).c_str());
                    if (semi != std::string::npos) k = std::atoi(args.substr(semi + 1).c_str());
                }
                row = r > 0 ? r - 1 : 0;
                col = k > 0 ? k - 1 : 0;
            }
            i = j;
        } else if (c == '\r') {
            col = 0;
        } else if (c == '\n') {
            ++row;
        } else if (uint8_t(c) >= ' ' && row < 25 && col < 80) {
            grid[std::size_t(row)][std::size_t(col++)] = c;
        }
    }
    return grid;
}

// The terminal screen has no graphics: the start-up says so and waits for
// a key, on a real terminal.
TEST_F(StartRun, TerminalScreenCannotStartGraphics) {
    const std::string dir = copy_sample("terminal");
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        setenv("PCL_SCREEN", "terminal", 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("PCL_SCRIPT");
        execl(mapview_exe.c_str(), mapview_exe.c_str(), (char *)nullptr);
        _exit(127);
    }
    std::string output;
    bool asked = false;
    int status = -1;
    for (int i = 0; i < 2000; ++i) {   // at most 20 seconds
        char buf[4096];
        struct pollfd p = {master, POLLIN, 0};
        while (poll(&p, 1, 0) == 1) {
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            output.append(buf, std::size_t(n));
        }
        if (!asked && has_line(terminal_grid(output), "Press any key to continue")) {
            asked = true;
            usleep(100000);
            ASSERT_EQ(write(master, " ", 1), 1);
        }
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        if (i == 1999) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            status = -1;
        }
        usleep(10000);
    }
    close(master);
    const std::vector<std::string> shown = terminal_grid(output);
    EXPECT_TRUE(has_line(shown, "Graphics Driver File (.BGI) not found.  Program Aborting")) << output;
    EXPECT_TRUE(asked) << "a key is awaited";
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

// python3-dbf and python3-dbfread, Debian's.
std::string python(const std::string &code) {
    const std::string py = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    int status = 0;
    const std::string out = dbf_run(py + " -c \"" + code + "\" 2>&1", &status);
    return status == 0 ? out : "python failed: " + out;
}

bool have_python_dbf() {
    return python("import dbf, dbfread").empty();
}

// Fields of PARAMS.DBF's records as python3-dbfread reads them, one record
// a line: ON_OFF|OVRNUMBER|MILES|LONGITUDE.
std::string read_params(const std::string &path) {
    return python("from dbfread import DBF\n"
                  "for r in DBF('" + path + "', char_decode_errors='replace'):\n"
                  "    print('|'.join(str(r[f]).strip() for f in ('ON_OFF', 'OVRNUMBER', 'MILES', 'LONGITUDE')))\n");
}

// The request written by an outside tool is taken once: the first run
// follows it (a facility id without a distance: the site plan, whose Esc
// cancels the front end's keystrokes), writes ON_OFF "0" back and keeps
// the rest of the record; the second run finds no request (map mode, and
// with no TIGER1.DBF here its message).
TEST_F(StartRun, RequestFromAnOutsideToolIsTakenOnce) {
    if (!have_python_dbf()) GTEST_SKIP() << "python3-dbf / python3-dbfread not installed";
    const std::string dir = copy_sample("handover");
    fs::remove(dir + "/TIGER1.DBF");
    const std::string params = dir + "/PARAMS.DBF";
    ASSERT_EQ(python("import dbf\n"
                     "t = dbf.Table('" + params + "')\n"
                     "t.open(dbf.READ_WRITE)\n"
                     "with t[0] as r:\n"
                     "    r.on_off = '1'\n"
                     "    r.ovrnumber = '00001'\n"
                     "    r.miles = ''\n"
                     "    r.miles2 = ''\n"
                     "    r.longitude = '80300000'\n"
                     "t.close()\n"), "");
    ASSERT_EQ(read_params(params), "1|00001||80300000\n");
    const script_result first = run_map(dir, "key Esc\n");
    EXPECT_EQ(first.exit_code, 1) << joined(first);
    EXPECT_EQ(first.out.find("Map files not found"), std::string::npos) << "site-plan mode\n" << joined(first);
    EXPECT_EQ(dbf_slurp(dir + "/KEYSTROK.MEM"), dbf_slurp(dir + "/KEYCLEAR.MEM")) << "Esc copied KEYCLEAR.MEM";
    EXPECT_TRUE(fs::exists(dir + "/KEYSTROK.MEM"));
    EXPECT_EQ(read_params(params), "0|00001||80300000\n") << "ON_OFF written back, the rest kept";
    const script_result second = run_map(dir, "");
    EXPECT_EQ(second.exit_code, 1) << joined(second);
    EXPECT_NE(second.out.find("Map files not found"), std::string::npos) << "map mode now\n" << joined(second);
    EXPECT_EQ(read_params(params), "0|00001||80300000\n");
}

// An empty PARAMS.DBF gains record 1: ON_OFF "0", every other field blank.
TEST_F(StartRun, EmptyParamsGainsRecord1) {
    if (!have_python_dbf()) GTEST_SKIP() << "python3-dbfread not installed";
    const std::string dir = copy_sample("emptyparams");
    fs::remove(dir + "/TIGER1.DBF");
    const std::string params = dir + "/PARAMS.DBF";
    empty_dbf(params);
    ASSERT_EQ(read_params(params), "");
    const script_result r = run_map(dir, "");
    EXPECT_EQ(r.exit_code, 1) << joined(r);
    EXPECT_NE(r.out.find("Map files not found"), std::string::npos) << joined(r);
    EXPECT_EQ(read_params(params), "0|||\n");
    const std::string b = dbf_slurp(params);
    EXPECT_EQ(dbf_stored_count(b), 1);
    const int on_off = field_offset(b, "ON_OFF");
    ASSERT_GT(on_off, 0);
    std::string want(std::size_t(record_length(b)), ' ');
    want[std::size_t(on_off)] = '0';
    EXPECT_EQ(record1(params, 0, record_length(b)), want);
}

// The mode test on the request record: a facility id (OVRNUMBER) with
// MILES and the first four characters of MILES2 blank is the site plan
// (which waits for a key: 86 under an empty script); anything else the map
// (which, without TIGER1.DBF, says so and ends with 1).
TEST_F(StartRun, ModeFollowsFacilityIdAndDistances) {
    const std::string dir = copy_sample("mode");
    fs::remove(dir + "/TIGER1.DBF");
    const std::string params = dir + "/PARAMS.DBF";
    const std::string original = dbf_slurp(params);
    const int on_off = field_offset(original, "ON_OFF");
    ASSERT_GT(on_off, 0);
    struct Case {
        const char *on_off, *ovrnumber, *miles, *miles2;
        bool site_plan;
    } cases[] = {
        {"1", "00001   ", "     ", "     ", true},
        {"1", "       1", "     ", "     ", true},
        {"1", "00001   ", "     ", "    5", true},    // only MILES2's first four count
        {"1", "00001   ", "2.0  ", "     ", false},
        {"1", "00001   ", "    1", "     ", false},
        {"1", "00001   ", "     ", "1    ", false},
        {"1", "00001   ", "     ", "   .", false},
        {"1", "        ", "     ", "     ", false},
        {"0", "00001   ", "     ", "     ", false},   // no request pending
        {"2", "00001   ", "     ", "     ", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("ON_OFF '") + c.on_off + "' OVRNUMBER '" + c.ovrnumber + "' MILES '" +
                     c.miles + "' MILES2 '" + c.miles2 + "'");
        dbf_spit(params, original);
        patch_record1(params, on_off, c.on_off);
        patch_record1(params, 24, c.miles);
        patch_record1(params, 29, c.miles2);
        patch_record1(params, 35, c.ovrnumber);
        const script_result r = run_map(dir, "");
        const bool map_mode = r.out.find("Map files not found") != std::string::npos;
        EXPECT_EQ(map_mode, !c.site_plan) << joined(r);
        EXPECT_EQ(r.exit_code, c.site_plan ? 86 : 1) << joined(r);
        EXPECT_EQ(record1(params, on_off, 1), "0");
    }
}

// LAYERSEL.DBF's records as dbfread reads them, one MILES text a line.
std::string read_layersel(const std::string &path) {
    return python("from dbfread import DBF\n"
                  "for r in DBF('" + path + "'):\n"
                  "    print(str(r['MILES']).strip())\n");
}

// One run in a window: the map starts and paints; F10 ends it (exit 1)
// with LAYERSEL.DBF and COLORS.DAT written; a window close ends it the
// same way, without the Esc path's COPY of KEYCLEAR.MEM.
TEST_F(StartRun, WindowRunEndsByF10AndByClose) {
    for (const char *tool : {"xvfb-run", "xdotool", "import", "timeout"})
        if (!have(tool)) GTEST_SKIP() << tool << " is not installed";
    if (!have_python_dbf()) GTEST_SKIP() << "python3-dbfread not installed";
    const std::string dir = copy_sample("window");
    const std::string closer = std::string(HAZ_SOURCE_DIR) + "/tests/platform/wm_close.py";
    const std::string layersel = dir + "/LAYERSEL.DBF";
    // Five records: the ending writes all ten.
    {
        std::string b = dbf_slurp(layersel);
        const std::size_t head = std::size_t(dbf_stored_header_length(b));
        b.resize(head + 5 * std::size_t(record_length(b)));
        set_count(b, 5);
        b += '\x1A';
        dbf_spit(layersel, b);
    }
    ASSERT_EQ(read_layersel(layersel), "999\n40\n40\n20\n10\n");
    for (const char *how : {"F10", "close"}) {
        SCOPED_TRACE(how);
        fs::remove(dir + "/COLORS.DAT");
        fs::remove(dir + "/KEYSTROK.MEM");
        const std::string end = std::string(how) == "F10" ? "xdotool key F10"
                                                          : "py=/usr/bin/python3; [ -x $py ] || py=python3; $py " +
                                                                closer + " $wid";
        {
            std::ofstream s(dir + "/run.sh");
            s << "cd " << dir << "\n"
              << "ASAN_OPTIONS=detect_leaks=0 PCL_SCREEN=window PCL_TITLE=m4startwindow '" << mapview_exe
              << "' > child.log 2>&1 &\n"
              << "pid=$!\n"
              << "for i in $(seq 200); do wid=$(xdotool search --name m4startwindow | head -1);"
                 " [ -n \"$wid\" ] && break; sleep 0.1; done\n"
              << "[ -n \"$wid\" ] || { kill $pid; exit 2; }\n"
              << "xdotool mousemove --window $wid 20 20\n"
              // The first picture once it is drawn (a black one packs small).
              << "sleep 2; for i in $(seq 20); do import -window $wid shot.png;"
                 " [ $(stat -c %s shot.png) -gt 4000 ] && break; sleep 1; done\n"
              << end << "\n"
              << "for i in $(seq 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
              << "kill -0 $pid 2>/dev/null && { kill $pid; exit 3; }\n"
              << "wait $pid; echo $? > child.rc\n";
        }
        const std::string cmd = "timeout 120 xvfb-run -a -s '-screen 0 1400x1100x24' sh " + dir +
                                "/run.sh > " + dir + "/xvfb.log 2>&1";
        const int rc = std::system(cmd.c_str());
        ASSERT_EQ(rc, 0) << dbf_slurp(dir + "/xvfb.log") << dbf_slurp(dir + "/child.log");
        EXPECT_EQ(dbf_slurp(dir + "/child.rc"), "1\n") << dbf_slurp(dir + "/child.log");
        int32_t w = 0, h = 0;
        std::vector<uint32_t> shot;
        ASSERT_TRUE(read_png(dir + "/shot.png", &w, &h, shot));
        long lit = 0;
        for (uint32_t px : shot) lit += (px & 0xFFFFFF) != 0;
        EXPECT_GT(lit, 10000) << "the window shows the map";
        EXPECT_EQ(fs::exists(dir + "/COLORS.DAT") ? fs::file_size(dir + "/COLORS.DAT") : 0u, 20u);
        const std::string ten = read_layersel(layersel);
        EXPECT_EQ(std::count(ten.begin(), ten.end(), '\n'), 10) << ten;
        EXPECT_EQ(ten.substr(0, 16), "999\n40\n40\n20\n10\n") << "the thresholds it read";
        EXPECT_FALSE(fs::exists(dir + "/KEYSTROK.MEM")) << "no COPY: that is Esc's";
        // Back to five records for the next way out.
        std::string b = dbf_slurp(layersel);
        b.resize(std::size_t(dbf_stored_header_length(b)) + 5 * std::size_t(record_length(b)));
        set_count(b, 5);
        b += '\x1A';
        dbf_spit(layersel, b);
    }
}

}  // namespace
