// m4objscreen: the OVERLAY OBJECTS screen.
//
// The screen window stays for the whole screen; an object menu is built
// afresh for every command and released when it ends, so the item texts
// (kept by reference by the menu) live only as long as it.  The object a
// command acts on is found again by name and type after every menu, since
// every change sorts the table.
#include "mapview/m4objscreen.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "datafile/d4file.h"
#include "datafile/d4pack.h"
#include "datafile/d4record.h"
#include "datafile/f4field.h"
#include "datafile/h4hooks.h"
#include "datafile/i4index.h"
#include "datafile/n4menu.h"
#include "datafile/u4report.h"
#include "datafile/w4window.h"
#include "datafile/x4filter.h"
#include "mapview/m4browse.h"
#include "mapview/m4criteria.h"
#include "mapview/m4icon.h"
#include "mapview/m4mouse.h"
#include "mapview/m4objects.h"
#include "mapview/m4ovrecord.h"
#include "mapview/m4state.h"
#include "mapview/m4zones.h"
#include "platform/pcfile.h"
#include "platform/pckey.h"

// Runs a text-mode command loop over object_table: list the objects, take a key or click, act on
// the highlighted object, then redraw. The highlighted object lives in remembered_object as name
// and type, because every sort moves the slots; its index is looked up again before a command uses
// it. Forms edit table slots directly, so the callers undo an Esc by restoring a copy or dropping
// the new slot. Commands that change definitions or switches finish by rebuilding plot_files, and
// those that need the whole display release the screen window first and leave the loop to reopen
// it.
remembered_object_rec remembered_object = {"", "", -1};

