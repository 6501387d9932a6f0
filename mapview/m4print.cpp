// m4print: printer choice and the print command.
#include "mapview/m4print.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "datafile/c4date.h"
#include "datafile/d4base.h"
#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "datafile/f4field.h"
#include "datafile/w4window.h"
#include "mapview/m4browse.h"
#include "mapview/m4state.h"
#include "mapview/m4zones.h"
#include "platform/pcfile.h"
#include "platform/pcgraph.h"
#include "platform/pckey.h"
#include "platform/pcvideo.h"
#include "screendump/p4dump.h"

int16_t printer_number = 0;

namespace {

constexpr const char *ANY_KEY = "Press any key to continue  ";

// Console text, as the program writes to its standard output.
void P3WRITE(const char *text) { (void)pc_write(1, text, uint32_t(std::strlen(text))); }

// A message of the print command: its lines as console text, then a key.
void P3TELL(const char *line) {
    P3WRITE(line);
    P3WRITE(ANY_KEY);
    if (pc_getch() == 0) (void)pc_getch();
}

// The screen layout of the dump for the graphics driver on screen; 0 when
// the dump has none for it.
int16_t print_mode_table(int driver) {
    switch (driver) {
    case 1: return 6;      // CGA
    case 2: return 17;     // MCGA
    case 3: return 16;     // EGA
    case 4:                // EGA with 64 KB: by the mode on screen
        return getmaxy() == 199 ? 6 : getmaxy() == 349 ? 16 : 0;
    case 5: return 15;     // EGA monochrome
    case 7: return 9;      // Hercules: 720 x 348, four banks at B000h
    case 9: return 18;     // VGA
    default: return 0;     // detection, 8514, AT&T, 3270
    }
}

// The trimmed text of a field of the selected file.
std::string P3FIELD(const char *name) {
    const field_ref f = f4byname(name);
    const char *t = f >= 0 ? f4text(f) : nullptr;
    return t != nullptr ? std::string(t) : std::string();
}

// PRINTER SELECTION could not store the choice: the user is told.
void P3NOT_STORED(const char *why) {
    (void)w4alert("", why, "THE PRINTER CHOICE IS NOT STORED", "Press any key to continue", nullptr);
}

}  // namespace

void read_printer_number(void) {
    printer_number = 0;
    read_ahead_size = 0;
    if (pc_exists("PRT_SEL.DBF")) {
        const database_number before = d4choose(-1);
        const bool was_open = d4named("PRT_SEL.DBF") >= 0;
        const database_number db = d4openfile("PRT_SEL");
        if (db >= 0) {
            (void)d4choose(db);
            // An empty file gives a blank field, so the number 0.
            const field_ref f = f4bynumber(1);
            if (d4first() == 0 && f >= 0) printer_number = c4atoi(f4text(f), f4length(f));
            if (!was_open) (void)d4closefile();
            if (before >= 0 && d4is_open(before)) (void)d4choose(before);
            return;
        }
        if (before >= 0 && d4is_open(before)) (void)d4choose(before);
    }
    pc_textfile t;
    if (pc_text_open(&t, "PRINTER.DAT", false) != 0) return;
    char digits[3] = {' ', ' ', ' '};
    const int32_t got = pc_text_read(&t, digits, 3);
    if (got > 0) printer_number = c4atoi(digits, int(got));
    (void)pc_text_close(&t);
}

int16_t print_screen(int32_t answer, const char *file_name) {
    if (answer == KEY_ESC) return 0;
    if (printer_number == 0) {
        P3TELL("Printer not defined in file PRINTER.DAT \n");
        return 0;
    }
    const char *output = (answer == 'P' || answer == 'p') ? "LPT1" : file_name;
    dump_install_bands();
    if (!dump_load_printer(printer_number, output)) {
        char line[160];
        std::snprintf(line, sizeof line, "Sorry, can't read printer table - '%s'\n", dump_table_file());
        P3TELL(line);
        return 0;
    }
    const int16_t code = print_mode_table(graph_driver);
    if (code == 0) {
        P3TELL("video mode not supported by print screen software \n");
        return 0;
    }
    (void)dump_set_video_mode(code);
    dump_set_options(-2, -1, -1, -1, 1, 1);
    dump_layout layout;
    layout.width = 750;          // 7.5 inches wide, the height by the 4:3 shape,
    layout.height = 0;           // half an inch from the left edge
    layout.x_offset = 50;
    layout.y_offset = 0;
    if (dump_screen(layout) == 0) {
        // A printer that is not ready, a print file that cannot be made or a
        // short write: the user is told, and the caller repaints.
        char line[200];
        std::snprintf(line, sizeof line, "Sorry, printing failed - '%.120s' (error %d)\n", output,
                      int(dump_error));
        P3TELL(line);
        return 0;
    }
    return 1;
}

void choose_printer(void) {
    const window_number w = w4create(23, 0, 24, 79);
    w4colour(15);
    w4remember();
    w4caret(-1, -1);
    w4show(w);
    w4erase(0);
    w4printmid(0, "HIGHLIGHT PRINTER");
    w4printmid(1, "ESC: ABORT                     F10: SELECT THIS PRINTER");
    key_line_window = w;
    click_zones_clear();
    click_zones[0].y = 192;
    click_zone_set(0, 0, 312, KEY_ESC);
    click_zone_set(0, 1, 640, KEY_F10);
    // Esc and F10 end the selection; the browser's other choosing keys only
    // start it again on the same record.
    int32_t chosen = 0;
    bool opened_here = false;
    for (;;) {
        chosen = browse_records("PRINTERS.DBF", "PRT_I1.NDX", "PRINTER SELECTION", "", 0, 0, chosen);
        if (linked_database >= 0) opened_here = true;
        if (chosen <= 0 || key == KEY_F10) break;
    }
    if (w4entry(w) != nullptr) {
        w4hide(w);
        w4discard(w);
    }
    key_line_window = -1;
    const database_number printers = d4named("PRINTERS.DBF");
    if (chosen <= 0 || key != KEY_F10) {
        if (opened_here && printers >= 0) {
            (void)d4choose(printers);
            (void)d4closefile();
        }
        linked_database = -1;
        return;
    }
    if (printers >= 0) (void)d4choose(printers);
    const std::string number = P3FIELD("PRT_NO"), name = P3FIELD("PRINTER");
    if (opened_here && printers >= 0) (void)d4closefile();
    linked_database = -1;

    const database_number sel = pc_exists("PRT_SEL.DBF") ? d4openfile("PRT_SEL") : -1;
    if (sel < 0) {
        P3NOT_STORED("CANNOT OPEN FILE PRT_SEL.DBF");
        return;
    }
    (void)d4choose(sel);
    if (d4first() != 0) {
        // An empty file: the choice becomes its first record.
        uint8_t *record = d4buffer();
        const int16_t length = d4reclen();
        if (record != nullptr && length > 0) std::memset(record, ' ', size_t(length));
    }
    const field_ref no = f4byname("PRT_NO"), printer = f4byname("PRINTER");
    if (no >= 0) (void)f4put(no, number.c_str());
    if (printer >= 0) (void)f4put(printer, name.c_str());
    const int saved = d4save(1);
    if (d4closefile() != 0 || saved != 0) P3NOT_STORED("CANNOT WRITE FILE PRT_SEL.DBF");
}
