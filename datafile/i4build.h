// i4build: rebuilding index files from their data file.
//
// The build is an external merge sort: the keys of all records are
// collected into a sort buffer of at most 65502 bytes, sorted run by run,
// spilled into a temporary file in the current directory when they do not
// fit, merged, and written bottom-up as a completely filled tree into a
// scratch file beside the index.  Only a build that succeeded is copied into
// the index file, in place and under its header lock, so a failed build
// leaves the index as it was.
#pragma once

#include <cstdint>

#include "datafile/d4base.h"

// Rebuilds index i, or every index of selected_database for -1.  0 when
// every index was built, -1 otherwise (errors reported).
int i4reindex(index_number i);
