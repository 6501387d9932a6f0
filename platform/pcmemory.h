// pcmemory: how much memory the program may still take, for the programs
// that keep optional data (the map's segment cache) only while memory is
// plentiful.
//
// The measure is the system's available memory, or, when a limit is set
// (PCL_MEMORY bytes, or pc_memory_set_limit), that limit less what the
// program declared it holds through pc_memory_use.  Tests set a low limit to
// reach the short-memory paths.
#pragma once

#include <cstdint>

int64_t pc_memory_free(void);
// A limit in bytes; a negative value removes it (the system's measure).
void pc_memory_set_limit(int64_t bytes);
// The program took (positive) or gave back (negative) this many bytes.
void pc_memory_use(int64_t delta);
