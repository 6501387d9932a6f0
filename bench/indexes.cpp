// indexes: index build, seeks, skips and appends on a large data file.
//
//   bench_indexes [directory]   builds BENCH.DBF (1,000,000 records: NAME, a
//                               10-character key, and QTY, a number) there
//                               when missing, then measures:
//   - building NAME.NDX (character key) and QTY.NDX (numeric key);
//   - seeks per second, cold (every cached block dropped before each seek)
//     and warm, with index blocks read per seek;
//   - skips per second through the whole index;
//   - 10,000 appends with both indexes open.
// It also writes KEYS.TXT, the NAME keys one per line, so that indexes.sh
// can time a plain `sort` of the same keys as the reference.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "datafile/b4block.h"
#include "datafile/d4base.h"
#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "datafile/i4index.h"
#include "datafile/u4lock.h"
#include "platform/pcfile.h"

namespace {

// Builds a data file and two indexes over it, then times the index operations one after another.
// One pseudo-random sequence ties the stages together: build_file draws names and quantities from
// it, main replays it from the same seed to recover keys known to be in the file, and the appends
// carry on from where the replay stopped. The data file is reused when it exists, while the index
// files are created empty on every run and filled by i4reindex. The stages depend on this order,
// since seeks, skips and appends all need the filled indexes, and block reads are taken as
// differences of the running counter b4reads.
constexpr int32_t records = 1000000;
constexpr int record_length = 1 + 10 + 10;

// The state wraps modulo 2^32 by unsigned arithmetic. The low 8 bits are dropped because in such a
// generator they repeat after short periods, leaving a 24-bit result.
uint32_t next_random(uint32_t &state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Takes exactly ten draws and writes ten letters with no terminator; a caller that needs a C
// string must supply the zero itself.
void make_name(uint32_t &state, char out[10]) {
    for (int k = 0; k < 10; ++k) out[k] = static_cast<char>('A' + next_random(state) % 26);
}

// Returns true at once when the data file exists, in which case the key list is not written
// either.
bool build_file(const std::string &name, const std::string &keys) {
    if (pc_exists(name.c_str())) return true;
    const int h = pc_create(name.c_str());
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
    const char *names[2] = {"NAME", "QTY"};
    const char types[2] = {'C', 'N'};
    for (int k = 0; k < 2; ++k) {
        uint8_t *d = &header[32 + 32 * static_cast<size_t>(k)];
        std::memcpy(d, names[k], std::strlen(names[k]));
        d[11] = static_cast<uint8_t>(types[k]);
        d[16] = 10;
    }
    header.back() = 0x0D;
    if (pc_write(h, header.data(), static_cast<uint32_t>(header.size())) !=
        static_cast<int32_t>(header.size()))
        return false;
    // The key list is optional: if it cannot be opened, the data file is still built.
    FILE *text = std::fopen(keys.c_str(), "w");
    std::vector<uint8_t> chunk;
    // Must equal the seed main uses for its replay, or the keys sought would not be those stored
    // here.
    uint32_t state = 12345;
    for (int32_t r = 1; r <= records; ++r) {
        uint8_t rec[record_length];
        std::memset(rec, ' ', sizeof rec);
        make_name(state, reinterpret_cast<char *>(rec + 1));
        char qty[16];
        const int n = std::snprintf(qty, sizeof qty, "%10u", next_random(state) % 100000);
        std::memcpy(rec + 11, qty, static_cast<size_t>(n));
        chunk.insert(chunk.end(), rec, rec + record_length);
        if (text) std::fprintf(text, "%.10s\n", reinterpret_cast<const char *>(rec + 1));
        // Records are gathered into writes of about 1 MB: 49,933 records of 21 bytes make
        // 1,048,593 bytes, the first size past the limit. The last record flushes whatever
        // remains.
        if (chunk.size() >= 1 << 20 || r == records) {
            if (pc_write(h, chunk.data(), static_cast<uint32_t>(chunk.size())) !=
                static_cast<int32_t>(chunk.size()))
                return false;
            chunk.clear();
        }
    }
    if (text) std::fclose(text);
    const uint8_t end = 0x1A;
    (void)pc_write(h, &end, 1);
    return pc_close(h) == 0;
}

// An empty index file of the given key, to be built by the library.
bool empty_index(const std::string &name, const char *expression, int key_length, bool numeric) {
    // The first block is the header, naming block 1 as the root and 2 as the number of blocks; the
    // second is the empty root leaf.
    uint8_t header[512] = {};
    D3PUT32(header, 1);
    D3PUT32(header + 4, 2);
    header[12] = static_cast<uint8_t>(key_length);
    // An entry is the key, padded to an even length, plus 8 bytes. NAME gives 10 + 8 = 18 and 504
    // / 18 = 28 keys a block; QTY gives 8 + 8 = 16 and 31 keys.
    header[14] = static_cast<uint8_t>(504 / (key_length + key_length % 2 + 8));
    header[16] = numeric ? 1 : 0;
    header[18] = static_cast<uint8_t>(key_length + key_length % 2 + 8);
    std::memcpy(header + 24, expression, std::strlen(expression));
    uint8_t leaf[512] = {};
    const int h = pc_create(name.c_str());
    if (h < 0) return false;
    const bool ok = pc_write(h, header, 512) == 512 && pc_write(h, leaf, 512) == 512;
    // pc_close stands first so that the handle is closed even when a write failed.
    return pc_close(h) == 0 && ok;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char **argv) {
    const std::string dir = argc > 1 ? argv[1] : ".";
    const std::string dbf = dir + "/BENCH.DBF";
    auto t = std::chrono::steady_clock::now();
    if (!build_file(dbf, dir + "/KEYS.TXT")) {
        std::fprintf(stderr, "cannot build %s\n", dbf.c_str());
        return 1;
    }
    std::printf("data file: %d records (%.2f s to write)\n", records, seconds_since(t));
    if (d4openfile(dbf.c_str()) < 0) return 1;
    const std::string name_ndx = dir + "/NAME.NDX", qty_ndx = dir + "/QTY.NDX";
    // QTY has key length 8 although the field is 10 wide, because a numeric key is stored as an
    // 8-byte double.
    if (!empty_index(name_ndx, "NAME", 10, false) || !empty_index(qty_ndx, "QTY", 8, true)) return 1;
    const index_number by_name = i4openfile(name_ndx.c_str());
    const index_number by_qty = i4openfile(qty_ndx.c_str());
    if (by_name < 0 || by_qty < 0) return 1;

    for (const index_number i : {by_name, by_qty}) {
        t = std::chrono::steady_clock::now();
        if (i4reindex(i) < 0) return 1;
        std::printf("build %-8s %.3f s\n", i == by_name ? "NAME:" : "QTY:", seconds_since(t));
    }
    (void)d4unlock(-1);

    // Seeks of keys that exist, in random order.
    std::vector<std::string> keys;
    uint32_t state = 12345;
    for (int32_t r = 1; r <= records; ++r) {
        // The eleventh byte stays zero and ends the string after the ten letters of make_name. The
        // draw that follows is thrown away to stand for the record's QTY, keeping the replay in
        // step with build_file.
        char k[11] = {};
        make_name(state, k);
        (void)next_random(state);
        // Every 97th name is kept, 10,309 of the 1,000,000.
        if (r % 97 == 0) keys.emplace_back(k);
    }
    for (const bool cold : {true, false}) {
        const int64_t reads = b4reads;
        t = std::chrono::steady_clock::now();
        int found = 0;
        for (const std::string &k : keys) {
            // Dropping the blocks inside the timed loop means the cold figure includes the cost of
            // dropping them.
            if (cold) (void)b4free_all(by_name);
            found += i4seek(by_name, k.c_str()) == 0 ? 1 : 0;
        }
        const double s = seconds_since(t);
        std::printf("seeks %s: %.0f per second, %.2f block reads per seek (%d of %zu found)\n",
                    cold ? "cold" : "warm", keys.size() / s,
                    static_cast<double>(b4reads - reads) / static_cast<double>(keys.size()), found,
                    keys.size());
    }

    t = std::chrono::steady_clock::now();
    int32_t steps = 0;
    // Counts moves, not entries: an index of N entries gives N - 1 steps, as i4top already stands
    // on the first.
    if (i4top(by_name) == 0)
        while (i4skip(by_name, 1) == 1) ++steps;
    std::printf("skips: %.0f per second (%d skips)\n", steps / seconds_since(t), steps);
    (void)d4unlock(-1);

    const int64_t append_reads = b4reads;
    t = std::chrono::steady_clock::now();
    for (int k = 0; k < 10000; ++k) {
        database_entry *e = d4entry();
        // Blanks the whole record first, which also sets the deletion flag in byte 0 to not
        // deleted; NAME then starts at byte 1 and QTY at byte 11.
        std::memset(e->record_buffer, ' ', static_cast<size_t>(e->record_length));
        make_name(state, reinterpret_cast<char *>(e->record_buffer + 1));
        char qty[16];
        std::snprintf(qty, sizeof qty, "%10u", next_random(state) % 100000);
        std::memcpy(e->record_buffer + 11, qty, 10);
        // The lock is released after every append, so locking is part of the measured cost.
        if (d4save(0) != 0 || d4unlock(-1) != 0) return 1;
    }
    std::printf("appends with two indexes: %.0f per second, %.2f block reads per append\n",
                10000 / seconds_since(t), static_cast<double>(b4reads - append_reads) / 10000);
    // A failure while closing also makes the exit status 1.
    return d4closefiles() == 0 ? 0 : 1;
}
