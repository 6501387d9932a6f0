// Tests of the synonym search: runs over small suites written by the tests'
// own writers and by python3-dbf, in a child process under the script
// screen, and runs of the synfind program itself.
// The in-process runs look at how many synonym records a scan examined.
#include "synfind/sfsearch.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/pcscreen.h"
#include "tests/common/dbf_fixture.h"
#include "tests/common/ndx_check.h"
#include "tests/common/script_run.h"
#include "tests/common/synfind_fixture.h"
#include "tests/common/test_skip.h"

namespace {

// Writes a set of dBASE tables and indexes into a temporary directory, runs a search there and
// reads the files back: CH1_TMP.DBF for the hits and the SCREEN field of PARAMS.DBF, which is
// blanked when nothing matches. Some tests go through search(), which calls sf_run in a child and
// also brings back the count of examined records; others start the built program. Runs change
// these files, so a test writes the suite again wherever the state left by an earlier run would
// matter. The last fixture has mksample build its files and works out the expected hits by reading
// the tables without an index.
const std::string kStandBy = "Please Stand By .......";
const std::string kNothing = "No Matching Synonyms Found.  Press any key to continue.";
const std::string kProgram = std::string(HAZ_BINARY_DIR) + "/synfind/synfind";

// The -1 in examined means that no count came back, which keeps it apart from 0, a search that
// read no synonym at all.
struct run_outcome {
    int exit_code = -1;
    int32_t examined = -1;
    std::vector<std::string> screen;
};

// Runs the search in a child under the script screen; with no argument
// (nullptr) the text comes from PARAMS.DBF.
run_outcome search(const std::string &dir, const char *argument, const std::string &keys = "") {
    static std::string examined_file;
    examined_file = dir + "/examined.txt";
    script_result r = run_script(
        [&]() {
            const char *argv[] = {"synfind", argument};
            // With no argument argc is 1 and argv[1] is the terminating null, so the run sees an
            // empty command line.
            const int code = sf_run(argument ? 2 : 1, argv);
            const std::string n = std::to_string(sf_records_examined);
            // The counter lives in the child's memory and is lost when the child ends, so it
            // travels through a file. It is written only if sf_run returns.
            dbf_spit(examined_file, n);
            return code;
        },
        keys, dir);
    run_outcome o;
    o.exit_code = r.exit_code;
    o.screen = r.screen;
    const std::string n = dbf_slurp(examined_file);
    if (!n.empty()) o.examined = std::stoi(n);
    return o;
}

// A row the screen does not have reads as empty, so a run that left no screen fails the comparison
// instead of indexing past the end.
std::string line(const std::vector<std::string> &screen, size_t row) {
    return row < screen.size() ? screen[row] : "";
}

// Works on a copy and gives hits a fixed order, for checks where the order of the records in
// CH1_TMP.DBF does not matter.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

class SynfindTest : public ::testing::Test {
protected:
    void SetUp() override { dir = dbf_temp_dir("synfind"); }
    void TearDown() override { dbf_remove_dir(dir); }
    std::string dir;
};

struct search_case {
    const char *name;
    const char *argument;        // nullptr: CHEMNAME of PARAMS.DBF
    const char *chemname;
    std::vector<std::string> results;   // "ID NAME10", sorted
    int32_t examined;            // synonym records scanned, -1: not checked
};

TEST_F(SynfindTest, SearchesGiveThePartsResults) {
    // The results must be listed in sorted order, since they are compared with sorted(). The
    // counts show how far each scan went: METHYLENE CHLORIDE is sought by its first 10 characters,
    // "METHYLENE ", which two synonyms share, so 2 are examined although the full comparison keeps
    // only 00005. A star reads all 18 records of the four files whatever it finds. The same
    // letters "benz" find BENZENE as an argument, which is upper-cased, but BENZINE from CHEMNAME,
    // which is not.
    const std::vector<search_case> cases = {
        {"argument upper-cased", "benz", "", {"00001 BENZENE   "}, 3},
        {"CHEMNAME as it stands", nullptr, "benz", {"00007 BENZINE   "}, 1},
        {"CHEMNAME upper case", nullptr, "BENZ", {"00001 BENZENE   "}, 3},
        {"two synonyms listed once", "BENZOL", "", {"00001 BENZENE   "}, 2},
        {"longer than 10, compared in full", "METHYLENE CHLORIDE", "",
         {"00005 METHYLENE "}, 2},
        {"same first 10 characters, both listed", "METHYLENE", "",
         {"00005 METHYLENE ", "00006 METHYLENE "}, 2},
        {"longer than 10, first 10 sought", "METHYL ETHYL", "", {"00004 METHYL ETH"}, 1},
        {"unknown chemical id skipped", "MYSTERY", "", {}, 1},
        {"all-blank CHEMNAME is one blank", nullptr, "", {"00004 METHYL ETH"}, 1},
        {"substring over four files", "*BENZ", "",
         {"00001 BENZENE   ", "00002 TOLUENE   ", "00007 BENZINE   "}, 18},
        {"substring: deleted records count", "*TOLUOL", "", {"00002 TOLUENE   "}, 18},
        {"substring argument upper-cased", "*benz", "",
         {"00001 BENZENE   ", "00002 TOLUENE   ", "00007 BENZINE   "}, 18},
        {"substring from CHEMNAME as it stands", nullptr, "*benz", {"00007 BENZINE   "}, 18},
        {"single star lists every chemical once", "*", "",
         {"00001 BENZENE   ", "00002 TOLUENE   ", "00003 METHANOL  ", "00004 METHYL ETH",
          "00005 METHYLENE ", "00006 METHYLENE ", "00007 BENZINE   "},
         18},
    };
    for (const search_case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new suite for each case undoes the hits, and perhaps the blanked SCREEN, of the case
        // before.
        synfind_suite suite = synfind_small_suite();
        suite.chemname = c.chemname;
        ASSERT_TRUE(suite.write(dir));
        // Only a search without hits stops at a message and waits for a key, so only those cases
        // script an Enter.
        const run_outcome o = search(dir, c.argument, c.results.empty() ? "key Enter\n" : "");
        EXPECT_EQ(o.exit_code, 0) << line(o.screen, 1) << line(o.screen, 3);
        EXPECT_EQ(sorted(synfind_results(dir)), c.results);
        if (c.examined >= 0) {
            EXPECT_EQ(o.examined, c.examined);
        }
        if (!c.results.empty()) {
            // The whole row is compared: the text starts at column 28, counted from 0, on the
            // twelfth row, with nothing after it.
            EXPECT_EQ(line(o.screen, 11), std::string(28, ' ') + kStandBy);
            // A search with hits must leave SCREEN as the suite wrote it, since blanks there stand
            // for no match.
            EXPECT_EQ(synfind_param(dir, "SCREEN"), "ABCDE");
        }
    }
}

TEST_F(SynfindTest, NoMatchEmptiesTheResultAndBlanksScreen) {
    const std::vector<const char *> texts = {"ZZZZZZZZZZZZ", "BENZENEX", "*NOWHERE"};
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        synfind_suite suite = synfind_small_suite();
        ASSERT_TRUE(suite.write(dir));
        const run_outcome o = search(dir, text, "key Enter\n");
        EXPECT_EQ(o.exit_code, 0);
        // The suite starts with old hits in CH1_TMP.DBF, so an empty table shows that the run
        // cleared it and not merely that it added nothing.
        EXPECT_TRUE(synfind_results(dir).empty());
        EXPECT_EQ(synfind_param(dir, "SCREEN"), "     ");
        // Saving the blanked SCREEN rewrites the record, and the other fields must come through
        // unchanged.
        EXPECT_EQ(synfind_param(dir, "CHEMNAME"), "BENZENE             ");
        EXPECT_EQ(line(o.screen, 11), std::string(9, ' ') + kNothing);
    }
    // Past the last key nothing at all is read.
    synfind_suite suite = synfind_small_suite();
    ASSERT_TRUE(suite.write(dir));
    EXPECT_EQ(search(dir, "ZZZZ", "key Enter\n").examined, 0);
    // Without the key the message waits: the script's end stops the run.
    ASSERT_TRUE(suite.write(dir));
    EXPECT_EQ(search(dir, "ZZZZ").exit_code, PC_EXIT_SCRIPT_END);
}

