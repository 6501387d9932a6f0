// m4search: the street, intersection and address search of the F3 key.
//
// The lists are the record browser's.  Each list's file and index are found
// through the PATH search and passed under the names found; a list whose file
// or index is not there says "CANNOT OPEN FILE " and the name and counts as
// Esc, and no later step touches whatever file happens to be selected then.
// A file (or index) is closed at the end of its list only when the browser's
// open added it: a file that was open before the search keeps open.
#include "mapview/m4search.h"

#include <cstring>
#include <string>
#include <vector>

#include "datafile/c4date.h"
#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "datafile/f4field.h"
#include "datafile/h4pool.h"
#include "datafile/i4index.h"
#include "datafile/w4window.h"
#include "mapview/m4browse.h"
#include "mapview/m4state.h"
#include "mapview/m4zones.h"
#include "platform/pcfile.h"
#include "platform/pckey.h"

namespace {

constexpr int NAME_WIDTH = 36;   // the part of STREET the map uses
constexpr int ID_WIDTH = 13;     // STREET_ID as the sub-lists' key prefix

// A list's chosen record: the file it lies in and what the search must
// close once it has read it.
struct chosen_list {
    int32_t record = 0;
    database_number db = -1;
    bool db_ours = false;          // the browser's open added the file
    index_number index_ours = -1;  // an index the browse added to a file open before
};

std::vector<bool> M3INDEX_SET(void) {
    std::vector<bool> open;
    if (index_table == nullptr) return open;
    const int16_t capacity = h4capacity(index_table);
    for (index_number i = 0; i < capacity; ++i) open.push_back(i4is_open(i));
    return open;
}

void M3CANNOT_OPEN(const char *name) {
    const std::string line = std::string("CANNOT OPEN FILE ") + name;
    (void)w4alert("", line.c_str(), "Press any key to continue", nullptr);
}

// The key lines on screen rows 23-24 (the text on window row 1) and the
// first row of click zones: limits[k] with keys[k].
window_number M3KEY_LINES(window_number w, const char *text, const int16_t *limits,
                          const int32_t *keys, int zones) {
    if (w < 0) {
        w = w4create(23, 0, 24, 79);
        if (w < 0) return -1;
        w4colour(15);
        w4remember();
        w4caret(-1, -1);
    }
    (void)w4show(w);
    w4erase(0);
    w4printmid(1, text);
    key_line_window = w;
    click_zones_clear();
    click_zones[0].y = 192;
    for (int k = 0; k < zones; ++k) click_zone_set(0, k, limits[k], keys[k]);
    return w;
}

void M3DISCARD_KEY_LINES(window_number *w) {
    if (*w >= 0 && w4entry(*w) != nullptr) {
        w4hide(*w);
        w4discard(*w);
    }
    *w = -1;
    key_line_window = -1;
    click_zones_clear();
}

// One list: `file` and `index` through the PATH search, then the browser.
// 0 when nothing was chosen (Esc, or the list could not be shown).
chosen_list M3LIST(const char *file, const char *index, const char *title, const char *prefix,
                   int fields, int32_t start) {
    chosen_list c;
    std::string file_found, index_found;
    if (!pc_path_search(file, file_found)) {
        M3CANNOT_OPEN(file);
        key = KEY_ESC;
        return c;
    }
    if (!pc_path_search(index, index_found)) {
        M3CANNOT_OPEN(index);
        key = KEY_ESC;
        return c;
    }
    const std::vector<bool> before = M3INDEX_SET();
    const int32_t r = browse_records(file_found.c_str(), index_found.c_str(), title, prefix,
                                     fields, 0, start);
    if (r <= 0) return c;
    c.record = r;
    c.db = selected_database;
    c.db_ours = linked_database >= 0;
    linked_database = -1;
    const index_number shown = i4current();
    if (!c.db_ours && shown >= 0 &&
        (static_cast<size_t>(shown) >= before.size() || !before[static_cast<size_t>(shown)]))
        c.index_ours = shown;
    return c;
}

void M3CLOSE_LIST(chosen_list *c) {
    if (c->index_ours >= 0 && i4is_open(c->index_ours)) (void)i4closefile(c->index_ours);
    if (c->db_ours && d4is_open(c->db)) {
        (void)d4choose(c->db);
        (void)d4closefile();
    }
    *c = chosen_list{};
}

// The first `width` characters of the chosen record's field `name`, copied
// by the field's own width (a narrower field gives fewer), terminated; an
// empty text when the file has no such field.
std::string M3FIELD(const char *name, int width) {
    const field_ref f = f4byname(name);
    const char *t = f >= 0 ? f4text(f) : nullptr;
    if (t == nullptr) return std::string();
    const int16_t len = f4length(f);
    std::string s(t, strnlen(t, static_cast<size_t>(len > 0 ? len : 0)));
    if (s.size() > static_cast<size_t>(width)) s.resize(static_cast<size_t>(width));
    return s;
}

// A position field as millionths of a degree: false when it holds no number
// (or one outside 32 bits).
bool M3POSITION(const char *name, int32_t *out) {
    const std::string t = M3FIELD(name, F4TEXT_MAX);
    double v = 0.0;
    if (t.empty() || !c4number(t.c_str(), static_cast<int>(t.size()), &v)) return false;
    if (!(v > -2147483648.0 && v < 2147483647.0)) return false;
    *out = d4trunc(v);
    return true;
}

std::string M3TRIM_RIGHT(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

}  // namespace

void search_goto(int32_t lon, int32_t lat) {
    previous_view = current_view;
    cursor_x = -1;
    line_segment.from_lon = lon;
    line_segment.from_lat = lat;
    map_view &v = current_view;
    if (lon > v.left_lon || lon < v.right_lon || lat > v.top_lat || lat < v.bottom_lat) {
        v.centre_lon = lon;
        v.centre_lat = lat;
        v.top_lat = static_cast<int32_t>(int64_t(lat) + v.lat_span / 2);
        v.left_lon = static_cast<int32_t>(int64_t(lon) + v.lon_span / 2);
    }
}

int16_t street_search(void) {
    static const int16_t street_limits[] = {152, 320, 456, 640};
    static const int32_t street_keys[] = {KEY_ESC, KEY_F3, KEY_F4, KEY_F10};
    static const int16_t sub_limits[] = {312, 640};
    static const int32_t sub_keys[] = {KEY_ESC, KEY_F10};
    const database_number selected_before = selected_database;
    int32_t last_street = 0;   // the street last chosen, for this F3 only
    window_number w = -1;
    chosen_list chosen;
    for (;;) {
        // 1-2. The street list, from the street chosen before.
        w = M3KEY_LINES(w, "ESC: ABORT     F3: INTERSECTIONS    F4: ADDRESSES    F10: RETURN TO MAP",
                        street_limits, street_keys, 4);
        chosen_list street = M3LIST("TGSTREET.DBF", "TGSTREET.NDX", "STREET NAME SEARCH",
                                    view_code, 0, last_street);
        // 3. Esc: the map as it was, with no highlight.
        if (street.record <= 0) {
            M3DISCARD_KEY_LINES(&w);
            previous_view = current_view;
            if (selected_before >= 0 && d4is_open(selected_before)) (void)d4choose(selected_before);
            return 0;
        }
        // 4. The street and its identifier.
        last_street = street.record;
        const int32_t ending = key;
        if (ending != KEY_F3 && ending != KEY_F4) {
            chosen = street;
            break;
        }
        // 5. A sub-list of the street's intersections or addresses.
        const bool crossings = ending == KEY_F3;
        const std::string id = M3FIELD("STREET_ID", ID_WIDTH);
        const std::string name = M3TRIM_RIGHT(M3FIELD("STREET", NAME_WIDTH));
        M3CLOSE_LIST(&street);
        w = M3KEY_LINES(w,
                        crossings ? "ESC: ABORT                     F10: RETURN TO THIS INTERSECTION"
                                  : "ESC: ABORT                     F10: RETURN TO THIS ADDRESS",
                        sub_limits, sub_keys, 2);
        const std::string title = (crossings ? " INTERSECTIONS FOR " : " ADDRESSES FOR ") + name;
        chosen_list sub;
        if (id.empty()) {
            // No identifier to seek: no entry of the sub-list can be its.
            (void)w4alert("", "NO RECORDS FOUND", "Press any key to continue", nullptr);
        } else {
            sub = M3LIST(crossings ? "TGRISECT.DBF" : "TGRADDR.DBF",
                         crossings ? "TGRISECT.NDX" : "TGRADDR.NDX", title.c_str(), id.c_str(),
                         crossings ? 1 : 2, 0);
        }
        if (sub.record > 0) {
            chosen = sub;
            break;
        }
        // Esc in the sub-list: back to the street list on the chosen street.
        M3DISCARD_KEY_LINES(&w);
    }
    // 6. The chosen record, in the file browsed last.
    M3DISCARD_KEY_LINES(&w);
    (void)d4choose(chosen.db);
    int32_t lon = 0, lat = 0;
    const bool placed = M3POSITION("LONG", &lon) && M3POSITION("LAT", &lat);
    const std::string street = M3FIELD("STREET", NAME_WIDTH);
    // 7-8. The highlight, and the map brought to the position.  A position
    // that is not a number leaves the view and the cursor where they are.
    std::memset(highlight_name, 0, sizeof highlight_name);
    std::memcpy(highlight_name, street.data(), street.size());
    if (placed) search_goto(lon, lat);
    else previous_view = current_view;
    // 9. Close what the list opened.
    M3CLOSE_LIST(&chosen);
    if (selected_before >= 0 && d4is_open(selected_before)) (void)d4choose(selected_before);
    return 1;
}
