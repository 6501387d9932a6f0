// t4index: index files for the tools that make sample data.  The system
// never creates an index; the tools write an index of one empty leaf with
// its key expression and let the library build it from the data file.
#pragma once

#include <string>

// Writes an index file of one empty leaf for the key expression; false when
// it cannot be written.
[[nodiscard]] bool t4empty_index(const std::string &path, const char *expression, int key_length);

// Builds the index 'ndx' of the data file 'dbf' (opened for it and closed
// again); false after a failure (the library has reported it).
[[nodiscard]] bool t4build_index(const std::string &dbf, const std::string &ndx,
                                 const char *expression, int key_length);