// Run from a terminal with its output sent to a file, the program still
// shows its screen on the controlling terminal: the message is seen, a key
// answers it and SCREEN is blanked.
TEST_F(SynfindTest, RedirectedOutputStillShowsTheScreenOnTheTerminal) {
    synfind_suite suite = synfind_small_suite();
    ASSERT_TRUE(suite.write(dir));
    const std::string log = dir + "/out.log";
    int master = -1;
    // forkpty makes the new terminal the child's controlling terminal and its standard input,
    // output and error; the parent reads and types through master.
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Without these the child inherits neither a script screen setting nor a graphical
        // display, which leaves the terminal as the place to draw.
        unsetenv("PCL_SCREEN");
        unsetenv("PCL_SCRIPT");
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Only standard output goes to the log. The codes 120 and 121 tell a failed preparation
        // from a failed exec in the status check below, and _exit keeps the child from running the
        // test program's own exit handlers.
        if (out < 0 || dup2(out, 1) < 0 || chdir(dir.c_str()) != 0) _exit(120);
        execl(kProgram.c_str(), "synfind", "zzzz", static_cast<char *>(nullptr));
        _exit(121);
    }
    std::string shown;
    // Set once the one-byte write succeeds, so the key is typed a single time and only after the
    // message has been seen.
    bool answered = false;
    int status = -1;
    // At most 1000 passes with a sleep of 10 ms each, so the program has roughly ten seconds to
    // finish.
    for (int i = 0; i < 1000; ++i) {
        char buf[4096];
        struct pollfd p = {master, POLLIN, 0};
        // The zero timeout takes what has arrived without blocking, so the loop always gets on to
        // waitpid. Output has to be drained while the child runs, or a full terminal buffer could
        // stall it.
        while (poll(&p, 1, 0) == 1) {
            const ssize_t n = read(master, buf, sizeof buf);
            // On Linux, reading the master fails once the child's side is closed. This leaves only
            // the inner loop; the child is collected below.
            if (n <= 0) break;
            shown.append(buf, size_t(n));
        }
        // Only the cells that change are drawn: the message's words, each
        // after its cursor move.
        if (!answered && shown.find("Matching") != std::string::npos &&
            shown.find("continue.") != std::string::npos)
            answered = write(master, "x", 1) == 1;
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        // On the last pass the child is killed and waited for, so none is left behind. The status
        // then reports a signal, and the WIFEXITED check fails.
        if (i == 999) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        usleep(10000);
    }
    close(master);
    EXPECT_TRUE(answered) << "the message was never shown on the terminal: " << shown;
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(shown.find("key script"), std::string::npos) << "not the script screen";
    EXPECT_EQ(synfind_param(dir, "SCREEN"), "     ");
    EXPECT_TRUE(synfind_results(dir).empty());
}

