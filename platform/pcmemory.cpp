// pcmemory: the free-memory measure (see pcmemory.h).
//
// The system's measure is MemAvailable of /proc/meminfo, read again only
// when the program's declared use has moved by a megabyte since the last
// read, so the measure costs nothing per call.
#include "platform/pcmemory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
int64_t limit = -2;          // -2: not yet read from PCL_MEMORY
int64_t used = 0;
int64_t system_free = -1;    // at the last read
int64_t used_at_read = 0;

int64_t M3PARSE(const char *s) {
    int64_t v = 0;
    bool any = false;
    for (; *s >= '0' && *s <= '9'; ++s) {
        if (v > (INT64_MAX - 9) / 10) return -1;
        v = v * 10 + (*s - '0');
        any = true;
    }
    return any && *s == '\0' ? v : -1;
}

int64_t M3SYSTEM(void) {
    FILE *f = std::fopen("/proc/meminfo", "r");
    if (!f) return INT64_C(1) << 30;
    char line[256];
    int64_t kb = -1;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "MemAvailable:", 13) == 0) {
            const char *p = line + 13;
            while (*p == ' ') ++p;
            int64_t v = 0;
            while (*p >= '0' && *p <= '9') v = v * 10 + (*p++ - '0');
            kb = v;
            break;
        }
    }
    std::fclose(f);
    return kb < 0 ? INT64_C(1) << 30 : kb * 1024;
}
}  // namespace

void pc_memory_set_limit(int64_t bytes) { limit = bytes < 0 ? -1 : bytes; }

void pc_memory_use(int64_t delta) { used += delta; }

int64_t pc_memory_free(void) {
    if (limit == -2) {
        const char *e = std::getenv("PCL_MEMORY");
        limit = e ? M3PARSE(e) : -1;
    }
    if (limit >= 0) return limit - used;
    if (system_free < 0 || used - used_at_read > (1 << 20) || used_at_read - used > (1 << 20)) {
        system_free = M3SYSTEM();
        used_at_read = used;
    }
    return system_free - (used - used_at_read);
}
