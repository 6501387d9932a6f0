// Expression evaluation: one table of expression texts run on records of a
// small data file, with the value or the numbered report each must give.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "datafile/e4compile.h"
#include "datafile/e4run.h"
#include "datafile/f4field.h"
#include "datafile/h4pool.h"
#include "platform/pcclock.h"
#include "platform/pcscreen.h"
#include "tests/common/script_run.h"
#include "tests/datafile/dbf_test_support.h"

namespace {

// PEOPLE and OTHER, opened by their short names from their own directory
// (an alias names a data file as it was opened); OTHER stands on record 2.
class Expressions : public DataFileTest {
protected:
    database_number people = -1, other = -1;
    std::filesystem::path home;

    void SetUp() override {
        DataFileTest::SetUp();
        home = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        dbf_fixture p;
        p.fields = {{"NAME", 'C', 10},  {"AMOUNT", 'N', 8, 2}, {"BORN", 'D', 8},
                    {"OK", 'L', 1},     {"CLASS", 'C', 1},     {"MEMO", 'M', 10},
                    {"RATE", 'F', 6, 3}, {"BIG", 'C', 1000},   {"B999", 'C', 999}};
        p.add({"SMITH", "150.50", "19910305", "T", "A", "", "2.500", "big", "b999"});
        p.add({"smith", "50", "", "F", "B", "", "", "", ""}, true);
        p.add({});
        ASSERT_TRUE(p.write(path("PEOPLE.DBF")));
        dbf_fixture o;
        o.fields = {{"NAME", 'C', 6}, {"CODE", 'N', 4}};
        o.add({"ONE", "11"});
        o.add({"TWO", "22"});
        ASSERT_TRUE(o.write(path("OTHER.DBF")));
        other = d4openfile("OTHER");
        ASSERT_GE(other, 0);
        ASSERT_EQ(d4fetch(2), 0);
        people = d4openfile("people.dbf");
        ASSERT_GE(people, 0);
    }
    void TearDown() override {
        std::filesystem::current_path(home);
        DataFileTest::TearDown();
    }
};

std::string Pad(const std::string &s, size_t n) { return s + std::string(n - s.size(), ' '); }

// One row: the text, the PEOPLE record to stand on, and the result: a value of a type, or an error number with
// the further texts of its report (none listed: the source text alone).
struct row {
    const char *text;
    int record;
    char type;                  // C N D L, or 'E' for an error
    std::string bytes;          // C and D
    double number;              // N; L 1 or 0; E the error number
    std::vector<std::string> report = {};
};

row C(const char *t, int rec, std::string v) { return {t, rec, 'C', std::move(v), 0}; }
row N(const char *t, int rec, double v) { return {t, rec, 'N', "", v}; }
row L(const char *t, int rec, int v) { return {t, rec, 'L', "", double(v)}; }
row D(const char *t, int rec, std::string v) { return {t, rec, 'D', std::move(v), 0}; }
row E(const char *t, int rec, int error) { return {t, rec, 'E', "", double(error)}; }
// Error 550: the operator or function and the operand type names as shown.
row W(const char *t, int rec, const char *op, std::vector<std::string> types) {
    std::vector<std::string> r = {"Expression:", t, "Operator or Function:", op};
    static const char *const labels[] = {"First Operand Type:", "Second Operand Type:",
                                         "Third Operand Type:"};
    for (size_t k = 0; k < types.size(); ++k) {
        r.push_back(labels[k]);
        if (types[k].empty()) break;   // an argument not given ends the list
        r.push_back(types[k]);
    }
    return {t, rec, 'E', "", 550, r};
}

std::string Today() {
    pc_date d;
    pc_getdate(&d);
    char s[16];
    std::snprintf(s, sizeof s, "%04d%02d%02d", d.year, d.month, d.day);
    return s;
}

const std::string big = Pad("big", 1000);
const std::string b999 = Pad("b999", 999);

TEST_F(Expressions, TableOfTextsAndValues) {
    ASSERT_EQ(expr_work_size, 3000) << "the rows on overflow assume the default area";
    const std::string s254 = "'" + std::string(252, 'x') + "'";
    const std::string s255 = "'" + std::string(253, 'x') + "'";
    const std::string t256 = "'" + std::string(256, 'x') + "'";
    std::string deep64, deep65;
    for (int k = 0; k < 64; ++k) deep64 += '(';
    deep64 += '1';
    for (int k = 0; k < 64; ++k) deep64 += ')';
    deep65 = "(" + deep64 + ")";
    std::string nots65;
    for (int k = 0; k < 65; ++k) nots65 += ".NOT.";
    nots65 += ".T.";

    const std::vector<row> rows = {
        // precedence and grouping
        N("2 + 3 * 4", 1, 14), N("(2 + 3) * 4", 1, 20), N("2 ** 3 ** 2", 1, 64),
        N("2 ^ 3 ^ 2", 1, 64), N("2 * 3 ** 2", 1, 18), N("10 - 4 - 3", 1, 3),
        N("10 - 4", 1, 6), N("2 ** 3", 1, 8), N("5 / 0", 1, 0), N("7 / 2", 1, 3.5),
        N("2+3*4-1", 1, 13), N("((((1))))", 1, 1), N(deep64.c_str(), 1, 1),
        E(deep65.c_str(), 1, 540),
        // signs: a leading sign reads as before; a sign before a non-number
        // negates its operand, binding tighter than * and looser than **
        N("-5", 1, -5), N("+5", 1, 5), N("-AMOUNT", 1, -150.5), N("+AMOUNT", 1, 150.5),
        N("-AMOUNT**2", 1, -22650.25), N("2 * -AMOUNT", 1, -301),
        N("2 * -(3 + 1)", 1, -8), N("-AMOUNT * 2", 1, -301), N("2 ** -1", 1, 0.5),
        N("2 ** -(1)", 1, 0.5), N("3 - -2", 1, 5), N("3--2", 1, 5), N("--AMOUNT", 1, 150.5),
        N("- 5 * 2", 1, -10), N("2 * - 5", 1, -10), N("-.5", 1, -0.5),
        N("1E3", 1, 1000), N("1e3 + 1", 1, 1001), N("2.", 1, 2), N("0.25 * 4", 1, 1),
        E(".5", 1, 580), E("0x10", 1, 575), E("1.5E", 1, 575),
        // logical words, any case, no blanks needed
        L(".T. .AND. .F.", 1, 0), L(".t. .or. .f.", 1, 1), L(".TRUE. .AND. .true.", 1, 1),
        L(".FALSE.", 1, 0), L(".not. .F.", 1, 1), L(".NOT.OK", 1, 0), L(".not.OK", 2, 1),
        L("OK .AND. OK", 1, 1), E("OK.AND.OK", 1, 580),
        W("2.AND.OK", 1, ".AND.", {"Logical", "Numeric"}), E("2.and.OK", 1, 575),
        L("1 = 1.AND.2 = 2", 1, 1), L("1 = 2.OR.2 = 2", 1, 1),
        // a prefix .NOT. takes the comparison after it (it failed before)
        L(".NOT. NAME = 'X'", 1, 1), L(".NOT. NAME = 'SMITH'", 1, 0),
        L(".NOT. OK .AND. OK", 1, 0), L(".NOT. .NOT. OK", 1, 1),
        L("OK .AND. .NOT. NAME = 'X'", 1, 1), L(".NOT. AMOUNT > 100 .OR. OK", 2, 1),
        // .NOT. where an operator belongs drops its left operand (kept)
        L("NAME = 'X' .NOT. OK", 1, 0), L(".T. .NOT. .F.", 1, 1),
        W("OK = .T.", 1, "=", {"Logical", "Logical"}),
        W(".NOT. 5", 1, ".NOT.", {"Numeric"}),
        // texts
        C("'ab' + 'cd'", 1, "abcd"), C("'ab  ' - 'cd'", 1, "abcd  "),
        C("'    ' - 'cd'", 1, "cd    "), C("NAME - 'X'", 1, "SMITHX     "),
        C("NAME + 'X'", 1, "SMITH     X"), C("''", 1, ""), C("'' + ''", 1, ""),
        C("\"it's\"", 1, "it's"), C("'say \"hi\"'", 1, "say \"hi\""),
        E("\"abc", 1, 590), E("'abc", 1, 590), E("'abc\"", 1, 590),
        W("'a' + 1", 1, "+", {"Character", "Numeric"}),
        W("1 - 'a'", 1, "-", {"Numeric", "Character"}),
        W("'a' * 'b'", 1, "*", {"Character", "Character"}),
        W("'a' < 1", 1, "<", {"Numeric", "Character"}),
        // comparisons over the shorter length, letters as capitals
        L("NAME = 'SMI'", 1, 1), L("NAME = 'SMI'", 2, 1), L("'abc' = 'ABC'", 1, 1),
        L("'AB' = 'ABCD'", 1, 1), L("'ABCD' = 'AB'", 1, 1), L("'' = 'X'", 1, 1),
        L("'ABD' > 'ABC'", 1, 1), L("'ABC' >= 'abc'", 1, 1), L("'ABC' <= 'ABD'", 1, 1),
        L("'A' < 'B'", 1, 1), L("'A' # 'B'", 1, 1), L("'A' <> 'a'", 1, 0),
        L("'\x82' > 'Z'", 1, 1), L("'[' > 'z'", 1, 1),
        L("1 < 2", 1, 1), L("2 >= 2", 1, 1), L("2 <= 1", 1, 0), L("1 # 1", 1, 0),
        L("AMOUNT > 100", 1, 1), L("AMOUNT > 100", 2, 0), L("CLASS = 'A'", 1, 1),
        // $
        L("'SMI' $ 'A SMITH'", 1, 1), L("'smi' $ 'A SMITH'", 1, 0),
        L("'Smi' $ 'A SMITH'", 1, 1), L("'' $ 'X'", 1, 1), L("'XYZW' $ 'XYZ'", 1, 0),
        L("'TH' $ NAME", 1, 1), L("'H' $ 'ABCH'", 1, 1),
        W("1 $ 'A'", 1, "$", {"Character", "Numeric"}),
        // fields, blanks, aliases
        C("NAME", 1, Pad("SMITH", 10)), C("name", 2, Pad("smith", 10)),
        N("AMOUNT", 1, 150.5), N("RATE", 1, 2.5), N("AMOUNT", 3, 0), L("OK", 1, 1),
        L("OK", 2, 0), L("OK", 3, 0), D("BORN", 1, "19910305"), D("BORN", 2, "        "),
        E("MEMO", 1, 580), N("1\t+\x01 2", 1, 3), E("1 \xff+ 2", 1, 575),
        N("OTHER->CODE", 1, 22), C("OTHER->NAME + NAME", 1, Pad("TWO", 6) + Pad("SMITH", 10)),
        E("NOSUCH->CODE", 1, 500), E("OTHER->AMOUNT", 1, 580),
        // text after a top-level ")" or "," is not read
        C("NAME, 1", 1, Pad("SMITH", 10)), C("NAME) + 1", 1, Pad("SMITH", 10)),
        N("1 + 2))", 1, 3),
        // brackets, operators, operands
        E("(1 + 2", 1, 560), E("(1, 2)", 1, 560), E("1 +", 1, 580), E("", 1, 580),
        E("1 2", 1, 575), E("1 ; 2", 1, 575), E("1 .XOR. 2", 1, 575), E("*", 1, 580),
        // dates: no arithmetic
        C("DTOC(BORN)", 1, "19910305"), C("DTOS(BORN)", 1, "19910305"),
        L("CTOD('19910305') = BORN", 1, 1), L("BORN > CTOD('19900101')", 1, 1),
        D("CTOD('1991')", 1, "1991    "), D("CTOD('')", 1, "        "),
        D("CTOD('1991030599')", 1, "19910305"),
        W("BORN + 1", 1, "+", {"Date", "Numeric"}),
        W("DTOC('x')", 1, "DTOC", {"Character"}), W("CTOD(1)", 1, "CTOD", {"Numeric"}),
        W("DTOS()", 1, "DTOS", {""}),
        // IIF
        C("IIF(.T., 'YES', 'NO')", 1, "YES"), C("IIF(.F., 'YES', 'NO')", 1, "NO"),
        N("IIF(OK, AMOUNT, 0)", 1, 150.5), N("IIF(OK, AMOUNT, 0)", 2, 0),
        C("IIF(OK, NAME, 'none')", 2, "none"),
        W("IIF(.T., 1, 'X')", 1, "IIF", {"Logical", "Numeric", "Character"}),
        W("IIF(1, 2, 3)", 1, "IIF", {"Numeric", "Numeric", "Numeric"}),
        W("IIF(.T., 'A')", 1, "IIF", {"Logical", "Character", ""}),
        // SUBSTR
        C("SUBSTR('ABCDE', 2, 3)", 1, "BCD"), C("SUBSTR('ABCDE', 0, 2)", 1, "AB"),
        C("SUBSTR('ABCDE', 9, 2)", 1, "E"), C("SUBSTR('ABCDE', 4, 9)", 1, "DE"),
        C("SUBSTR('ABCDE', 2, -1)", 1, ""), C("SUBSTR('', 1, 1)", 1, ""),
        C("SUBSTR('ABCDE', 2.9, 1.9)", 1, "B"), C("SUBSTR('ABCDE', 1E10, 1E10)", 1, "E"),
        C("SUBSTR('ABCDE', -1E10, 2)", 1, "AB"), C("SUBSTR(NAME,1,3)", 1, "SMI"),
        C("substr( NAME , 1 , 3 )", 1, "SMI"), C("SUBSTR(NAME,1,3,)", 1, "SMI"),
        C("SUBSTR('ABCDE', 2, 3, 'more', 4)", 1, "BCD"),
        W("SUBSTR('ABCDE', 2)", 1, "SUBSTR", {"Character", "Numeric", ""}),
        W("SUBSTR(1, 2, 3)", 1, "SUBSTR", {"Numeric", "Numeric", "Numeric"}),
        // STR: widths outside 1..128 count by their size, 0 is empty
        C("STR(5)", 1, "      5.00"), C("STR(5, 4, 1)", 1, " 5.0"),
        C("STR(-5.5, 6, 1)", 1, "  -5.5"), C("STR(123456, 5, 0)", 1, "*****"),
        C("STR(AMOUNT, 8, 2)", 1, "  150.50"), C("STR(5, 0)", 1, ""),
        C("STR(5, -4, 0)", 1, "   5"), C("STR(5, 1000, 0)", 1, std::string(127, ' ') + "5"),
        C("STR(5, -1E10, 0)", 1, std::string(127, ' ') + "5"),
        C("STR(5, 3, 1, 'x')", 1, "5.0"),
        W("STR('x')", 1, "STR", {"Character", ""}), W("STR()", 1, "STR", {""}),
        W("STR(1, 'w')", 1, "STR", {"Numeric", "Character", ""}),
        // VAL reads the text's own characters with the project's parser
        N("VAL('12.5X')", 1, 12.5), N("VAL('X12')", 1, 0), N("VAL('INFO')", 1, 0),
        N("VAL('NAN')", 1, 0), N("VAL('  -3')", 1, -3), N("VAL('1E3')", 1, 1000),
        N("VAL('0x1A')", 1, 0), N("VAL('')", 1, 0), N("VAL('.5')", 1, 0.5),
        N("VAL(SUBSTR('123', 1, 2))", 1, 12), N("VAL(NAME)", 1, 0),
        W("VAL(5)", 1, "VAL", {"Numeric"}),
        // UPPER, DEL, DELETED, RECNO, RECCOUNT
        C("UPPER(NAME)", 2, Pad("SMITH", 10)), C("UPPER('a\x82z')", 1, "A\x82Z"),
        W("UPPER(1)", 1, "UPPER", {"Numeric"}),
        L("DELETED()", 1, 0), L("DELETED()", 2, 1), C("DEL()", 2, "*"), C("DEL()", 1, " "),
        N("RECNO()", 2, 2), N("RECNO( )", 3, 3), N("RECCOUNT()", 1, 3),
        L("CLASS = 'A' .AND. AMOUNT > 100 .OR. .NOT. DELETED()", 1, 1),
        L("CLASS = 'A' .AND. AMOUNT > 100 .OR. .NOT. DELETED()", 2, 0),
        L("CLASS = 'A' .AND. AMOUNT > 100 .OR. .NOT. DELETED()", 3, 1),
        // functions and arguments
        E("FOO(1)", 1, 570), E("STR(", 1, 560), E("STR(5,", 1, 560), E("STR( ", 1, 560),
        E("STR(5", 1, 520), E("STR(5;", 1, 575), E("RECNO(", 1, 560),
        // length limits of the source and of text constants
        C(s254.c_str(), 1, std::string(252, 'x')), E(s255.c_str(), 1, 540),
        E(t256.c_str(), 1, 540), E(nots65.c_str(), 1, 540),
        // the work area holds 2999 bytes of value and the zero after them
        C("BIG + BIG + B999", 1, big + big + b999), E("BIG + BIG + BIG", 1, 540),
        C("SUBSTR(BIG + BIG + 'ab', 2001, 2)", 1, "ab"),
    };

    for (const row &r : rows) {
        SCOPED_TRACE(r.text);
        ASSERT_EQ(d4choose(people), people);
        ASSERT_EQ(d4fetch(r.record), 0);
        dbf_drain_keys();
        dbf_push_keys(1);
        const char *v = e4eval(r.text);
        const bool reported = dbf_drain_keys() == 0;
        EXPECT_EQ(selected_database, people);
        if (r.type == 'E') {
            EXPECT_EQ(v, nullptr);
            EXPECT_TRUE(reported);
            EXPECT_EQ(e4error(), int(r.number));
            EXPECT_EQ(e4type(), 0xFF);
            std::vector<std::string> want = r.report;
            if (want.empty()) want = {r.text};
            std::vector<std::string> got;
            for (int i = 0; e4error_text(i); ++i) got.push_back(e4error_text(i));
            EXPECT_EQ(got, want);
            continue;
        }
        ASSERT_NE(v, nullptr) << "error " << e4error();
        EXPECT_FALSE(reported);
        EXPECT_EQ(e4error(), 0);
        ASSERT_EQ(e4type(), static_cast<uint8_t>(r.type));
        const int32_t n = e4length();
        EXPECT_EQ(v[n], '\0');
        switch (r.type) {
        case 'C':
        case 'D':
            EXPECT_EQ(std::string(v, static_cast<size_t>(n)), r.bytes);
            break;
        case 'N': {
            ASSERT_EQ(n, 8);
            double d;
            std::memcpy(&d, v, 8);
            EXPECT_EQ(d, r.number);
            break;
        }
        case 'L': {
            ASSERT_EQ(n, 2);
            int16_t w;
            std::memcpy(&w, v, 2);
            EXPECT_EQ(w, int16_t(r.number));
            break;
        }
        }
    }
}

TEST_F(Expressions, ClockFunctions) {
    const std::string today = Today();
    ASSERT_NE(e4eval("DATE()"), nullptr);
    EXPECT_EQ(e4type(), 'D');
    EXPECT_EQ(std::string(e4eval("DATE()"), 8), today);
    EXPECT_EQ(std::string(e4eval("DTOC(DATE())"), 8), today);
    const std::string ctod = "CTOD('" + today + "') = DATE()";
    int16_t truth;
    std::memcpy(&truth, e4eval(ctod.c_str()), 2);
    EXPECT_EQ(truth, 1);
    dbf_push_keys(1);
    EXPECT_EQ(e4eval("DATE() + 1"), nullptr);
    EXPECT_EQ(dbf_drain_keys(), 0);
    EXPECT_EQ(e4error(), 550);

    // On the virtual clock, moved from its start (10:00:00 on 15 June 1995)
    // to a moment whose hours, minutes and seconds all differ, so that none
    // can stand in another's place.
    const bool was_virtual = pc_clock_is_virtual();
    pc_clock_set_virtual(true);
    pc_clock_advance_ms((23 * 60 + 45) * 1000 + 500);
    const char *v = e4eval("TIME()");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(e4type(), 'C');
    ASSERT_EQ(e4length(), 8);
    EXPECT_EQ(std::string(v, 8), "10:23:45");
    EXPECT_EQ(std::string(e4eval("DATE()"), 8), "19950615");
    pc_clock_set_virtual(was_virtual);
}

// RECNO() reads the expression's own data file whichever is selected; a
// data file closed since the compilation gives error 240, not a stray read.
TEST_F(Expressions, RecordFunctionsFollowTheStoredDataFile) {
    d4choose(other);
    uint8_t *recno = nullptr, *deleted = nullptr, *count = nullptr, *del = nullptr;
    uint8_t *field = nullptr;
    ASSERT_GT(e4compile("OTHER->CODE", &field), 0);
    ASSERT_GT(e4compile("RECNO()", &recno), 0);
    ASSERT_GT(e4compile("DELETED()", &deleted), 0);
    ASSERT_GT(e4compile("RECCOUNT()", &count), 0);
    ASSERT_GT(e4compile("DEL()", &del), 0);
    EXPECT_EQ(e4database(recno), other);
    EXPECT_STREQ(e4source(recno), "RECNO()");
    d4choose(people);
    ASSERT_EQ(d4fetch(3), 0);
    double d;
    std::memcpy(&d, e4run(recno), 8);
    EXPECT_EQ(d, 2);
    EXPECT_EQ(selected_database, people);

    d4choose(other);
    ASSERT_EQ(d4closefile(), 0);
    d4choose(people);
    for (const uint8_t *x : {recno, deleted, del}) {
        dbf_push_keys(1);
        EXPECT_EQ(e4run(x), nullptr);
        EXPECT_EQ(dbf_drain_keys(), 0);
        EXPECT_EQ(e4error(), 240);
        EXPECT_EQ(selected_database, people);
    }
    // A field of the closed file is no field any more.
    dbf_push_keys(1);
    EXPECT_EQ(e4run(field), nullptr);
    EXPECT_EQ(dbf_drain_keys(), 0);
    EXPECT_EQ(e4error(), 580);
    h4release(field);
    // RECCOUNT() of no data file is d4count's -1, with no report.
    const char *v = e4run(count);
    ASSERT_NE(v, nullptr);
    std::memcpy(&d, v, 8);
    EXPECT_EQ(d, -1);
    for (uint8_t *x : {recno, deleted, count, del}) h4release(x);
}

// The numbered report itself, on the screen: the operand types under the
// words of error 550 (the child waits for a key that never comes).
TEST_F(Expressions, WrongTypeReportOnTheScreen) {
    const script_result r = run_script([] { return e4eval("'a' + 1") ? 0 : 1; }, "");
    EXPECT_EQ(r.exit_code, PC_EXIT_SCRIPT_END);
    ASSERT_EQ(r.screen.size(), 25u);
    EXPECT_EQ(r.screen[1], std::string(10, ' ') + "Error Number:    550");
    const char *const want[] = {"Parameter or Operator has the Wrong Type", "Expression:", "'a' + 1",
                                "Operator or Function:", "+", "First Operand Type:",
                                "Character", "Second Operand Type:", "Numeric"};
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(r.screen[static_cast<size_t>(3 + k)], std::string(10, ' ') + want[k]);
    EXPECT_EQ(r.screen[13], std::string(10, ' ') + "Press a key ...");
}

TEST_F(Expressions, TypeAfterFailureAndNullExpression) {
    ASSERT_NE(e4eval("1"), nullptr);
    EXPECT_EQ(e4type(), 'N');
    dbf_push_keys(1);
    EXPECT_EQ(e4run(nullptr), nullptr);
    EXPECT_EQ(dbf_drain_keys(), 0);
    EXPECT_EQ(e4error(), 510);
    EXPECT_EQ(e4error_text(0), nullptr);
    EXPECT_EQ(e4type(), 'N');   // a null argument leaves it
    dbf_push_keys(1);
    EXPECT_EQ(e4eval("'a' + 1"), nullptr);
    EXPECT_EQ(dbf_drain_keys(), 0);
    EXPECT_EQ(e4type(), 0xFF);
}

// The result stays where it is until the next evaluation; a shorter
// result is still followed by its own zero.
TEST_F(Expressions, ResultIsZeroTerminatedInTheWorkArea) {
    ASSERT_EQ(d4fetch(1), 0);
    const char *v = e4eval("NAME + 'XYZ'");
    ASSERT_EQ(v, reinterpret_cast<char *>(expr_work));
    EXPECT_STREQ(v, "SMITH     XYZ");
    v = e4eval("'AB'");
    EXPECT_STREQ(v, "AB");
}

// With a work area shrunk to the minimum, every overflow is caught and
// nothing is written past the area's end.
TEST_F(Expressions, SmallWorkAreaOverflowsCleanly) {
    const int32_t saved = expr_work_size;
    const std::vector<uint8_t> before(expr_work, expr_work + saved);
    struct { int32_t size; const char *text; bool compiles; bool runs; } cases[] = {
        {100, "1", true, true},               // 9 + 4 + 9 = 22 bytes of code
        {86, "1", true, true},                // exactly 22 bytes above byte 64
        {85, "1", false, false},
        {64, "1", false, false},              // no code room at all
        {10, "1", false, false},              // area smaller than the stack
        {120, "'abcdefghij'", true, true},
        {120, "STR(1, 20)", true, true},      // 20 characters need 20 bytes
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " " + c.text);
        std::memcpy(expr_work, before.data(), before.size());
        std::memset(expr_work + c.size, 0xA5, static_cast<size_t>(saved - c.size));
        expr_work_size = c.size;
        uint8_t *x = nullptr;
        dbf_push_keys(1);
        const int16_t n = e4compile(c.text, &x);
        expr_work_size = saved;
        EXPECT_EQ(n > 0, c.compiles);
        if (n > 0) {
            expr_work_size = c.size;
            const char *v = e4run(x);
            expr_work_size = saved;
            EXPECT_EQ(v != nullptr, c.runs);
            h4release(x);
        }
        dbf_drain_keys();
        for (int32_t k = c.size; k < saved; ++k)
            ASSERT_EQ(expr_work[k], 0xA5) << "byte " << k;
    }
    // STR(1, 20) at run time in an area of 29 usable bytes is fine; a
    // width of 40 is error 540.
    uint8_t *x = nullptr;
    ASSERT_GT(e4compile("STR(1, 40)", &x), 0);
    expr_work_size = 30;
    dbf_push_keys(1);
    EXPECT_EQ(e4run(x), nullptr);
    expr_work_size = saved;
    EXPECT_EQ(dbf_drain_keys(), 0);
    EXPECT_EQ(e4error(), 540);
    h4release(x);

    // Run-time room, the spare byte not counted: a function wants 10 free
    // bytes before anything else, however short its value; a logical
    // constant wants its 2.
    struct { const char *text; int32_t size; bool runs; } room[] = {
        {"DEL()", 10, false}, {"DEL()", 11, true},
        {"RECNO()", 10, false}, {"RECNO()", 11, true},
        {".T.", 2, false}, {".T.", 3, true},
    };
    for (const auto &c : room) {
        SCOPED_TRACE(std::to_string(c.size) + " " + c.text);
        ASSERT_GT(e4compile(c.text, &x), 0);
        expr_work_size = c.size;
        dbf_push_keys(1);
        const char *v = e4run(x);
        expr_work_size = saved;
        EXPECT_EQ(dbf_drain_keys(), c.runs ? 1 : 0);
        EXPECT_EQ(v != nullptr, c.runs);
        EXPECT_EQ(e4error(), c.runs ? 0 : 540);
        h4release(x);
    }
}

}  // namespace
