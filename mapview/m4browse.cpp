// m4browse: the record browser and the full-record view (see m4browse.h).
//
// A browse lives from the call to its return: its window, its column pages
// and its row table are this module's state for that time.  The row table
// holds, for each of the 19 rows, the record shown on it (0 an empty row);
// every move re-reads only the rows it draws.  Files are told apart by what
// the open did: a data file (or index) counts as the browser's own only when
// the open added an entry to its pool, so a file that was open before the
// call -- under this name or another naming the same file -- stays open.
#include "mapview/m4browse.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "datafile/c4date.h"
#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "datafile/f4field.h"
#include "datafile/g4field.h"
#include "datafile/i4index.h"
#include "datafile/u4lock.h"
#include "datafile/w4window.h"
#include "datafile/x4filter.h"
#include "mapview/m4mouse.h"
#include "mapview/m4state.h"
#include "mapview/m4zones.h"
#include "platform/pcfile.h"
#include "platform/pckey.h"

database_number linked_database = -1;
int32_t key_line_window = -1;
uint32_t browse_rows_fetched = 0;

namespace {

constexpr int ROWS = 19;
constexpr int LINE = 78;          // characters of a row
constexpr int32_t HIGHLIGHT = 63;
constexpr int32_t PLAIN = 15;

struct column_page {
    int first;                    // position in the shown-field list
    int count;
};

// The state of the browse in progress.
struct browse_state {
    window_number window = -1;
    std::vector<int16_t> shown;   // field positions (from 0) shown as columns
    std::vector<column_page> pages;
    int page = 0;
    record_number row_record[ROWS + 1] = {};
    int last_row = 0;             // last row drawn
    int selected = 1;
    record_number first = 0, last = 0;
    std::string title;
};

browse_state B;

// The field positions of the selected file that the browse shows.
std::vector<int16_t> M3SHOWN_FIELDS(const char *file, int fields) {
    std::vector<int16_t> shown;
    const int16_t count = f4count();
    const int16_t n = fields > 0 && fields < count ? static_cast<int16_t>(fields) : count;
    // TGSTREET.DBF, under whatever directory or case, shows two fields.
    std::string base;
    u4basename(base, file, 0, 1);
    base = base.substr(0, base.find('.'));
    for (char &c : base)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const bool street = base == "TGSTREET";
    for (int16_t k = 0; k < n; ++k) {
        if (street) {
            const field_descriptor *d = f4descriptor(f4bynumber(static_cast<int16_t>(k + 1)));
            if (d == nullptr) continue;
            if (std::strcmp(d->name, "STREET") != 0 && std::strcmp(d->name, "PLACE_NAME") != 0)
                continue;
        }
        shown.push_back(k);
    }
    return shown;
}

// Width of a field's column without its separating blank.
int M3COLUMN_WIDTH(int16_t position) {
    const field_descriptor *d = f4descriptor(f4bynumber(static_cast<int16_t>(position + 1)));
    if (d == nullptr) return 0;
    return std::max(static_cast<int>(std::strlen(d->name)), static_cast<int>(d->length));
}

// Column pages of 78 characters.  A field that does not fit is shown cut at
// the end of its page and whole at the start of the next; a field that does
// not fit even alone keeps a page of its own, shown cut.
void browse_layout(void) {
    B.pages.clear();
    int width = 0;
    column_page page{0, 0};
    for (size_t k = 0; k < B.shown.size(); ++k) {
        if (page.count == 0) page.first = static_cast<int>(k);
        page.count += 1;
        width += M3COLUMN_WIDTH(B.shown[k]) + 1;
        if (width > LINE) {
            const bool alone = page.count == 1;
            B.pages.push_back(page);
            page = column_page{0, 0};
            width = 0;
            if (!alone) --k;   // placed again at the start of the next page
        }
    }
    if (page.count > 0 || B.pages.empty()) B.pages.push_back(page);
}

// Copies text into line at column, cut at the line's end.
void M3PLACE(std::string &line, int column, const char *text, int n) {
    for (int i = 0; i < n && column + i < LINE; ++i) line[static_cast<size_t>(column + i)] = text[i];
}

// The record's text of field position p for a row.
std::string M3FIELD_TEXT(int16_t p) {
    const field_ref f = f4bynumber(static_cast<int16_t>(p + 1));
    const char *t = f4text(f);
    if (t == nullptr) return std::string();
    if (f4type(f) == 'D') return std::string(c4format_date(t, "MM/DD/YY"));
    return std::string(t);
}

void M3HIGHLIGHT(int32_t attribute) {
    if (B.selected < 1 || B.selected > ROWS) return;
    uint8_t cells[LINE * 2];
    if (mouse_present) mouse_show(0);
    w4peek(B.selected + 2, 1, cells, sizeof cells);
    for (int i = 0; i < LINE; ++i) cells[2 * i + 1] = static_cast<uint8_t>(attribute);
    w4poke(B.selected + 2, 1, cells, sizeof cells);
    if (mouse_present) mouse_show(1);
}

void browse_highlight(void) { M3HIGHLIGHT(HIGHLIGHT); }
void browse_unhighlight(void) { M3HIGHLIGHT(PLAIN); }

// Draws the current column page from record `start`.
void browse_draw(record_number start) {
    w4select(B.window);
    const column_page page = B.pages[static_cast<size_t>(B.page)];
    std::string heading(LINE, ' '), underline(LINE, ' ');
    int column = 0;
    for (int k = page.first; k < page.first + page.count; ++k) {
        const int16_t p = B.shown[static_cast<size_t>(k)];
        const field_descriptor *d = f4descriptor(f4bynumber(static_cast<int16_t>(p + 1)));
        const int w = M3COLUMN_WIDTH(p);
        M3PLACE(heading, column, d->name, static_cast<int>(std::strlen(d->name)));
        const std::string dashes(static_cast<size_t>(w), '-');
        M3PLACE(underline, column, dashes.c_str(), w);
        column += w + 1;
    }
    if (mouse_present) mouse_show(0);
    w4erase(0);
    w4printn(0, 0, heading.c_str(), LINE);
    w4printn(1, 0, underline.c_str(), LINE);
    for (record_number &r : B.row_record) r = 0;
    B.last_row = 0;

    // The first row is fetched; every later one is the record the step
    // before it reached, already read.
    record_number n = start;
    for (int row = 1; row <= ROWS && n > 0; ++row) {
        if (row == 1 && x4fetch(n) != 0) break;
        ++browse_rows_fetched;
        std::string line(LINE, ' ');
        column = 0;
        for (int k = page.first; k < page.first + page.count; ++k) {
            const int16_t p = B.shown[static_cast<size_t>(k)];
            const std::string t = M3FIELD_TEXT(p);
            M3PLACE(line, column, t.c_str(), static_cast<int>(t.size()));
            column += M3COLUMN_WIDTH(p) + 1;
        }
        B.row_record[row] = n;
        B.last_row = row;
        w4printn(row + 1, 0, line.c_str(), LINE);
        if (n == B.last) break;
        if (x4step(1) != 0) break;
        n = d4current();
    }
    if (mouse_present) mouse_show(1);
    if (B.selected > B.last_row) B.selected = B.last_row > 0 ? B.last_row : 1;
    browse_highlight();
}

// The record `count` kept records before (count < 0) or after record `from`,
// stopping at the browse's first record going back; 0 when there is none.
record_number M3MOVE_FROM(record_number from, int32_t count) {
    if (x4fetch(from) != 0) return 0;
    if (count < 0) {
        for (int32_t k = 0; k < -count; ++k) {
            if (d4current() == B.first) break;
            if (x4step(-1) != 0) break;
        }
        return d4current();
    }
    if (x4step(count) != 0) return 0;
    return d4current();
}

void browse_back(int32_t rows) {
    const record_number r = M3MOVE_FROM(B.row_record[1], -rows);
    if (r > 0) browse_draw(r);
}

void browse_forward(record_number from) {
    const record_number r = M3MOVE_FROM(from, 1);
    if (r > 0) browse_draw(r);
}

// A key, or a click turned into the mouse's key; the click's place in
// *x, *y (-1 for a key).
int32_t M3READ_KEY(int16_t *x, int16_t *y) {
    *x = -1;
    *y = -1;
    if (!mouse_present) return g4waitkey();
    for (;;) {
        if (pc_kbhit()) return g4waitkey();
        const int16_t buttons = mouse_poll();
        if (buttons != 0) {
            const int32_t k = (buttons & 1) ? KEY_MOUSE_LEFT : KEY_MOUSE_OTHER;
            *x = mouse_x;
            *y = mouse_y;
            while (mouse_poll() != 0) {
            }
            return k;
        }
    }
}

// The key of a click in the browser (0 nothing); a row chosen by the
// pointer goes to *row.
int32_t M3CLICK_KEY(int16_t x, int16_t y, int *row) {
    *row = 0;
    if (y == 0) return KEY_PGUP;
    if (y == 176) return KEY_PGDN;
    if (y >= 24 && y <= 168) {
        if (x == 632) return KEY_RIGHT;
        if (x == 0) return KEY_LEFT;
        *row = y / 8 - 2;
        return 0;
    }
    if (click_zones[0].y == y) return click_zone_key(x, y, 0, 0);
    return 0;
}

// Index key of the current record as text: a character key as it stands, a
// number as the key's field holds it (without leading blanks), a date as
// CCYYMMDD.
std::string M3KEY_TEXT(index_number i) {
    const void *key = i4key(i);
    if (key == nullptr) return std::string();
    const char type = i4type(i);
    if (type == 'C') return std::string(static_cast<const char *>(key),
                                        static_cast<size_t>(i4keylength(i)));
    double v;
    std::memcpy(&v, key, sizeof v);
    if (type == 'D') {
        char out[9] = {};
        C3DT_DBF(out, &v);
        return std::string(out, 8);
    }
    const index_entry *x = I3ENTRY(i);
    const field_ref f = f4byname(x->header.expression);
    std::string t = f >= 0 && f4type(f) != 'D' ? std::string(f4text(f)) : std::string(c4dtoa(v, 20, 0));
    const size_t lead = t.find_first_not_of(' ');
    return lead == std::string::npos ? std::string() : t.substr(lead);
}

// Seeks a key text in the index in use: a number index takes the number of
// the text, a date index the text as CCYYMMDD (a partial date completed to
// its first day).  The seek's result, or -1.
int M3SEEK_TEXT(const std::string &text) {
    const index_number i = i4current();
    if (i < 0) return -1;
    const char type = i4type(i);
    if (type == 'N') {
        const double v = c4atod(text.c_str(), static_cast<int>(text.size()));
        char key[sizeof v];
        std::memcpy(key, &v, sizeof v);
        return d4seek(key);
    }
    if (type == 'D') {
        std::string date = text.substr(0, 8);
        while (date.size() < 8) date += '0';
        if (date.compare(4, 2, "00") == 0) date.replace(4, 2, "01");
        if (date.compare(6, 2, "00") == 0) date.replace(6, 2, "01");
        double julian;
        if (c4julian(date.c_str(), &julian) != 0) return -1;
        return d4seek(date.c_str());
    }
    return d4seek(text.c_str());
}

void M3UPPER(std::string &s) {
    for (char &c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

// The search started by a typed letter or digit.
void browse_search(int32_t first_key, const std::string &prefix) {
    w4select(B.window);
    const int32_t before = w4colour(79);
    w4erase(20);
    w4print(20, 0, "SEARCH FOR:");
    static char text[65];
    std::memset(text, ' ', 64);
    text[0] = static_cast<char>(first_key);
    text[64] = 0;
    const int32_t field_colour = g4colour(79);
    g4addtext(20, 12, text);
    g4size(64, 64);
    pending_key = KEY_END;
    (void)g4edit();
    g4colour(field_colour);
    w4select(B.window);
    w4colour(before);
    std::string sought(text, 64);
    const size_t end = sought.find_last_not_of(' ');
    sought = end == std::string::npos ? std::string() : sought.substr(0, end + 1);
    M3UPPER(sought);
    const int rc = M3SEEK_TEXT(prefix + sought);
    if (rc == seek_end) (void)d4last();
    record_number r = d4current();
    if (rc < 0 || r <= 0) r = B.row_record[1];
    B.selected = 1;
    browse_draw(r);
}

// Releases the browser's window.
void M3RELEASE_WINDOW(void) {
    if (B.window < 0) return;
    if (mouse_present) mouse_show(0);
    w4hide(B.window);
    w4discard(B.window);
    B.window = -1;
}

// The alert of a failed open or of nothing to show.
void M3ALERT_OPEN(const char *name) {
    const std::string line = std::string("CANNOT OPEN FILE ") + name;
    (void)w4alert("", line.c_str(), "Press any key to continue", nullptr);
}

bool M3HAS_INDEX(database_number db, index_number i) {
    const database_entry *e = d4entry_of(db);
    if (e == nullptr) return false;
    for (index_number k = e->newest_index; k >= 0; k = i4older(k))
        if (k == i) return true;
    return false;
}

}  // namespace

int32_t browse_records(const char *file, const char *index, const char *title,
                       const char *prefix, int fields, int map_id_check,
                       int32_t start) {
    B = browse_state{};
    linked_database = -1;
    // 1. The data file: ours only when the open added it.
    read_ahead_size = -10;
    const database_number db = d4openfile(file);
    read_ahead_size = 0;
    if (db < 0) {
        M3ALERT_OPEN(file);
        key = KEY_ESC;
        return 0;
    }
    const bool ours = d4open_added;
    linked_database = ours ? db : -1;
    (void)d4choose(db);
    const index_number index_before = i4current();
    index_number index_ours = -1;
    // Ends a browse that shows nothing: what this call opened is closed,
    // what was open before is left as it was.
    auto give_up = [&]() -> int32_t {
        M3RELEASE_WINDOW();
        (void)d4choose(db);
        if (ours) {
            (void)d4closefile();
            linked_database = -1;
        } else {
            if (index_ours >= 0) (void)i4closefile(index_ours);
            (void)d4choose(db);
            (void)i4choose(index_before);
        }
        key = KEY_ESC;
        return 0;
    };

    // 2. MAP__ID.
    if (map_id_check) {
        bool found = false;
        for (int16_t k = 1; k <= f4count() && !found; ++k) {
            const field_descriptor *d = f4descriptor(f4bynumber(k));
            found = d != nullptr && std::strncmp(d->name, "MAP__ID", 7) == 0;
        }
        if (!found) {
            (void)w4alert("", "WARNING: FIELD MAP__ID NOT FOUND", "CANNOT PLOT THIS DATA ON MAP",
                          "Press any key to continue", nullptr);
            return give_up();
        }
    }

    // 3. Title and index.
    B.title = std::string("File: ") + file;
    if (index != nullptr && index[0] != 0) {
        pc_find found;
        const bool exists = pc_findfirst(index, &found) == 0 && (found.attrib & 0x10) == 0;
        pc_findclose(&found);
        if (exists) {
            index_number i = i4named(index);
            if (i >= 0 && M3HAS_INDEX(db, i)) {
                (void)i4choose(i);
            } else {
                i = i4openfile(index);
                const bool added = i4open_added;
                (void)d4choose(db);
                if (i < 0) {
                    M3ALERT_OPEN(index);
                    return give_up();
                }
                if (added) index_ours = i;
                (void)i4choose(i);
                B.title += "    Index: ";
                B.title += index;
            }
        }
    }
    if (title != nullptr && title[0] != 0) B.title = title;

    // 5. First and last record.
    const std::string pre = prefix != nullptr ? std::string(prefix) : std::string();
    bool none = false;
    if (!pre.empty()) {
        const int rc = M3SEEK_TEXT(pre);
        if (rc < 0 || rc == seek_end || d4current() <= 0) {
            none = true;
        } else {
            if (rc != seek_exact) {
                const std::string k = M3KEY_TEXT(i4current());
                none = k.compare(0, pre.size(), pre) != 0;
            }
            if (!none) {
                B.first = d4current();
                std::string next = pre;
                next.back() = static_cast<char>(static_cast<uint8_t>(next.back()) + 1);
                const int r2 = M3SEEK_TEXT(next);
                if (r2 >= 0 && r2 != seek_end && d4current() > 0) (void)d4step(-1);
                else (void)d4last();
                B.last = d4current();
                (void)x4fetch(B.first);
            }
        }
    } else {
        const int rl = x4last();
        B.last = rl == 0 ? d4current() : -1;
        const int rf = x4first();
        B.first = rf == 0 ? d4current() : -1;
        none = B.first <= 0 || B.last <= 0;
    }
    if (none) {
        (void)w4alert("", "NO RECORDS FOUND", "Press any key to continue", nullptr);
        return give_up();
    }

    // 6. Column pages.
    B.shown = M3SHOWN_FIELDS(file, fields);
    browse_layout();

    // 4. The window.
    B.window = w4create(0, 0, 22, 79);
    w4heading(0, -1, B.title.c_str(), 15);
    w4frame(w4double_line, 15);
    w4colour(15);
    w4remember();
    w4caret(-1, -1);
    w4show(B.window);

    // 7. The first page.
    if (start != 0) (void)x4fetch(start);
    record_number from = d4current() > 0 ? d4current() : B.first;
    B.selected = 1;
    (void)mouse_reset();
    if (mouse_present) mouse_show(1);
    browse_draw(from);

    for (;;) {
        int16_t mx, my;
        int32_t k = M3READ_KEY(&mx, &my);
        int row = 0;
        if (k == KEY_MOUSE_LEFT || k == KEY_MOUSE_OTHER) k = M3CLICK_KEY(mx, my, &row);
        if (k == 0 && row >= 1 && row <= ROWS) {
            browse_unhighlight();
            B.selected = row;
            browse_highlight();
            continue;
        }
        const bool alnum = (k >= '0' && k <= '9') || (k >= 'A' && k <= 'Z') || (k >= 'a' && k <= 'z');
        if (alnum && i4current() != -1) {
            browse_search(k, pre);
            continue;
        }
        switch (k) {
        case KEY_ESC:
            key = k;
            return give_up();
        case KEY_F3:
        case KEY_F4:
        case KEY_F10: {
            key = k;
            const record_number chosen = B.row_record[B.selected];
            if (chosen > 0) (void)x4fetch(chosen);
            w4goto(1, 1);
            M3RELEASE_WINDOW();
            (void)d4choose(db);
            return chosen;
        }
        case KEY_F5:
            if (B.row_record[B.selected] > 0) {
                (void)x4fetch(B.row_record[B.selected]);
                show_full_record(fields, 0);
            }
            browse_draw(B.row_record[1]);
            break;
        case KEY_UP:
            if (B.selected > 1) {
                browse_unhighlight();
                --B.selected;
                browse_highlight();
            } else if (B.row_record[1] != B.first) {
                browse_back(1);
            }
            break;
        case KEY_DOWN:
            if (B.selected < B.last_row) {
                browse_unhighlight();
                ++B.selected;
                browse_highlight();
            } else if (B.row_record[B.last_row] != B.last) {
                if (B.last_row >= 2) browse_draw(B.row_record[2]);
                else browse_forward(B.row_record[1]);
            }
            break;
        case KEY_PGUP:
            if (B.row_record[1] != B.first) {
                browse_back(ROWS);
            } else {
                browse_unhighlight();
                B.selected = 1;
                browse_highlight();
            }
            break;
        case KEY_PGDN:
            if (B.row_record[B.last_row] != B.last) {
                browse_forward(B.row_record[B.last_row]);
            } else {
                browse_unhighlight();
                B.selected = B.last_row;
                browse_highlight();
            }
            break;
        case KEY_HOME:
        case KEY_END:
            browse_unhighlight();
            B.selected = k == KEY_HOME ? 1 : B.last_row;
            browse_highlight();
            break;
        case KEY_LEFT:
        case KEY_CTRL_LEFT:
        case KEY_RIGHT:
        case KEY_CTRL_RIGHT:
        case KEY_CTRL_HOME:
        case KEY_CTRL_END: {
            int page = B.page;
            const int last_page = static_cast<int>(B.pages.size()) - 1;
            if (k == KEY_LEFT || k == KEY_CTRL_LEFT) page = std::max(0, page - 1);
            else if (k == KEY_RIGHT || k == KEY_CTRL_RIGHT) page = std::min(last_page, page + 1);
            else if (k == KEY_CTRL_HOME) page = 0;
            else page = last_page;
            if (page != B.page) {
                B.page = page;
                browse_draw(B.row_record[1]);
            }
            break;
        }
        case KEY_CTRL_PGUP:
            browse_draw(B.first);
            break;
        case KEY_CTRL_PGDN:
            browse_draw(B.last);
            break;
        default:
            break;   // a key not in the table does nothing
        }
    }
}

void show_full_record(int fields, int own_window) {
    const window_number previous = current_window;
    // 1. The caller's key lines.
    std::vector<uint8_t> saved;
    const window_entry *kw = w4entry(static_cast<window_number>(key_line_window));
    if (own_window == 0 && key_line_window >= 0 && kw != nullptr) {
        saved.resize(static_cast<size_t>(kw->height) * static_cast<size_t>(kw->width) * 2);
        (void)w4grab(static_cast<window_number>(key_line_window), saved.data());
    }
    // 2. The windows.
    const window_number keys = w4create(23, 0, 24, 79);
    w4colour(15);
    w4remember();
    w4caret(-1, -1);
    w4show(keys);
    w4erase(0);
    w4printmid(1, "ESC/F10: RETURN");
    window_number view = previous;
    if (own_window == 1) {
        view = w4create(0, 0, 22, 79);
        w4frame(w4double_line, 15);
        w4colour(15);
        w4remember();
        w4show(view);
    } else {
        w4select(view);
    }
    // 3. Pages of 20 fields.
    const int16_t count = f4count();
    const int n = fields > 0 && fields < count ? fields : count;
    int first = 0;
    bool draw = true;
    for (;;) {
        if (draw) {
            w4select(view);
            if (mouse_present) mouse_show(0);
            w4erase(0);
            for (int k = first; k < first + 20 && k < n; ++k) {
                const field_ref f = f4bynumber(static_cast<int16_t>(k + 1));
                const field_descriptor *d = f4descriptor(f);
                if (d == nullptr) continue;
                const int32_t row = k - first + 1;
                w4printcolour(row, 0, d->name, static_cast<int32_t>(std::strlen(d->name)), 7);
                w4printcolour(row, 10, ":", 1, 15);
                const char *t = f4text(f);
                if (t != nullptr)
                    w4printcolour(row, 13, t, std::min<int32_t>(66, static_cast<int32_t>(std::strlen(t))),
                                  15);
            }
            if (mouse_present) mouse_show(1);
            draw = false;
        }
        int16_t mx, my;
        int32_t k = M3READ_KEY(&mx, &my);
        if (k == KEY_MOUSE_LEFT || k == KEY_MOUSE_OTHER) {
            k = 0;
            if (my == 0) k = KEY_PGUP;
            else if (my == 176) k = KEY_PGDN;
            else if (my > 176) k = KEY_ESC;
        }
        if (k == KEY_ESC || k == KEY_F10) break;
        if (k == KEY_PGUP && first > 0) {
            first -= 20;
            draw = true;
        } else if (k == KEY_PGDN && first + 20 < n) {
            first += 20;
            draw = true;
        }
    }
    // 5. Release.
    if (mouse_present) mouse_show(0);
    w4hide(keys);
    w4discard(keys);
    if (own_window == 1) {
        w4hide(view);
        w4discard(view);
    } else if (!saved.empty() && w4entry(static_cast<window_number>(key_line_window)) != nullptr) {
        w4paste(static_cast<window_number>(key_line_window), saved.data());
    }
    w4select(previous);
    if (previous >= 0 && own_window == 0) w4show(previous);
    if (mouse_present) mouse_show(1);
}

int32_t browse_overlays(const char *file, const char *title, x4filter_fn filter) {
    if (!d4is_open(overlays_db)) return browse_records(file, "", title, "", 0, 0, 0);
    (void)d4choose(overlays_db);
    const bool added = filter != nullptr && x4addfilter(filter) == 0;
    const int32_t r = browse_records(file, "", title, "", 0, 0, 0);
    const database_number chosen = selected_database;
    if (added && d4is_open(overlays_db)) {
        (void)d4choose(overlays_db);
        (void)x4dropfilter();
    }
    if (d4is_open(chosen)) (void)d4choose(chosen);
    return r;
}