TEST_F(SynfindTest, PrefixSearchReadsOnlyTheIndexRange) {
    // Hundreds of synonyms before and after the range of the seek key.
    synfind_suite suite = synfind_small_suite();
    // "AAAA" sorts before the sought range and "METHYLENF" just after it, F following E, while
    // "METHYLENE X" falls inside. Counting from 1000 keeps each number at four digits and every
    // synonym distinct.
    for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string(1000 + i);
        suite.synonyms.push_back({1, "AAAA FILLER " + n, "00002"});
        suite.synonyms.push_back({1, "METHYLENF " + n, "00002"});
        suite.synonyms.push_back({1, "METHYLENE" + std::string(1, ' ') + "X" + n, "00003"});
    }
    ASSERT_TRUE(suite.write(dir));
    // "METHYLENE C" seeks "METHYLENE " (10 characters): the 300 "METHYLENE X"
    // synonyms and the two chemicals share it, and every one is examined.
    run_outcome o = search(dir, "METHYLENE C");
    EXPECT_EQ(o.exit_code, 0);
    // The "METHYLENE X" synonyms belong to 00003, so that id would appear here if the match
    // stopped at the 10 sought characters instead of comparing the whole text.
    EXPECT_EQ(synfind_results(dir), std::vector<std::string>{"00005 METHYLENE "});
    // 300 fillers inside the range and 2 of the suite's own; any of the 600 outside it would raise
    // the count.
    EXPECT_EQ(o.examined, 302);
    ASSERT_TRUE(suite.write(dir));
    o = search(dir, "BENZO");
    EXPECT_EQ(synfind_results(dir), std::vector<std::string>{"00001 BENZENE   "});
    EXPECT_EQ(o.examined, 2);
}

