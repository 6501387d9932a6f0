// dbfscan: forward scan of a large data file with d4step at several
// read-ahead settings.
//
//   bench_dbfscan [file] [--records R] [--scan N]
//
// builds the file (R records of 40 bytes, 1,000,000 by default) when it is
// missing, then scans it at read-ahead 0, -60 and -1500, or with --scan at
// setting N only (for `strace -c -f`, see dbfscan.sh, which counts system
// calls on a smaller file because tracing a million records takes minutes).
//
// The file is built straight from the layout in large writes; the scans go
// through the library exactly as the programs do (d4openfile, d4first,
// d4step(1) until move_end), touching one field per record.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "datafile/d4base.h"
#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "platform/pcfile.h"

namespace {

int32_t records = 1000000;
constexpr int record_length = 40;

bool build(const char *name) {
    if (pc_exists(name)) return true;
    const int h = pc_create(name);
    if (h < 0) return false;
    std::vector<uint8_t> header(32 + 2 * 32 + 1, 0);
    header[0] = 3;
    header[1] = 90;
    header[2] = 1;
    header[3] = 1;
    D3PUT32(&header[4], records);
    header[8] = static_cast<uint8_t>(header.size());
    header[9] = static_cast<uint8_t>(header.size() >> 8);
    header[10] = record_length;
    const char *names[2] = {"CHEMID", "SYNONYM"};
    const int lengths[2] = {6, 33};
    for (int k = 0; k < 2; ++k) {
        uint8_t *d = &header[32 + 32 * static_cast<size_t>(k)];
        std::memcpy(d, names[k], std::strlen(names[k]));
        d[11] = 'C';
        d[16] = static_cast<uint8_t>(lengths[k]);
    }
    header.back() = 0x0D;
    if (pc_write(h, header.data(), static_cast<uint32_t>(header.size())) !=
        static_cast<int32_t>(header.size()))
        return false;
    std::vector<uint8_t> chunk;
    chunk.reserve(10000 * record_length);
    for (int32_t r = 1; r <= records; ++r) {
        uint8_t rec[record_length];
        std::memset(rec, ' ', sizeof rec);
        int32_t v = r;
        for (int k = 6; k >= 1; --k) {
            rec[k] = static_cast<uint8_t>('0' + v % 10);
            v /= 10;
        }
        std::memcpy(rec + 7, "SYNONYM OF A CHEMICAL", 21);
        chunk.insert(chunk.end(), rec, rec + record_length);
        if (chunk.size() >= 10000 * record_length || r == records) {
            if (pc_write(h, chunk.data(), static_cast<uint32_t>(chunk.size())) !=
                static_cast<int32_t>(chunk.size()))
                return false;
            chunk.clear();
        }
    }
    const uint8_t end = 0x1A;
    (void)pc_write(h, &end, 1);
    return pc_close(h) == 0;
}

// One scan; the number of records seen, -1 on failure.
int64_t scan(const char *name, int16_t setting, double *seconds) {
    read_ahead_size = setting;
    const auto start = std::chrono::steady_clock::now();
    if (d4openfile(name) < 0) return -1;
    int64_t seen = 0;
    uint32_t check = 0;
    int rc = d4first();
    while (rc == 0) {
        check += d4entry()->record_buffer[6];   // the last digit of CHEMID
        ++seen;
        rc = d4step(1);
    }
    (void)d4closefile();
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (check == 0) seen = -1;
    return rc == move_end ? seen : -1;
}

void line(const char *text) { (void)pc_write(1, text, static_cast<uint32_t>(std::strlen(text))); }

}  // namespace

int main(int argc, char **argv) {
    const char *name = "DBFSCAN.DBF";
    std::vector<int16_t> settings = {0, -60, -1500};
    bool one = false;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--records") == 0 && k + 1 < argc) {
            records = std::stoi(argv[++k]);
        } else if (std::strcmp(argv[k], "--scan") == 0 && k + 1 < argc) {
            settings = {static_cast<int16_t>(std::stoi(argv[++k]))};
            one = true;
        } else {
            name = argv[k];
        }
    }
    if (!build(name)) {
        line("dbfscan: cannot build the file\n");
        return 1;
    }
    if (!one) {
        char text[200];
        std::snprintf(text, sizeof text, "file %s: %d records of %d bytes\n", name, records,
                      record_length);
        line(text);
    }
    for (int16_t s : settings) {
        double seconds = 0;
        const int64_t seen = scan(name, s, &seconds);
        char text[200];
        std::snprintf(text, sizeof text, "read-ahead %6d: %lld records in %.3f s, %.0f records/s\n",
                      s, static_cast<long long>(seen), seconds, seen / seconds);
        line(text);
        if (seen != records) return 1;
    }
    if (!one)
        line("system calls per record: bench/dbfscan.sh, or\n"
             "  strace -c -f bench_dbfscan FILE --records R --scan N   (calls / R)\n");
    return 0;
}
