// Menus: moves, wrapping and paging, hot keys and incremental search, the
// grid layout, mouse clicks, drawing without running, return codes and
// routines, skipped items, bar and drop-down menus.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "datafile/d4base.h"
#include "datafile/g4field.h"
#include "datafile/h4hooks.h"
#include "datafile/n4menu.h"
#include "datafile/u4lock.h"
#include "datafile/w4window.h"
#include "platform/pckey.h"
#include "platform/pcvideo.h"

namespace {

char cell(int row, int column) { return char(pc_text_memory()[(row * 80 + column) * 2]); }
uint8_t attr(int row, int column) { return pc_text_memory()[(row * 80 + column) * 2 + 1]; }
std::string cells(int row, int column, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += cell(row, column + i);
    return s;
}

uint16_t word(int32_t key) {
    // Key words for the queue: a character with its scan code, or an
    // extended key's scan code alone.
    if (key < 0x100) return pc_key_for_char(uint8_t(key)) ? pc_key_for_char(uint8_t(key)) : uint16_t(key);
    return uint16_t(key);
}

int16_t state_copy[H4_MENU_STATE_WORDS];

constexpr int32_t CTRL_A = 1, CTRL_E = 5, CTRL_N = 14, CTRL_R = 18, CTRL_X = 24;

class N4Menu : public ::testing::Test {
protected:
    std::vector<window_number> made;
    void SetUp() override {
        d4startup();
        w4erase(-1);
        pending_key = 1;
        h4set_mouse_hooks({nullptr, nullptr, nullptr, nullptr, nullptr});
        h4set_menu_state_copy(state_copy);
        for (int16_t &w : state_copy) w = -99;
    }
    void TearDown() override {
        while (pc_key_waiting()) (void)pc_key_read();
        for (window_number n : made) w4discard(n);
        h4set_menu_state_copy(nullptr);
        h4set_mouse_hooks({nullptr, nullptr, nullptr, nullptr, nullptr});
        pending_key = 0;
        n4exitkeys(27, 3, 0, 0);
    }
    window_number window(int r1, int c1, int r2, int c2) {
        const window_number n = w4create(r1, c1, r2, c2);
        made.push_back(n);
        return n;
    }
    // A menu of items named by the texts; their item numbers.
    std::vector<item_number> items(const std::vector<const char *> &texts) {
        std::vector<item_number> out;
        for (const char *t : texts) out.push_back(n4additem(t));
        return out;
    }
    int32_t run(window_number n, const std::vector<int32_t> &keys) {
        for (int32_t k : keys) pc_key_push(word(k));
        int16_t wn = n;
        return n4run(&wn);
    }
    menu_state copy() const {
        menu_state s;
        std::memcpy(&s, state_copy, sizeof s);
        return s;
    }
};

const std::vector<const char *> EIGHT = {"ITEM0", "ITEM1", "ITEM2", "ITEM3",
                                         "ITEM4", "ITEM5", "ITEM6", "ITEM7"};

TEST_F(N4Menu, MovesWrapAndScrollThePage) {
    struct row { std::vector<int32_t> keys; int place; int slot; };
    const row rows[] = {
        {{KEY_DOWN}, 1, 1},
        {{CTRL_X}, 1, 1},
        {{KEY_UP}, 7, 4},                     // from the first to the last
        {{CTRL_E}, 7, 4},
        {{KEY_UP, KEY_DOWN}, 0, 0},           // from the last to the first
        {{KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN}, 5, 4},   // scrolled by one
        {{KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_UP}, 4, 3},
        {{KEY_END}, 7, 4},
        {{KEY_END, KEY_HOME}, 0, 0},
        {{KEY_END, CTRL_A}, 0, 0},
        {{KEY_PGDN}, 4, 4},                   // the page's last item
        {{KEY_PGDN, KEY_PGDN}, 7, 4},         // a page on, stopping at the end
        {{CTRL_N, CTRL_N}, 7, 4},
        {{KEY_END, KEY_PGUP}, 3, 0},
        {{KEY_END, KEY_PGUP, KEY_PGUP}, 0, 0},
        {{KEY_END, CTRL_R, CTRL_R}, 0, 0},
        {{KEY_LEFT, KEY_RIGHT}, 0, 0},        // across a vertical menu: nothing
    };
    for (const row &r : rows) {
        const window_number n = window(5, 10, 9, 30);   // 5 rows of 21 columns
        const std::vector<item_number> it = items(EIGHT);
        std::vector<int32_t> keys = r.keys;
        keys.push_back(KEY_ESC);
        EXPECT_EQ(run(n, keys), KEY_ESC) << r.keys[0];
        const menu_state s = copy();
        EXPECT_EQ(s.current, it[size_t(r.place)]) << "keys from " << r.keys[0] << " n " << r.keys.size();
        EXPECT_EQ(s.slot, r.slot) << "keys from " << r.keys[0] << " n " << r.keys.size();
        EXPECT_EQ(s.count, 8);
        EXPECT_EQ(s.slots, 5);
    }
    // The page after Up from the first item: ITEM3 to ITEM7, the last lit.
    const window_number n = window(5, 10, 9, 30);
    items(EIGHT);
    run(n, {KEY_UP, KEY_ESC});
    for (int k = 0; k < 5; ++k) EXPECT_EQ(cells(5 + k, 11, 5), EIGHT[size_t(3 + k)]);
    EXPECT_EQ(attr(9, 11), 0x70);
    EXPECT_EQ(attr(8, 12), 0x07);
    EXPECT_EQ(attr(8, 11), 0x0F) << "the hot-key character is bright";
}

TEST_F(N4Menu, ArrowsEndTheMenuWhenAsked) {
    const window_number n = window(0, 0, 2, 40);
    items({"ONE", "TWO", "THREE"});
    n4horizontal();
    n4arrowexit();
    EXPECT_EQ(run(n, {KEY_RIGHT, KEY_DOWN}), KEY_DOWN);
    EXPECT_EQ(run(n, {KEY_LEFT, KEY_LEFT, KEY_UP}), KEY_UP);
}

TEST_F(N4Menu, HotKeysCycleThroughItemsThatShareThem) {
    struct row { std::vector<int32_t> keys; int place; };
    const row rows[] = {
        {{'a'}, 2}, {{'a', 'a'}, 0}, {{'A', 'a', 'a'}, 2}, {{'b'}, 1}, {{'z'}, 0},
    };
    for (const row &r : rows) {
        const window_number n = window(5, 10, 9, 30);
        const std::vector<item_number> it = items({"Alpha", "Beta", "Avocado"});
        std::vector<int32_t> keys = r.keys;
        keys.push_back(KEY_ESC);
        EXPECT_EQ(run(n, keys), KEY_ESC) << "return code 0: Enter chooses nothing";
        EXPECT_EQ(copy().current, it[size_t(r.place)]) << r.keys.size() << " " << char(r.keys[0]);
    }
    // A hot key that chooses returns the item's code.
    const window_number n = window(5, 10, 9, 30);
    n4additem("One");
    n4onselect(nullptr, -1, 0, 0, 0);
    n4additem("Two");
    n4onselect(nullptr, -2, 0, 0, 0);
    const item_number ten = n4additem("Ten");
    n4hotkey('x', 0, 0);   // moves only
    n4onselect(nullptr, -3, 0, 0, 0);
    EXPECT_EQ(run(n, {'t'}), -2);
    EXPECT_EQ(run(n, {'x', KEY_ESC}), KEY_ESC) << "x only moves";
    EXPECT_EQ(copy().current, ten);
}

TEST_F(N4Menu, IncrementalSearch) {
    struct row { std::vector<int32_t> keys; int place; };
    const row rows[] = {
        {{'s'}, 0}, {{'s', 't'}, 1}, {{'s', 't', 'x'}, 1}, {{'s', 't', 'x', 'e'}, 2},
        {{'s', 't', 'e', KEY_BACKSPACE, 'o'}, 1}, {{'S', 'A', 'N'}, 3},
    };
    for (const row &r : rows) {
        const window_number n = window(5, 10, 9, 30);
        const std::vector<item_number> it = items({"SALT", "STONE", "STEEL", "SAND"});
        n4hotkeymode(2, 1);
        std::vector<int32_t> keys = r.keys;
        keys.push_back(KEY_ESC);
        EXPECT_EQ(run(n, keys), KEY_ESC);
        EXPECT_EQ(copy().current, it[size_t(r.place)]) << r.keys.size();
    }
    // The matched characters are marked bright and blinking.
    const window_number n = window(5, 10, 9, 30);
    items({"SALT", "STONE", "STEEL", "SAND"});
    n4hotkeymode(2, 1);
    run(n, {'s', 't', KEY_ESC});
    EXPECT_EQ(attr(6, 11), 0xF8);
    EXPECT_EQ(attr(6, 12), 0xF8);
    EXPECT_EQ(attr(6, 13), 0x70);
    EXPECT_EQ(attr(5, 11), 0x07) << "SALT drawn normal again (no bright hot key in mode 2)";

    // Mode 0: letters find nothing.
    const window_number m = window(5, 10, 9, 30);
    const std::vector<item_number> it = items({"SALT", "STONE"});
    n4hotkeymode(0, 1);
    run(m, {'s', 't', KEY_ESC});
    EXPECT_EQ(copy().current, it[0]);
}

TEST_F(N4Menu, PagesOfTheGrid) {
    // 25 items of width 20 in a window 42 wide and 10 high: 2 columns.
    const window_number n = window(0, 0, 9, 41);
    std::vector<std::string> names;
    for (int k = 0; k < 25; ++k) names.push_back("NAME" + std::to_string(k));
    for (const std::string &s : names) n4additem(s.c_str());
    n4itemwidth(20);
    EXPECT_EQ(run(n, {KEY_ESC}), KEY_ESC);
    const menu_state s = copy();
    EXPECT_EQ(s.count, 25);
    EXPECT_EQ(s.rows, 10);
    EXPECT_EQ(s.columns, 2);
    EXPECT_EQ(s.slots, 20);
    EXPECT_EQ(s.laid_out, 1);
    EXPECT_EQ(cells(0, 1, 5), "NAME0");
    EXPECT_EQ(cells(9, 1, 5), "NAME9");
    EXPECT_EQ(cells(0, 21, 6), "NAME10") << "down the first column, then the next";

    // No division by zero: a window too narrow for one item of its width.
    for (int16_t width : {0, 50}) {
        const window_number m = window(12, 0, 14, 1);
        items({"X", "Y", "Z"});
        n4itemwidth(width);
        EXPECT_EQ(run(m, {KEY_DOWN, KEY_ESC}), KEY_ESC);
        EXPECT_EQ(copy().columns, 1);
        EXPECT_EQ(copy().slot, 1);
    }
}

// A scripted mouse: each poll takes the next event (row, left button).
struct mouse_event { int row; int16_t left; };
std::vector<mouse_event> events;
size_t next_event = 0;
int polls = 0;
int16_t fake_present = 1, fake_left = 0, fake_x = 0, fake_y = 0;
int16_t fake_poll() {
    ++polls;
    if (next_event >= events.size()) {
        pc_key_push(word(KEY_ESC));
        return 0;
    }
    fake_y = int16_t(events[next_event].row * 8 + 3);
    fake_left = events[next_event].left;
    ++next_event;
    return 1;
}

TEST_F(N4Menu, MouseClicksBecomeKeys) {
    h4set_mouse_hooks({fake_poll, &fake_present, &fake_left, &fake_x, &fake_y});
    const window_number n = window(5, 10, 12, 30);   // rows 5-12
    const std::vector<item_number> it = items(EIGHT);
    n4exitkeys(27, 3, 0x3B00, 0x7100);

    // Two rows below the highlight: Down twice; on it: Left (nothing); the
    // row below the items: PgDn; above them: PgUp.
    struct row { std::vector<mouse_event> clicks; int place; int polls; };
    const row rows[] = {
        {{{7, 1}}, 2, 2},
        {{{7, 1}, {7, 1}}, 2, 3},
        {{{12, 1}, {6, 1}}, 1, 3},
        {{{13, 1}}, 7, 2},
        {{{13, 1}, {4, 1}}, 0, 3},
    };
    for (const row &r : rows) {
        events = r.clicks;
        next_event = 0;
        polls = 0;
        EXPECT_EQ(run(n, {}), KEY_ESC);
        EXPECT_EQ(copy().current, it[size_t(r.place)]) << r.clicks.size() << " " << r.clicks[0].row;
        EXPECT_EQ(polls, r.polls) << "a repeated key needs no poll";
    }
    // Outside the menu's rows: the button's key, which the exit range takes.
    events = {{20, 1}};
    next_event = 0;
    EXPECT_EQ(run(n, {}), KEY_MOUSE_LEFT);
    events = {{0, 0}};
    next_event = 0;
    EXPECT_EQ(run(n, {}), KEY_MOUSE_OTHER);

    // A button held down is a click at every call; no wait for its release.
    events = {{20, 1}, {20, 1}};
    next_event = 0;
    menu_state s{};
    EXPECT_EQ(n4nextkey(&s), KEY_MOUSE_LEFT);
    EXPECT_EQ(n4nextkey(&s), KEY_MOUSE_LEFT);

    // Without a mouse present the keyboard alone is read.
    fake_present = 0;
    polls = 0;
    EXPECT_EQ(run(n, {KEY_DOWN, KEY_ESC}), KEY_ESC);
    EXPECT_EQ(polls, 0);
    fake_present = 1;
}

TEST_F(N4Menu, WithoutPendingKeyTheMenuIsOnlyDrawn) {
    const window_number other = window(20, 0, 22, 20);
    const window_number n = window(5, 10, 9, 30);
    items({"ONE", "TWO"});
    w4select(other);
    pending_key = 0;
    EXPECT_EQ(run(n, {}), 0);
    EXPECT_EQ(current_window, n);
    EXPECT_EQ(cells(5, 11, 3), "ONE");
    EXPECT_EQ(attr(5, 12), 0x07) << "no highlight";
    EXPECT_EQ(state_copy[0], -99) << "no key was read";
    // No items: 0 at once, the previous window current again.
    const window_number empty = window(0, 0, 2, 10);
    w4select(other);
    pending_key = 1;
    EXPECT_EQ(run(empty, {}), 0);
    EXPECT_EQ(current_window, other);
}

int32_t choose_minus_nine(int64_t, int64_t) { return -9; }
int32_t choose_gives_down(int64_t, int64_t) { return KEY_DOWN; }
int64_t seen_argument = 0;
int32_t highlight_records(int64_t a, int64_t) {
    seen_argument = a;
    return 0;
}

TEST_F(N4Menu, ReturnCodesAndRoutines) {
    // Item settings go to the window's last item: built one by one.
    const window_number m = window(5, 10, 12, 30);
    std::vector<item_number> its;
    its.push_back(n4additem("ZERO"));
    n4onhighlight(highlight_records, 0x1234, 0x0005, 0, 0);
    its.push_back(n4additem("CODE"));
    n4onselect(nullptr, -2, 0, 0, 0);
    its.push_back(n4additem("NINE"));
    n4onselect(choose_minus_nine, 0, 0, 0, 0);
    its.push_back(n4additem("DOWN"));
    n4onselect(choose_gives_down, 0, 0, 0, 0);

    EXPECT_EQ(run(m, {KEY_ENTER, KEY_ESC}), KEY_ESC) << "code 0 cannot be chosen";
    EXPECT_EQ(seen_argument, 0x00051234) << "two words form one argument, low first";
    EXPECT_EQ(run(m, {KEY_DOWN, KEY_ENTER}), -2);
    EXPECT_EQ(run(m, {KEY_DOWN, KEY_DOWN, KEY_ENTER}), -9);
    // The routine's key is the next key: Down from the last wraps.
    EXPECT_EQ(run(m, {KEY_END, KEY_ENTER, KEY_ESC}), KEY_ESC);
    EXPECT_EQ(copy().current, its[0]);
}

// A highlight routine that grows the item pool (here: builds another menu)
// moves every item record; n4run must not act on the address it held from
// before the routine ran.  The sanitizer run sees a stale address at once.
window_number grown_menu = -1;
int32_t highlight_grows_the_pool(int64_t, int64_t) {
    const window_number before = w4select(grown_menu);
    for (int k = 0; k < 60; ++k) (void)n4additem("GROWN");
    w4select(before);
    return KEY_ENTER;
}
int32_t choose_minus_seven(int64_t, int64_t) { return -7; }

TEST_F(N4Menu, ItemsAreTakenAgainAfterARoutineGrowsThePool) {
    grown_menu = window(0, 0, 3, 20);
    const window_number m = window(5, 10, 12, 30);
    (void)n4additem("ONLY");
    n4onhighlight(highlight_grows_the_pool, 0, 0, 0, 0);
    n4onselect(choose_minus_seven, 0, 0, 0, 0);
    EXPECT_EQ(run(m, {}), -7);
}

TEST_F(N4Menu, SkippedItemsAreNeverHighlighted) {
    const window_number n = window(5, 10, 12, 30);
    const std::vector<item_number> it = items({"ONE", "TWO", "THREE"});
    n4skip(it[1], 1);
    EXPECT_EQ(run(n, {KEY_DOWN, KEY_ESC}), KEY_ESC);
    EXPECT_EQ(copy().current, it[2]);
    EXPECT_EQ(run(n, {'t', KEY_ESC}), KEY_ESC);
    EXPECT_EQ(copy().current, it[2]) << "the skipped TWO is not found by its hot key";

    // All skipped: every key comes back; nothing loops.
    const window_number m = window(5, 10, 12, 30);
    for (item_number i : items({"A", "B", "C"})) n4skip(i, 1);
    EXPECT_EQ(run(m, {KEY_DOWN, KEY_UP, KEY_HOME, KEY_END, KEY_PGDN, KEY_PGUP, 'b', KEY_ENTER,
                      KEY_ESC}),
              KEY_ESC);
}

TEST_F(N4Menu, FindMatchesTextWithTrailingBlanks) {
    window(5, 10, 12, 30);
    const std::vector<item_number> it = items({"RED", "GREEN", "BLUE", "GREY"});
    n4skip(it[3], 1);
    struct row { const char *text; int place; };
    const row rows[] = {
        {"GREEN", 1}, {"GREEN    ", 1}, {"GRE", 1}, {"GRE  ", -1}, {"BLUE    ", 2},
        {"GREY", -1}, {"", 0}, {"PINK", -1},
    };
    for (const row &r : rows)
        EXPECT_EQ(n4find(r.text), r.place < 0 ? -1 : it[size_t(r.place)]) << '"' << r.text << '"';
}

TEST_F(N4Menu, ExitKeysAreDefaultsForWindowsCreatedLater) {
    const window_number n = window(5, 10, 12, 30);
    items({"ONE"});
    n4exitkeys('q', 'w', 0x3B00, 0x3C00);
    EXPECT_EQ(w4entry(n)->exit_key1, KEY_ESC) << "this window keeps its keys";
    EXPECT_EQ(w4entry(n)->exit_low, 0x3B00);
    EXPECT_EQ(run(n, {'w', KEY_F2}), KEY_F2) << "w is no exit key here; F2 is in the range";
    const window_number later = window(0, 0, 2, 10);
    EXPECT_EQ(w4entry(later)->exit_key1, 'q');
    EXPECT_EQ(w4entry(later)->exit_key2, 'w');
}

std::string seen_message;
int32_t look_at_message(int64_t, int64_t) {
    seen_message = cells(24, 0, 8);
    return -1;
}

TEST_F(N4Menu, TheItemMessageShowsWhileItIsHighlighted) {
    const window_number n = window(5, 10, 12, 30);
    n4additem("ONE");
    n4additem("TWO");
    n4message("Pick two");
    n4onselect(look_at_message, 0, 0, 0, 0);
    seen_message.clear();
    EXPECT_EQ(run(n, {KEY_DOWN, KEY_ENTER}), -1);
    EXPECT_EQ(seen_message, "Pick two");
    EXPECT_EQ(cells(24, 0, 8), std::string(8, ' ')) << "message line 1 cleared at the end";
}

TEST_F(N4Menu, DropDownAndBarMenus) {
    const window_number drop = window(0, 0, 0, 0);
    items({"ONE", "THREE", "TWO"});
    n4dropdown(drop, 3, 75);
    const window_entry *d = w4entry(drop);
    EXPECT_EQ(d->width, 7);
    EXPECT_EQ(d->height, 3);
    EXPECT_EQ(d->top, 4);
    EXPECT_EQ(d->left, 80 - 7 - 2 + 1) << "moved left to stay on the screen";
    ASSERT_NE(d->border, nullptr);
    EXPECT_EQ(d->border[0], w4single_line[0]);
    ASSERT_NE(d->behind, nullptr);

    // A menu bar whose first item opens a drop-down submenu; the submenu's
    // window number travels by pointer.
    static int16_t sub;
    sub = window(0, 0, 0, 0);
    items({"OPEN", "SAVE"});
    n4onselect(nullptr, -2, 0, 0, 0);
    const window_number bar = window(0, 0, 0, 79);
    n4additem("FILE");
    n4onselect_wide(n4submenu, reinterpret_cast<intptr_t>(&sub), 0);
    n4additem("EDIT");
    n4menubar(bar);
    const window_entry *b = w4entry(bar);
    EXPECT_EQ(b->height, 1);
    EXPECT_EQ(b->width, 8 + 4 + 3 - 2);
    EXPECT_EQ(b->horizontal, 1);
    EXPECT_EQ(n4entry(b->last_item)->column, 8);
    const window_entry *s = w4entry(sub);
    EXPECT_EQ(s->top, 2);
    EXPECT_EQ(s->left, 2);
    EXPECT_EQ(s->arrows_exit, 1);
    EXPECT_EQ(run(bar, {KEY_ENTER, KEY_DOWN, KEY_ENTER}), -2) << "SAVE's code through the submenu";

    // A bar at its own place: exit keys Esc and '/', one row to the right edge.
    const window_number at = window(3, 20, 3, 79);
    items({"A", "B"});
    n4barmenu(at);
    EXPECT_EQ(w4entry(at)->exit_key2, '/');
    EXPECT_EQ(w4entry(at)->width, 60);
    EXPECT_EQ(n4entry(w4entry(at)->last_item)->column, 4);
    EXPECT_EQ(u4menumessage_row, 4);
    u4menumessage_row = 24;
    EXPECT_EQ(run(at, {KEY_RIGHT, '/'}), '/');

    // A window outside the stack is reported (700) and left alone.
    pc_key_push(word(KEY_ENTER));
    n4dropdown(99, 0, 0);
    EXPECT_FALSE(pc_key_waiting()) << "the report took its key";
}

}  // namespace