TEST_F(SynfindTest, ArgumentIsUpperCasedAndCutTo79) {
    EXPECT_EQ(sf_argument_text("methyl ethyl"), "METHYL ETHYL");
    // Neither byte above 7Fh is part of a complete UTF-8 sequence here, so both pass through as
    // they are and only the t changes.
    EXPECT_EQ(sf_argument_text("\x82t\xe9"), "\x82T\xe9");   // only ASCII letters change
    EXPECT_EQ(sf_argument_text(std::string(200, 'a').c_str()), std::string(79, 'A'));
    EXPECT_EQ(sf_argument_text(""), "");
    // The shell's UTF-8 becomes code page 437, as typed keys do: beta (sharp
    // s, E1h) and e acute (82h).
    EXPECT_EQ(sf_argument_text("\xc3\x9f-caroten\xc3\xa9"), "\xe1-CAROTEN\x82");
    // A long argument runs normally and matches nothing (the field is 60 wide).
    synfind_suite suite = synfind_small_suite();
    ASSERT_TRUE(suite.write(dir));
    // 7 + 150 = 157 characters, cut to 79, which is still more than the field can hold.
    const std::string text = "BENZENE" + std::string(150, 'X');
    const run_outcome o = search(dir, text.c_str(), "key Enter\n");
    EXPECT_EQ(o.exit_code, 0);
    EXPECT_TRUE(synfind_results(dir).empty());
}

// A file that cannot be opened ends the run after the library's report:
// status 255, and CH1_TMP.DBF keeps its old records, since every file the
// search reads is opened before it is emptied.
TEST_F(SynfindTest, MissingFileEndsTheRunWithEverythingClosed) {
    struct missing_case {
        const char *file;
        const char *argument;
    };
    // The argument decides which files are needed. A prefix search reads SYNNAME1.DBF through
    // SY1_I2.NDX, while SYNNAME2 to SYNNAME4 are read only for a star, so their cases use one.
    // PARAMS.DBF is tried with no argument, when it also supplies the text.
    const std::vector<missing_case> cases = {
        {"PARAMS.DBF", nullptr},     {"CHMNAME1.DBF", "BENZ"},  {"CH1_I1.NDX", "BENZ"},
        {"CH1_TMP.DBF", "BENZ"},     {"CH1_TM.NDX", "BENZ"},    {"SYNNAME1.DBF", "BENZ"},
        {"SY1_I2.NDX", "BENZ"},      {"SYNNAME1.DBF", "*BENZ"}, {"SYNNAME2.DBF", "*BENZ"},
        {"SYNNAME3.DBF", "*BENZ"},   {"SYNNAME4.DBF", "*"},
    };
    for (const missing_case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + (c.argument ? c.argument : "(none)"));
        // The directory is replaced and not just written over, because the file this case leaves
        // out would still be there from the case before. TearDown removes whichever directory dir
        // names last.
        dbf_remove_dir(dir);
        dir = dbf_temp_dir("synfind");
        synfind_suite suite = synfind_small_suite();
        suite.missing = {c.file};
        ASSERT_TRUE(suite.write(dir));
        const std::string report = dir + "/report.txt";
        // The script saves the screen to the report file before Enter answers the error, so the
        // message can be checked after the run.
        const run_outcome o = search(dir, c.argument, "text " + report + "\nkey Enter\n");
        EXPECT_EQ(o.exit_code, SF_EXIT_FAILED);
        const std::string shown = dbf_slurp(report);
        EXPECT_NE(shown.find("Error Number:"), std::string::npos) << shown;
        EXPECT_NE(shown.find("Opening File"), std::string::npos) << shown;
        if (std::string(c.file) != "CH1_TMP.DBF") {
            EXPECT_EQ(synfind_results(dir),
                      (std::vector<std::string>{"00002 TOLUENE   ", "00003 METHANOL  "}))
                << "the old result is left as it was";
        }
        // A failed run must not look like a search without a match, so SCREEN keeps its value and
        // is not blanked.
        EXPECT_EQ(synfind_param(dir, "SCREEN"), std::string(c.file) == "PARAMS.DBF" ? "<no record>" : "ABCDE");
    }
}

