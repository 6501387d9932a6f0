// n4menu: menus and their loop.
//
// A running menu keeps its items as a list of item numbers in list order
// and names the current item by its place in that list, so nothing it
// holds moves when a routine of an item grows a pool.  Every search for an
// item that is not skipped is bounded by the item count: a menu whose items
// are all skipped stands still instead of looping.
#include "datafile/n4menu.h"

#include <cstring>
#include <vector>

#include "datafile/g4field.h"
#include "datafile/h4hooks.h"
#include "datafile/u4lock.h"
#include "datafile/u4report.h"
#include "datafile/w4window.h"
#include "platform/pckey.h"
#include "platform/pcvideo.h"

// The item pool is set up from a size constant, not from the type, so a field added to menu_item
// stops the build here until the constant agrees.
static_assert(sizeof(menu_item) == W4_ITEM_ENTRY_SIZE,
              "the menu-item pool holds menu_item records");

namespace {

// Further letters are not appended once this many are held; the search goes on with the ones it
// has.
constexpr int N3SEARCH_MAX = 20;

// Each value is the place of the letter in the alphabet, as a terminal sends control letters. E,
// X, S and D stand for up, down, left and right in n4run.
enum : int32_t {
    N3_CTRL_A = 1, N3_CTRL_D = 4, N3_CTRL_E = 5, N3_CTRL_N = 14, N3_CTRL_R = 18,
    N3_CTRL_S = 19, N3_CTRL_X = 24,
};

// One running n4run call.
struct n3run {
    window_number window = -1;
    std::vector<int16_t> items;   // item numbers in list order
    int cur = 0;                  // place of the current item in items
    // st.slot is the current item's place on the page and cur its place in the list, so cur -
    // st.slot is the first place shown. Whoever changes one must change the other to match.
    menu_state st{};
    int item_width = 1;
    char search[N3SEARCH_MAX + 1] = {};
    int search_length = 0;
    // After a mouse click n4nextkey hands out this key repeat_count more times before it reads
    // anything new.
    int32_t repeat_key = 0;
    int repeat_count = 0;
};

// Points at a local of n4run, which sets it before its key loop and puts the outer menu back
// afterwards. It is null while no menu reads keys.
n3run *n3active = nullptr;   // the innermost running menu

}  // namespace

// Null for a number that is negative, beyond the pool or not in use. The address must be taken
// again after anything that may add items, since the pool can move.
menu_item *n4entry(item_number n) {
    if (item_table == nullptr || n < 0 || n >= h4capacity(item_table) ||
        !h4in_use(item_table, n))
        return nullptr;
    return h4entry<menu_item>(item_table, n);
}

// The presets, and the fallback for a reported width of zero, keep the layout sums working with 80
// columns.
static int16_t N3SCREEN_COLUMNS(void) {
    uint8_t mode = 3, columns = 80;
    pc_video_get_mode(&mode, &columns);
    return columns > 0 ? columns : 80;
}

static int N3LENGTH(const char *text) { return text ? static_cast<int>(std::strlen(text)) : 0; }

