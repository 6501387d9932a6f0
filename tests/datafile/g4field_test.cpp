// Entry fields: the key tables of g4edit, pictures, types, scrolling, the
// point of numeric fields, pending_key, validation, dates and pick menus.
//
// Most tests drive g4edit through a key routine that hands out a list of
// keys and records the edit text and the cursor at every pass; the keys
// that g4waitkey reads come from the keyboard queue or a key script.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "datafile/d4base.h"
#include "datafile/g4field.h"
#include "datafile/n4menu.h"
#include "datafile/w4window.h"
#include "platform/pckey.h"
#include "platform/pcscreen.h"
#include "platform/pcvideo.h"
#include "tests/common/script_run.h"

namespace {

struct snapshot {
    std::string text;      // the edit text at the pass
    int row, column;       // the hardware cursor (screen cell)
};

std::vector<int32_t> feed;
size_t fed = 0;
std::vector<snapshot> snaps;

// Key routine: the next key of the feed, Esc when it is used up.
int32_t feeder(get_entry *, char *edit_text, int16_t) {
    uint8_t row = 0, column = 0;
    pc_video_get_cursor(&row, &column);
    snaps.push_back({edit_text, row, column});
    return fed < feed.size() ? feed[fed++] : KEY_ESC;
}

void start_feed(std::vector<int32_t> keys) {
    feed = std::move(keys);
    fed = 0;
    snaps.clear();
}

char cell(int row, int column) { return char(pc_text_memory()[(row * 80 + column) * 2]); }
uint8_t attr(int row, int column) { return pc_text_memory()[(row * 80 + column) * 2 + 1]; }
std::string cells(int row, int column, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += cell(row, column + i);
    return s;
}

void push_keys(std::initializer_list<uint16_t> words) {
    for (uint16_t w : words) pc_key_push(w);
}
uint16_t key(const char *name) {
    uint16_t w = 0;
    EXPECT_TRUE(pc_key_by_name(name, &w)) << name;
    return w;
}

constexpr int32_t CTRL_A = 1, CTRL_B = 2, CTRL_D = 4, CTRL_F = 6, CTRL_G = 7, CTRL_K = 11,
                  CTRL_Q = 17, CTRL_S = 19, CTRL_V = 22, CTRL_W = 23, CTRL_Y = 25, CTRL_Z = 26;

class G4Field : public ::testing::Test {
protected:
    window_number win = -1;
    void SetUp() override {
        d4startup();
        w4erase(-1);
        pending_key = 0;
        g4bell(0);
        win = w4create(2, 5, 12, 70);   // interior rows 2-12, columns 5-70
        ASSERT_GE(win, 0);
    }
    void TearDown() override {
        while (pc_key_waiting()) (void)pc_key_read();
        EXPECT_EQ(g4insert_mode(), 0) << "a test left insert mode on";
        w4discard(win);
        pending_key = 0;
    }
    // A text field fed by the key routine.
    get_entry *text_field(int row, int column, char *variable, const char *picture = nullptr) {
        get_entry *g = g4addtext(row, column, variable);
        g4template(picture);
        g4keyroutine(feeder, 0);
        return g;
    }
};

TEST_F(G4Field, KeysThatStayInTheField) {
    struct row {
        const char *text; const char *picture; std::vector<int32_t> keys; const char *want;
        int32_t result = KEY_ESC;   // Enter when the typing filled the field
    };
    const row rows[] = {
        {"ABCDE", nullptr, {'X'}, "XBCDE"},
        {"AB   ", nullptr, {KEY_END, 'X'}, "ABX  "},
        {"AB   ", nullptr, {CTRL_F, 'X'}, "ABX  "},
        {"AB0  ", nullptr, {KEY_END, 'X'}, "AB0X "},         // a 0 is text, only NUL is not
        {"ABCDE", nullptr, {KEY_END, 'X'}, "ABCDX", KEY_ENTER},   // full: End stays on the last
        {"     ", nullptr, {KEY_END, 'X'}, "X    "},
        {"ABCDE", nullptr, {KEY_RIGHT, KEY_RIGHT, KEY_HOME, 'X'}, "XBCDE"},
        {"ABCDE", nullptr, {KEY_RIGHT, CTRL_A, 'X'}, "XBCDE"},
        {"ABCDE", nullptr, {KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, 'X'}, "ABCDX", KEY_ENTER},
        {"ABCDE", nullptr, {CTRL_D, 'X'}, "AXCDE"},
        {"ABCDE", nullptr, {KEY_LEFT, 'X'}, "XBCDE"},
        {"ABCDE", nullptr, {KEY_RIGHT, KEY_RIGHT, CTRL_S, 'X'}, "AXCDE"},
        {"ABCDE", nullptr, {KEY_RIGHT, KEY_RIGHT, KEY_BACKSPACE}, "ACDE "},
        {"ABCDE", nullptr, {KEY_BACKSPACE}, "ABCDE"},
        {"ABCDE", nullptr, {KEY_DEL}, "BCDE "},
        {"ABCDE", nullptr, {KEY_RIGHT, CTRL_G}, "ACDE "},
        {"ABCDE", nullptr, {KEY_RIGHT, KEY_RIGHT, CTRL_Y}, "AB   "},
        {"ABC", nullptr, {KEY_INS, 'X', KEY_INS}, "XAB"},
        {"ABC", nullptr, {KEY_RIGHT, CTRL_V, 'X', CTRL_V}, "AXB"},
        {"ABCDE", nullptr, {CTRL_K, 0x7F, 0xE1, 'X'}, "XBCDE"},   // ignored keys
        // A literal is skipped while typing and while moving.
        {"12/34", "99/99", {KEY_RIGHT, KEY_RIGHT, '9'}, "12/94"},
        {"12/34", "99/99", {KEY_RIGHT, KEY_RIGHT, KEY_LEFT, '7'}, "17/34"},
        {"12/34", "99/99", {'5', '6', '7'}, "56/74"},
        {"12/34", "99/99", {CTRL_Y}, "  /34"},                 // the run ends at the literal
        {"12/34", "99/99", {KEY_DEL}, "2 /34"},
        {"12/34", "99/99", {'A'}, "12/34"},                    // refused
        {"12/34", "99/99", {KEY_INS, '0', KEY_INS}, "01/34"},   // insert within the run
    };
    for (const row &r : rows) {
        char variable[8] = {};
        std::memcpy(variable, r.text, std::strlen(r.text));
        text_field(0, 0, variable, r.picture);
        start_feed(r.keys);
        EXPECT_EQ(g4edit(), r.result) << r.text;
        EXPECT_EQ(std::string(variable), r.want) << r.text << " picture " << (r.picture ? r.picture : "");
        EXPECT_EQ(w4current()->first_field, -1) << "released after editing";
    }
}

TEST_F(G4Field, KeysThatLeaveTheField) {
    struct row { std::vector<int32_t> keys; int field; int32_t result; };
    // field: the field that takes a typed Z afterwards; -1: editing ended.
    const row rows[] = {
        {{KEY_ENTER}, 1, KEY_ESC}, {{KEY_TAB}, 1, KEY_ESC},   {{CTRL_B}, 1, KEY_ESC},
        {{KEY_DOWN}, 1, KEY_ESC},  {{KEY_UP}, 0, KEY_ESC},    {{KEY_SHIFT_TAB}, 0, KEY_ESC},
        {{CTRL_Z}, 0, KEY_ESC},    {{KEY_ENTER, KEY_UP}, 0, KEY_ESC},
        {{KEY_CTRL_END}, 2, KEY_ESC}, {{KEY_ENTER, KEY_CTRL_HOME}, 0, KEY_ESC},
        {{KEY_ENTER, KEY_ENTER, KEY_ENTER}, -1, KEY_ENTER},
        {{KEY_CTRL_END, KEY_DOWN}, -1, KEY_DOWN},
        {{CTRL_W}, -1, CTRL_W}, {{CTRL_Q}, -1, CTRL_Q}, {{KEY_F1}, -1, KEY_F1},
        {{KEY_PGDN}, -1, KEY_PGDN},
    };
    for (const row &r : rows) {
        char a[4] = "aaa", b[4] = "bbb", c[4] = "ccc";
        text_field(0, 0, a);
        text_field(1, 0, b);
        text_field(2, 0, c);
        std::vector<int32_t> keys = r.keys;
        keys.push_back('Z');
        start_feed(keys);
        EXPECT_EQ(g4edit(), r.field < 0 ? r.result : KEY_ESC) << r.keys[0];
        const std::string got[] = {a, b, c};
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(got[k][0] == 'Z', k == r.field) << "first key " << r.keys[0] << " field " << k;
        if (r.field >= 0) {
            EXPECT_EQ(snaps.back().text.substr(0, 1), "Z");
        }
        w4select(win);
        g4release(1);
    }
    // One field: Up, Shift-Tab and Ctrl-Z end the editing.
    for (int32_t k : {int32_t(KEY_UP), int32_t(KEY_SHIFT_TAB), CTRL_Z}) {
        char a[4] = "aaa";
        text_field(0, 0, a);
        start_feed({'Q', k});
        EXPECT_EQ(g4edit(), k);
        EXPECT_STREQ(a, "Qaa");
    }
    // Without fields: the window is shown, nothing else.
    EXPECT_EQ(g4edit(), 0);
    EXPECT_EQ(w4entry(win)->shown, 1);
}

TEST_F(G4Field, PictureCharactersAcceptTypedCharacters) {
    struct row { char type; const char *picture; char typed; char want; };
    // want: the first character of the edit text afterwards (0: refused).
    const row rows[] = {
        {'C', nullptr, '~', '~'}, {'C', "!X", 'a', 'A'}, {'C', "XX", '%', '%'},
        {'C', "9X", '5', '5'},    {'C', "9X", 'a', 0},   {'C', "9X", '+', 0},
        {'C', "#X", '+', '+'},    {'C', "#X", '-', '-'}, {'C', "#X", ' ', ' '},
        {'C', "#X", '7', '7'},    {'C', "#X", 'x', 0},
        {'C', "AX", 'q', 'q'},    {'C', "AX", '1', 0},
        {'C', "NX", '1', '1'},    {'C', "NX", 'z', 'z'}, {'C', "NX", '-', 0},
        {'C', "LX", 't', 'T'},    {'C', "LX", 'y', 'Y'}, {'C', "LX", 'q', 0},
        {'C', "YX", 'n', 'N'},    {'C', "YX", 't', 0},   {'C', "YX", '1', 0},
        {'C', "CX", '1', 0},      {'C', "DX", '1', 0},   {'C', "MX", '1', 0},
        {'D', "MM/DD/YY", '0', '0'}, {'D', "MM/DD/YY", ' ', ' '}, {'D', "MM/DD/YY", 'j', 0},
        {'D', "MMM/DD/YY", 'j', 'j'}, {'D', "MMM/DD/YY", '1', 0},
        {'D', "DD/MM/YY", '3', '3'}, {'D', "DD/MM/YY", 'x', 0},
        {'D', "YY/MM/DD", '9', '9'}, {'D', "CCYYMMDD", '2', '2'}, {'D', "CCYYMMDD", '-', 0},
    };
    for (const row &r : rows) {
        char text[4] = "---";
        char date[9] = "19881225";
        get_entry *g = r.type == 'D' ? g4adddate(0, 0, date) : g4addtext(0, 0, text);
        ASSERT_NE(g, nullptr);
        g4template(r.picture);
        g4keyroutine(feeder, 0);
        start_feed({r.typed});
        (void)g4edit();
        ASSERT_GE(snaps.size(), 2u);
        const char first = snaps[1].text[0];
        const char before = snaps[0].text[0];
        if (r.want == 0)
            EXPECT_EQ(first, before) << r.type << " " << (r.picture ? r.picture : "-") << " '" << r.typed << "'";
        else
            EXPECT_EQ(first, r.want) << r.type << " " << (r.picture ? r.picture : "-") << " '" << r.typed << "'";
    }
}

TEST_F(G4Field, ValuesOfEveryTypeAreShownAndStored) {
    int16_t i = 42, truth = 1, yes = 1;
    int32_t l = -123456;
    double d = 3.5;
    char n[8] = "  12.50";
    g4addint(0, 0, &i);
    g4keyroutine(feeder, 0);
    g4addlong(1, 0, &l);
    g4keyroutine(feeder, 0);
    g4adddouble(2, 0, &d);
    g4keyroutine(feeder, 0);
    g4addlogical(3, 0, &truth);
    g4keyroutine(feeder, 0);
    g4addlogical(4, 0, &yes);
    g4template("Y");
    g4keyroutine(feeder, 0);
    g4addnumber(5, 0, n);
    g4keyroutine(feeder, 0);
    g4display();
    EXPECT_EQ(cells(2, 5, 4), "  42");
    EXPECT_EQ(cells(3, 5, 8), " -123456");
    EXPECT_EQ(cells(4, 5, 8), "    3.50");
    EXPECT_EQ(cell(5, 5), 'T');
    EXPECT_EQ(cell(6, 5), 'Y');
    EXPECT_EQ(cells(7, 5, 7), "  12.50");
    EXPECT_EQ(attr(2, 5), 0x70) << "the window's entry-field colour";

    // i: blank it and type 7; l and d pass; L: n (a capital, then the
    // field is full and moves on); the Y/N field: y; N: 9 at the front.
    start_feed({CTRL_Y, '7', KEY_ENTER, KEY_ENTER, KEY_ENTER, 'n', 'n', '9', KEY_ENTER});
    EXPECT_EQ(g4edit(), KEY_ENTER);
    EXPECT_EQ(i, 7);
    EXPECT_EQ(l, -123456);
    EXPECT_EQ(d, 3.5);
    EXPECT_EQ(truth, 0);
    EXPECT_EQ(yes, 0);
    EXPECT_STREQ(n, "   9.00") << "stored back through the number conversion";
}

TEST_F(G4Field, TypingAPointIntoANumericField) {
    char n[8] = "   0.00";
    g4addnumber(0, 0, n);
    g4keyroutine(feeder, 0);
    start_feed({'1', '2', '.', KEY_ENTER});
    EXPECT_EQ(g4edit(), KEY_ENTER);
    EXPECT_STREQ(n, "  12.00");
    EXPECT_EQ(snaps[3].text, "  12.00");
    EXPECT_EQ(snaps[3].column, 5 + 5) << "the cursor after the point";
}

TEST_F(G4Field, ALongFieldScrollsInItsWidth) {
    char text[121];
    for (int k = 0; k < 120; ++k) text[k] = char('A' + k % 26);
    text[120] = '\0';
    text_field(1, 3, text);
    g4size(120, 50);
    std::vector<int32_t> keys(60, KEY_RIGHT);
    start_feed(keys);
    EXPECT_EQ(g4edit(), KEY_ESC);
    ASSERT_EQ(snaps.size(), 61u);
    // The pass at position 60 showed the text from position 11.
    EXPECT_EQ(snaps[60].column, 5 + 3 + 49);
    EXPECT_EQ(snaps[60].row, 3);
    EXPECT_EQ(cells(3, 8, 50), std::string(text, 50)) << "shown again from its start";
    EXPECT_EQ(cell(3, 8 + 50), ' ') << "nothing past the width";

    // The screen at that pass, through a routine that looks at it.
    static std::string seen;
    seen.clear();
    text_field(1, 3, text);
    g4size(120, 50);
    g4keyroutine(
        [](get_entry *, char *, int16_t) -> int32_t {
            if (fed < 60) return ++fed, KEY_RIGHT;
            seen = cells(3, 8, 50);
            return KEY_ESC;
        },
        0);
    fed = 0;
    g4edit();
    EXPECT_EQ(seen, std::string(text + 11, 50));
}

// A numeric text field longer than the widest number text (128) is edited
// and stored in its first 128 characters; the rest of the variable is left
// alone instead of receiving bytes from past the number text.
TEST_F(G4Field, ANumericFieldIsNoWiderThanANumberText) {
    char n[201];
    std::memset(n, ' ', 200);
    n[0] = '7';
    n[200] = '\0';
    g4addnumber(0, 0, n);
    g4keyroutine(feeder, 0);
    g4size(200, 20);
    start_feed({KEY_ENTER});
    EXPECT_EQ(g4edit(), KEY_ENTER);
    EXPECT_EQ(std::string(n, 128), std::string(127, ' ') + "7");
    EXPECT_EQ(std::string(n + 128), std::string(72, ' '));
}

TEST_F(G4Field, PendingKeyIsTheFirstKey) {
    char text[6] = "AB   ";
    text_field(0, 0, text);
    pending_key = KEY_END;
    start_feed({'X'});
    EXPECT_EQ(g4edit(), KEY_ESC);
    EXPECT_EQ(pending_key, 0);
    EXPECT_STREQ(text, "ABX  ");
    EXPECT_EQ(snaps.size(), 2u) << "End came from pending_key, not the routine";

    // A key from the keyboard queue, read by g4waitkey.
    char other[4] = "abc";
    g4addtext(0, 0, other);
    g4capitals();
    push_keys({key("x"), key("Esc")});
    EXPECT_EQ(g4edit(), KEY_ESC);
    EXPECT_STREQ(other, "Xbc");
}

int checks = 0;
int16_t refuse_once(get_entry *field) {
    ++checks;
    return checks == 1 ? 1 : 0;
}

TEST_F(G4Field, TheValidationRoutineKeepsTheCursorInTheField) {
    char a[4] = "aaa", b[4] = "bbb";
    text_field(0, 0, a);
    g4check(refuse_once);
    text_field(1, 0, b);
    checks = 0;
    // Typed full, refused: the cursor goes back onto the text (not an endless
    // Enter), Z lands in the last place; accepted the second time.
    start_feed({'x', 'y', 'z', 'Z', 'Q'});
    EXPECT_EQ(g4edit(), KEY_ESC);
    EXPECT_EQ(checks, 2);
    EXPECT_STREQ(a, "xyZ");
    EXPECT_STREQ(b, "Qbb");

    // Esc and Ctrl-Q store without asking.
    checks = 0;
    char c[4] = "ccc";
    text_field(0, 0, c);
    g4check(refuse_once);
    start_feed({'k', CTRL_Q});
    EXPECT_EQ(g4edit(), CTRL_Q);
    EXPECT_EQ(checks, 0);
    EXPECT_STREQ(c, "kcc");
}

TEST_F(G4Field, DatesShowAsMonthNamesAndParseBack) {
    char date[9] = "19881225";
    g4adddate(0, 0, date);
    g4keyroutine(feeder, 0);
    g4display();
    EXPECT_EQ(cells(2, 5, 9), "Dec/25/88");
    start_feed({'j', 'a', 'n', KEY_ENTER});
    EXPECT_EQ(g4edit(), KEY_ENTER);
    EXPECT_STREQ(date, "19880125");

    char empty[9] = "        ";
    g4adddate(0, 0, empty);
    g4keyroutine(feeder, 0);
    start_feed({KEY_ENTER});
    EXPECT_EQ(g4edit(), KEY_ENTER) << "the empty date passes";
}

TEST_F(G4Field, ADateChangesOnlyWhenItsTextWasEdited) {
    struct row {
        const char *stored; const char *picture; std::vector<int32_t> keys; const char *want;
    };
    const row rows[] = {
        // Passed through: the stored date stays, century and all.
        {"20050315", nullptr, {KEY_ENTER}, "20050315"},
        {"20000229", "MM/DD/YY", {KEY_ENTER}, "20000229"},
        {"20000229", "MM/DD/YY", {KEY_TAB}, "20000229"},
        // Edited under a picture without a century: the century is kept.
        {"20050315", nullptr, {'j', 'a', 'n', KEY_ENTER}, "20050115"},
        {"20000229", "MM/DD/YY", {'0', '3', KEY_ENTER}, "20000329"},
        {"18991231", "MM/DD/YY", {KEY_RIGHT, KEY_RIGHT, '0', '1', KEY_ENTER}, "18991201"},
        // A blank date takes the default century; a picture with one says.
        {"        ", "MM/DD/YY", {'0', '3', '1', '5', '0', '5'}, "19050315"},
        {"20050315", "MM/DD/CCYY", {KEY_END, KEY_LEFT, KEY_LEFT, KEY_LEFT, '1', '9', KEY_ENTER},
         "19050315"},
    };
    for (const row &r : rows) {
        char date[9];
        std::memcpy(date, r.stored, 9);
        g4adddate(0, 0, date);
        g4template(r.picture);
        g4keyroutine(feeder, 0);
        std::vector<int32_t> keys = r.keys;
        keys.push_back(KEY_ESC);   // an alert would leave this key for the field
        start_feed(keys);
        const int32_t k = g4edit();
        EXPECT_STREQ(date, r.want) << r.stored << " " << (r.picture ? r.picture : "(none)");
        EXPECT_NE(k, KEY_ESC) << r.stored << ": the field was left at once";
    }
}

TEST(G4FieldScript, ANumberTheIntegerFieldCannotHoldIsRefused) {
    struct row { std::vector<int32_t> keys; int16_t want; long bells; };
    const row rows[] = {
        {{'9', '9', '9', '9', '9', KEY_ENTER}, 9999, 1},        // the fifth 9 is refused
        {{'3', '2', '7', '6', '7', KEY_ENTER}, 32767, 0},
        {{'-', '3', '2', '7', '6', '8', KEY_ENTER}, -32768, 0},
        {{'-', '3', '2', '7', '6', '9', KEY_ENTER}, -3276, 1},
        // Deleting the blank of "99 999" would join 99999: Enter is refused,
        // Esc leaves the variable as it was.
        {{'9', '9', ' ', '9', '9', '9', KEY_HOME, KEY_RIGHT, KEY_RIGHT, KEY_DEL, KEY_ENTER, KEY_ESC}, 5, 1},
    };
    for (const row &r : rows) {
        static std::vector<int32_t> keys;
        static int16_t value;
        keys = r.keys;
        keys.insert(keys.begin(), CTRL_Y);
        value = 5;
        const script_result out = run_script(
            [] {
                d4startup();
                w4create(2, 5, 12, 70);
                g4addint(0, 0, &value);
                g4size(7, 7);
                g4keyroutine(feeder, 0);
                start_feed(keys);
                (void)g4edit();
                return value;
            },
            "");
        EXPECT_EQ(int16_t(out.exit_code & 0xFF), int16_t(r.want & 0xFF)) << out.err;
        EXPECT_EQ(std::count(out.out.begin(), out.out.end(), '\a'), r.bells) << r.want;
    }
}

TEST(G4FieldScript, AnIllegalDateBringsTheAlert) {
    // The run ends while the alert waits: its box is on the last screen.
    const script_result shown = run_script(
        [] {
            d4startup();
            w4erase(-1);
            w4create(2, 5, 12, 70);
            static char date[9] = "19881225";
            g4adddate(0, 0, date);
            g4keyroutine(feeder, 0);
            start_feed({'x', 'y', 'z', KEY_ENTER});
            (void)g4edit();
            return 0;
        },
        "");
    ASSERT_EQ(shown.exit_code, PC_EXIT_SCRIPT_END) << shown.err;
    bool title = false, line = false;
    for (const std::string &l : shown.screen) {
        title |= l.find(" Illegal Date: ") != std::string::npos;
        line |= l.find("xyz/25/88") != std::string::npos;
    }
    EXPECT_TRUE(title && line);

    // After the alert's key the cursor stays; Esc then ends with the stored
    // (invalid) text, whose month is 00.
    const script_result after = run_script(
        [] {
            d4startup();
            w4erase(-1);
            w4create(2, 5, 12, 70);
            static char date[9] = "19881225";
            g4adddate(0, 0, date);
            g4keyroutine(feeder, 0);
            start_feed({'x', 'y', 'z', KEY_ENTER});
            const int32_t k = g4edit();
            if (k != KEY_ESC) return 10;
            if (std::string(date).substr(4, 2) != "00") return 11;
            return snaps.size() == 5 ? 0 : 12;
        },
        "key Enter\n");
    EXPECT_EQ(after.exit_code, 0) << after.err;
}

TEST(G4FieldScript, TheBellRingsOnMovesAndRefusals) {
    const script_result r = run_script(
        [] {
            d4startup();
            w4create(2, 5, 12, 70);
            static char a[3] = "aa", b[3] = "bb";
            g4addtext(0, 0, a);
            g4template("99");
            g4keyroutine(feeder, 0);
            g4addtext(1, 0, b);
            g4keyroutine(feeder, 0);
            start_feed({'q', KEY_ENTER, KEY_ESC});
            if (g4bell(1) != 1) return 10;
            return g4edit() == KEY_ESC ? 0 : 11;
        },
        "");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\a'), 3) << "refused q, Enter, Esc";
}

TEST_F(G4Field, MessagesDelimitersCursorShapeAndKeptFields) {
    g4delimiters("[]");
    char a[4] = "abc";
    g4addtext(1, 2, a);
    g4message("Type a name");
    static std::string message;
    static std::vector<int> shapes;
    message.clear();
    shapes.clear();
    g4keyroutine(
        [](get_entry *, char *, int16_t) -> int32_t {
            message = cells(24, 0, 11);
            uint8_t first = 0, last = 0;
            pc_video_get_cursor_shape(&first, &last);
            shapes.push_back(first * 16 + last);
            return shapes.size() == 1 ? KEY_INS : shapes.size() == 2 ? CTRL_V : KEY_ESC;
        },
        0);
    g4release(0);
    EXPECT_EQ(g4edit(), KEY_ESC);
    EXPECT_EQ(message, "Type a name") << "message line 2 while the field is edited";
    EXPECT_EQ(cells(24, 0, 11), std::string(11, ' ')) << "cleared at the end";
    EXPECT_EQ(cells(3, 6, 5), "[abc]");
    ASSERT_EQ(shapes.size(), 3u);
    EXPECT_EQ(shapes[1], 0x47) << "insert mode: scan lines 4-7";
    EXPECT_EQ(shapes[2], 0x67) << "overwrite mode: scan lines 6-7";
    EXPECT_GE(w4current()->first_field, 0) << "release flag 0 keeps the fields";
    EXPECT_EQ(g4release(1), 0);
    EXPECT_EQ(w4current()->first_field, -1);
    uint8_t row = 0, column = 0;
    pc_video_get_cursor(&row, &column);
    EXPECT_GE(row, 25) << "the cursor is parked off the screen";
}

TEST_F(G4Field, PickMenusFillTheFieldFromAMenu) {
    const window_number menu = w4create(0, 0, 0, 0);
    static const char *fruit[] = {"APPLE", "BANANA", "CHERRY"};
    for (const char *f : fruit) ASSERT_GE(n4additem(f), 0);
    w4select(win);
    char text[9] = "CHERRY  ";
    g4addtext(3, 10, text);
    g4keyroutine(g4pickkey, menu);
    n4getmenus(win);
    const window_entry *m = w4entry(menu);
    EXPECT_EQ(m->top, 2 + 3 + 1 + 1) << "below the field, inside its border";
    EXPECT_EQ(m->left, 5 + 10 + 1);
    EXPECT_EQ(m->exit_key2, KEY_SHIFT_TAB);

    // F1 opens the menu on CHERRY (preselected), Up moves to BANANA, Enter
    // takes it and ends the one-field editing.
    push_keys({key("F1"), key("Up"), key("Enter")});
    EXPECT_EQ(g4edit(), KEY_ENTER);
    EXPECT_STREQ(text, "BANANA  ");

    // Esc in the menu stays in the field; the next key is handled normally.
    char other[9] = "APPLE   ";
    g4addtext(3, 10, other);
    g4keyroutine(g4pickkey, menu);
    push_keys({key("Ctrl-L"), key("Esc"), key("Z"), key("Esc")});
    EXPECT_EQ(g4edit(), KEY_ESC);
    EXPECT_STREQ(other, "ZPPLE   ");
    w4discard(menu);
}

}  // namespace
