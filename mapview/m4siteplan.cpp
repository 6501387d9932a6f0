// m4siteplan: the site-plan editor: its screen (heading, the page frame,
// the two key lines), the command loop over keys and key-line clicks, the
// objects' selection, storing, drawing and deletion, the icon picker, the
// facility and location pick lists and the print of a page.
#include "mapview/m4siteplan.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "datafile/d4file.h"
#include "datafile/d4pack.h"
#include "datafile/d4record.h"
#include "datafile/f4field.h"
#include "datafile/i4index.h"
#include "datafile/r4request.h"
#include "datafile/w4window.h"
#include "mapview/m4browse.h"
#include "mapview/m4drag.h"
#include "mapview/m4mouse.h"
#include "mapview/m4print.h"
#include "mapview/m4sitefile.h"
#include "mapview/m4start.h"
#include "mapview/m4state.h"
#include "mapview/m4zones.h"
#include "platform/pcclock.h"
#include "platform/pcfile.h"
#include "platform/pcgraph.h"
#include "platform/pckey.h"
#include "platform/pcscreen.h"
#include "platform/pcvideo.h"

// Runs the site-plan editor as a loop that takes one key or click, hands it to a command and then
// tidies the cursor. The commands share three things: the graphics current position, which is the
// editor's cursor; site_edit, which holds the corners, the selected record and the key state; and
// SITEPLAN.DBF's record buffer. Selecting an object copies its corners into site_edit and queues
// the command of its kind, which the next pass runs to drag and store it. A page is not kept in
// memory but walked through the index whenever it is drawn or searched. Data calls act on the file
// chosen last, so code that visits another file chooses SITEPLAN.DBF again before going on.
int16_t site_page = 1;
char site_page_text[3] = "01";
char site_heading[41] = "";
// Counts the records read by the page walk, including the one that ends it by belonging to another
// page. Three objects followed by another page's record add 4; three at the end of the index add
// 3.
uint32_t site_records_fetched = 0;

