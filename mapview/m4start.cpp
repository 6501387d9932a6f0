// m4start: the program's start-up.  The request record of PARAMS.DBF is
// taken over exactly once (ON_OFF goes back to "0" on every start), the
// mode is chosen from it, and the map mode opens its files in a fixed order,
// each failure with its own message in text mode and exit code 1.  Graphics
// start here once; the text-mode screens and the library's error report
// leave and re-enter them through leave_graphics / reenter_graphics.
#include "mapview/m4start.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "datafile/f4field.h"
#include "datafile/h4hooks.h"
#include "datafile/r4request.h"
#include "datafile/u4report.h"
#include "datafile/w4window.h"
#include "mapview/m4layers.h"
#include "mapview/m4loop.h"
#include "mapview/m4mouse.h"
#include "mapview/m4objects.h"
#include "mapview/m4plot.h"
#include "mapview/m4print.h"
#include "mapview/m4refview.h"
#include "mapview/m4siteplan.h"
#include "mapview/m4state.h"
#include "mapview/m4view.h"
#include "platform/pcfile.h"
#include "platform/pcgraph.h"
#include "platform/pckey.h"
#include "platform/pcscreen.h"
#include "platform/pcvideo.h"

namespace {

// Bits of the BIOS keyboard flags kept at start: Insert, Caps Lock, Scroll
// Lock and Alt.  Num Lock off makes the keypad give cursor keys.
constexpr uint8_t M3KEEP_SHIFT_FLAGS = 0xD8;

bool M3IN_GRAPHICS(void) { return getgraphmode() >= 0; }

void M3RESTORE_TEXT(void) {
    if (M3IN_GRAPHICS()) closegraph();
}

void M3PRINT(const char *text) { (void)pc_write(1, text, uint32_t(std::strlen(text))); }

// The text cursor to column, row (both counted from 1).
void M3GOTO(int column, int row) {
    pc_video_set_cursor(uint8_t(row - 1), uint8_t(column - 1));
}

void M3CLEAR_TEXT(void) {
    pc_video_scroll(true, 0, 0, 0, 24, 79, 0x07);
    M3GOTO(1, 1);
    pc_touch();
}

void M3FREE_CURSOR(void) {
    std::free(cursor_image);
    cursor_image = nullptr;
}


// The site-plan mode: the editor on the request's facility, then the end.
[[noreturn]] void M3SITE_PLAN_MODE(void) {
    read_printer_number();
    start_graphics();
    const int32_t result = site_plan_editor();
    // A window closed by the user ends the run without cancelling the front
    // end's keystrokes: only a real Esc does that.
    if (result == 27 && !pc_close_requested()) (void)pc_command("COPY KEYCLEAR.MEM KEYSTROK.MEM");
    leave_graphics();
    M3FREE_CURSOR();
    (void)d4closefiles();
    pc_exit(1);
}

}  // namespace

database_number m4open_on_path(const char *name, int16_t read_ahead, std::string *opened) {
    std::string found;
    if (!pc_path_search(name, found)) return -1;
    read_ahead_size = read_ahead;
    const database_number db = d4openfile(found.c_str());
    if (opened) *opened = found;
    return db;
}

void m4fatal(const char *message, bool wait_key) {
    M3RESTORE_TEXT();
    (void)d4closefiles();
    M3PRINT(message);
    pc_touch();
    if (wait_key) (void)g4waitkey();
    pc_exit(1);
}

void m4register_hooks(void) {
    u4graphics_hooks g{};
    g.in_graphics = M3IN_GRAPHICS;
    g.leave = leave_graphics;
    g.reenter = reenter_graphics;
    g.restore_text = M3RESTORE_TEXT;
    u4set_graphics_hooks(g);
    h4mouse_hooks m{};
    m.poll = mouse_poll;
    m.present = &mouse_present;
    m.left = &mouse_left;
    m.x = &mouse_x;
    m.y = &mouse_y;
    h4set_mouse_hooks(m);
    // Closing the window ends the map through its normal ending (the loop
    // reads the close flag as F10), never by cutting the run short.
    pc_set_close_rule(PC_CLOSE_FLAG);
}

