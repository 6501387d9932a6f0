// Display criteria: the file's name and layout, matching records against a
// set (a table of cases), short and unterminated files, and the DISPLAY
// CRITERIA editor run under the script screen with text captures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "datafile/d4base.h"
#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "datafile/w4window.h"
#include "mapview/m4criteria.h"
#include "mapview/m4state.h"
#include "platform/pcscreen.h"
#include "platform/pcvideo.h"
#include "tests/common/dbf_fixture.h"
#include "tests/common/script_run.h"

namespace {

namespace fs = std::filesystem;

struct line_def {
    int16_t colour;
    std::string text;
};

// A criteria file image: the colours, then the texts each in its 121-byte
// slot, NUL-padded (a text of 121 characters fills its slot unterminated).
std::string criteria_bytes(const std::vector<line_def> &lines) {
    std::string out(CRITERIA_FILE_BYTES, '\0');
    for (int n = 0; n < CRITERIA_LINES; ++n) {
        const int16_t c = n < int(lines.size()) ? lines[size_t(n)].colour : int16_t(15 - n);
        out[size_t(2 * n)] = char(uint16_t(c) & 0xFF);
        out[size_t(2 * n + 1)] = char(uint16_t(c) >> 8);
        if (n < int(lines.size()))
            out.replace(size_t(14 + n * CRITERIA_SLOT), lines[size_t(n)].text.size(),
                        lines[size_t(n)].text);
    }
    return out;
}

int16_t colour_at(const std::string &bytes, int n) {
    return int16_t(uint8_t(bytes[size_t(2 * n)]) | (uint8_t(bytes[size_t(2 * n + 1)]) << 8));
}

std::string text_at(const std::string &bytes, int n) {
    const std::string slot = bytes.substr(size_t(14 + n * CRITERIA_SLOT), CRITERIA_SLOT);
    return slot.substr(0, slot.find('\0'));
}

// Screen column (characters, not UTF-8 bytes) where text starts in a
// captured line; -1 when it is not there.
int column_of(const std::string &line, const std::string &text) {
    const size_t at = line.find(text);
    if (at == std::string::npos) return -1;
    int column = 0;
    for (size_t i = 0; i < at; ++i)
        if ((uint8_t(line[i]) & 0xC0) != 0x80) ++column;
    return column;
}

std::vector<std::string> read_lines(const std::string &path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// FAC.DBF: the fields sort as ADDRESS, CLASS, MAP__ID, NAME; records of
// class A, B and blank.
void write_fac(const std::string &dir, bool map_id = true) {
    dbf_fixture f;
    f.fields = {{"NAME", 'C', 10}, {"CLASS", 'C', 1}, {"ADDRESS", 'C', 20}, {"AMOUNT", 'N', 6}};
    if (map_id) f.fields.push_back({"MAP__ID", 'C', 8});
    f.add({"ALPHA", "A", "1 MAIN ST", "0"});
    f.add({"BRAVO", "B", "2 MAIN ST", "12"});
    f.add({"CHARLIE", " ", "3 MAIN ST", "0"});
    ASSERT_TRUE(f.write(dir + "/FAC.DBF"));
}

class Criteria : public ::testing::Test {
protected:
    std::string dir;
    fs::path home;
    void SetUp() override {
        dir = dbf_temp_dir("m4criteria");
        home = fs::current_path();
        fs::current_path(dir);
        write_fac(dir);
    }
    void TearDown() override {
        fs::current_path(home);
        dbf_remove_dir(dir);
    }
    std::string file(const std::string &name) const { return dbf_slurp(dir + "/" + name); }
};

TEST(CriteriaName, BaseNameAndSuiteFiles) {
    const struct {
        const char *given, *expected;
    } rows[] = {
        {"FACILITY.DBF", "FACILITY.DAT"}, {"C:\\DATA\\FAC.DBF", "FAC.DAT"},
        {"OVERLAYS", "OVERLAYS.DAT"},     {"LONGERNAME.DBF", "LONGERNA.DAT"},
        {"FAC         ", "FAC.DAT"},      {"PRINTER.DBF", ""},
        {"colors", ""},                   {"", ""},
    };
    for (const auto &r : rows) {
        char out[13];
        criteria_file_name(r.given, out);
        EXPECT_STREQ(out, r.expected) << r.given;
    }
}

// Each case: the file's lines (none: no file), then per record (ALPHA,
// BRAVO, CHARLIE) the match result and colour.
TEST_F(Criteria, MatchTable) {
    struct row {
        const char *what;
        bool file;
        std::vector<line_def> lines;
        int16_t result[3], colour[3];
    };
    const row rows[] = {
        {"no file", false, {}, {-1, -1, -1}, {0, 0, 0}},
        {"all lines empty", true, {{4, ""}, {2, " CLASS = 'A'"}}, {-1, -1, -1}, {0, 0, 0}},
        {"first true line wins",
         true,
         {{4, "CLASS = 'A'"}, {2, "CLASS <> ' '"}},
         {1, 1, 0},
         {4, 2, 0}},
        {"an empty line between", true, {{4, ""}, {6, "NAME = 'B'"}}, {0, 1, 0}, {0, 6, 0}},
        // Only a truth value counts: a text's or a number's first word
        // says nothing about the record.
        {"text line", true, {{4, "CLASS"}}, {0, 0, 0}, {0, 0, 0}},
        {"number line", true, {{4, "AMOUNT + 1"}}, {0, 0, 0}, {0, 0, 0}},
        {"colour 0", true, {{0, "CLASS = 'A'"}}, {1, 0, 0}, {0, 0, 0}},
    };
    d4startup();
    const database_number db = d4openfile("FAC");
    ASSERT_GE(db, 0);
    for (const row &r : rows) {
        fs::remove(dir + "/FAC.DAT");
        if (r.file) dbf_spit(dir + "/FAC.DAT", criteria_bytes(r.lines));
        d4choose(db);
        criteria_load("FAC.DBF");
        for (int rec = 1; rec <= 3; ++rec) {
            ASSERT_EQ(d4fetch(rec), 0);
            EXPECT_EQ(criteria_match(), r.result[rec - 1]) << r.what << " record " << rec;
            EXPECT_EQ(criteria_colour, r.colour[rec - 1]) << r.what << " record " << rec;
        }
        criteria_release();
        for (const uint8_t *code : criteria_set.compiled) EXPECT_EQ(code, nullptr);
    }
    d4closefiles();
}

// A file cut short reads as zeros past its end; a slot with no NUL ends at
// its byte 120 and never runs on into the next slot.
TEST_F(Criteria, ShortAndUnterminatedFiles) {
    d4startup();
    const database_number db = d4openfile("FAC");
    ASSERT_GE(db, 0);
    // A set whose line 1 also takes class B, and line 2 everything.
    dbf_spit(dir + "/FAC.DAT",
             criteria_bytes({{4, "CLASS = 'A' .OR. CLASS = 'B'"}, {2, ".T."}}));
    criteria_load("FAC");
    criteria_release();
    // Cut inside line 1's slot, right after "CLASS = 'A'" (no NUL).
    std::string cut = criteria_bytes({{5, "CLASS = 'A'"}});
    cut.resize(14 + 11);
    dbf_spit(dir + "/FAC.DAT", cut);
    criteria_load("FAC");
    EXPECT_EQ(criteria_set.texts[1][0], '\0');
    EXPECT_STREQ(criteria_set.texts[0], "CLASS = 'A'");
    const int16_t expected[3] = {1, 0, 0};
    for (int rec = 1; rec <= 3; ++rec) {
        ASSERT_EQ(d4fetch(rec), 0);
        EXPECT_EQ(criteria_match(), expected[rec - 1]) << rec;
    }
    criteria_release();

    // Line 1 fills its slot with no NUL; run on into line 2 (empty, as it
    // starts with a blank) it would take no record of class B.
    std::string full = "CLASS = 'B'" + std::string(CRITERIA_SLOT - 11, ' ');
    dbf_spit(dir + "/FAC.DAT", criteria_bytes({{3, full}, {2, " .AND. CLASS = 'A'"}}));
    criteria_load("FAC");
    EXPECT_EQ(std::strlen(criteria_set.texts[0]), size_t(CRITERIA_TEXT));
    ASSERT_EQ(d4fetch(2), 0);
    EXPECT_EQ(criteria_match(), 1);
    EXPECT_EQ(criteria_colour, 3);
    criteria_release();
    d4closefiles();
}

// A data file named like one of the suite's own .DAT files has no criteria:
// PRINTER.DAT is neither read as criteria nor overwritten by the editor.
TEST_F(Criteria, SuiteFileNamesAreLeftAlone) {
    dbf_fixture f;
    f.fields = {{"NAME", 'C', 10}, {"MAP__ID", 'C', 8}};
    f.add({"X", ""});
    ASSERT_TRUE(f.write(dir + "/PRINTER.DBF"));
    const std::string settings = criteria_bytes({{4, ".T."}});
    dbf_spit(dir + "/PRINTER.DAT", settings);

    d4startup();
    ASSERT_GE(d4openfile("PRINTER"), 0);
    criteria_load("PRINTER.DBF");
    ASSERT_EQ(d4fetch(1), 0);
    EXPECT_EQ(criteria_match(), -1);
    criteria_release();
    d4closefiles();

    const std::string shot = dir + "/shot.txt";
    const script_result r = run_script(
        [] {
            d4startup();
            return criteria_edit("PRINTER.DBF");
        },
        "text " + shot + "\nkey F10\n", dir);
    EXPECT_EQ(r.exit_code, 0);
    const std::vector<std::string> screen = read_lines(shot);
    ASSERT_GE(screen.size(), 20u);
    EXPECT_EQ(screen[13].find(".T."), std::string::npos) << screen[13];
    EXPECT_EQ(file("PRINTER.DAT"), settings);
}

// A new set: the screen's texts, the colours 15 to 9, and F10 at once
// writes 861 bytes of them with empty texts; the result is 0.  The screen
// is left as the editor drew it, so the child reads the samples' colours.
TEST_F(Criteria, NewSetScreenAndF10) {
    const std::string shot = dir + "/shot.txt";
    const script_result r = run_script(
        [] {
            d4startup();
            const int16_t result = criteria_edit("FAC.DBF");
            for (int n = 0; n < CRITERIA_LINES; ++n) {
                const uint8_t *cell = pc_text_memory() + ((13 + n) * 80 + 19) * 2;
                if (cell[0] != 2 || cell[1] != 15 - n) return 10 + n;
            }
            return int(result);
        },
        "text " + shot + "\nkey F10\n", dir);
    EXPECT_EQ(r.exit_code, 0);
    const std::vector<std::string> s = read_lines(shot);
    ASSERT_GE(s.size(), 24u);
    EXPECT_NE(column_of(s[0], "FAC.DBF"), -1) << s[0];
    EXPECT_EQ(column_of(s[1], "Fields (F3)"), 4) << s[1];
    EXPECT_EQ(column_of(s[1], "Operators (F4)"), 28) << s[1];
    EXPECT_EQ(column_of(s[1], "Connectors (F5)"), 49) << s[1];
    EXPECT_EQ(column_of(s[12], "COLOR (F2)  CRITERIA"), 16) << s[12];
    // The lists inside their frames: sorted field names, the operators and
    // the connectors, one a row.
    const char *const names[] = {"ADDRESS", "AMOUNT", "CLASS", "MAP__ID", "NAME"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(column_of(s[size_t(3 + i)], names[i]), 3) << s[size_t(3 + i)];
    const char *const operators[] = {"= ", "< ", "> ", "<=", ">=", "<> ", "$ "};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(column_of(s[size_t(3 + i)], std::string("\u2502 ") + operators[i]), 30)
            << s[size_t(3 + i)];
    const char *const connectors[] = {".AND.", ".OR. ", ".NOT."};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(column_of(s[size_t(3 + i)], connectors[i]), 52);
    for (int n = 0; n < CRITERIA_LINES; ++n)
        EXPECT_EQ(column_of(s[size_t(13 + n)], "\u263B"), 19) << n;
    EXPECT_NE(s[21].find("Enter Statements in the form of FIELD  OPERATOR   VALUE"),
              std::string::npos);
    EXPECT_NE(s[22].find("Examples: ADDRESS = 'X' .OR. ADDRESS = 'Y'"), std::string::npos)
        << s[22];
    EXPECT_NE(s[23].find("ESC: CLEAR CRITERIA and RETURN          F10: SAVE CRITERIA and RETURN"),
              std::string::npos);

    const std::string bytes = file("FAC.DAT");
    ASSERT_EQ(bytes.size(), size_t(CRITERIA_FILE_BYTES));
    EXPECT_EQ(bytes, criteria_bytes({}));
}

// F2 steps 15 .. 1 and round to 15, never to 0; a zero colour from a short
// file starts again at 15.
TEST_F(Criteria, F2CyclesColours) {
    std::string cut = criteria_bytes({{15, ""}, {14, ""}, {13, ""}});
    cut.resize(6);   // lines 4 to 7 read as colour 0
    dbf_spit(dir + "/FAC.DAT", cut);
    std::string script;
    auto f2 = [&](int n) {
        for (int k = 0; k < n; ++k) script += "key F2\n";
        script += "key Down\n";
    };
    f2(14);   // line 1: 15 -> 1
    f2(15);   // line 2: 14 -> ... 1, 15, 14
    f2(1);    // line 3: 13 -> 12
    f2(1);    // line 4: 0 -> 15
    script += "key F10\n";
    const script_result r = run_script(
        [] {
            d4startup();
            return criteria_edit("FAC");
        },
        script, dir);
    EXPECT_EQ(r.exit_code, 0);
    const std::string bytes = file("FAC.DAT");
    ASSERT_EQ(bytes.size(), size_t(CRITERIA_FILE_BYTES));
    const int16_t expected[7] = {1, 14, 12, 15, 0, 0, 0};
    for (int n = 0; n < CRITERIA_LINES; ++n) EXPECT_EQ(colour_at(bytes, n), expected[n]) << n;
}

// The pick lists put their blanks as the editor's rules give: a field on
// an empty line has none before it, an operator always one before it (and
// its own after it), a field after text one.  Insertions stop at 120
// characters.
TEST_F(Criteria, ListsAndSpacing) {
    const std::string shot = dir + "/shot.txt";
    const std::string script =
        "key F3\nkey N\nkey Enter\n"          // NAME
        "key F4\nkey Enter\n"                 // NAME =
        "type  'X'\n"                         // End queued: typed after the '='
        "key F5\nkey Down\nkey Enter\n"       // .OR.
        "key F3\nkey C\nkey Enter\n"          // CLASS
        "key F4\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Enter\n"  // <>
        "type  ' '\n"
        "text " + shot + "\n"
        "key Down\n"
        "key F4\nkey Enter\n"                 // an operator on an empty line
        "key Down\n"
        + std::string("type  ") + std::string(114, 'A') + "\n"
        "key F3\nkey Enter\n"                 // CLASS, preselected, cut at 120
        "key F10\n";
    const script_result r = run_script(
        [] {
            d4startup();
            return criteria_edit("FAC.DBF");
        },
        script, dir);
    EXPECT_EQ(r.exit_code, 1);
    const std::string bytes = file("FAC.DAT");
    ASSERT_EQ(bytes.size(), size_t(CRITERIA_FILE_BYTES));
    EXPECT_EQ(text_at(bytes, 0), "NAME = 'X' .OR.  CLASS <> ' '");
    EXPECT_EQ(text_at(bytes, 1), " = ");
    EXPECT_EQ(text_at(bytes, 2), " " + std::string(114, 'A') + " CLAS");
    const std::vector<std::string> s = read_lines(shot);
    ASSERT_GE(s.size(), 14u);
    EXPECT_EQ(column_of(s[13], "\u263B         NAME = 'X' .OR.  CLASS <> ' '   "), 19) << s[13];
}

// Esc on a set with lines saves the defaults and empty texts; result 0.
TEST_F(Criteria, EscSavesTheDefaults) {
    dbf_spit(dir + "/FAC.DAT", criteria_bytes({{4, "CLASS = 'A'"}, {7, "NAME = 'X'"}}));
    const std::string shot = dir + "/shot.txt";
    const script_result r = run_script(
        [] {
            d4startup();
            return criteria_edit("FAC.DBF");
        },
        "text " + shot + "\nkey Esc\n", dir);
    EXPECT_EQ(r.exit_code, 0);
    const std::vector<std::string> s = read_lines(shot);
    ASSERT_GE(s.size(), 15u);
    EXPECT_NE(s[13].find("CLASS = 'A'"), std::string::npos) << s[13];
    EXPECT_NE(s[14].find("NAME = 'X'"), std::string::npos) << s[14];
    EXPECT_EQ(file("FAC.DAT"), criteria_bytes({}));
}

// A line that does not compile, or does not give a truth value, is
// reported inside the four-row message window and keeps F10 from leaving;
// Esc still leaves.
TEST_F(Criteria, BadLineBlocksF10) {
    const std::string shot1 = dir + "/shot1.txt", shot2 = dir + "/shot2.txt",
                      shot3 = dir + "/shot3.txt";
    const std::string script = "type NAME =\nkey F10\ntext " + shot1 +
                               "\nkey Enter\n"
                               "key F10\ntext " + shot2 +
                               "\nkey Enter\n"
                               "key Home\nkey Ctrl-Y\ntype CLASS\nkey F10\ntext " + shot3 +
                               "\nkey Enter\nkey Esc\n";
    const script_result r = run_script(
        [] {
            d4startup();
            return criteria_edit("FAC.DBF");
        },
        script, dir);
    EXPECT_EQ(r.exit_code, 0);
    for (const std::string &shot : {shot1, shot2, shot3}) {
        const std::vector<std::string> s = read_lines(shot);
        ASSERT_GE(s.size(), 25u) << shot;
        // The report fills rows 20 to 23 in order, nothing wrapped round.
        EXPECT_NE(s[20].find("Error Number:"), std::string::npos) << shot << ": " << s[20];
        EXPECT_NE(s[23].find("Press a key ..."), std::string::npos) << shot << ": " << s[23];
        // The frame and the rest of the editor stay.
        EXPECT_NE(s[12].find("COLOR (F2)  CRITERIA"), std::string::npos) << shot;
        EXPECT_EQ(s[24].find("Error"), std::string::npos) << shot;
    }
    const std::vector<std::string> s1 = read_lines(shot1);
    EXPECT_NE(s1[21].find("Unrecognized Value in Expression"), std::string::npos) << s1[21];
    EXPECT_NE(s1[22].find("NAME ="), std::string::npos) << s1[22];
    const std::vector<std::string> s3 = read_lines(shot3);
    EXPECT_NE(s3[21].find("Wrong Type"), std::string::npos) << s3[21];
    EXPECT_NE(s3[22].find("CLASS"), std::string::npos) << s3[22];
    EXPECT_EQ(file("FAC.DAT"), criteria_bytes({}));
}

// Lines the user never visited are checked when the windows have closed,
// on the full screen; the result still says criteria exist.
TEST_F(Criteria, FinalCheckOnTheFullScreen) {
    dbf_spit(dir + "/FAC.DAT", criteria_bytes({{4, "CLASS = 'A'"}, {2, ""}, {3, "NAME ="}}));
    const std::string shot = dir + "/shot.txt";
    const script_result r = run_script(
        [] {
            d4startup();
            return criteria_edit("FAC.DBF");
        },
        "key F10\ntext " + shot + "\nkey Enter\n", dir);
    EXPECT_EQ(r.exit_code, 1);
    const std::vector<std::string> s = read_lines(shot);
    ASSERT_GE(s.size(), 8u);
    EXPECT_NE(s[1].find("Error Number:"), std::string::npos) << s[1];
    EXPECT_NE(s[3].find("Unrecognized Value in Expression"), std::string::npos) << s[3];
    EXPECT_NE(s[4].find("NAME ="), std::string::npos) << s[4];
    EXPECT_EQ(text_at(file("FAC.DAT"), 2), "NAME =");
}

// Opening failures and the MAP__ID warning; OVERLAYS lists OVERLAYS.DBF's
// fields without the warning and leaves it open.
TEST_F(Criteria, OpeningAndWarnings) {
    const std::string shot = dir + "/shot.txt";
    script_result r = run_script(
        [] {
            d4startup();
            return criteria_edit("NOFILE.DBF") + 10;
        },
        "key Enter\ntext " + shot + "\nkey Enter\n", dir);
    EXPECT_EQ(r.exit_code, 10);
    std::vector<std::string> s = read_lines(shot);
    std::string all;
    for (const std::string &line : s) all += line + "\n";
    EXPECT_NE(all.find("CANNOT OPEN FILE NOFILE.DBF"), std::string::npos) << all;
    EXPECT_NE(all.find("Press any key to continue"), std::string::npos) << all;
    EXPECT_FALSE(fs::exists(dir + "/NOFILE.DAT"));

    write_fac(dir, false);
    r = run_script(
        [] {
            d4startup();
            return criteria_edit("FAC.DBF");
        },
        "text " + shot + "\nkey Enter\nkey F10\n", dir);
    EXPECT_EQ(r.exit_code, 0);
    s = read_lines(shot);
    all.clear();
    for (const std::string &line : s) all += line + "\n";
    EXPECT_NE(all.find("WARNING: FIELD MAP__ID NOT FOUND"), std::string::npos) << all;
    EXPECT_NE(all.find("CANNOT PLOT THIS DATA ON MAP"), std::string::npos) << all;
    EXPECT_EQ(file("FAC.DAT").size(), size_t(CRITERIA_FILE_BYTES));

    fs::copy_file(dir + "/FAC.DBF", dir + "/OVERLAYS.DBF");
    r = run_script(
        [] {
            d4startup();
            overlays_db = d4openfile("OVERLAYS.DBF");
            const int16_t result = criteria_edit("OVERLAYS");
            return d4is_open(overlays_db) ? result : 20;
        },
        "text " + shot + "\nkey F10\n", dir);
    EXPECT_EQ(r.exit_code, 0);
    s = read_lines(shot);
    all.clear();
    for (const std::string &line : s) all += line + "\n";
    EXPECT_EQ(all.find("WARNING"), std::string::npos) << all;
    EXPECT_NE(all.find("OVERLAYS"), std::string::npos) << all;
    EXPECT_EQ(column_of(s[3], "ADDRESS"), 3) << s[3];
    EXPECT_EQ(file("OVERLAYS.DAT").size(), size_t(CRITERIA_FILE_BYTES));
}

}  // namespace

namespace {

// The editor closes only a data file its own open added: one already open
// under another name (a link to it), or OVERLAYS.DBF named as a FILENAME,
// stays open; one it opened is closed.
TEST_F(Criteria, ClosesOnlyWhatItOpened) {
    fs::create_hard_link(dir + "/FAC.DBF", dir + "/LINKED.DBF");
    fs::copy_file(dir + "/FAC.DBF", dir + "/OVERLAYS.DBF");
    const struct {
        const char *open_first, *edited;
        bool open_after;
    } rows[] = {
        {nullptr, "FAC.DBF", false},
        {"FAC", "LINKED.DBF", true},
        {"OVERLAYS.DBF", "OVERLAYS.DBF", true},
    };
    for (const auto &row : rows) {
        const script_result r = run_script(
            [&row] {
                d4startup();
                database_number before = -1;
                if (row.open_first != nullptr) {
                    before = d4openfile(row.open_first);
                    if (before < 0) return 30;
                    if (std::strcmp(row.open_first, "OVERLAYS.DBF") == 0) overlays_db = before;
                }
                (void)criteria_edit(row.edited);
                if (before >= 0) return d4is_open(before) ? 1 : 0;
                return d4named("FAC.DBF") >= 0 ? 1 : 0;
            },
            "key F10\n", dir);
        EXPECT_EQ(r.exit_code, row.open_after ? 1 : 0) << row.edited;
    }
}

}  // namespace