namespace {

// Extended keys carry the BIOS scan code in the high byte and zero in the low one, so Alt-F2, scan
// code 69h, is 0x6900.
constexpr int32_t KEY_ALT_F2 = 0x6900, KEY_ALT_F4 = 0x6B00, KEY_ALT_F6 = 0x6D00,
                  KEY_CTRL_F6 = 0x6300, KEY_ALT_F10 = 0x7100;

// The click zones in S3MAIN_ZONES are measured from these texts, so a changed wording or spacing
// needs its zone edges changed too.
const char S3LINE1[] =
    "F1: HELP  F2: PLOT ON MAP  F3: FIND ON MAP  F4: ADD NEW OBJECT  F5: VIEW/MODIF";
const char S3LINE2[] = "F6: ON/OFF  F7: DELETE  F8: BROWSE  F9: SET DISPLAY CRITERIA  F10: RETURN";
const char S3LINE3[] = "ALT_F2: REMOVE FROM MAP   ALT_F6: TURN ALL OFF   CTRL_F6: TURN ALL ON";

// Shared by the whole screen and -1 while no window is up. Map actions, the icon editor and the
// criteria editor run with it released.
window_number screen_window = -1;
int16_t menu_state_copy[H4_MENU_STATE_WORDS];

// Stops at the NUL or after n characters, whichever comes first, so an empty text counts as blank
// just like a padded one.
bool S3BLANK(const char *t, size_t n) {
    for (size_t i = 0; i < n && t[i] != '\0'; ++i)
        if (t[i] != ' ') return false;
    return true;
}

// Table texts are blank-padded to their field width, while file opens and titles want the bare
// name: "ROADS.DBF   " over 12 characters gives "ROADS.DBF". Leading blanks stay, and an all-blank
// text gives an empty string.
std::string S3TRIM(const char *text, size_t n) {
    std::string s(text, strnlen(text, n));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Can be called on each round of the loop: a window that still exists is selected and shown again,
// and a new one is created only after a release. The w4entry test also catches a number whose
// window has gone.
void S3OPEN_SCREEN(void) {
    if (screen_window >= 0 && w4entry(screen_window) != nullptr) {
        (void)w4select(screen_window);
        w4show(screen_window);
        return;
    }
    screen_window = w4create(0, 0, 24, 79);
    w4heading(0, -1, "OVERLAY OBJECTS", 15);
    w4frame(w4double_line, 15);
    w4colour(15);
    w4remember();
    w4caret(-1, -1);
    w4show(screen_window);
}

// Resetting the number to -1 is what makes the next S3OPEN_SCREEN build a new window instead of
// selecting a discarded one. Calling it twice does no harm.
void S3RELEASE_SCREEN(void) {
    if (screen_window >= 0 && w4entry(screen_window) != nullptr) {
        w4hide(screen_window);
        w4discard(screen_window);
    }
    screen_window = -1;
}

void S3CLEAR(void) {
    (void)w4select(screen_window);
    w4colour(15);
    w4erase(0);
}

// Zone edges are pixels at 8 to a character, and y is the text row times 8. In the first key line
// F1 takes 10 characters with its gap, so its zone ends at 80; F2 ends after 27 characters, at
// 216. The last zone of each row runs to the screen edge at 640.
void S3MAIN_ZONES(void) {
    click_zones_clear();
    click_zones[0].y = 168;
    click_zone_set(0, 0, 80, KEY_F1);
    click_zone_set(0, 1, 216, KEY_F2);
    click_zone_set(0, 2, 352, KEY_F3);
    click_zone_set(0, 3, 512, KEY_F4);
    click_zone_set(0, 4, 640, KEY_F5);
    click_zones[1].y = 176;
    click_zone_set(1, 0, 112, KEY_F6);
    click_zone_set(1, 1, 208, KEY_F7);
    click_zone_set(1, 2, 304, KEY_F8);
    click_zone_set(1, 3, 512, KEY_F9);
    click_zone_set(1, 4, 640, KEY_F10);
    click_zones[2].y = 184;
    click_zone_set(2, 0, 241, KEY_ALT_F2);
    click_zone_set(2, 1, 425, KEY_ALT_F6);
    click_zone_set(2, 2, 640, KEY_CTRL_F6);
}

// The zones are set again on each redraw because S3BROWSE replaces them with its own two; without
// this, clicks after a browse would still return the browse keys.
void S3KEY_LINES(void) {
    S3CLEAR();
    w4printmid(20, S3LINE1);
    w4printmid(21, S3LINE2);
    w4printmid(22, S3LINE3);
    if (mouse_present && mouse_reset()) mouse_show(1);
    S3MAIN_ZONES();
}

// An index outside the table clears the memory instead of reading past the end. The copies take 26
// and 8 bytes so that the terminating NULs come along.
void S3REMEMBER(int32_t index) {
    if (index < 0 || index >= object_count()) {
        remembered_object = {"", "", -1};
        return;
    }
    const object_def &o = object_table[static_cast<size_t>(index)];
    std::memcpy(remembered_object.objname, o.OBJNAME, 26);
    std::memcpy(remembered_object.objtype, o.OBJTYPE, 8);
    remembered_object.index = index;
}

// The remembered object's index now (-1 when none).
int32_t S3FIND_REMEMBERED(void) {
    // The stored index may be stale after a sort or erase, so it is dropped first and the table
    // searched by name and type. Both are compared, since two objects may share a name and differ
    // in type.
    remembered_object.index = -1;
    for (int32_t i = 0; i < object_count(); ++i) {
        const object_def &o = object_table[static_cast<size_t>(i)];
        if (std::memcmp(o.OBJNAME, remembered_object.objname, 25) == 0 &&
            std::memcmp(o.OBJTYPE, remembered_object.objtype, 7) == 0) {
            remembered_object.index = i;
            break;
        }
    }
    return remembered_object.index;
}

// The object menu; its ending key (a click as 5C00h / 5D00h).
int32_t S3OBJECT_MENU(void) {
    // The menu gets a window of its own on top of the screen window. It is discarded below, and
    // screen_window must then be selected again or later printing would go to the wrong window.
    const window_number w = w4create(5, 10, 15, 65);
    w4frame(w4single_line, 15);
    w4colour(15);
    // Sized once before the loop and never grown: the menu keeps pointers to these texts, and a
    // reallocation would leave its items pointing at freed memory.
    std::vector<std::array<char, 53>> texts(static_cast<size_t>(object_count()));
    const int32_t remembered = S3FIND_REMEMBERED();
    for (int32_t i = 0; i < object_count(); ++i) {
        const object_def &o = object_table[static_cast<size_t>(i)];
        std::array<char, 53> &t = texts[static_cast<size_t>(i)];
        // Each item is a fixed layout: name at 0, type at 30, display state at 40, ended at 51.
        // The code after the menu reads name and type back from these same offsets, so both places
        // must change together.
        std::memset(t.data(), ' ', 52);
        t[52] = '\0';
        std::memcpy(t.data(), o.OBJNAME, 25);
        std::memcpy(t.data() + 30, o.OBJTYPE, 7);
        std::memcpy(t.data() + 40, o.display_on ? "Display ON " : "Display OFF", 11);
        t[51] = '\0';
        const item_number item = n4additem(t.data());
        if (item < 0) break;
        n4hotkey(static_cast<uint8_t>(o.OBJNAME[0]), 0, 0);
        // Puts the highlight back on the object last used, wherever the latest sort has moved it.
        if (i == remembered) n4preselect(item);
    }
    n4exitkeys(KEY_ESC, KEY_ESC, KEY_F1, KEY_ALT_F10);
    std::memset(menu_state_copy, 0, sizeof menu_state_copy);
    // The -1 marks "no item reported"; if it is still there after the run, no label is read and
    // the earlier memory stands.
    menu_state_copy[0] = -1;
    h4set_menu_state_copy(menu_state_copy);
    int16_t run_window = w;
    pending_key = 1;
    const int32_t k = n4run(&run_window);
    pending_key = 0;
    h4set_menu_state_copy(nullptr);
    const char *label = menu_state_copy[0] >= 0 ? n4label(menu_state_copy[0]) : nullptr;
    // At least 37 characters are needed because the type ends at offset 30 + 7. The label is
    // copied out here, before the menu window is discarded and texts goes out of scope.
    if (label != nullptr && std::strlen(label) >= 37) {
        std::memcpy(remembered_object.objname, label, 25);
        remembered_object.objname[25] = '\0';
        std::memcpy(remembered_object.objtype, label + 30, 7);
        remembered_object.objtype[7] = '\0';
    } else if (remembered < 0 && object_count() > 0) {
        // With no label to read and nothing remembered before, the first object becomes the
        // current one, so a command key still has something to act on.
        S3REMEMBER(0);
    }
    w4hide(w);
    w4discard(w);
    (void)w4select(screen_window);
    return k;
}

// Keys without a menu (no object defined): a key, or a click's key.
int32_t S3READ_KEY(void) {
    // Without a mouse a plain blocking read will do. With one, keyboard and buttons have to be
    // polled in turn, since waiting on either would miss the other.
    if (!mouse_present) return g4waitkey();
    for (;;) {
        if (pc_kbhit()) return g4waitkey();
        const int16_t buttons = mouse_poll();
        if (buttons != 0) {
            const int32_t k = (buttons & 1) ? KEY_MOUSE_LEFT : KEY_MOUSE_OTHER;
            // Waits for the buttons to be released; otherwise one long press would be read again
            // as further clicks by the next call.
            while (mouse_poll() != 0) {
            }
            return k;
        }
    }
}

// Switching all off covers each object, but switching all on passes over RELATED ones, which keep
// the state they had.
void S3SWITCH_ALL(bool on) {
    for (object_def &o : object_table)
        if (!on) o.display_on = 0;
        else if (std::memcmp(o.OBJTYPE, "RELATED", 7) != 0) o.display_on = 1;
    build_plot_files();
}

void S3SWITCH(int32_t index) {
    object_def &o = object_table[static_cast<size_t>(index)];
    if (o.display_on) {
        o.display_on = 0;
        build_plot_files();
        return;
    }
    // The flag must be set before the call: switch_related_off gives relatives the opposite of
    // this object's state, so with the flag still 0 it would turn them on. It also rebuilds
    // plot_files, which is why only the switch-off branch above does so itself.
    o.display_on = 1;
    switch_related_off(index);
}

// ------------------------------------------------------------ forms

int32_t S3COLOUR(const object_def &o) { return object_colour(o); }

// Clears the window first, so it must run before the fields are added. The two lower captions are
// drawn in the object's own colour and serve as its sample.
void S3OBJECT_LABELS(const object_def &o) {
    S3CLEAR();
    w4printcolour(2, 2, "OBJECT NAME:", 12, 15);
    w4printcolour(2, 48, "OBJECT TYPE:", 12, 15);
    w4printcolour(4, 2, "FILE NAME:", 10, 15);
    w4printcolour(4, 48, "INDEX NAME:", 11, 15);
    w4printcolour(6, 2, "LABEL FIELD:", 12, 15);
    w4printcolour(6, 48, "LABEL LENGTH", 12, 15);
    w4printcolour(8, 2, "DISPLAY ICON:", 13, 15);
    w4printcolour(8, 48, "DISPLAY LABEL:", 14, 15);
    w4printcolour(10, 2, "FILL IF POLYGON:", 16, 15);
    w4printcolour(12, 2, "DEFAULT COLOR (F2)", 18, S3COLOUR(o));
    w4printcolour(12, 48, "ICON (F3)", 9, S3COLOUR(o));
    w4colour(15);
    w4printmid(22, "ESC: ABORT    F2: COLOR    F3: ICON    F10: SAVE AND RETURN");
}

// The fields are bound to the slot's own buffers, so typing changes the table at once.
// object_table must not grow or shrink while a form is up, or the bound addresses would dangle.
// g4capitals, g4template and g4check apply to the field just added, hence the test of each
// g4addtext result.
void S3OBJECT_FIELDS(object_def &o) {
    (void)g4colour(63);
    if (g4addtext(2, 20, o.OBJNAME)) g4capitals();
    if (g4addtext(2, 63, o.OBJTYPE)) {
        g4capitals();
        g4check(check_object_type);
    }
    if (g4addtext(4, 20, o.FILENAME)) g4capitals();
    if (g4addtext(4, 63, o.INDEXNAME)) g4capitals();
    if (g4addtext(6, 20, o.LABELFIELD)) g4capitals();
    if (g4addtext(6, 63, o.LABEL_LEN)) g4template("99");
    if (g4addtext(8, 20, o.DISP_ICON)) g4template("Y");
    if (g4addtext(8, 63, o.DISP_LABEL)) g4template("Y");
    if (g4addtext(10, 20, o.POLY_FILL)) g4template("Y");
}

// The object form on the slot itself; the ending key (Esc or F10).
int32_t edit_object(int32_t index) {
    // Set on entry, before it is known whether anything will change, so even a form left with Esc
    // marks the table as changed.
    objects_changed = true;
    object_def &slot = object_table[static_cast<size_t>(index)];
    S3OBJECT_LABELS(slot);
    for (;;) {
        object_def &o = object_table[static_cast<size_t>(index)];
        // g4edit comes back for F2 and F3 as well as for the ending keys, so the fields are added
        // afresh on each round.
        S3OBJECT_FIELDS(o);
        pending_key = 0;
        const int32_t k = g4edit();
        if (k == KEY_ESC) return k;
        if (k == KEY_F10) {
            // The type is checked at the save too: the field may never have
            // been entered.
            if (check_object_type_text(o.OBJTYPE) == 0) return k;
            continue;
        }
        if (k == KEY_F2) {
            // F2 steps the colour down and wraps from 1 to 15, so black is never chosen. The text
            // is left-aligned in two characters: 12 is stored as "12", while 9 becomes "9 "
            // through the second branch.
            int c = object_colour(o) - 1;
            if (c < 1) c = 15;
            char text[3];
            text[0] = c >= 10 ? char('0' + c / 10) : ' ';
            text[1] = char('0' + c % 10);
            text[2] = '\0';
            if (c < 10) {
                text[0] = char('0' + c);
                text[1] = ' ';
            }
            std::memcpy(o.COLOR, text, 3);
            (void)w4select(screen_window);
            w4printcolour(12, 2, "DEFAULT COLOR (F2)", 18, c);
            w4colour(15);
        } else if (k == KEY_F3) {
            // The icon editor gets the display to itself, so the window goes away first.
            // Afterwards it is built again and the labels redrawn, in case the icon was edited in
            // a newly chosen colour.
            S3RELEASE_SCREEN();
            edit_icon(o.ICON_IMAGE, object_colour(o));
            o.ICON_IMAGE[100] = '\0';
            S3OPEN_SCREEN();
            S3OBJECT_LABELS(o);
        }
    }
}

int32_t edit_related_object(int32_t index) {
    objects_changed = true;
    object_def &o = object_table[static_cast<size_t>(index)];
    S3CLEAR();
    // Type and parent name are printed, not added as fields: they come from the parent when the
    // object is created, and "RELATED" would fail check_object_type_text.
    w4printcolour(2, 63, o.OBJTYPE, 7, 63);
    w4printcolour(6, 20, o.OBJ_RELATD, 25, 63);
    w4printcolour(2, 2, "OBJECT NAME:", 12, 15);
    w4printcolour(2, 48, "OBJECT TYPE:", 12, 15);
    w4printcolour(4, 2, "FILE NAME:", 10, 15);
    w4printcolour(4, 48, "INDEX NAME:", 11, 15);
    w4printcolour(6, 2, "OBJECT RELATED TO:", 18, 15);
    w4printcolour(6, 48, "RELATED FIELD:", 14, 15);
    w4colour(15);
    w4printmid(22, "ESC: ABORT                         F10: SAVE AND RETURN");
    (void)g4colour(63);
    if (g4addtext(2, 20, o.OBJNAME)) g4capitals();
    if (g4addtext(4, 20, o.FILENAME)) g4capitals();
    if (g4addtext(4, 63, o.INDEXNAME)) g4capitals();
    if (g4addtext(6, 63, o.RELATD_FLD)) g4capitals();
    pending_key = 0;
    // The ending key goes back unfiltered; S3ADD and S3MODIFY treat anything except Esc as a save.
    return g4edit();
}

// ------------------------------------------------------------ commands

void S3ADD(bool related) {
    object_def fresh{};
    object_clear(&fresh);
    if (related) {
        const int32_t parent = S3FIND_REMEMBERED();
        if (parent < 0) return;
        // Parent name and type are fixed before the slot is added. The 26 and 8 bytes copied
        // include the NULs, so both texts stay terminated.
        std::memcpy(fresh.OBJ_RELATD, object_table[static_cast<size_t>(parent)].OBJNAME, 26);
        std::memcpy(fresh.OBJTYPE, "RELATED", 8);
    }
    object_table.push_back(fresh);
    const int32_t index = object_count() - 1;
    const int32_t k = related ? edit_related_object(index) : edit_object(index);
    // This reference is taken after the push_back and the form, because growing the vector may
    // move the slots.
    object_def &o = object_table[static_cast<size_t>(index)];
    // An unnamed object could not be found again by name, so it is dropped like an aborted one.
    // The new slot is still the last, since nothing has been sorted yet, and pop_back removes
    // exactly that one.
    if (k == KEY_ESC || S3BLANK(o.OBJNAME, 25)) {
        object_table.pop_back();
        return;
    }
    o.display_on = 1;
    // Must come before sort_objects, while index still points at the new slot; the name and type
    // saved here find it again once sorted.
    S3REMEMBER(index);
    if (static_cast<uint8_t>(o.OBJ_RELATD[0]) > ' ') {
        // Passes a copy, so the call does not depend on the slot staying where it is in the table.
        const object_def added = o;
        stamp_new_related_object(added);
    }
    sort_objects();
    build_plot_files();
}

void S3MODIFY(int32_t index) {
    // Taken before the form opens, because the form writes straight into the slot; on Esc this
    // copy undoes each edit. A non-blank OBJ_RELATD picks the form for related objects.
    const object_def copy = object_table[static_cast<size_t>(index)];
    const int32_t k = S3BLANK(copy.OBJ_RELATD, 20) ? edit_object(index) : edit_related_object(index);
    if (k == KEY_ESC) {
        object_table[static_cast<size_t>(index)] = copy;
        return;
    }
    S3REMEMBER(index);
    sort_objects();
    build_plot_files();
}

void S3DELETE(int32_t index) {
    const object_def o = object_table[static_cast<size_t>(index)];
    const std::string line1 = "THIS ACTION WILL DELETE ALL OVERLAY POINTS FOR " + std::string(o.OBJNAME);
    const int32_t answer = w4alert("DELETE OBJECT", line1.c_str(),
                                   "        ARE YOU SURE YOU WANT TO DELETE THIS OBJECT",
                                   "               and ASSOCIATED MAP POINTS??",
                                   "                       (Y/N)", nullptr);
    if (answer != 'y' && answer != 'Y') return;
    // The overlays go first: if that fails or is refused, the definition stays, so no overlay
    // records are left behind without an object.
    if (!delete_object_overlays(o)) return;
    objects_changed = true;
    clear_stale_map_ids(o);
    object_table.erase(object_table.begin() + index);
    // After the erase, index names the object that followed the deleted one, and the highlight
    // moves there. If the last one was deleted the memory is cleared and the next menu falls back
    // to the first object. Erasing keeps the order, so no sort is needed.
    if (index < object_count()) S3REMEMBER(index);
    else remembered_object = {"", "", -1};
    build_plot_files();
}

void S3BROWSE(int32_t index) {
    const object_def o = object_table[static_cast<size_t>(index)];
    const window_number w = w4create(23, 0, 24, 79);
    w4colour(15);
    w4remember();
    w4caret(-1, -1);
    w4show(w);
    w4erase(0);
    w4print(0, 0, "F5: VIEW COMPLETE RECORD                 ESC/F10:  RETURN");
    key_line_window = w;
    click_zones_clear();
    click_zones[0].y = 184;
    click_zone_set(0, 0, 416, KEY_F5);
    click_zone_set(0, 1, 640, KEY_ESC);
    // An object without a data file has only its overlay records to show, so OVERLAYS.DBF is
    // browsed, filtered by object name. Otherwise the object's own file is browsed, with its index
    // name passed along.
    if (S3BLANK(o.FILENAME, 12)) {
        std::memcpy(filter_objname, o.OBJNAME, 26);
        std::string found = "OVERLAYS.DBF";
        (void)pc_path_search("OVERLAYS.DBF", found);
        const std::string title = S3TRIM(o.OBJNAME, 25);
        (void)browse_overlays(found.c_str(), title.c_str(), filter_by_objname);
    } else {
        const std::string file = S3TRIM(o.FILENAME, 12), ndx = S3TRIM(o.INDEXNAME, 12);
        (void)browse_records(file.c_str(), ndx.c_str(), "", "", 0, 0, 0);
        // A database linked during the browse is closed here, and the number reset so that nothing
        // later uses a closed file.
        if (linked_database >= 0 && d4is_open(linked_database)) {
            (void)d4choose(linked_database);
            (void)d4closefile();
        }
        linked_database = -1;
    }
    // Browsing moves the selection to other files; the overlay file is selected again before the
    // loop goes on.
    if (d4is_open(overlays_db)) (void)d4choose(overlays_db);
    if (w4entry(w) != nullptr) {
        w4hide(w);
        w4discard(w);
    }
    key_line_window = -1;
}

void S3CRITERIA(int32_t index) {
    const object_def o = object_table[static_cast<size_t>(index)];
    S3RELEASE_SCREEN();
    const std::string file = S3BLANK(o.FILENAME, 12) ? std::string("OVERLAYS") : S3TRIM(o.FILENAME, 12);
    if (criteria_edit(file.c_str()) == 1) {
        // Looked up again instead of trusting index, since the criteria editor has run in between.
        // A result of 1 also switches the object on under F6's rule, so newly set criteria show on
        // the map.
        const int32_t i = S3FIND_REMEMBERED();
        if (i >= 0) {
            object_table[static_cast<size_t>(i)].display_on = 1;
            switch_related_off(i);
        }
    }
}

// Only decides whether to show a message when no object exists; keys not listed here are then
// ignored silently.
bool S3NEEDS_OBJECT(int32_t k) {
    return k == KEY_F2 || k == KEY_F3 || k == KEY_F5 || k == KEY_F6 || k == KEY_F7 || k == KEY_F8 ||
           k == KEY_F9 || k == KEY_ALT_F2 || k == KEY_ALT_F4 || k == KEY_ALT_F6 || k == KEY_CTRL_F6;
}

// A first character above blank in OBJ_RELATD marks a related object. Plotting and removing are
// done from its parent, so the alert names that parent and false stops the command.
bool S3PARENT_CHECK(const object_def &o, const char *verb) {
    if (static_cast<uint8_t>(o.OBJ_RELATD[0]) <= ' ') return true;
    const std::string line = std::string(verb) + std::string(o.OBJ_RELATD);
    (void)w4alert("", line.c_str(), " ", "         Press any key to continue", nullptr);
    return false;
}

}  // namespace

// The padding is part of the test: the slot is 7 characters wide, so POINT and LINES match only
// with two blanks after them. RELATED is refused here.
int16_t check_object_type_text(const char *text) {
    if (std::strncmp(text, "POINT  ", 7) == 0 || std::strncmp(text, "POLYGON", 7) == 0 ||
        std::strncmp(text, "LINES  ", 7) == 0)
        return 0;
    (void)w4alert("Entry Error:", "   Object Type must be", " POINT, LINES, or POLYGON",
                  "Press any key to continue", nullptr);
    return 1;
}

int16_t check_object_type(get_entry *field) {
    if (field == nullptr || field->variable == nullptr) return 0;
    return check_object_type_text(static_cast<const char *>(field->variable));
}

void switch_related_off(int32_t index) {
    // Copied by value because the loop below may change this very slot, and the names and flag
    // must stay as they were at the start.
    const object_def cur = object_table[static_cast<size_t>(index)];
    const int16_t flag = cur.display_on ? 0 : 1;
    const object_def *parent = nullptr;
    for (object_def &o : object_table) {
        if (std::memcmp(o.OBJNAME, cur.OBJ_RELATD, 25) == 0) {
            o.display_on = flag;
            if (parent == nullptr) parent = &o;
        }
        if (std::memcmp(o.OBJ_RELATD, cur.OBJNAME, 25) == 0) o.display_on = flag;
    }
    if (parent != nullptr) {
        // Objects reading the same file as the parent go off as well. This runs after the first
        // loop, once the parent is known, and switches off whatever the flag was.
        const std::string file(parent->FILENAME, 12);
        for (object_def &o : object_table)
            if (std::memcmp(o.FILENAME, file.data(), 12) == 0) o.display_on = 0;
    }
    build_plot_files();
}

int16_t object_screen(void) {
    screen_window = -1;
    S3OPEN_SCREEN();
    for (;;) {
        S3OPEN_SCREEN();
        S3KEY_LINES();
        int32_t k;
        const bool empty = object_count() == 0;
        if (empty) {
            w4printmid(8, "NO OBJECTS DEFINED");
            w4printmid(10, "F4: ADD NEW OBJECT");
            k = S3READ_KEY();
        } else {
            k = S3OBJECT_MENU();
        }
        if (k == KEY_MOUSE_LEFT || k == KEY_MOUSE_OTHER) {
            // A click becomes the key of the zone it hit and is then handled like a typed one; a
            // click outside the zones gives 0 and just redraws the screen.
            k = click_zone_key(mouse_x, mouse_y, 0, CLICK_ROWS - 1);
            if (k == 0) continue;
        }
        const int32_t index = S3FIND_REMEMBERED();
        // Esc, F10, F1 and F4 are dealt with before the index test because they must also work on
        // an empty table.
        if (k == KEY_ESC || k == KEY_F10) {
            S3RELEASE_SCREEN();
            return 0;
        }
        if (k == KEY_F1) {
            (void)w4alert("HELP", "Help not available", "Press any key to continue", nullptr);
            continue;
        }
        if (k == KEY_F4) {
            S3ADD(false);
            continue;
        }
        if (index < 0) {
            if (S3NEEDS_OBJECT(k))
                (void)w4alert("", "There is no object to act on", "Press any key to continue", nullptr);
            continue;
        }
        switch (k) {
        case KEY_F2:
            if (!S3PARENT_CHECK(object_table[static_cast<size_t>(index)], "You must plot from ")) break;
            S3RELEASE_SCREEN();
            // The window is already released here, so a completed map action can return 1 at once.
            // Any other result breaks out, and the top of the loop builds the screen again.
            if (plot_record(index) == 1) return 1;
            break;
        case KEY_ALT_F2:
            if (!S3PARENT_CHECK(object_table[static_cast<size_t>(index)], "You must remove from ")) break;
            S3RELEASE_SCREEN();
            if (remove_overlay(index) == 1) return 1;
            break;
        case KEY_F3:
            S3RELEASE_SCREEN();
            if (find_record(index) == 1) return 1;
            break;
        case KEY_ALT_F4: S3ADD(true); break;
        case KEY_F5: S3MODIFY(index); break;
        case KEY_F6: S3SWITCH(index); break;
        case KEY_ALT_F6: S3SWITCH_ALL(false); break;
        case KEY_CTRL_F6: S3SWITCH_ALL(true); break;
        case KEY_F7: S3DELETE(index); break;
        case KEY_F8: S3BROWSE(index); break;
        case KEY_F9: S3CRITERIA(index); break;
        default: break;
        }
    }
}
