// m4start: the program's start-up: the hand-over of the request record in
// PARAMS.DBF, the choice between the map and the site-plan mode, the opens
// of the map mode in their fixed order with a fixed message for each fatal
// failure, and the graphics start-up.  Also the graphics leave/re-enter
// pair that the text-mode screens and the library's error report use.
//
// Every exit of the program's own code returns exit code 1; only the
// out-of-memory stop (check_alloc) returns 0.
#pragma once

#include <cstdint>
#include <string>

#include "datafile/d4base.h"

// Program entry (no arguments are read); never returns.
[[noreturn]] void m4main(void);
// Registers the library's graphics and mouse hooks (main calls it first).
void m4register_hooks(void);

// The hand-over: fills map_request from PARAMS.DBF record 1 when ON_OFF is
// "1", writes ON_OFF "0" back on every start; PARAMS.DBF left closed.
void take_map_request(void);
// Graphics start-up: driver 0, metrics, cursor_image, mouse.  Fatal on failure.
void start_graphics(void);
// Close graphics (text screens run in between) and start it again with
// graph_driver, graph_mode and an empty driver path.
void leave_graphics(void);
void reenter_graphics(void);

// Opens a data file found through the PATH search with the given
// read-ahead; its number, or -1: not found (nothing shown) or not opened
// (the library has shown why).  'opened' gets the name it was opened under.
database_number m4open_on_path(const char *name, int16_t read_ahead, std::string *opened);

// Fatal ends: in text mode, the message on standard output, a key wait when
// asked, every data file closed, exit code 1.
[[noreturn]] void m4fatal(const char *message, bool wait_key);