namespace {

// Function keys carry their code in the high byte with a low byte of 0, while Ctrl-C arrives as
// the plain character 3.
constexpr int32_t KEY_ALT_F = 0x2100, KEY_ALT_F2 = 0x6900,
                  KEY_ALT_F3 = 0x6A00, KEY_CTRL_C = 3;
constexpr int16_t LAST_PAGE = 99;
// The two fields lie side by side at bytes 1 to 7 of the record, so one comparison of 7 bytes from
// FACLROUTID checks both.
constexpr int SITE_KEY = 7;   // FACLROUTID + PAGE

const char *const KEY_LINE_1 =
    "F1:Help      F2:Select     F3:Line            F4:Rectangle          F5:Circle";
const char *const KEY_LINE_2 =
    "F6:Text      F7:Icon       F8:Put Chemical    F9:View Chemical     F10:Return";

// A file of the editor with its index, and what its own opens added.
struct site_file {
    database_number db = -1;
    index_number index = -1;
    bool db_added = false;
    bool index_added = false;
};

// A db of -1 means the file is not held. The index of facility_file is given up early in
// site_plan_editor, while its database stays open for the heading and the facility pick.
site_file facility_file, site_file_, location_file;
// Valid while FACILITY.DBF is open; S3CLOSE_ALL sets both back to -1.
field_ref facility_id_ref = -1, facility_name_ref = -1;

// Whether the cursor image is on the screen, and the place where it was put. That place can differ
// from the current position once a command has moved it, and erasing must use the old one.
bool cursor_shown = false;
int32_t shown_x = 0, shown_y = 0;
int16_t has_locations = 0;
// Counts only while site_edit.key is -1; the loop then takes this value instead of reading a key.
int32_t queued_command = 0;
// The location to find at the start, as zero-ended text. A blank first character in request_codes
// means that no location was requested.
char request_chemid[6], request_codes[4], request_location[31];
int16_t icon_number = 0;   // the icon number text, as its value

int16_t S3WIDTH(void) { return int16_t(getmaxx()); }
// The last row of the page; the 42 rows below it hold the two key lines. With getmaxy() 479 the
// page ends at 437 and the key lines start at 442 and 454.
int16_t S3BOTTOM(void) { return int16_t(getmaxy() - 42); }

// ---------------------------------------------------------------- files

// Opens name with index (plain names, current directory).  0 on success;
// else the file that could not be used is said on the screen, a key is
// awaited and what this open added is closed again.
void S3CLOSE(site_file *f) {
    // Closes the database if this editor added it, or else just the index if that was added, so a
    // file the caller had open survives. Resetting the struct makes a second call do nothing.
    if (f->db >= 0 && d4is_open(f->db)) {
        (void)d4choose(f->db);
        if (f->db_added) {
            (void)d4closefile();
        } else if (f->index_added && f->index >= 0 && i4is_open(f->index)) {
            (void)i4closefile(f->index);
        }
    }
    *f = site_file{};
}

void S3SAY_CANNOT_USE(const char *name) {
    // The whole screen is taken over and not restored, so a caller that carries on must draw its
    // own screen again.
    setviewport(0, 0, getmaxx(), getmaxy(), 1);
    cleardevice();
    setcolor(15);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    settextjustify(LEFT_TEXT, TOP_TEXT);
    const std::string line = std::string("CANNOT OPEN FILE ") + name;
    outtextxy(1, 1, line.c_str());
    outtextxy(1, 13, "Press any key to continue");
    (void)g4waitkey();
}

int S3OPEN(site_file *f, const char *name, const char *index, int16_t record_length) {
    *f = site_file{};
    if (!pc_exists(name)) {
        S3SAY_CANNOT_USE(name);
        return -1;
    }
    // Must be asked before d4openfile: afterwards the name would be found open in any case, and
    // the file would not count as added, so S3CLOSE would leave it open.
    f->db_added = d4named(name) < 0;
    read_ahead_size = 0;
    f->db = d4openfile(name);
    read_ahead_size = 0;
    if (f->db < 0) {
        f->db_added = false;
        S3SAY_CANNOT_USE(name);
        return -1;
    }
    (void)d4choose(f->db);
    // A record_length of 0 skips this test. For the other files it protects the fixed field
    // offsets, which hold only for records of exactly that length.
    if (record_length > 0 && d4reclen() != record_length) {
        S3CLOSE(f);
        S3SAY_CANNOT_USE(name);
        return -1;
    }
    if (!pc_exists(index)) {
        // Close first, then report: S3CLOSE resets the struct, so the caller sees db -1 after any
        // failure.
        S3CLOSE(f);
        S3SAY_CANNOT_USE(index);
        return -1;
    }
    f->index_added = i4named(index) < 0;
    f->index = i4openfile(index);
    if (f->index < 0) {
        f->index_added = false;
        S3CLOSE(f);
        S3SAY_CANNOT_USE(index);
        return -1;
    }
    (void)d4choose(f->db);
    (void)i4choose(f->index);
    return 0;
}

// Needed before any seek, step or save on the plan, because drawing a marker or picking a location
// leaves another file chosen.
void S3SELECT_SITE(void) {
    (void)d4choose(site_file_.db);
    (void)i4choose(site_file_.index);
}

// The heading's facility name from the current FACILITY.DBF record.
void S3TAKE_HEADING(void) {
    // All 41 bytes are cleared and at most 40 are copied, so the heading stays zero-ended even
    // when the field is longer.
    std::memset(site_heading, 0, sizeof site_heading);
    if (facility_name_ref < 0) return;
    const char *t = f4text(facility_name_ref);
    const int16_t n = f4length(facility_name_ref);
    for (int16_t i = 0; t && i < n && i < 40; ++i) site_heading[i] = t[i];
}

void S3SET_PAGE(int16_t page) {
    site_page = page;
    // Gives two digits, page 7 as "07", in the form of the record's PAGE field, because this text
    // also serves as the second part of the page key.
    site_page_text[0] = char('0' + page / 10 % 10);
    site_page_text[1] = char('0' + page % 10);
    site_page_text[2] = '\0';
}

// ---------------------------------------------------------------- screen

void S3CURSOR_XOR(int32_t x, int32_t y) {
    // XOR makes a second call at the same place remove the image. The position is saved and put
    // back because it is the editor's cursor.
    if (cursor_image == nullptr) return;
    const int32_t x0 = getx(), y0 = gety();
    putimage(x - 7, y - 7, cursor_image, XOR_PUT);
    moveto(x0, y0);
}

void S3CURSOR_HIDE(void) {
    // Erases at the recorded place, not at the current position. The flag matters because an extra
    // XOR would paint the cursor again instead of removing it.
    if (cursor_shown) S3CURSOR_XOR(shown_x, shown_y);
    cursor_shown = false;
}

void S3CURSOR_SHOW(void) {
    if (cursor_shown) return;
    // Records the place before drawing, so that S3CURSOR_HIDE can find it after the current
    // position has moved on.
    shown_x = getx();
    shown_y = gety();
    S3CURSOR_XOR(shown_x, shown_y);
    cursor_shown = true;
}

void S3POINTER(int16_t on) {
    if (mouse_present) mouse_show(on);
}

void S3CENTRE(void) { moveto(S3WIDTH() / 2, S3BOTTOM() / 2); }

void S3CLEAR_KEY_LINES(void) {
    setfillstyle(SOLID_FILL, 0);
    bar(0, S3BOTTOM() + 2, getmaxx(), getmaxy());
}

void show_site_keys(void) {
    const int32_t x0 = getx(), y0 = gety();
    setcolor(15);
    outtextxy(6, S3BOTTOM() + 5, KEY_LINE_1);
    outtextxy(6, S3BOTTOM() + 17, KEY_LINE_2);
    moveto(x0, y0);
}

void draw_page_frame(void) {
    setcolor(15);
    outtextxy(0, 4, site_heading);
    outtextxy(560, 4, "Page:");
    outtextxy(608, 4, site_page_text);
}

// Draws the object of a SITEPLAN.DBF record buffer in the current colour
// and line style.  For a marker, 1 when its location was found (it is then
// STLOCTMP.DBF's current record), else 0; SITEPLAN.DBF is selected again.
int16_t draw_site_object(const uint8_t *record) {
    // Works from the record passed in, not from site_edit, so the same call draws an object,
    // erases it in colour 0 or shows it dashed, depending on the colour and line style set before.
    site_corners c{};
    read_corners(record, &c);
    int16_t found = 0;
    switch (record[site_object::KIND]) {
    case 'L': line(c.x1, c.y1, c.x2, c.y2); break;
    case 'R': rectangle(c.x1, c.y1, c.x2, c.y2); break;
    case 'C': {
        // draw_inscribed_ellipse
        const int32_t rx = (c.x2 - c.x1) / 2, ry = (c.y2 - c.y1) / 2;
        // The half-widths keep their sign so the centre is right whichever corner comes first.
        // With x1 100 and x2 60, rx is -20: the centre is 80 and the radius 20.
        ellipse(c.x1 + rx, c.y1 + ry, 0, 360, rx < 0 ? -rx : rx, ry < 0 ? -ry : ry);
        break;
    }
    case 'T': {
        char text[31];
        int n = 0;
        // A text ends at its first zero byte or after 30 characters; a full field has no zero
        // byte, hence the limit.
        while (n < 30 && record[site_object::OBJ_TEXT + n] != 0) {
            text[n] = char(record[site_object::OBJ_TEXT + n]);
            ++n;
        }
        text[n] = '\0';
        outtextxy(c.x1, c.y1, text);
        break;
    }
    case 'X': {
        // The icon goes on in XOR, so drawing a marker twice at one place removes the icon,
        // whatever the colour. The name beside it is ordinary text and follows the current colour.
        draw_site_icon(CHEMICAL_MARKER, c.x1, c.y1);
        char seek[site_location::KEY + 1];
        location_seek_text(record, seek);
        if (location_file.db >= 0 && find_location(seek) == 1) {
            found = 1;
            char name[21];
            std::memcpy(name, d4buffer() + site_location::CHEM_NAME, 20);
            name[20] = '\0';
            outtextxy(c.x1 + 12, c.y1, name);
        }
        // find_location leaves STLOCTMP.DBF chosen. Without this call a page walk would step
        // through the wrong file after the first marker.
        S3SELECT_SITE();
        break;
    }
    case 'I': {
        char no[3] = {char(record[site_object::ICON_NO]), char(record[site_object::ICON_NO + 1]), 0};
        int32_t v = -1;
        // A field that does not start with a digit keeps -1, for which site_icon gives null and
        // nothing is drawn. read_site_number alone would turn it into 0 and draw icon 0.
        if (no[0] >= '0' && no[0] <= '9') v = read_site_number(record + site_object::ICON_NO, 2);
        draw_site_icon(v, c.x1, c.y1);
        break;
    }
    default: break;
    }
    return found;
}

// The key of the current page: facility_id + page text.
void S3PAGE_KEY(char key_text[SITE_KEY + 1]) {
    std::memcpy(key_text, facility_id, 5);
    std::memcpy(key_text + 5, site_page_text, 2);
    key_text[SITE_KEY] = '\0';
}

// Seeks the first object of the page; true when there is one (its record
// then current in SITEPLAN.DBF's buffer).
bool S3FIRST_ON_PAGE(const char *key_text) {
    S3SELECT_SITE();
    if (d4seek(key_text) != seek_exact) return false;
    ++site_records_fetched;
    return true;
}

bool S3NEXT_ON_PAGE(const char *key_text) {
    S3SELECT_SITE();
    // Relies on the index keeping the objects of a page together: the walk ends at the first
    // record with another key or when no further step is possible. The record is counted before
    // its key is compared.
    if (d4step(1) != 0) return false;
    ++site_records_fetched;
    return std::memcmp(d4buffer() + site_object::FACLROUTID, key_text, SITE_KEY) == 0;
}

}  // namespace