// The program itself, as the front end starts it.
TEST_F(SynfindTest, ProgramRunsUnderTheScriptScreen) {
    synfind_suite suite = synfind_small_suite();
    suite.chemname = "METHYL";
    ASSERT_TRUE(suite.write(dir));
    script_result r = run_script_program(kProgram, {}, "", dir);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(sorted(synfind_results(dir)),
              (std::vector<std::string>{"00002 TOLUENE   ", "00003 METHANOL  ", "00004 METHYL ETH",
                                        "00005 METHYLENE ", "00006 METHYLENE "}));
    // Stops the test before row 11 is indexed on a screen that is too short.
    ASSERT_GE(r.screen.size(), 12u);
    EXPECT_EQ(r.screen[11], std::string(28, ' ') + kStandBy);

    // A data file found through PATH from another directory.
    const std::string elsewhere = dbf_temp_dir("synfind-cwd");
    // Only PARAMS.DBF is copied, so the tables and indexes have to be found through PATH.
    dbf_spit(elsewhere + "/PARAMS.DBF", dbf_slurp(dir + "/PARAMS.DBF"));
    r = run_script_program(kProgram, {"zzz"}, "key Enter\n", elsewhere, {"PATH=" + dir});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Both directories hold a PARAMS.DBF. The one in the current directory is used and blanked,
    // and the one on PATH stays untouched.
    EXPECT_EQ(synfind_param(dir, "SCREEN"), "ABCDE");
    EXPECT_EQ(synfind_param(elsewhere, "SCREEN"), "     ");
    dbf_remove_dir(elsewhere);
}

