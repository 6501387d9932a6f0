// d4file: dBASE III data files: format, open and close, selection.
#pragma once

#include "datafile/d4base.h"

// One open data file (an entry of database_table).  It begins with the two
// pool links.
struct database_entry {
    int16_t newer, older;
    // (filled in by the data-file module)
};