void redraw_page(void) {
    // The cursor is the current position, which clearing the screen resets.
    const int32_t x0 = getx(), y0 = gety();
    setviewport(0, 0, getmaxx(), getmaxy(), 1);
    cleardevice();
    // Clearing the screen took the cursor image with it, so only the flag is reset. A later
    // S3CURSOR_HIDE would otherwise XOR a stray cursor onto the new page.
    cursor_shown = false;
    setcolor(15);
    setlinestyle(SOLID_LINE, 0, THICK_WIDTH);
    setwritemode(COPY_PUT);
    rectangle(0, SITE_TOP, S3WIDTH(), S3BOTTOM());
    setlinestyle(DASHED_LINE, 0, NORM_WIDTH);
    draw_page_frame();
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    char key_text[SITE_KEY + 1];
    S3PAGE_KEY(key_text);
    if (site_file_.db >= 0) {
        // Objects are drawn in index order, so where two overlap the later one lies on top, except
        // for icons, which are XORed.
        for (bool more = S3FIRST_ON_PAGE(key_text); more; more = S3NEXT_ON_PAGE(key_text)) {
            uint8_t record[site_object::RECORD];
            std::memcpy(record, d4buffer(), sizeof record);
            (void)draw_site_object(record);
        }
    }
    show_site_keys();
    // Dashed is the line style the editor rests in between commands; the objects above needed a
    // solid one.
    setlinestyle(DASHED_LINE, 0, NORM_WIDTH);
    moveto(x0, y0);
}

namespace {

// Shifts the whole shape back onto the page; clamp_second only clamps the
// second corner.
void S3SHIFT_INSIDE(void) {
    site_edit_state &s = site_edit;
    // Both axes work on the lower and higher coordinate, since either corner may be the left or
    // upper one. The far edge is treated first and the near edge second, so a shape too big for
    // the page keeps its near edge inside. With a width of 639, corners 635 and 645 move by -6 to
    // 629 and 639.
    const int16_t lo_x = s.x1 < s.x2 ? s.x1 : s.x2, hi_x = s.x1 < s.x2 ? s.x2 : s.x1;
    const int16_t lo_y = s.y1 < s.y2 ? s.y1 : s.y2, hi_y = s.y1 < s.y2 ? s.y2 : s.y1;
    int16_t dx = 0, dy = 0;
    if (hi_x > S3WIDTH()) dx = int16_t(S3WIDTH() - hi_x);
    if (lo_x + dx < 0) dx = int16_t(-lo_x);
    if (hi_y > S3BOTTOM()) dy = int16_t(S3BOTTOM() - hi_y);
    if (lo_y + dy < SITE_TOP) dy = int16_t(SITE_TOP - lo_y);
    s.x1 = int16_t(s.x1 + dx);
    s.x2 = int16_t(s.x2 + dx);
    s.y1 = int16_t(s.y1 + dy);
    s.y2 = int16_t(s.y2 + dy);
}

int16_t S3CLAMP(int32_t v, int32_t lo, int32_t hi) {
    return int16_t(v < lo ? lo : v > hi ? hi : v);
}

void S3CLAMP_SECOND(void) {
    // Cuts the extent of a text that runs off the page without moving the first corner, where the
    // text starts.
    site_edit.x2 = S3CLAMP(site_edit.x2, 0, S3WIDTH());
    site_edit.y2 = S3CLAMP(site_edit.y2, SITE_TOP, S3BOTTOM());
}

site_corners S3CORNERS(void) {
    return site_corners{site_edit.x1, site_edit.y1, site_edit.x2, site_edit.y2};
}

// The object nearest the cursor on the page: its record (read, current in
// SITEPLAN.DBF), 0 when the page has none.  With queue, the command of its
// kind is queued to work on it.
int32_t select_nearest_object(bool queue) {
    char key_text[SITE_KEY + 1];
    S3PAGE_KEY(key_text);
    const int32_t cx = getx(), cy = gety();
    // Distance is the horizontal plus the vertical difference: cursor (100,100) and corner
    // (110,105) give 15. An object must be strictly nearer than this starting limit and than the
    // best so far, so on a tie the first in index order stays chosen.
    int32_t best = S3WIDTH() + S3BOTTOM();
    record_number chosen = 0;
    for (bool more = S3FIRST_ON_PAGE(key_text); more; more = S3NEXT_ON_PAGE(key_text)) {
        const uint8_t *r = d4buffer();
        site_corners c{};
        read_corners(r, &c);
        int32_t d = std::abs(c.x1 - cx) + std::abs(c.y1 - cy);
        if (d < best) {
            best = d;
            chosen = d4current();
        }
        // A text is measured from its first corner alone; the other kinds count with whichever
        // corner is nearer.
        if (r[site_object::KIND] != 'T') {
            d = std::abs(c.x2 - cx) + std::abs(c.y2 - cy);
            if (d < best) {
                best = d;
                chosen = d4current();
            }
        }
    }
    if (chosen <= 0) return 0;
    S3SELECT_SITE();
    // The walk has moved the buffer past the chosen object, so it is read again by number. Callers
    // depend on it being the current record on return.
    if (d4fetch(chosen) != 0) return 0;
    site_corners c{};
    read_corners(d4buffer(), &c);
    site_edit.x1 = c.x1;
    site_edit.y1 = c.y1;
    site_edit.x2 = c.x2;
    site_edit.y2 = c.y2;
    site_edit.selected_object = chosen;
    // Setting key to -1 makes the next pass run the queued command without clearing
    // selected_object, and that is how the command knows to change this object rather than add
    // one. An unknown kind leaves key alone, so the selection lapses at the next key read.
    if (queue) {
        switch (d4buffer()[site_object::KIND]) {
        case 'L': queued_command = KEY_F3; break;
        case 'R': queued_command = KEY_F4; break;
        case 'C': queued_command = KEY_F5; break;
        case 'T': queued_command = KEY_F6; break;
        case 'I': queued_command = KEY_F7; break;
        case 'X': queued_command = KEY_F8; break;
        default: queued_command = 0; break;
        }
        if (queued_command != 0) site_edit.key = -1;
    }
    return chosen;
}

// Writes the object of kind at site_edit's corners: the selected record
// changed in place (its old drawing erased), or a new record appended; then
// the copy of Alt-D.  SITEPLAN.DBF is selected afterwards.
void store_site_object(char kind) {
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    S3SELECT_SITE();
    uint8_t *r = d4buffer();
    const int32_t selected = site_edit.selected_object;
    // A selected record is read again so that fields this kind does not set keep their values. A
    // new one starts all blank, which also clears its deletion flag at byte 0.
    if (selected > 0) {
        (void)d4fetch(selected);
    } else {
        std::memset(r, ' ', site_object::RECORD);
    }
    std::memcpy(r + site_object::FACLROUTID, facility_id, 5);
    std::memcpy(r + site_object::PAGE, site_page_text, 2);
    int16_t location_found = 0;
    // The old drawing goes while the buffer still holds the old corners: lines and text in colour
    // 0, icons by a second XOR. For a marker this call also makes its location the current
    // STLOCTMP.DBF record, which the next step uses.
    if (selected > 0) {
        uint8_t old[site_object::RECORD];
        std::memcpy(old, r, sizeof old);
        setcolor(0);
        location_found = draw_site_object(old);
        setcolor(15);
        r = d4buffer();
    }
    r[site_object::KIND] = uint8_t(kind);
    // A moved marker whose location is no longer found keeps the fields it had, since
    // STLOCTMP.DBF's buffer then holds no matching record.
    if (kind == 'X' && (selected == 0 || location_found == 1) && location_file.db >= 0) {
        // The chosen location (new marker) or the one found again for it.
        (void)d4choose(location_file.db);
        const uint8_t *l = d4buffer();
        // 5 + 3 + 30 bytes, carried in a local while the chosen file changes. They fill the same
        // three fields from which location_seek_text builds the seek, so both must keep the same
        // layout.
        uint8_t fields[38];
        std::memcpy(fields, l + site_location::CHEMID, 5);
        std::memcpy(fields + 5, l + site_location::STOR_CODES, 3);
        std::memcpy(fields + 8, l + site_location::STORGE_LOC, 30);
        S3SELECT_SITE();
        r = d4buffer();
        std::memcpy(r + site_object::CHEMID, fields, 5);
        std::memcpy(r + site_object::STOR_CODES, fields + 5, 3);
        std::memcpy(r + site_object::OBJ_TEXT, fields + 8, 30);
    } else if (kind == 'I') {
        // Stored without a leading zero: 4 becomes the digit and a zero byte, 12 becomes two
        // digits.
        write_site_number(r + site_object::ICON_NO, 2, icon_number);
    }
    if (kind == 'T') {
        // The zero fill ends a short text for the drawing loop and removes the rest of a longer
        // old one. The text must not exceed 30 characters, as STOR_CODES follows directly.
        std::memset(r + site_object::OBJ_TEXT, 0, 30);
        std::memcpy(r + site_object::OBJ_TEXT, site_edit.text, std::strlen(site_edit.text));
    }
    write_corners(r, S3CORNERS());
    (void)d4save(selected > 0 ? selected : 0);
    // Taken after the save, for the drawing and as the pattern for a copy, which differs from it
    // in the corners alone.
    uint8_t stored[site_object::RECORD];
    std::memcpy(stored, d4buffer(), sizeof stored);
    (void)draw_site_object(stored);
    // The copy lies one cursor step right and down, then is moved back onto the page if it sticks
    // out. With step 10, corners (100,100) and (150,120) become (110,110) and (160,130).
    if (site_edit.copy_request) {
        site_edit.copy_request = 0;
        site_edit.x1 = int16_t(site_edit.x1 + site_edit.cursor_step);
        site_edit.y1 = int16_t(site_edit.y1 + site_edit.cursor_step);
        site_edit.x2 = int16_t(site_edit.x2 + site_edit.cursor_step);
        site_edit.y2 = int16_t(site_edit.y2 + site_edit.cursor_step);
        S3SHIFT_INSIDE();
        S3SELECT_SITE();
        std::memcpy(d4buffer(), stored, sizeof stored);
        write_corners(d4buffer(), S3CORNERS());
        (void)d4save(0);
        std::memcpy(stored, d4buffer(), sizeof stored);
        (void)draw_site_object(stored);
        // With the cursor on the copy's first corner, the queued F2 selects the object nearest to
        // it, so the copy can be worked on at once.
        moveto(site_edit.x1, site_edit.y1);
        queued_command = KEY_F2;
        site_edit.key = -1;
    }
    S3SELECT_SITE();
    setlinestyle(DASHED_LINE, 0, NORM_WIDTH);
}

}  // namespace