void take_map_request(void) {
    read_ahead_size = 0;
    std::memset(map_request, ' ', sizeof map_request);
    const database_number params = r4open(1);
    if (params < 0) {
        M3PRINT(" PARAMS.DBF file not found.  Program aborting \n");
        M3PRINT("Press any key to continue");
        pc_touch();
        (void)g4waitkey();
        (void)d4closefiles();
        pc_exit(1);
    }
    (void)r4first(params);
    if (r4get(params, "ON_OFF") == "1") (void)r4image(params, map_request, MAP_REQUEST_BYTES);
    // Taken over exactly once: ON_OFF is "0" after every start, and an empty
    // file gains its record 1 here.
    (void)r4put(params, "ON_OFF", "0");
    (void)r4save(params);
    (void)r4close(params);
}

void start_graphics(void) {
    graph_driver = 0;
    initgraph(&graph_driver, &graph_mode, "");
    if (graphresult() != grOk) {
        M3RESTORE_TEXT();
        M3PRINT("Graphics Driver File (.BGI) not found.  Program Aborting\n");
        M3PRINT("Press any key to continue");
        pc_touch();
        (void)g4waitkey();
        (void)d4closefiles();
        pc_exit(1);
    }
    map_w = d4trunc(getmaxx() * 0.75);
    map_h = getmaxy() - STATUS_HEIGHT;
    settextstyle(SMALL_FONT, HORIZ_DIR, 0);
    help_line_height = 2 * textheight("A");
    help_panel_height = d4trunc(getmaxy() - (map_h * 0.33 + 36.0));
    help_lines = help_line_height > 0 ? help_panel_height / help_line_height - 1 : 0;
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);

    // The cursor: a cross inside a diamond (|dx| + |dy| = 6) around the
    // centre of a 15 x 15 square, kept as an image for XOR drawing.
    for (int dy = -7; dy <= 7; ++dy)
        for (int dx = -7; dx <= 7; ++dx)
            if (dx == 0 || dy == 0 || std::abs(dx) + std::abs(dy) == 6) putpixel(7 + dx, 7 + dy, 11);
    M3FREE_CURSOR();
    cursor_image = static_cast<uint8_t *>(std::malloc(imagesize(0, 0, 14, 14)));
    check_alloc(cursor_image);
    getimage(0, 0, 14, 14, cursor_image);

    (void)mouse_reset();
    if (mouse_present) mouse_show(1);
}

void leave_graphics(void) {
    if (M3IN_GRAPHICS()) closegraph();
}

void reenter_graphics(void) { initgraph(&graph_driver, &graph_mode, ""); }

void m4main(void) {
    // The screen first: console output before it starts reaches only the
    // process's standard output, so the start-up's messages would never be
    // seen on the screen.
    pc_start();
    pc_set_shift_flags(pc_shift_flags() & M3KEEP_SHIFT_FLAGS);
    M3CLEAR_TEXT();
    take_map_request();

    // A facility id with no distance at all asks for the site plan.
    if (!m4request_blank(R4_OVRNUMBER, 8) && m4request_blank(R4_MILES, 9)) M3SITE_PLAN_MODE();

    std::string found;
    if (!pc_path_search("TIGER1.DBF", found)) {
        M3GOTO(1, 10);
        M3PRINT("Map files not found.  You must put the map files in the current directory \n");
        M3GOTO(1, 12);
        M3PRINT(" or use the Dos PATH command to point to the map file directory");
        pc_touch();
        (void)d4closefiles();
        pc_exit(1);
    }

    std::string tgrparms_path;
    const database_number tgrparms = m4open_on_path("TGRPARMS.DBF", 0, &tgrparms_path);
    if (tgrparms < 0) m4fatal("File TGRPARMS.DBF not found.  Program aborting.  Press any key.", true);
    set_view_path(tgrparms_path);
    // The extent is checked before anything else is opened or graphics
    // start: every later computation relies on it.
    if (!read_map_extent())
        m4fatal("File TGRPARMS.DBF is not valid.  Program aborting.  Press any key.", true);

    if (m4open_on_path("OBJECTS.DBF", -10, nullptr) < 0)
        m4fatal("File OBJECTS.DBF not found.  Program aborting.  Press any key.", true);
    (void)overlay_objects("LOAD");

    count_reference_views();
    read_printer_number();
    load_layer_colours();
    start_graphics();
    open_street_files();

    d4choose(tiger1_db);
    if (tiger1_db < 0 || d4count() <= 0) {
        leave_graphics();
        (void)d4closefiles();
        free_object_tables();
        M3PRINT("File TIGER1.DBF is empty.  Program aborting.  Press any key.");
        pc_touch();
        (void)g4waitkey();
        pc_exit(1);
    }

    set_up_first_view();
    run_main_loop();
}