// Changes the 26 ASCII letters only; other characters, accented ones included, stay as they are.
static char N3UPPER(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// ------------------------------------------------------------- building

// The current window's last item, or null.
static menu_item *N3LAST(void) {
    // The routines that set up an item without naming it reach it through here, so they apply to
    // the item added last to the current window and do nothing when it has none.
    const window_entry *w = w4current();
    return w ? n4entry(w->last_item) : nullptr;
}

// Appends an item to the current window and returns its number, or -1 without a window or a free
// entry. The first call sets up the item pool. The next link is not set here; the order of the
// list rests on h4get, which is handed the old last item.
item_number n4additemat(int32_t row, int32_t column, const char *text) {
    const window_number wn = current_window;
    if (w4entry(wn) == nullptr) return -1;
    if (item_table == nullptr && w4setup(1, 0, 20) < 0) return -1;
    const item_number e = h4get(&item_table, w4entry(wn)->last_item);
    if (e < 0) return -1;
    // The window's entry is looked up after the pool calls, not carried across them.
    window_entry *w = w4entry(wn);
    if (w->first_item < 0) w->first_item = e;
    w->last_item = e;
    menu_item *m = h4entry<menu_item>(item_table, e);
    m->row = static_cast<int16_t>(row);
    m->column = static_cast<int16_t>(column);
    m->window = wn;
    // The pointer is kept, not the characters, so the text must live as long as the item does.
    m->text = text;
    // The colour is copied now; a later n4colours does not reach items that already exist.
    m->colour = w->menu_colour;
    // The default hot key is the first character, which also chooses the item. This must come
    // after last_item is set, because n4hotkey works on the last item. The unsigned cast keeps
    // characters above 0x7F from becoming negative keys.
    n4hotkey(text ? static_cast<unsigned char>(text[0]) : 0, 1, 0);
    return e;
}

// The value -1 for row or column makes n4run lay out the whole menu itself.
item_number n4additem(const char *text) { return n4additemat(-1, -1, text); }

// A non-zero chooses makes the key act as Enter on the item instead of only moving there. The
// position is the offset of the letter drawn brighter in hot-key mode 1; a negative one marks no
// letter.
void n4hotkey(int32_t key, int16_t chooses, int16_t position) {
    if (menu_item *m = N3LAST()) {
        m->hotkey = static_cast<int16_t>(key);
        m->hotkey_chooses = chooses;
        m->hotkey_position = position;
    }
}

// Joins two 16-bit words into one signed 32-bit value. Both go through uint16_t first, or a
// negative low word would overwrite the high one: low -1 and high 0 give 65535, low 0 and high -1
// give -65536.
static int64_t N3WORDS(int16_t low, int16_t high) {
    const uint32_t u = static_cast<uint16_t>(low) | (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16);
    return static_cast<int32_t>(u);
}

// The routine's answer steers n4run: negative ends the menu with that value, positive is taken as
// the next key, zero stays. With a null routine the low 16 bits of argument1 are the menu's result
// when the item is chosen, and zero there means that Enter does nothing.
void n4onselect_wide(n4routine routine, int64_t argument1, int64_t argument2) {
    if (menu_item *m = N3LAST()) {
        m->choose = routine;
        m->choose_argument1 = argument1;
        m->choose_argument2 = argument2;
    }
}

// n4run calls this routine before it reads a key while the item is current. Negative ends the
// menu, positive replaces the key, and zero lets the key be read as usual.
void n4onhighlight_wide(n4routine routine, int64_t argument1, int64_t argument2) {
    if (menu_item *m = N3LAST()) {
        m->highlight = routine;
        m->highlight_argument1 = argument1;
        m->highlight_argument2 = argument2;
    }
}

void n4onselect(n4routine routine, int16_t a, int16_t b, int16_t c, int16_t d) {
    n4onselect_wide(routine, N3WORDS(a, b), N3WORDS(c, d));
}

void n4onhighlight(n4routine routine, int16_t a, int16_t b, int16_t c, int16_t d) {
    n4onhighlight_wide(routine, N3WORDS(a, b), N3WORDS(c, d));
}

void n4message(const char *text) {
    if (menu_item *m = N3LAST()) m->message = text;
}

void n4itemcolour(item_number item, int32_t colour) {
    if (menu_item *m = n4entry(item)) m->colour = colour;
}

// A non-zero flag keeps the item out of movement, hot keys and n4find, yet it is still drawn. The
// old flag is returned so that a caller can restore it; an unknown item also gives 0.
int16_t n4skip(item_number item, int16_t flag) {
    menu_item *m = n4entry(item);
    if (m == nullptr) return 0;
    const int16_t old = m->skip;
    m->skip = flag;
    return old;
}

const char *n4label(item_number item) {
    const menu_item *m = n4entry(item);
    return m ? m->text : nullptr;
}

// Goes to the item's own window, which need not be the current one. n4run reads the setting
// without clearing it, so it holds for later runs too.
void n4preselect(item_number item) {
    const menu_item *m = n4entry(item);
    if (m == nullptr) return;
    if (window_entry *w = w4entry(m->window)) w->preselected = item;
}

// The normal colour serves items added from now on, while the highlight is read at each drawing
// and so changes existing items as well.
int32_t n4colours(int32_t normal, int32_t highlight) {
    if (window_entry *w = w4current()) {
        w->menu_colour = normal;
        w->highlight_colour = highlight;
    }
    return highlight;
}

void n4exitkeys(int32_t key1, int32_t key2, int32_t low, int32_t high) {
    // The two keys are the defaults of windows created from now on; the
    // range belongs to the current window.
    w4default_exit_key1 = key1;
    // A key in the range ends the menu only after the hot keys have failed to match it.
    w4default_exit_key2 = key2;
    if (window_entry *w = w4current()) {
        w->exit_low = low;
        w->exit_high = high;
    }
}

// A width of zero or less makes n4run use the window's width less two.
void n4itemwidth(int16_t width) {
    if (window_entry *w = w4current()) w->item_width = width;
}

// Mode 1 compares a key with each item's hot key, mode 2 gathers typed letters and matches them
// with the start of the item texts, and other values turn both off.
void n4hotkeymode(int16_t mode, int16_t ignore_case) {
    if (window_entry *w = w4current()) {
        w->hotkey_mode = mode;
        w->hotkey_ignore_case = ignore_case;
    }
}

void n4horizontal(void) {
    if (window_entry *w = w4current()) w->horizontal = 1;
}

// The arrows across the menu's direction then end n4run with that key as its result; without this
// they are ignored.
void n4arrowexit(void) {
    if (window_entry *w = w4current()) w->arrows_exit = 1;
}

// Only sets a flag, which n4run looks at on its next pass, so an item's routine can ask for a
// redraw without drawing itself.
void n4redraw(window_number window) {
    if (window_entry *w = w4entry(window)) w->redraw = 1;
}

item_number n4find(const char *text) {
    const window_entry *w = w4current();
    if (w == nullptr || text == nullptr) return -1;
    const int full = N3LENGTH(text);
    // Trailing blanks in the text sought ask for blanks in the item. "Op" finds "Open", but "Op  "
    // does not, because the item has "en" where blanks are wanted; an item that simply ends after
    // "Op" still matches.
    int trimmed = full;
    while (trimmed > 0 && text[trimmed - 1] == ' ') --trimmed;
    for (item_number i = w->first_item; i >= 0;) {
        const menu_item *m = n4entry(i);
        if (m == nullptr) break;
        if (m->skip == 0 && m->text != nullptr) {
            const int n = N3LENGTH(m->text);
            bool match = n >= trimmed && std::memcmp(m->text, text, static_cast<size_t>(trimmed)) == 0;
            for (int k = trimmed; match && k < n && k < full; ++k)
                if (m->text[k] != ' ') match = false;
            if (match) return i;
        }
        i = m->next;
    }
    return -1;
}

// ------------------------------------------------------------- drawing

static menu_item *N3ITEM(const n3run &r, int place) { return n4entry(r.items[static_cast<size_t>(place)]); }

// A place whose item no longer exists counts as skipped, so the cursor passes over it.
static bool N3SKIPPED(const n3run &r, int place) {
    const menu_item *m = N3ITEM(r, place);
    return m == nullptr || m->skip != 0;
}

static int N3PAGE_FIRST(const n3run &r) { return r.cur - r.st.slot; }

// The last page may be short: with first place 10, 5 slots and 13 items the sum gives 14, cut to
// 12.
static int N3PAGE_LAST(const n3run &r) {
    const int last = N3PAGE_FIRST(r) + r.st.slots - 1;
    return last < r.st.count - 1 ? last : r.st.count - 1;
}

enum { N3_NORMAL = 0, N3_HIGHLIGHT = 1, N3_MARKED = 2 };

// Draws the item at a place of the list in one of the three ways.
static void N3DRAW(const n3run &r, int place, int how) {
    // Found relative to the current item: with place 12 in slot 2, place 14 is in slot 4. Places
    // off the page draw nothing, so callers need not check them.
    const int slot = r.st.slot + (place - r.cur);
    if (place < 0 || place >= r.st.count || slot < 0 || slot >= r.st.slots) return;
    const menu_item *m = N3ITEM(r, place);
    const window_entry *w = w4entry(r.window);
    if (m == nullptr || w == nullptr) return;
    int32_t row = m->row, column = m->column;
    if (r.st.laid_out) {
        if (w->horizontal) {
            // Slots run along the rows: slot 5 with 3 columns of width 10 lands on row 1, column
            // 21.
            row = slot / r.st.columns;
            column = (slot % r.st.columns) * r.item_width + 1;
        } else {
            // Slots run down the columns: slot 5 with 4 rows and width 10 lands on row 1, column
            // 11. The added 1 leaves a blank at the left edge.
            row = slot % r.st.rows;
            column = (slot / r.st.rows) * r.item_width + 1;
        }
    }
    int n = N3LENGTH(m->text);
    // The text is cut so that it cannot run into the neighbouring column.
    if (n > r.item_width) n = r.item_width;
    if (n <= 0) return;
    const int32_t highlight = w->highlight_colour;
    if (how == N3_NORMAL) {
        const int32_t colour = m->colour;
        w4printcolour(row, column, m->text, n, colour);
        if (w->hotkey_mode == 1 && m->skip == 0 && m->hotkey_position >= 0 &&
            m->hotkey_position < n)
            w4printcolour(row, column + m->hotkey_position, m->text + m->hotkey_position, 1,
                          colour | 0x08);
    } else if (how == N3_MARKED && r.search_length > 0) {
        // The search may be longer than the part of the text that is shown, so the marked length
        // is limited to that part.
        const int k = r.search_length < n ? r.search_length : n;
        w4printcolour(row, column, m->text, k, highlight | 0x88);
        if (n > k) w4printcolour(row, column + k, m->text + k, n - k, highlight);
    } else {
        w4printcolour(row, column, m->text, n, highlight);
    }
}

// Erasing and printing go to the selected window, so r.window must be selected first. The slot is
// brought into range before anything is drawn: with place 1 in slot 3 it becomes 1, since the page
// would otherwise begin before the first item.
static void N3DRAW_PAGE(n3run &r) {
    w4erase(0);
    if (r.st.slot > r.st.slots - 1) r.st.slot = static_cast<int16_t>(r.st.slots - 1);
    if (r.st.slot > r.cur) r.st.slot = static_cast<int16_t>(r.cur);
    if (r.st.slot < 0) r.st.slot = 0;
    // With pending_key zero n4run returns right after drawing, so no item is shown as current.
    N3DRAW(r, r.cur, pending_key != 0 ? (r.search_length > 0 ? N3_MARKED : N3_HIGHLIGHT) : N3_NORMAL);
    for (int p = r.cur + 1; p <= N3PAGE_LAST(r); ++p) N3DRAW(r, p, N3_NORMAL);
    for (int p = r.cur - 1; p >= N3PAGE_FIRST(r); --p) N3DRAW(r, p, N3_NORMAL);
}

// Slot of an item that becomes current from elsewhere: 0, unless fewer
// than a page of items follow it; then the page ends with the last item.
static int16_t N3ENTRY_SLOT(const n3run &r, int place) {
    // With 20 items, 8 slots and place 17, three items are left, so the slot is 5 and the page
    // shows places 12 to 19.
    const int following = r.st.count - place;
    return static_cast<int16_t>(following < r.st.slots ? r.st.slots - following : 0);
}

// ------------------------------------------------------------- moving

// After a move: the whole page when its first item changed, else the old
// and the new item.
static void N3SHOW_MOVE(n3run &r, int old_place, int old_first) {
    // old_first must have been taken before cur and slot were changed, or a scrolled page would go
    // unnoticed. A slot outside the page is pulled to its edge, which scrolls the list.
    if (r.st.slot < 0 || r.st.slot >= r.st.slots || N3PAGE_FIRST(r) != old_first) {
        if (r.st.slot < 0) r.st.slot = 0;
        if (r.st.slot >= r.st.slots) r.st.slot = static_cast<int16_t>(r.st.slots - 1);
        N3DRAW_PAGE(r);
        return;
    }
    // When the place is unchanged only the highlight is drawn again, which also wipes the marks of
    // a search just cleared.
    if (old_place != r.cur) N3DRAW(r, old_place, N3_NORMAL);
    N3DRAW(r, r.cur, N3_HIGHLIGHT);
}

static void N3HOME(n3run &r) {
    const int old = r.cur, old_first = N3PAGE_FIRST(r);
    r.cur = 0;
    r.st.slot = 0;
    // Walks past skipped items at the start. The slot follows until the page is full, then the
    // page scrolls, so with two skipped items and 4 slots the cursor stands in slot 2 and the
    // skipped ones remain visible.
    for (int k = 0; k < r.st.count && N3SKIPPED(r, r.cur) && r.cur < r.st.count - 1; ++k) {
        ++r.cur;
        if (r.st.slot < r.st.slots - 1) ++r.st.slot;
    }
    N3SHOW_MOVE(r, old, old_first);
}

static void N3END(n3run &r) {
    const int old = r.cur, old_first = N3PAGE_FIRST(r);
    r.cur = r.st.count - 1;
    // The page is anchored to the end of the list: 10 items in 4 slots show places 6 to 9, and if
    // the last is skipped the cursor goes to place 8 in slot 2.
    r.st.slot = static_cast<int16_t>(r.st.slots - 1);
    for (int k = 0; k < r.st.count && N3SKIPPED(r, r.cur) && r.cur > 0; ++k) {
        --r.cur;
        if (r.st.slot > 0) --r.st.slot;
    }
    N3SHOW_MOVE(r, old, old_first);
}

// Moves one place at a time until an item is not skipped. The slot moves along and may leave the
// page on the way; it is put right only after the loop.
static void N3STEP(n3run &r, int direction) {
    const int old = r.cur, old_first = N3PAGE_FIRST(r);
    for (int k = 0; k < r.st.count; ++k) {
        const int place = r.cur + direction;
        if (place < 0 || place >= r.st.count) {
            // Off either end of the list: wrap to the other end.
            r.cur = old;
            // Place and slot go back to their old values first, because N3HOME and N3END take them
            // as the state on the screen when they decide what to redraw.
            r.st.slot = static_cast<int16_t>(old - old_first);
            if (direction > 0) N3HOME(r);
            else N3END(r);
            return;
        }
        r.cur = place;
        r.st.slot = static_cast<int16_t>(r.st.slot + direction);
        if (!N3SKIPPED(r, r.cur)) break;
    }
    if (N3SKIPPED(r, r.cur)) {   // nothing to stand on: stay
        r.cur = old;
        r.st.slot = static_cast<int16_t>(old - old_first);
        return;
    }
    if (r.st.slot < 0) {
        r.st.slot = 0;
        N3DRAW_PAGE(r);
    } else if (r.st.slot >= r.st.slots) {
        // The list scrolls by just as much as needed: from place 9 in the last of 5 slots,
        // stepping over a skipped 10 to 11 gives slot 6, set to 4, and the page begins at 7.
        r.st.slot = static_cast<int16_t>(r.st.slots - 1);
        N3DRAW_PAGE(r);
    } else {
        N3SHOW_MOVE(r, old, old_first);
    }
}

// The first press goes to the edge of the page, the next one turns it. On places 10 to 14 with the
// cursor at 12, page down goes to 14, then to 19 with places 15 to 19 shown, if the list is that
// long.
static void N3PAGE(n3run &r, int direction) {
    const int old = r.cur, old_first = N3PAGE_FIRST(r);
    const int first = N3PAGE_FIRST(r), last = N3PAGE_LAST(r);
    int target = direction > 0 ? last : first;
    while (target != r.cur && N3SKIPPED(r, target)) target -= direction;
    if (target != r.cur) {
        r.st.slot = static_cast<int16_t>(target - first);
        r.cur = target;
        N3SHOW_MOVE(r, old, old_first);
        return;
    }
    // Already there: a whole page on (or back).
    int place = r.cur + direction * r.st.slots;
    if (place > r.st.count - 1) place = r.st.count - 1;
    if (place < 0) place = 0;
    r.cur = place;
    r.st.slot = static_cast<int16_t>(direction > 0 ? r.st.slots - 1 : 0);
    // From a skipped item the search goes on in the same direction. The slot stays fixed, so the
    // page shifts with the item.
    for (int k = 0; k < r.st.count && N3SKIPPED(r, r.cur); ++k) {
        const int next = r.cur + direction;
        if (next < 0 || next >= r.st.count) break;
        r.cur = next;
    }
    // If only skipped items were left up to the end of the list, the search turns back.
    for (int k = 0; k < r.st.count && N3SKIPPED(r, r.cur); ++k) {
        const int next = r.cur - direction;
        if (next < 0 || next >= r.st.count) break;
        r.cur = next;
    }
    N3DRAW_PAGE(r);
}

// Hot-key search: 1 found (yielding *yield), 0 not found.
static int N3HOTKEY(n3run &r, int32_t key, int32_t *yield) {
    *yield = 0;
    const window_entry *w = w4entry(r.window);
    const int16_t mode = w->hotkey_mode;
    const bool ignore = w->hotkey_ignore_case != 0;
    if (mode != 1 && mode != 2) return 0;
    if (mode == 2) {
        // Codes above one byte are not characters and cannot belong to a typed search.
        if (key > 0xFF) return 0;
        if (r.search_length < N3SEARCH_MAX) {
            r.search[r.search_length++] = static_cast<char>(key);
            r.search[r.search_length] = '\0';
        }
    }
    int found = -1;
    // Mode 1 starts after the current item and tries it last, so pressing a shared hot key again
    // walks through its items. Mode 2 starts at the current item, so that it stays current while
    // further letters still match. With 5 items and place 3 the orders are 4, 0, 1, 2, 3 and 3, 4,
    // 0, 1, 2.
    for (int k = mode == 1 ? 1 : 0; k <= r.st.count && found < 0; ++k) {
        if (mode == 2 && k == r.st.count) break;
        const int place = (r.cur + k) % r.st.count;
        const menu_item *m = N3ITEM(r, place);
        if (m == nullptr || m->skip != 0) continue;
        if (mode == 1) {
            int32_t a = m->hotkey, b = key;
            // Case is folded only when both codes are plain characters; the cast to char would cut
            // larger key codes and make different keys equal.
            if (ignore && b <= 0x7E && a <= 0x7E) {
                a = static_cast<unsigned char>(N3UPPER(static_cast<char>(a)));
                b = static_cast<unsigned char>(N3UPPER(static_cast<char>(b)));
            }
            if (a == b) found = place;
        } else {
            const int n = N3LENGTH(m->text);
            bool match = n >= r.search_length;
            for (int i = 0; match && i < r.search_length; ++i) {
                char a = m->text[i], b = r.search[i];
                if (ignore) {
                    a = N3UPPER(a);
                    b = N3UPPER(b);
                }
                match = a == b;
            }
            if (match) found = place;
        }
    }
    if (found < 0) {
        // The letter that matched nothing is taken off again, so the search keeps its last
        // matching state. The answer 0 lets n4run try the key against the exit range.
        if (mode == 2 && r.search_length > 0) r.search[--r.search_length] = '\0';
        return 0;
    }
    if (found >= N3PAGE_FIRST(r) && found <= N3PAGE_LAST(r)) {
        const int old = r.cur;
        // The item is already visible, so the page stays and only the two items concerned are
        // drawn again.
        r.st.slot = static_cast<int16_t>(found - N3PAGE_FIRST(r));
        r.cur = found;
        if (old != found) N3DRAW(r, old, N3_NORMAL);
        N3DRAW(r, r.cur, N3_HIGHLIGHT);
    } else {
        r.cur = found;
        r.st.slot = N3ENTRY_SLOT(r, found);
        N3DRAW_PAGE(r);
    }
    if (mode == 2) {
        N3DRAW(r, r.cur, N3_MARKED);
        return 1;
    }
    const menu_item *m = N3ITEM(r, r.cur);
    // n4run takes this as the next key, so the item is chosen on the pass after the highlight has
    // moved.
    if (m != nullptr && m->hotkey_chooses != 0) *yield = KEY_ENTER;
    return 1;
}

// ------------------------------------------------------------- running

static void N3MESSAGE(const n3run &r) {
    const menu_item *m = N3ITEM(r, r.cur);
    // An item without a message sends an empty text, so that the previous item's message is not
    // kept.
    u4menumessage(m && m->message ? m->message : "");
}

// Called for movement keys and Enter, so that the next typed letter starts a new search.
static void N3CLEAR_SEARCH(n3run &r) {
    r.search_length = 0;
    r.search[0] = '\0';
}

// Runs the menu of the window whose number is stored at the given address and returns what ended
// it: an exit key, an item's code or a routine's negative answer. It returns 0 for a null address,
// an unknown window, a menu without items, or when pending_key is zero and the menu is only drawn.
int32_t n4run(int16_t *window) {
    if (window == nullptr) return 0;
    n3run r;
    r.window = *window;
    const window_number previous = w4select(r.window);
    window_entry *w = w4entry(r.window);
    if (w == nullptr) {
        w4select(previous);
        return 0;
    }
    w->redraw = 0;

    // The list is taken once: items added while the menu runs appear only in the next run. The
    // limit is there because places and counts are stored in 16 bits.
    for (item_number i = w->first_item; i >= 0;) {
        const menu_item *m = n4entry(i);
        if (m == nullptr || r.items.size() >= 32767) break;
        r.items.push_back(i);
        // One item without a position is enough to lay out all of them, and N3DRAW then ignores
        // the positions of the rest.
        if (m->row == -1 || m->column == -1) r.st.laid_out = 1;
        i = m->next;
    }
    const int count = static_cast<int>(r.items.size());
    r.st.count = static_cast<int16_t>(count);
    int rows = w->height;
    // One column stays free at each side. A window 40 wide gives 38 usable columns, hence one item
    // column by default and three with an item width of 12.
    int item_width = w->item_width <= 0 ? w->width - 2 : w->item_width;
    if (item_width < 1) item_width = 1;
    int columns = (w->width - 2) / item_width;
    if (columns < 1) columns = 1;
    if (rows < 1) rows = 1;
    int slots;
    if (r.st.laid_out) {
        slots = rows * columns;
    } else {
        // Items with positions of their own all belong to a single page, so such a menu does not
        // scroll.
        rows = count;
        columns = 1;
        slots = count;
    }
    // Slots never exceed the items; N3END and N3ENTRY_SLOT rely on this to keep the first place of
    // the page from going below zero.
    if (slots > count) slots = count;
    r.item_width = item_width;
    r.st.rows = static_cast<int16_t>(rows);
    r.st.columns = static_cast<int16_t>(columns);
    r.st.slots = static_cast<int16_t>(slots);
    if (slots <= 0) {
        w4select(previous);
        return 0;
    }

    w4show(r.window);
    w = w4entry(r.window);
    int pre = -1;
    for (int p = 0; p < count; ++p)
        if (r.items[static_cast<size_t>(p)] == w->preselected) pre = p;
    // Without a preselected item in this list the menu starts on the first one that is not
    // skipped.
    if (pre < 0) {
        r.cur = 0;
        r.st.slot = 0;
        for (int k = 0; k < count && N3SKIPPED(r, r.cur) && r.cur < count - 1; ++k) {
            ++r.cur;
            if (r.st.slot < slots - 1) ++r.st.slot;
        }
    } else {
        r.cur = pre;
        r.st.slot = N3ENTRY_SLOT(r, pre);
    }
    r.st.current = r.items[static_cast<size_t>(r.cur)];
    N3DRAW_PAGE(r);
    if (pending_key == 0) return 0;

    // The loop below is left by break and not by return, so that the outer menu, the message line
    // and the selected window are restored after it.
    n3run *const outer = n3active;
    n3active = &r;
    const bool horizontal = w->horizontal != 0;
    const int32_t previous_keys[2] = {horizontal ? KEY_LEFT : KEY_UP, horizontal ? N3_CTRL_S : N3_CTRL_E};
    const int32_t next_keys[2] = {horizontal ? KEY_RIGHT : KEY_DOWN, horizontal ? N3_CTRL_D : N3_CTRL_X};
    // These arrows run across the direction of the menu; they matter only when arrows_exit is set.
    const int32_t cross_keys[4] = {horizontal ? KEY_UP : KEY_LEFT, horizontal ? KEY_DOWN : KEY_RIGHT,
                                   horizontal ? N3_CTRL_E : N3_CTRL_S,
                                   horizontal ? N3_CTRL_X : N3_CTRL_D};
    int32_t result = 0;
    int32_t next_key = 0;
    for (;;) {
        // A routine called on the last pass may have left another window selected, and drawing
        // goes to the selected one.
        w4select(r.window);
        w = w4entry(r.window);
        if (w->redraw) {
            w->redraw = 0;
            N3DRAW_PAGE(r);
        }
        int32_t key = 0;
        const menu_item *m = N3ITEM(r, r.cur);
        // A key left by a hot key or a chosen routine is used before any highlight routine or
        // input. The first exit key is left out, so that a submenu closed with the exit key it
        // shares with this menu does not close this one too.
        if (next_key > 0 && next_key != w->exit_key1) {
            key = next_key;
            N3MESSAGE(r);
        } else if (m != nullptr && m->highlight != nullptr) {
            const int32_t h = m->highlight(m->highlight_argument1, m->highlight_argument2);
            if (h < 0) {
                result = h;
                break;
            }
            if (h > 0) {
                // The answer is treated like a typed key. A drop-down left with the right arrow
                // thus moves its menu bar to the next item.
                key = h;
            } else {
                N3MESSAGE(r);
                key = n4nextkey(&r.st);
            }
        } else {
            N3MESSAGE(r);
            key = n4nextkey(&r.st);
        }
        next_key = 0;

        // The routine or the key reader may have added items: the item's
        // address is taken again.
        m = N3ITEM(r, r.cur);
        w4select(r.window);
        w = w4entry(r.window);
        r.st.current = r.items[static_cast<size_t>(r.cur)];
        // Copied after the key is read but before it acts, so the copy names the item on which the
        // key was pressed.
        if (int16_t *copy = h4menu_state_copy()) std::memcpy(copy, &r.st, sizeof r.st);

        // The order of these tests is the priority of the keys: movement first, then Enter, the
        // exit keys, hot keys, and last the exit range. A key used by an earlier test does not
        // reach a later one.
        if (key == next_keys[0] || key == next_keys[1]) {
            N3CLEAR_SEARCH(r);
            N3STEP(r, 1);
        } else if (key == previous_keys[0] || key == previous_keys[1]) {
            N3CLEAR_SEARCH(r);
            N3STEP(r, -1);
        } else if (key == cross_keys[0] || key == cross_keys[1] || key == cross_keys[2] ||
                   key == cross_keys[3]) {
            if (w->arrows_exit) {
                result = key;
                break;
            }
        } else if (key == KEY_HOME || key == N3_CTRL_A) {
            N3CLEAR_SEARCH(r);
            N3HOME(r);
        } else if (key == KEY_END) {
            N3CLEAR_SEARCH(r);
            N3END(r);
        } else if (key == KEY_PGUP || key == N3_CTRL_R) {
            N3CLEAR_SEARCH(r);
            N3PAGE(r, -1);
        } else if (key == KEY_PGDN || key == N3_CTRL_N) {
            N3CLEAR_SEARCH(r);
            N3PAGE(r, 1);
        } else if (key == KEY_BACKSPACE) {
            if (r.search_length > 0) {
                r.search[--r.search_length] = '\0';
                // Shortening the search leaves the cursor where it is; only the marked part of the
                // item changes.
                N3DRAW(r, r.cur, r.search_length > 0 ? N3_MARKED : N3_HIGHLIGHT);
            }
        } else if (key == KEY_ENTER) {
            N3CLEAR_SEARCH(r);
            if (m == nullptr) continue;
            if (m->choose != nullptr) {
                // m must not be used after this call, because the routine may add items and move
                // the pool.
                const int32_t c = m->choose(m->choose_argument1, m->choose_argument2);
                if (c < 0) {
                    result = c;
                    break;
                }
                w4select(r.window);
                N3DRAW(r, r.cur, N3_HIGHLIGHT);
                if (c > 0) next_key = c;
            } else {
                // Only the low 16 bits count, read as signed, so a stored 65535 ends the menu with
                // -1.
                const int16_t code = static_cast<int16_t>(m->choose_argument1 & 0xFFFF);
                if (code != 0) {
                    result = code;
                    break;
                }
            }
        } else if (key == w->exit_key1 || key == w->exit_key2) {
            result = key;
            break;
        } else if (key >= 1 && key <= 0x7F00) {
            int32_t yield = 0;
            if (N3HOTKEY(r, key, &yield)) {
                next_key = yield;
            } else {
                w = w4entry(r.window);
                if (key >= w->exit_low && key <= w->exit_high) {
                    result = key;
                    break;
                }
            }
        }
    }
    n3active = outer;
    u4menumessage("");
    w4select(previous);
    return result;
}

// Reads a key or turns a mouse click into keys. A click on a row of the menu becomes as many arrow
// keys as there are rows between it and the current item; the first is returned and the others
// wait in the running menu.
int32_t n4nextkey(menu_state *state) {
    n3run *r = n3active;
    if (r != nullptr && r->repeat_count > 0) {
        --r->repeat_count;
        return r->repeat_key;
    }
    if (!h4mouse_present()) return g4waitkey();
    int32_t button = 0;
    for (;;) {
        // The keyboard is looked at before the mouse on each turn, so a waiting key wins over a
        // click.
        if (pc_kbhit()) return g4waitkey();
        if (h4mouse_poll() != 0) {
            button = h4mouse_left() ? KEY_MOUSE_LEFT : KEY_MOUSE_OTHER;
            break;
        }
    }
    const window_entry *w = w4entry(r ? r->window : current_window);
    if (w == nullptr) return button;
    // The mouse position is counted in eighths of a text row.
    const int32_t row = h4mouse_y() / 8, top = w->top, height = w->height;
    // The rows just above and below the usable area, where a frame would be, turn the page.
    if (row == top - 1) return KEY_PGUP;
    if (row == top + height) return KEY_PGDN;
    if (row < top || row >= top + height) return button;
    const int32_t d = (row - top) - (state ? state->slot : 0);
    if (d == 0) return KEY_LEFT;
    const int32_t key = d < 0 ? KEY_UP : KEY_DOWN;
    if (r != nullptr) {
        r->repeat_key = key;
        // With top 5, slot 1 and a click on row 9 the distance is 3: one arrow is returned now and
        // two are kept for the next calls.
        r->repeat_count = (d < 0 ? -d : d) - 1;
    }
    return key;
}

// An item routine that runs another menu. Argument 1 carries the address of the window number, so
// that variable must live as long as the item; the second argument is not used.
int32_t n4submenu(int64_t argument1, int64_t) {
    return n4run(reinterpret_cast<int16_t *>(static_cast<intptr_t>(argument1)));
}

// ------------------------------------------------------ bar and drop-down

// Window number a submenu item opens, or -1.
static window_number N3SUBMENU(const menu_item *m) {
    // A submenu is recognised by its routine, and its number is read through the stored address
    // now. The submenu's window must therefore exist before the bar or drop-down is built.
    if (m->choose == n4submenu && m->choose_argument1 != 0)
        return *reinterpret_cast<const int16_t *>(static_cast<intptr_t>(m->choose_argument1));
    if (m->highlight == n4submenu && m->highlight_argument1 != 0)
        return *reinterpret_cast<const int16_t *>(static_cast<intptr_t>(m->highlight_argument1));
    return -1;
}

static bool N3IN_STACK(window_number n) {
    if (w4entry(n) == nullptr) {
        u4report(700, "(n4pulldown)", nullptr);
        return false;
    }
    return true;
}

// Sets a window's usable rectangle.
static void N3PLACE(window_entry *w, int32_t top, int32_t left, int32_t height, int32_t width) {
    w->top = static_cast<int16_t>(top);
    w->left = static_cast<int16_t>(left);
    w->height = static_cast<int16_t>(height);
    w->width = static_cast<int16_t>(width);
    // Two bytes for each character cell, so 5 rows of 20 columns take 200.
    w->area_bytes = height * width * 2;
}

// Gives window n a behind buffer for its present geometry.
static void N3REMEMBER(window_number n) {
    // w4remember takes no window and works on the selected one, so n is selected around the call.
    // The geometry must be set before this.
    const window_number previous = w4select(n);
    w4remember();
    w4select(previous);
}

// Places a menu in one row and gives its submenus the same row and column, so that a submenu
// opened from the bar takes the bar's place.
void n4barat(window_number window, int32_t row, int32_t column) {
    if (!N3IN_STACK(window)) return;
    window_entry *w = w4entry(window);
    // n4run tests the range only for keys from 1 up, so 0 to 0 switches it off.
    w->exit_low = 0;
    w->exit_high = 0;
    w->exit_key1 = KEY_ESC;
    w->exit_key2 = '/';
    w->horizontal = 1;
    int32_t at = 0;
    for (item_number i = w->first_item; i >= 0;) {
        menu_item *m = n4entry(i);
        if (m == nullptr) break;
        m->row = 0;
        m->column = static_cast<int16_t>(at);
        // Three blanks separate the items: "File" at column 0 puts the next one at 7.
        at += N3LENGTH(m->text) + 3;
        const item_number next = m->next;
        const window_number sub = N3SUBMENU(m);
        // The comparison keeps a window that opens itself from being entered again.
        if (sub >= 0 && sub != window) n4barat(sub, row, column);
        i = next;
    }
    w = w4entry(window);
    N3PLACE(w, row, column, 1, N3SCREEN_COLUMNS() - column);
    N3REMEMBER(window);
}

void n4barmenu(window_number window) {
    if (!N3IN_STACK(window)) return;
    window_entry *w = w4entry(window);
    const int32_t top = w->top < 0 ? 0 : w->top;
    const int32_t left = w->left < 0 ? 0 : w->left;
    n4barat(window, top, left);
    // The messages go to the row directly below the bar.
    u4menumessage_row = static_cast<int16_t>(top + 1);
}

// Builds a bar whose submenus drop down below their items. The window's own top and left are used,
// with negative values taken as 0.
void n4menubar(window_number window) {
    if (!N3IN_STACK(window)) return;
    window_entry *w = w4entry(window);
    const int32_t top = w->top < 0 ? 0 : w->top;
    const int32_t left = w->left < 0 ? 0 : w->left;
    w->horizontal = 1;
    int32_t at = 1;
    for (item_number i = w->first_item; i >= 0;) {
        menu_item *m = n4entry(i);
        if (m == nullptr) break;
        m->row = 0;
        m->column = static_cast<int16_t>(at);
        const int32_t item_column = at;
        at += N3LENGTH(m->text) + 3;
        const item_number next = m->next;
        const window_number sub = N3SUBMENU(m);
        if (sub >= 0 && sub != window) {
            n4dropdown(sub, top + 1, left + item_column);
            // Left and right then leave the drop-down and come back to the bar as keys, which
            // moves to the neighbouring item.
            if (window_entry *s = w4entry(sub)) s->arrows_exit = 1;
        }
        i = next;
    }
    w = w4entry(window);
    // After the last item at is three columns past its text, so this width keeps one blank there:
    // "File" and "Edit" end with at 15 and give width 13.
    N3PLACE(w, top, left, 1, at - 2);
    N3REMEMBER(window);
}

// Row and column name the corner of the frame; the usable area starts one row and one column
// further in. Submenus are placed in the same way, each below the item that opens it.
void n4dropdown(window_number window, int32_t row, int32_t column) {
    if (!N3IN_STACK(window)) return;
    window_entry *w = w4entry(window);
    if (w->border == nullptr) {
        const window_number previous = w4select(window);
        w4frame(w4single_line, 7);
        w4select(previous);
        w = w4entry(window);
    }
    const int32_t screen_columns = N3SCREEN_COLUMNS();
    // The width starts from the title, less the two columns added again below, so that a title
    // longer than the items still fits.
    int32_t longest = N3LENGTH(w->title) - 2;
    int32_t count = 0;
    for (item_number i = w->first_item; i >= 0;) {
        menu_item *m = n4entry(i);
        if (m == nullptr) break;
        const int32_t n = N3LENGTH(m->text);
        if (n > longest) longest = n;
        // Any positions the items had are dropped, so that n4run lays them out and can scroll when
        // they do not fit.
        m->row = -1;
        m->column = -1;
        ++count;
        i = m->next;
    }
    int32_t width = 2 + longest;
    if (width > screen_columns - 2) width = screen_columns - 2;
    int32_t height = count;
    // The screen is taken as 25 rows, two of them for the frame: from row 1 at most 22 items show
    // at once, and the rest are reached by scrolling.
    if (height > 25 - row - 2) height = 25 - row - 2;
    if (height < 0) height = 0;
    // A box that would pass the right edge is moved left: on 80 columns a width of 20 wanted at
    // column 70 goes to 58.
    if (column + width + 2 > screen_columns) column = screen_columns - width - 2;
    if (column < 0) column = 0;
    N3PLACE(w, row + 1, column + 1, height, width);
    int32_t place = 0;
    for (item_number i = w->first_item; i >= 0; ++place) {
        const menu_item *m = n4entry(i);
        if (m == nullptr) break;
        const item_number next = m->next;
        const window_number sub = N3SUBMENU(m);
        // The frame of the submenu starts on the row below its item: with row 1 the item at place
        // 2 is on row 4 and its submenu's frame on row 5.
        if (sub >= 0 && sub != window) n4dropdown(sub, row + 1 + place + 1, column + 1 + 1);
        i = next;
    }
    N3REMEMBER(window);
}