namespace {

// ---------------------------------------------------------------- keys

// One key of the editor: a key waiting, or with a mouse a pressed button
// (5C00h left, 5D00h right).  A closed window reads as F10.
int32_t S3READ_KEY(void) {
    int32_t k = 0;
    if (mouse_present) {
        // With a mouse, both devices are polled, the keyboard first, so a waiting key wins over a
        // held button. Without one, the wait is left to g4waitkey.
        for (;;) {
            if (pc_close_requested()) return KEY_F10;
            if (pc_kbhit()) {
                k = g4waitkey();
                break;
            }
            const int16_t buttons = mouse_poll();
            if (buttons & 1) return KEY_MOUSE_LEFT;
            if (buttons & 2) return KEY_MOUSE_OTHER;
        }
    } else {
        k = g4waitkey();
    }
    // Checked again after the wait, since the window may have been closed meanwhile; the key just
    // read is then dropped in favour of F10.
    if (pc_close_requested()) return KEY_F10;
    return k;
}

// The key of a click on the key lines, 0 elsewhere.
int32_t S3KEY_LINE_CLICK(int32_t mx, int32_t my) {
    static const int32_t first[5] = {KEY_F1, KEY_F2, KEY_F3, KEY_F4, KEY_F5};
    static const int32_t second[5] = {KEY_F6, KEY_F7, KEY_F8, KEY_F9, KEY_F10};
    const int32_t *keys = nullptr;
    // The limits follow the rows where show_site_keys writes its lines, and the x bounds below
    // follow the labels, so they must change together. With getmaxy() 479, a click at (250,445)
    // falls on the first line between 218 and 368 and gives F3.
    if (my > S3BOTTOM() + 16) {
        keys = second;
    } else if (my > S3BOTTOM() + 4) {
        keys = first;
    } else {
        return 0;
    }
    if (mx < 107) return keys[0];
    if (mx < 218) return keys[1];
    if (mx < 368) return keys[2];
    if (mx < 533) return keys[3];
    return keys[4];
}

// ---------------------------------------------------------------- icon picker

struct picker_row {
    int16_t icon;
    const char *label;
};
// The numbers are icon_table slots. A chemical icon picked here is stored as a plain icon of kind
// I, with no storage location behind it. The row count also appears in the loops and in the limit
// for the Down key.
const picker_row PICKER_ROWS[7] = {{4, "First Aid"},  {7, "Telephone"},
                                   {12, "Chemical"},  {13, "Valve"},
                                   {14, "Fire Extinguisher"}, {15, "Fire Hydrant"},
                                   {16, "Drum"}};

int32_t S3ROW_Y(int row) { return 30 + 20 * row; }

void S3PICKER_MARK(int row) {
    // XOR again: marking a row a second time removes the mark.
    if (cursor_image) putimage(55, S3ROW_Y(row), cursor_image, XOR_PUT);
}

// The icon picker: 0 after Esc, else the chosen icon's number.
int16_t pick_site_icon(void) {
    // The drawing below counts from this viewport's corner, but the mouse uses screen coordinates.
    // The mark at x 55 is therefore at 225 for the mouse, and each row lies 10 lower.
    setviewport(170, 10, 470, 350, 1);
    clearviewport();
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    setcolor(15);
    setwritemode(COPY_PUT);
    rectangle(0, 0, 300, 340);
    settextjustify(CENTER_TEXT, CENTER_TEXT);
    outtextxy(150, 10, "VORDA DOS SITEPLAN ICONS");
    settextjustify(LEFT_TEXT, CENTER_TEXT);
    for (int row = 0; row < 7; ++row) {
        const uint8_t *image = site_icon(PICKER_ROWS[row].icon);
        if (image) putimage(30, S3ROW_Y(row), image, COPY_PUT);
        outtextxy(80, S3ROW_Y(row) + 5, PICKER_ROWS[row].label);
    }
    outtextxy(30, 300, "Point to icon, press ENTER");
    settextjustify(LEFT_TEXT, TOP_TEXT);
    int row = 0;
    S3PICKER_MARK(row);
    if (mouse_present) {
        mouse_moveto(225, int16_t(S3ROW_Y(row) + 10));
        mouse_show(1);
    }
    int32_t k = 0;
    for (;;) {
        k = S3READ_KEY();
        // Enter and the second button accept the marked row, while Esc and F10 leave without a
        // choice. F10 is also what a closed window delivers.
        if (k == KEY_ENTER || k == KEY_ESC || k == KEY_MOUSE_OTHER || k == KEY_F10) break;
        int next = row;
        if (k == KEY_UP && row > 0) next = row - 1;
        if (k == KEY_DOWN && row < 6) next = row + 1;
        if (k == KEY_MOUSE_LEFT) {
            // Takes the last row that starts at or above the mouse, whatever its x. A mouse_y of
            // 95 passes the rows at 40, 60 and 80 but not 100 and gives row 2; above the list it
            // is row 0, below it row 6.
            next = 0;
            for (int r = 0; r < 7; ++r)
                if (S3ROW_Y(r) + 10 <= mouse_y) next = r;
            // A held button is reported again on every pass, so the pause keeps the loop from
            // repeating at full speed.
            pc_delay(75);
        }
        if (next != row) {
            if (mouse_present) mouse_show(0);
            S3PICKER_MARK(row);
            row = next;
            S3PICKER_MARK(row);
            if (mouse_present) {
                mouse_moveto(225, int16_t(S3ROW_Y(row) + 10));
                mouse_show(1);
            }
        }
    }
    if (mouse_present) mouse_show(0);
    setviewport(0, 0, getmaxx(), getmaxy(), 1);
    setlinestyle(DASHED_LINE, 0, NORM_WIDTH);
    // icon_number keeps its earlier value when nothing was chosen. The picker stays on the screen,
    // and the caller redraws the page over it.
    if (k == KEY_ESC || k == KEY_F10) return 0;
    icon_number = PICKER_ROWS[row].icon;
    return icon_number;
}

// ---------------------------------------------------------------- pick lists

// A pick list in text mode (graphics closed; the caller re-enters it):
// 1 when a record was chosen with F10, else 0.
int16_t S3PICK_LIST(const char *file, const char *index, const char *line1) {
    leave_graphics();
    // If the window cannot be made, the list still runs, without its two lines of help.
    window_number w = w4create(23, 0, 24, 79);
    if (w >= 0) {
        w4colour(15);
        w4remember();
        w4caret(-1, -1);
        (void)w4show(w);
        w4printmid(0, "HIGHLIGHT FACILITY");
        w4printmid(1, line1);
    }
    key_line_window = w;
    click_zones_clear();
    click_zones[0].y = 192;
    click_zone_set(0, 0, 360, KEY_ESC);
    click_zone_set(0, 1, 640, KEY_F10);
    const int32_t chosen = browse_records(file, index, "", "", 0, 0, 0);
    // Saved before the windows are taken down, because the result needs both a chosen record and
    // F10 as the key that ended the list.
    const int32_t ended = key;
    // The window is looked up again, so one that is already gone is not hidden or discarded a
    // second time.
    if (w >= 0 && w4entry(w) != nullptr) {
        w4hide(w);
        w4discard(w);
    }
    key_line_window = -1;
    click_zones_clear();
    return chosen > 0 && ended == KEY_F10 ? 1 : 0;
}

int16_t pick_facility(void) {
    const int16_t r = S3PICK_LIST("FACILITY.DBF", "FAC_I2.NDX",
                                  "ESC: ABORT                     F10: CHOOSE THIS FACILITY");
    if (r == 1 && facility_file.db >= 0) {
        (void)d4choose(facility_file.db);
        const char *t = f4text(facility_id_ref);
        // A shorter identifier is filled with blanks, since the record comparisons and the page
        // key use all 5 characters.
        for (int i = 0; i < 5; ++i) facility_id[i] = (t && t[i]) ? t[i] : ' ';
        facility_id[5] = '\0';
        S3TAKE_HEADING();
    }
    return r;
}

int16_t pick_storage_location(void) {
    const int16_t r = S3PICK_LIST("STLOCTMP.DBF", "STLOCTMP.NDX",
                                  "ESC: ABORT                     F10: CHOOSE THIS LOCATION");
    // Chosen again whatever the outcome, so that STLOCTMP.DBF and its own index are selected when
    // the list returns.
    if (location_file.db >= 0) {
        (void)d4choose(location_file.db);
        (void)i4choose(location_file.index);
    }
    return r;
}

// ---------------------------------------------------------------- commands

void S3REENTER(int32_t x, int32_t y) {
    reenter_graphics();
    // Entering graphics loses the drawing settings, so the ones the editor relies on are set anew.
    // The fresh screen has no cursor image, hence the cleared flag.
    setviewport(0, 0, getmaxx(), getmaxy(), 1);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    settextjustify(LEFT_TEXT, TOP_TEXT);
    setwritemode(COPY_PUT);
    cursor_shown = false;
    moveto(x, y);
}

void S3ICON_PLACED(char kind) {
    // A new icon or marker takes a 10 by 10 box from the cursor. The callers come here with
    // nothing selected, so the store appends a record. A cursor at (200,150) gives corners
    // (200,150) and (210,160) and ends at (210,160).
    site_edit.x1 = int16_t(getx());
    site_edit.y1 = int16_t(gety());
    site_edit.x2 = int16_t(site_edit.x1 + 10);
    site_edit.y2 = int16_t(site_edit.y1 + 10);
    S3SHIFT_INSIDE();
    site_edit.copy_request = 0;
    store_site_object(kind);
    moveto(site_edit.x1 + 10, site_edit.y1 + 10);
}

void S3DRAG_SHAPE(int32_t k) {
    S3CURSOR_HIDE();
    S3POINTER(0);
    const int16_t type = k == KEY_F4 ? DRAG_RECTANGLE : k == KEY_F5 ? DRAG_CIRCLE : DRAG_LINE;
    const char kind = type == DRAG_RECTANGLE ? 'R' : type == DRAG_CIRCLE ? 'C' : 'L';
    site_edit.line_across = k == KEY_ALT_F3 ? 1 : 0;
    // Cleared before the drag so an old request cannot make a copy, and after it because a
    // cancelled drag skips the store that would have used it up. The store changes or appends
    // depending on selected_object.
    site_edit.copy_request = 0;
    if (drag_shape(type) == 1) store_site_object(kind);
    site_edit.copy_request = 0;
}

void S3TEXT(void) {
    S3CURSOR_HIDE();
    S3POINTER(0);
    site_edit.copy_request = 0;
    if (site_edit.selected_object > 0) {
        S3SELECT_SITE();
        uint8_t *r = d4buffer();
        int n = 0;
        while (n < 30 && r[site_object::OBJ_TEXT + n] != 0) {
            site_edit.text[n] = char(r[site_object::OBJ_TEXT + n]);
            ++n;
        }
        site_edit.text[n] = '\0';
        // Points into SITEPLAN.DBF's record buffer, so it is valid just for this drag and is
        // cleared below before the buffer can hold another record.
        site_edit.obj_text = r + site_object::OBJ_TEXT;
        if (drag_shape(DRAG_TEXT) == 1) {
            // The second corner follows from the size of the text as it now reads: five characters
            // of the 8 by 8 default font give x1 + 40.
            site_edit.x2 = int16_t(site_edit.x1 + textwidth(site_edit.text));
            site_edit.y2 = int16_t(site_edit.y1 + textheight(site_edit.text));
            S3CLAMP_SECOND();
            store_site_object('T');
        }
        site_edit.obj_text = nullptr;
        site_edit.copy_request = 0;
        return;
    }
    site_edit.text[0] = '\0';
    const int32_t cx = getx(), cy = gety();
    setwritemode(COPY_PUT);
    if (graphics_entry(cx, cy, site_edit.text, 30) == ENTRY_ESC) {
        moveto(cx, cy);
        return;
    }
    // The cursor may stand above the page's top line, because the Up key lets it reach row 0, so
    // the first corner is brought onto the page before the size is added.
    site_edit.x1 = S3CLAMP(cx, 0, S3WIDTH());
    site_edit.y1 = S3CLAMP(cy, SITE_TOP, S3BOTTOM());
    site_edit.x2 = int16_t(site_edit.x1 + textwidth(site_edit.text));
    site_edit.y2 = int16_t(site_edit.y1 + textheight(site_edit.text));
    S3CLAMP_SECOND();
    store_site_object('T');
    // One text line down, ready for another line below the one just stored.
    moveto(cx, cy + 8);
}

void S3MOVE_MARKER(char kind) {
    S3CURSOR_HIDE();
    S3POINTER(0);
    moveto(site_edit.x1 + 10, site_edit.y1 + 10);
    if (kind == 'I') {
        S3SELECT_SITE();
        const uint8_t *r = d4buffer();
        // store_site_object writes icon_number into every icon record, so it must first be loaded
        // from this one. Otherwise moving an icon would turn it into the one picked last.
        icon_number = read_site_number(r + site_object::ICON_NO, 2);
    }
    site_edit.copy_request = 0;
    if (drag_shape(DRAG_ICON) == 1) store_site_object(kind);
    site_edit.copy_request = 0;
}

void S3ICON(void) {
    if (site_edit.selected_object > 0) {
        S3MOVE_MARKER('I');
        return;
    }
    S3CURSOR_HIDE();
    S3POINTER(0);
    const int32_t cx = getx(), cy = gety();
    const int16_t chosen = pick_site_icon();
    // Changing the viewport resets the current position, so the cursor is put back before the icon
    // is placed there.
    moveto(cx, cy);
    if (chosen > 0) S3ICON_PLACED('I');
    redraw_page();
}

void S3SAY_KEY_LINES(const char *one, const char *two) {
    const int32_t x0 = getx(), y0 = gety();
    S3CLEAR_KEY_LINES();
    setcolor(15);
    outtextxy(6, S3BOTTOM() + 5, one);
    outtextxy(6, S3BOTTOM() + 17, two);
    moveto(x0, y0);
}

void S3CHEMICAL(void) {
    if (site_edit.selected_object > 0) {
        S3MOVE_MARKER('X');
        return;
    }
    S3CURSOR_HIDE();
    S3POINTER(0);
    if (has_locations == 0) {
        S3SAY_KEY_LINES("There are no chemicals in the VORDA Storage Location Database.",
                        "Press any key to continue");
        (void)g4waitkey();
        S3CLEAR_KEY_LINES();
        show_site_keys();
        return;
    }
    const int32_t cx = getx(), cy = gety();
    const int16_t chosen = pick_storage_location();
    // Choosing SITEPLAN.DBF leaves the picked location in STLOCTMP.DBF's own buffer, from which
    // store_site_object takes its fields. Graphics must be back before the marker is placed, since
    // placing it draws.
    S3SELECT_SITE();
    S3REENTER(cx, cy);
    if (chosen == 1) S3ICON_PLACED('X');
    redraw_page();
}

void S3VIEW_CHEMICAL(void) {
    if (select_nearest_object(false) <= 0) return;
    uint8_t record[site_object::RECORD];
    // Kept in a local because the corners are needed after the record display. If the nearest
    // object is no marker, nothing happens, even when a marker stands a little further away.
    std::memcpy(record, d4buffer(), sizeof record);
    if (record[site_object::KIND] != 'X') return;
    char seek[site_location::KEY + 1];
    location_seek_text(record, seek);
    if (location_file.db < 0 || find_location(seek) != 1) {
        S3SELECT_SITE();
        return;
    }
    S3CURSOR_HIDE();
    S3POINTER(0);
    leave_graphics();
    (void)d4choose(location_file.db);
    show_full_record(0, 1);
    S3SELECT_SITE();
    site_corners c{};
    read_corners(record, &c);
    S3REENTER(c.x1 + 10, c.y1 + 10);
    redraw_page();
}

void S3DELETE(void) {
    const int32_t cx = getx(), cy = gety();
    const int32_t recno = select_nearest_object(false);
    if (recno <= 0) return;
    S3CURSOR_HIDE();
    S3POINTER(0);
    uint8_t record[site_object::RECORD];
    std::memcpy(record, d4buffer(), sizeof record);
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    // The solid drawing is wiped first, as dashes over it would not show. Icons are XORed twice
    // here and so end up visible again.
    setcolor(0);
    (void)draw_site_object(record);
    setcolor(15);
    setlinestyle(DASHED_LINE, 0, NORM_WIDTH);
    (void)draw_site_object(record);
    const uint8_t kind = record[site_object::KIND];
    // These kinds do not show the dashed line style themselves, so a dashed box marks them as the
    // object in question.
    if (kind == 'C' || kind == 'T' || kind == 'X' || kind == 'I') {
        site_corners c{};
        read_corners(record, &c);
        rectangle(c.x1, c.y1, c.x2, c.y2);
    }
    setfillstyle(SOLID_FILL, 0);
    bar(0, 0, getmaxx(), 14);
    pc_video_set_cursor(0, 0);
    const char *ask = "\rDelete This Object? (Y/N): ";
    pc_console_write(ask, std::strlen(ask));
    int32_t k = 0;
    do {
        k = g4waitkey();
        // A closed window counts as No, which also ends the loop.
        if (pc_close_requested()) k = 'N';
    } while (k != 'Y' && k != 'y' && k != 'N' && k != 'n');
    setfillstyle(SOLID_FILL, 0);
    bar(0, 0, getmaxx(), getmaxy());
    S3SELECT_SITE();
    if (k == 'Y' || k == 'y') {
        (void)d4mark_deleted(recno);
        (void)d4compact();
        S3SELECT_SITE();
    }
    moveto(cx, cy);
    redraw_page();
}

void S3PRINT(void) {
    // The cursor and the pointer must be off the screen before its image is printed.
    S3CURSOR_HIDE();
    S3POINTER(0);
    const int32_t cx = getx(), cy = gety();
    S3SAY_KEY_LINES("Output to Printer or File? (P/F):", "");
    int32_t k = 0;
    do {
        k = g4waitkey();
        if (pc_close_requested()) k = KEY_ESC;
    } while (k != 'P' && k != 'p' && k != 'F' && k != 'f' && k != KEY_ESC);
    S3CLEAR_KEY_LINES();
    setcolor(15);
    outtextxy(6, S3BOTTOM() + 5, "VORDA DOS SITEPLAN PRINT");
    char date[25];
    pc_datetext(date);
    date[24] = '\0';
    outtextxy(400, S3BOTTOM() + 5, date);
    const int16_t printed = print_screen(k, "MAP.PRN");
    moveto(cx, cy);
    if (printed == 0) {
        // Console texts of a print that did not happen stay over the plan.
        setviewport(0, 0, getmaxx(), getmaxy(), 1);
        setwritemode(COPY_PUT);
        redraw_page();
    } else {
        S3CLEAR_KEY_LINES();
        show_site_keys();
    }
}

void S3CHOOSE_FACILITY(void) {
    S3CURSOR_HIDE();
    S3POINTER(0);
    if (pick_facility() == 1) {
        S3SET_PAGE(1);
        // STLOCTMP.DBF holds one facility at a time, so it is rebuilt for the new one before the
        // page is drawn, because the markers look up their names in it.
        has_locations = build_location_list();
        if (has_locations == 1 && !location_index_fits()) has_locations = 0;
    }
    S3SELECT_SITE();
    // Needed after Esc as well, since the pick list has left graphics in either case.
    S3REENTER(0, 0);
    S3CENTRE();
    redraw_page();
    if (mouse_present) {
        (void)mouse_reset();
        mouse_show(1);
    }
}

void S3CHANGE_PAGE(int16_t page) {
    S3POINTER(0);
    S3SET_PAGE(page);
    redraw_page();
    // Comes after the redraw, which puts the cursor back where it was before.
    S3CENTRE();
    S3POINTER(1);
}

// The objects of the facility on every page, in index order: the page and
// first corner of the marker of the requested location, when there is one
// on a page 1..99.
void S3LOCATE_REQUEST(void) {
    if (request_codes[0] == ' ') return;
    S3SELECT_SITE();
    char key_text[6];
    std::memcpy(key_text, facility_id, 5);
    key_text[5] = '\0';
    const int rc = d4seek(key_text);
    // A partial match is accepted because the 5 characters of the facility are just the first part
    // of the index key.
    if (rc < 0 || rc >= seek_after) return;
    do {
        const uint8_t *r = d4buffer();
        if (std::memcmp(r + site_object::FACLROUTID, facility_id, 5) != 0) break;
        if (std::memcmp(r + site_object::CHEMID, request_chemid, 5) == 0 &&
            std::memcmp(r + site_object::STOR_CODES, request_codes, 3) == 0 &&
            std::memcmp(r + site_object::OBJ_TEXT, request_location, 30) == 0) {
            const int16_t page = read_site_number(r + site_object::PAGE, 2);
            // A marker with a page number outside the range is passed over and the search goes on,
            // as the editor could not turn to that page.
            if (page >= 1 && page <= LAST_PAGE) {
                site_corners c{};
                read_corners(r, &c);
                S3SET_PAGE(page);
                moveto(c.x1 + 10, c.y1 + 10);
                return;
            }
        }
    } while (d4step(1) == 0);
}

void S3CLOSE_ALL(void) {
    // location_db is a second copy of this file's number, so it is reset together with the close;
    // otherwise it would name a closed file.
    S3CLOSE(&location_file);
    location_db = -1;
    S3CLOSE(&site_file_);
    S3CLOSE(&facility_file);
    facility_id_ref = facility_name_ref = -1;
}

}  // namespace

