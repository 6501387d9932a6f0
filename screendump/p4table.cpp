// p4table: loading one printer's record from the printer table file.
//
// Records are walked by their unsigned entry length; a header cut short, an
// entry cut short, an entry that does not hold nine FFh-ended sequences or
// parameters that cannot print (see P3PRINTABLE) fail the load with
// dump_error 1 and leave the earlier printer current.
#include "screendump/p4table.h"

#include "platform/pcfile.h"
#include "screendump/p4dump.h"

dump_printer_state dump_printer;

namespace {
const char *const DEFAULT_TABLE = "PRX_TBL.BIN";
std::string table_file = DEFAULT_TABLE;

uint16_t P3U16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }

// Finds the nine sequences of an entry.  False when fewer than nine FFh
// bytes lie inside it.
bool P3SPLIT(const std::vector<uint8_t> &entry, uint32_t start[], uint32_t end[]) {
    uint32_t at = 0;
    for (int k = 0; k < P4_SEQUENCES; ++k) {
        start[k] = at;
        while (at < entry.size() && entry[at] != 0xFF) ++at;
        if (at >= entry.size()) return false;
        end[k] = at;
        ++at;
    }
    return true;
}

// True when the parameters describe a printer that can print: both
// resolutions at least one dot per inch, one to eight dots per image byte,
// at least one dot per band and, for column-band printers, at least one pass.
bool P3PRINTABLE(const uint8_t *params) {
    const int16_t hres = int16_t(P3U16(params + P4_HRES));
    const int16_t vres = int16_t(P3U16(params + P4_VRES));
    const uint8_t dots = params[P4_DOTS_PER_BYTE], band = params[P4_DOTS_PER_BAND];
    if (hres < 1 || vres < 1) return false;
    if (dots < 1 || dots > 8) return false;
    if (band < 1) return false;
    if (band != 1 && params[P4_PASSES] < 2) return false;
    return true;
}

// Reads exactly 'count' bytes; false on a short read or an error.
bool P3READ(int handle, uint8_t *buf, uint32_t count) {
    uint32_t got = 0;
    while (got < count) {
        const int32_t n = pc_read(handle, buf + got, count - got);
        if (n <= 0) return false;
        got += uint32_t(n);
    }
    return true;
}
}  // namespace

uint8_t p4param(int offset) { return dump_printer.params[offset]; }

int16_t p4param16(int offset) {
    return int16_t(P3U16(dump_printer.params + offset));
}

void dump_set_table_file(const char *name) { table_file = name ? name : DEFAULT_TABLE; }

const char *dump_table_file(void) { return table_file.c_str(); }

int16_t dump_load_printer(int16_t number, const char *output) {
    const int handle = pc_open(table_file.c_str(), PC_READ);
    if (handle < 0) {
        dump_error = P4_ERR_OPEN;
        return 0;
    }
    uint8_t header[P4_HEADER_SIZE];
    std::vector<uint8_t> entry;
    bool found = false;
    for (;;) {
        const int32_t n = pc_read(handle, header, 1);
        if (n <= 0) break;                         // end of the file
        if (!P3READ(handle, header + 1, P4_HEADER_SIZE - 1)) break;  // cut short
        const int16_t num = int16_t(P3U16(header + 26));
        const uint16_t length = P3U16(header + 28);
        if (num == number) {
            entry.resize(length);
            found = length == 0 || P3READ(handle, entry.data(), length);
            break;
        }
        if (pc_seek(handle, length, PC_SEEK_CUR) < 0) break;
    }
    pc_close(handle);
    uint32_t start[P4_SEQUENCES], end[P4_SEQUENCES];
    if (!found || !P3SPLIT(entry, start, end) || !P3PRINTABLE(header + P4_PARAMS_AT)) {
        dump_error = P4_ERR_PRINTER;
        return 0;
    }
    dump_printer_state &p = dump_printer;
    if (output) {
        p.output.assign(output);
    }
    p.number = number;
    for (int i = 0; i < P4_PARAMS_SIZE; ++i) p.params[i] = header[P4_PARAMS_AT + i];
    p.transform_sum = 0;
    for (int i = 1; i <= 5; ++i) p.transform_sum = uint16_t(p.transform_sum + p.params[i]);
    p.entry.swap(entry);                       // the previous entry goes
    for (int k = 0; k < P4_SEQUENCES; ++k) {
        p.seq_start[k] = start[k];
        p.seq_end[k] = end[k];
    }
    p.x_value = p.y_value = 0;
    p.loaded = true;
    dump_error = 0;
    return 1;
}