// Data files written by python3-dbf, indexes by the tests' own writer;
// the result read back by python3-dbfread and Perl's XBase::Index.
TEST_F(SynfindTest, FilesOfOtherProgramsAreSearchedAndReadable) {
    synfind_suite suite = synfind_small_suite();
    // The index key is the whole synonym field here. The lengths must agree with the C(40) that
    // the Python script gives SYNONYM, since the indexes are built from the suite and the tables
    // are not.
    suite.synonym_key = "SYNONYM";
    suite.synonym_key_length = 40;
    suite.synonym_width = 40;
    // Python creates CH1_TMP.DBF without records, so the index written for it must hold no keys
    // either.
    suite.stale_results.clear();
    std::string py =
        "import dbf\n"
        "def make(name, layout, rows, deleted=()):\n"
        "    t = dbf.Table(name, layout, dbf_type='db3')\n"
        "    t.open(dbf.READ_WRITE)\n"
        "    for i, r in enumerate(rows):\n"
        "        t.append(r)\n"
        "        if i in deleted: dbf.delete(t[-1])\n"
        "    t.close()\n";
    py += "make('CHMNAME1.DBF', 'CHEMID C(5); CHEM_NAME C(60); CAS C(11)', [";
    for (const auto &c : suite.chemicals) py += "('" + c.first + "', '" + c.second + "', ''),";
    py += "])\n";
    for (int f = 1; f <= 4; ++f) {
        std::string rows, deleted;
        // Counts the records within this one file, as enumerate does in the Python function, so a
        // deleted synonym is marked at its own position and not at its place in the whole suite.
        int n = 0;
        for (const synfind_synonym &s : suite.synonyms) {
            if (s.file != f) continue;
            rows += "('" + s.synonym + "', '" + s.chemical_id + "'),";
            // The trailing comma matters: "(2,)" is a Python tuple that "in" can search, while
            // "(2)" would be a plain number. With nothing deleted the result is the empty tuple
            // "()".
            if (s.deleted) deleted += std::to_string(n) + ",";
            ++n;
        }
        py += "make('SYNNAME" + std::to_string(f) + ".DBF', 'SYNONYM C(40); CHEMID C(5)', [" + rows +
              "], (" + deleted + "))\n";
    }
    py += "make('CH1_TMP.DBF', 'CHEMID C(5); CHEM_NAME C(10)', [])\n";
    py += "make('PARAMS.DBF', 'ON_OFF C(1); SCREEN C(5); LONGITUDE C(9); LATITUDE C(8); MILES C(5); "
          "MILES2 C(5); CIRCLE C(1); OVRNUMBER C(8); FACLNAME C(30); FACLADDR1 C(30); CAS C(11); "
          "CHEMNAME C(20); AMOUNT C(10); WIND_FROM C(3); FOOTPRINT C(175)', "
          "[('0', 'ABCDE', '', '', '', '', '', '', '', '', '', 'METHYL', '', '', '')])\n";
    dbf_spit(dir + "/make.py", py);
    int status = -1;
    dbf_run("cd '" + dir + "' && /usr/bin/python3 make.py 2>&1", &status);
    ASSERT_EQ(status, 0);
    // Only the indexes are written, after the tables exist, so the tables stay the ones Python
    // made.
    ASSERT_TRUE(suite.write_indexes(dir));

    run_outcome o = search(dir, nullptr);
    EXPECT_EQ(o.exit_code, 0) << line(o.screen, 1) << line(o.screen, 3);
    const std::vector<std::string> expected = {"00002 TOLUENE   ", "00003 METHANOL  ",
                                               "00004 METHYL ETH", "00005 METHYLENE ",
                                               "00006 METHYLENE "};
    EXPECT_EQ(sorted(synfind_results(dir)), expected);
    // The suite is not written again, so this run starts from the table and index the first one
    // filled. Ids 00003 to 00006 must be gone afterwards.
    o = search(dir, "*BENZ");
    EXPECT_EQ(sorted(synfind_results(dir)),
              (std::vector<std::string>{"00001 BENZENE   ", "00002 TOLUENE   ", "00007 BENZINE   "}));

    const std::string read = dbf_run(
        "cd '" + dir + "' && /usr/bin/python3 -c \"import dbfread\n"
        "for r in dbfread.DBF('CH1_TMP.DBF'): print(r['CHEMID'] + '|' + r['CHEM_NAME'])\"",
        &status);
    EXPECT_EQ(status, 0);
    // dbfread strips trailing blanks, so the names appear without their padding to 10 characters.
    EXPECT_EQ(read, "00001|BENZENE\n00002|TOLUENE\n00007|BENZINE\n");

    bool ran = false;
    const auto keys = ndx_xbase_entries(dir + "/CH1_TM.NDX", &ran);
    ASSERT_TRUE(ran);
    ASSERT_EQ(keys.size(), 3u);
    // A key is the name padded to 10 characters followed by the 5-character id, so the entries
    // come in name order.
    EXPECT_EQ(keys[0].first, "BENZENE   00001");
    EXPECT_EQ(keys[1].first, "BENZINE   00007");
    EXPECT_EQ(keys[2].first, "TOLUENE   00002");
    const ndx_report report = ndx_check(dir + "/CH1_TM.NDX");
    EXPECT_TRUE(report.ok) << report.error;
}

}  // namespace

