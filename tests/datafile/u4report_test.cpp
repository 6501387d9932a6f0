// Error report and out-of-memory stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/d4base.h"
#include "datafile/d4file.h"
#include "datafile/u4report.h"
#include "datafile/w4window.h"
#include "platform/pcfile.h"
#include "platform/pckey.h"
#include "platform/pcscreen.h"
#include "platform/pcvideo.h"
#include "tests/common/dbf_fixture.h"
#include "tests/common/script_run.h"

namespace {

// The row of the text screen, padded to 80 columns (the report is ASCII).
std::string row_of(const std::vector<std::string> &screen, size_t row) {
    // A row the screen lacks counts as blank, and the padding keeps the substr in at() within the
    // string.
    std::string s = row < screen.size() ? screen[row] : std::string();
    s.resize(80, ' ');
    return s;
}

std::string at(const std::vector<std::string> &screen, size_t row, size_t column,
               size_t length) {
    return row_of(screen, row).substr(column, length);
}

// The text cells of one screen row, straight from video memory.
std::string memory_row(int row) {
    // Needed inside a script run, where the result's screen does not exist yet. A cell's character
    // is its even byte: row 1, column 10 is at (80 + 10) * 2 = 180.
    const uint8_t *t = pc_text_memory();
    std::string s;
    for (int c = 0; c < 80; ++c) s += char(t[(row * 80 + c) * 2]);
    return s;
}

TEST(U4Report, LayoutOfEveryLine) {
    struct layout_case {
        const char *name;
        int16_t number;
        std::vector<const char *> texts;
        std::vector<std::pair<int, std::string>> rows;   // row, text at column 10
        std::string number_field;                        // columns 23-29 of row 1
    };
    // The prompt comes two rows below the last text: texts ending in row 6 put it in row 8, and
    // with no texts the table's line in row 3 puts it in row 5. Number 980 has no table text, so
    // the caller's first text moves up to row 3.
    const layout_case cases[] = {
        {"error 140 with three texts", 140, {"SAMPLE.DBF", "Record: ", "12"},
         {{3, "Reading from File"}, {4, "SAMPLE.DBF"}, {5, "Record: "}, {6, "12"},
          {8, "Press a key ..."}},
         "    140"},
        {"an unknown number", 980, {"first", "second"},
         {{3, "first"}, {4, "second"}, {6, "Press a key ..."}},
         "    980"},
        {"no texts", 520, {},
         {{3, "Expecting \",\" or \")\" while Evaluating Expression"}, {5, "Press a key ..."}},
         "    520"},
    };
    for (const layout_case &c : cases) {
        SCOPED_TRACE(c.name);
        // The script ends while the report waits for its key: the run stops
        // there and leaves the report on the screen.
        const script_result r = run_script(
            [&c] {
                d4startup();   // the pools may be there already (inherited)
                // t[3] stays null whatever the case holds, so the texts passed to u4report end
                // with a null pointer; with two texts, t[2] is already the end.
                const char *t[4] = {nullptr, nullptr, nullptr, nullptr};
                for (size_t i = 0; i < c.texts.size() && i < 3; ++i) t[i] = c.texts[i];
                u4report(c.number, t[0], t[1], t[2], t[3]);
                // Reached if the report returned without a key; the exit code would then be 3 and
                // not PC_EXIT_SCRIPT_END.
                return 3;
            },
            "");
        ASSERT_EQ(r.exit_code, PC_EXIT_SCRIPT_END) << r.err;
        EXPECT_EQ(row_of(r.screen, 0), std::string(80, ' '));
        EXPECT_EQ(at(r.screen, 1, 0, 30), "          Error Number:" + c.number_field);
        EXPECT_EQ(row_of(r.screen, 2), std::string(80, ' '));
        for (const auto &[row, text] : c.rows) {
            EXPECT_EQ(at(r.screen, size_t(row), 0, 10), std::string(10, ' ')) << "row " << row;
            EXPECT_EQ(at(r.screen, size_t(row), 10, text.size()), text) << "row " << row;
        }
    }
}

TEST(U4Report, ReturnsTheKeyAndGivesTheScreenBack) {
    const script_result r = run_script(
        [] {
            d4startup();   // the pools may be there already (inherited)
            const window_number mine = w4create(2, 2, 5, 40);
            w4select(mine);
            // Each report takes the next key of the script, in order. Each check has its own exit
            // code, so a failing run names its step; 20 to 44 stand for the screen rows 0 to 24.
            if (u4report(140, "A.DBF", nullptr) != 'q') return 10;
            if (current_window != mine) return 11;
            if (u4report(240, nullptr) != KEY_F1) return 12;
            if (u4report(980, nullptr) != 0x8400) return 13;
            if (current_window != mine) return 14;
            // Nothing was printed to the window made above, so whatever is not blank here was left
            // behind by a report.
            for (int row = 0; row < 25; ++row)
                if (memory_row(row) != std::string(80, ' ')) return 20 + row;
            return 0;
        },
        "key q\nkey F1\nkey Ctrl-PgUp\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST(U4Report, MemoryErrorsEndTheProgramAfterTheKey) {
    // For these numbers u4report must end the program with exit code 1 once the key is read; a
    // return to the caller would give 3 instead.
    for (int16_t number : {int16_t{900}, int16_t{920}, int16_t{950}}) {
        SCOPED_TRACE(number);
        const script_result r = run_script(
            [number] {
                d4startup();   // the pools may be there already (inherited)
                u4report(number, "where", nullptr);
                return 3;
            },
            "key Enter\n");
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_EQ(at(r.screen, 1, 10, 20), "Error Number:    " + std::to_string(number));
        const std::string text = u4error_text(number);
        EXPECT_EQ(at(r.screen, 3, 10, text.size()), text);
        EXPECT_EQ(at(r.screen, 4, 10, 5), "where");
    }
}

TEST(U4Report, WithoutTheLibrarySetUpTheMessageGoesToStandardError) {
    const script_result r = run_script(
        [] {
            // There is no d4startup in this run, and -1 marks the error window as absent. The run
            // must then end with 980 on standard error in place of the 140 asked for.
            error_window = -1;   // as before the library is set up
            u4report(140, "A.DBF", nullptr);
            return 3;
        },
        "key Enter\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "\nError Number: 980, No Error Window");
}

TEST(U4Report, GraphicsIsLeftAroundTheReport) {
    static std::string calls;
    const script_result r = run_script(
        [] {
            d4startup();   // the pools may be there already (inherited)
            calls.clear();
            // The first hook tells whether graphics is on; if it is, leave and reenter run around
            // the report. The restore hook stays silent here because u4report(140) returns to the
            // program; the stop in check_alloc is what calls it.
            u4set_graphics_hooks({[] { return true; }, [] { calls += "leave "; },
                                  [] { calls += "reenter "; }, [] { calls += "restore "; }});
            u4report(140, nullptr);
            if (calls != "leave reenter ") return 10;
            calls.clear();
            u4set_graphics_hooks({[] { return false; }, [] { calls += "leave "; },
                                  [] { calls += "reenter "; }, [] { calls += "restore "; }});
            u4report(140, nullptr);
            if (!calls.empty()) return 11;
            u4set_graphics_hooks({});
            u4report(140, nullptr);   // no hooks: no graphics steps
            return 0;
        },
        "key a\nkey b\nkey c\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST(U4Report, CheckAllocStopsOnlyOnNull) {
    int x = 0;
    check_alloc(&x);   // returns

    // The stop closes every data file: the changed update date of an open
    // file reaches the disk.
    const std::string dir = dbf_temp_dir("check_alloc");
    const std::string file = dir + "/STOP.DBF";
    dbf_fixture f;
    f.fields = {{"NAME", 'C', 10}};
    f.add({"one"});
    ASSERT_TRUE(f.write(file));

    const script_result r = run_script(
        [&file] {
            d4startup();   // the pools may be there already (inherited)
            // Restore must be called even with no hook to say whether graphics is on. Writing to
            // handle 1 puts a mark into the captured output, so that its place there can be
            // checked.
            u4set_graphics_hooks({nullptr, nullptr, nullptr,
                                  [] { pc_write(1, "[restore]", 9); }});
            if (d4openfile(file.c_str()) < 0) return 2;
            D3STAMP(d4entry());
            w4erase(-1);
            w4create(0, 0, 3, 20);
            w4print(0, 0, "something on the screen");
            // Must not return: exit code 0 comes from the stop itself, while 3 would come from the
            // line below. Memory errors reported through u4report end with 1 instead.
            check_alloc(nullptr);
            return 3;
        },
        "key Enter\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    for (size_t row = 0; row < 25; ++row) {
        if (row == 19)
            EXPECT_EQ(row_of(r.screen, row),
                      std::string(9, ' ') +
                          "Out of memory.  Program aborting.  Press any key to continue." +
                          std::string(10, ' '));
        else
            EXPECT_EQ(row_of(r.screen, row), std::string(80, ' ')) << "row " << row;
    }
    EXPECT_EQ(r.out.rfind("[restore]", 0), 0u) << "text mode comes first: " << r.out;
    const std::string bytes = dbf_slurp(file);
    ASSERT_GE(bytes.size(), 4u);
    // The date is three binary bytes after the first byte of the header: 0x5F is 95, the year
    // counted from 1900, then 6 for the month and 0x0F for the 15th.
    EXPECT_EQ(std::string(bytes, 1, 3), std::string("\x5F\x06\x0F", 3))
        << "the update date (1995-06-15 on the script clock) was written at the close";
    dbf_remove_dir(dir);
}

TEST(U4Report, ErrorTable) {
    EXPECT_STREQ(u4error_text(140), "Reading from File");
    EXPECT_STREQ(u4error_text(515), "Illegal Date");
    EXPECT_STREQ(u4error_text(950), "Overwritten Memory");
    // A number without a table entry gives null, which is why the report for 980 in the layout
    // test starts with the caller's text.
    EXPECT_EQ(u4error_text(980), nullptr);
    EXPECT_EQ(u4error_text(0), nullptr);
}

}  // namespace