int16_t open_site_files(void) {
    // No record length is asked for here because its fields are found by name, while the other two
    // files are read at fixed offsets. A failed S3OPEN cleans up after itself, so the first
    // failure has nothing more to close.
    if (S3OPEN(&facility_file, "FACILITY.DBF", "FAC_I1.NDX", 0) != 0) return -1;
    (void)d4choose(facility_file.db);
    facility_id_ref = f4byname("FACLROUTID");
    facility_name_ref = f4byname("FACL_NAME");
    if (S3OPEN(&site_file_, "SITEPLAN.DBF", "SIT_I1.NDX", site_object::RECORD) != 0 ||
        S3OPEN(&location_file, "STLOCTMP.DBF", "STLOCTMP.NDX", site_location::RECORD) != 0) {
        S3CLOSE_ALL();
        return -1;
    }
    location_db = location_file.db;
    return 0;
}

void close_site_files(void) { S3CLOSE_ALL(); }

int32_t site_plan_editor(void) {
    // 1. The first screen while the files are opened.
    setcolor(15);
    cleardevice();
    outtextxy(1, 1, "Please stand by ........");
    load_site_icons();
    setviewport(0, 0, getmaxx(), getmaxy(), 1);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    settextjustify(LEFT_TEXT, TOP_TEXT);
    // 2.
    site_edit = site_edit_state{};
    site_edit.cursor_step = 10;
    site_edit.width = S3WIDTH();
    site_edit.bottom = S3BOTTOM();
    read_ahead_size = 0;
    if (database_table == nullptr) (void)d4startup();
    // 3. Every file the editor uses, or none.
    if (open_site_files() != 0) return KEY_ESC;
    // 4. The facility and the chemical to locate.
    std::memcpy(facility_id, map_request + R4_OVRNUMBER, 5);
    facility_id[5] = '\0';
    std::memcpy(request_chemid, map_request + R4_LONGITUDE, 5);
    request_chemid[5] = '\0';
    std::memcpy(request_codes, map_request + R4_LONGITUDE + 5, 3);
    request_codes[3] = '\0';
    std::memcpy(request_location, map_request + R4_FACLNAME, 30);
    request_location[30] = '\0';
    // 5. The heading from an exact seek only.
    (void)d4choose(facility_file.db);
    (void)i4choose(facility_file.index);
    // On a partial match the current record would be another facility's, so the heading then stays
    // empty.
    const int found = d4seek(facility_id);
    std::memset(site_heading, 0, sizeof site_heading);
    if (found == seek_exact) S3TAKE_HEADING();
    // The index served this one seek. The database stays open, since pick_facility later reads its
    // current record.
    if (facility_file.index_added && i4is_open(facility_file.index))
        (void)i4closefile(facility_file.index);
    facility_file.index = -1;
    facility_file.index_added = false;
    // 6.
    has_locations = build_location_list();
    if (has_locations == 1 && !location_index_fits()) has_locations = 0;
    if (location_file.db >= 0) {
        (void)d4choose(location_file.db);
        (void)i4choose(location_file.index);
    }
    // 7.-9.
    S3SET_PAGE(1);
    // The centre is the starting point; S3LOCATE_REQUEST replaces both page and cursor when it
    // finds the requested marker, so it must come after this and before the first redraw.
    S3CENTRE();
    S3LOCATE_REQUEST();
    const int32_t start_x = getx(), start_y = gety();
    redraw_page();
    moveto(start_x, start_y);
    setwritemode(COPY_PUT);
    setlinestyle(DASHED_LINE, 0, NORM_WIDTH);
    if (mouse_present) (void)mouse_reset();
    cursor_shown = false;
    queued_command = 0;
    site_edit.key = 0;

    int32_t k = 0;
    for (;;) {
        // 1. The cursor where it stands.
        if (cursor_shown && (shown_x != getx() || shown_y != gety())) S3CURSOR_HIDE();
        if (!cursor_shown) {
            S3CURSOR_SHOW();
            S3POINTER(1);
        }
        // 2. The key.
        if (site_edit.key == -1) {
            k = queued_command;
            site_edit.key = 0;
        } else {
            k = S3READ_KEY();
            site_edit.key = k;
            // A key read from the user drops the selection, so a command works on an existing
            // object only when it was queued by selecting one.
            site_edit.selected_object = 0;
        }
        if (k == KEY_ESC || k == KEY_F10) break;
        const int32_t x = getx(), y = gety();
        const int16_t s = site_edit.cursor_step;
        switch (k) {
        case KEY_CTRL_C: S3CENTRE(); break;
        case 'P':
        case 'p': S3PRINT(); break;
        case KEY_ALT_F: S3CHOOSE_FACILITY(); break;
        case KEY_F2: (void)select_nearest_object(true); break;
        case KEY_F3:
        case KEY_ALT_F3:
        case KEY_F4:
        case KEY_F5: S3DRAG_SHAPE(k); break;
        case KEY_F6: S3TEXT(); break;
        case KEY_F7: S3ICON(); break;
        case KEY_F8: S3CHEMICAL(); break;
        case KEY_F9: S3VIEW_CHEMICAL(); break;
        case KEY_ALT_F2: S3DELETE(); break;
        // The step is made only if it stays on the screen: with step 10, Up works from row 10 but
        // not from row 9.
        case KEY_UP: if (y >= s) moveto(x, y - s); break;
        case KEY_LEFT: if (x >= s) moveto(x - s, y); break;
        case KEY_RIGHT: if (x < S3WIDTH() - s) moveto(x + s, y); break;
        case KEY_DOWN: if (y < S3BOTTOM() - s) moveto(x, y + s); break;
        case KEY_PGUP: if (site_page > 1) S3CHANGE_PAGE(int16_t(site_page - 1)); break;
        case KEY_PGDN: if (site_page < LAST_PAGE) S3CHANGE_PAGE(int16_t(site_page + 1)); break;
        case KEY_CTRL_HOME: moveto(0, y); break;
        case KEY_CTRL_END: moveto(S3WIDTH() - 10, y); break;
        case KEY_CTRL_PGUP: moveto(x, SITE_TOP); break;
        case KEY_CTRL_PGDN: moveto(x, S3BOTTOM() - 10); break;
        case KEY_MOUSE_LEFT: {
            const int32_t line_key = S3KEY_LINE_CLICK(mouse_x, mouse_y);
            // The key is queued rather than run here, so a click on a label takes the same path as
            // the key itself, including F10 leaving the loop.
            if (line_key != 0) {
                queued_command = line_key;
                site_edit.key = -1;
            } else {
                moveto(mouse_x, mouse_y);
            }
            break;
        }
        case KEY_MOUSE_OTHER: (void)select_nearest_object(true); break;
        default:
            // Ctrl-F1 to Ctrl-F10 set a step of 1 to 10 pixels: the codes lie 100h apart, so
            // Ctrl-F3 gives 200h / 100h + 1 = 3.
            if (k >= KEY_CTRL_F1 && k <= KEY_CTRL_F1 + 0x900 && (k & 0xFF) == 0)
                site_edit.cursor_step = int16_t((k - KEY_CTRL_F1) / 0x100 + 1);
            break;   // F1 and every other key do nothing
        }
        // 4. A cursor that moved is taken off its old place.
        if (cursor_shown && (shown_x != getx() || shown_y != gety())) {
            // The arrow keys and clicks move the position without hiding anything, so this removes
            // the old image; the next pass draws it at the new place.
            S3CURSOR_HIDE();
            S3POINTER(0);
        }
    }
    S3CURSOR_HIDE();
    S3POINTER(0);
    close_site_files();
    // Esc or F10, whichever ended the loop. A failed open also returns Esc, so the caller cannot
    // tell the two apart.
    return k;
}
