// m4siteplan: the site-plan editor.
//
// The editor draws and keeps the plan of one facility on numbered pages
// (1..99) of SITEPLAN.DBF: lines, rectangles, circles, texts, icons and
// chemical markers that name a storage location of STLOCTMP.DBF.  Every
// placed, changed or deleted object is written at once; there is no undo.
//
// Invariants: the editor owns FACILITY.DBF, SITEPLAN.DBF and STLOCTMP.DBF
// from its start to its end and closes only the files its own opens added;
// a file that cannot be used ends it before anything is written; every
// corner it stores lies on the page (x 0..width, y 14..bottom).
#pragma once

#include <cstdint>

// Runs the editor on the facility of map_request (graphics started).
// Answers the key that ended it: 27 (Esc, also every failed open) or
// 4400h (F10).
int32_t site_plan_editor(void);

// The page and the heading of the plan being edited (for the tests and the
// benchmark): page 1..99, its "%02d" text, the facility name shown.
extern int16_t site_page;
extern char site_page_text[3];
extern char site_heading[41];

// The editor's files: FACILITY.DBF with FAC_I1.NDX, SITEPLAN.DBF with
// SIT_I1.NDX, STLOCTMP.DBF with STLOCTMP.NDX (location_db).  0 when all are
// open; -1 when one could not be used (said on the screen after a key,
// nothing left open that this call opened).
int16_t open_site_files(void);
void close_site_files(void);

// Redraws the page of site_page for facility_id with SITEPLAN.DBF open
// (open_site_files; the editor's screen, the objects in index order).  Records fetched by
// redraws are counted in site_records_fetched.
void redraw_page(void);
extern uint32_t site_records_fetched;