namespace {

// The sample suite that tools/mksample builds through the library from
// tools/chemicals.txt, searched by the program; the expected lists are
// worked out here from the synonym files' bytes.
class SampleSuiteTest : public ::testing::Test {
protected:
    // The directory is made before the check for the tool, so TearDown has one to remove even if
    // the test is skipped. BENZENE becomes the CHEMNAME that the case without arguments searches
    // for.
    void SetUp() override {
        dir = dbf_temp_dir("synfind-sample");
        const std::string tool = std::string(HAZ_BINARY_DIR) + "/tools/mksample";
        if (!std::filesystem::exists(tool)) TEST_SKIP_MISSING("mksample not built");
        int status = -1;
        dbf_run("PCL_SCREEN=script '" + tool + "' '" + dir + "' '" + HAZ_SOURCE_DIR +
                    "/tools/chemicals.txt' BENZENE 2>&1",
                &status);
        ASSERT_EQ(status, 0);
    }
    void TearDown() override { dbf_remove_dir(dir); }

    // "ID NAME10" of every chemical with a synonym that matches.
    std::vector<std::string> expected(const std::string &text, bool substring) {
        std::map<std::string, std::string> names;
        for (const synfind_record &r : synfind_read_dbf(dir + "/CHMNAME1.DBF"))
            names[r.fields[0]] = r.fields[1].substr(0, 10);
        // The set drops a chemical reached through several synonyms and keeps the rest in order,
        // so the returned list can be compared directly with sorted() results.
        std::set<std::string> out;
        for (int f = 1; f <= (substring ? 4 : 1); ++f)
            for (const synfind_record &r :
                 synfind_read_dbf(dir + "/SYNNAME" + std::to_string(f) + ".DBF")) {
                const bool hit = substring ? r.fields[0].find(text) != std::string::npos
                                           : r.fields[0].compare(0, text.size(), text) == 0;
                // Synonyms whose id has no chemical are left out, as the search leaves them out.
                // Asking count first also keeps the [] lookup from adding an empty name to the
                // map.
                if (hit && names.count(r.fields[1])) out.insert(r.fields[1] + " " + names[r.fields[1]]);
            }
        return {out.begin(), out.end()};
    }
    std::string dir;
};

TEST_F(SampleSuiteTest, ProgramFindsWhatTheFilesHold) {
    const ndx_report syn = ndx_check(dir + "/SY1_I2.NDX", true);
    ASSERT_TRUE(syn.ok) << syn.error;
    // The expected lists come from the table itself, so a record missing from the index would
    // otherwise show up only as a puzzling difference in a prefix search.
    EXPECT_TRUE(ndx_every_record_once(syn, static_cast<int32_t>(synfind_read_dbf(dir + "/SYNNAME1.DBF").size())));
    struct sample_case {
        std::vector<std::string> args;
        std::string text;
        bool substring;
    };
    // The text is what the program should look for once the star is taken off and the argument
    // upper-cased, so "methyl" is paired with METHYL.
    const std::vector<sample_case> cases = {
        {{}, "BENZENE", false},        {{"methyl"}, "METHYL", false},
        {{"*CHLORIDE"}, "CHLORIDE", true}, {{"SODIUM HYDROXIDE"}, "SODIUM HYDROXIDE", false},
        {{"*ACID"}, "ACID", true},     {{"A"}, "A", false},
    };
    for (const sample_case &c : cases) {
        SCOPED_TRACE(c.text);
        const script_result r = run_script_program(kProgram, c.args, "key Enter\n", dir);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const std::vector<std::string> want = expected(c.text, c.substring);
        // Without this, a text that matches nothing in the sample would pass with both lists
        // empty.
        EXPECT_FALSE(want.empty());
        EXPECT_EQ(sorted(synfind_results(dir)), want);
    }
    // The result index after the last run, read by Perl's XBase::Index.
    bool ran = false;
    const auto keys = ndx_xbase_entries(dir + "/CH1_TM.NDX", &ran);
    ASSERT_TRUE(ran);
    std::vector<std::string> listed;
    // Turns the key round to the form of expected(): "BENZENE   00001" becomes "00001 BENZENE   ".
    for (const auto &k : keys) listed.push_back(k.first.substr(10, 5) + " " + k.first.substr(0, 10));
    // "A" is the text of the last case above, whose result is still on disk; a case added after it
    // changes what must be expected here.
    EXPECT_EQ(sorted(listed), expected("A", false));
}

}  // namespace
