// sharing: the costs of the data-file library's safety on shared files.
//
//   bench_sharing [directory] [--records R] [--appends N]
//
// 1. Pack of R records (1,000,000 by default, 40 bytes each, every tenth
//    marked deleted, the first at record 10, so the rollback journal keeps
//    nearly the whole file): the whole pack, and the part of it spent
//    writing and flushing the journal (up to the "journal" step of the
//    pack's seam), so the figure without the journal stands beside it.
// 2. Two programs at once: N appends (20,000 by default) to a 1,000-record
//    file with one index, alone, then while a second program seeks and
//    skips through the same index, unlocking after each call.
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "datafile/d4base.h"
#include "datafile/d4file.h"
#include "datafile/d4pack.h"
#include "datafile/d4record.h"
#include "datafile/i4index.h"
#include "datafile/u4lock.h"
#include "platform/pcfile.h"

namespace {

constexpr int record_length = 40;

using clock_type = std::chrono::steady_clock;

double since(clock_type::time_point t) {
    return std::chrono::duration<double>(clock_type::now() - t).count();
}

void line(const char *text) { (void)pc_write(1, text, static_cast<uint32_t>(std::strlen(text))); }

// A data file of CHEMID (C 6) and SYNONYM (C 33); every `deleted`-th record
// marked deleted (0: none).
bool build(const std::string &name, int32_t records, int deleted) {
    const int h = pc_create(name.c_str());
    if (h < 0) return false;
    std::vector<uint8_t> header(32 + 2 * 32 + 1, 0);
    header[0] = 3;
    header[1] = 90;
    header[2] = 1;
    header[3] = 1;
    D3PUT32(&header[4], records);
    D3PUT16(&header[8], static_cast<int32_t>(header.size()));
    D3PUT16(&header[10], record_length);
    const char *names[2] = {"CHEMID", "SYNONYM"};
    const int lengths[2] = {6, 33};
    for (int k = 0; k < 2; ++k) {
        uint8_t *d = &header[32 + 32 * static_cast<size_t>(k)];
        std::memcpy(d, names[k], std::strlen(names[k]));
        d[11] = 'C';
        d[16] = static_cast<uint8_t>(lengths[k]);
    }
    header.back() = 0x0D;
    bool ok = pc_write(h, header.data(), static_cast<uint32_t>(header.size())) ==
              static_cast<int32_t>(header.size());
    std::vector<uint8_t> chunk;
    for (int32_t r = 1; ok && r <= records; ++r) {
        uint8_t rec[record_length];
        std::memset(rec, ' ', sizeof rec);
        if (deleted > 0 && r % deleted == 0) rec[0] = '*';
        int32_t v = r;
        for (int k = 6; k >= 1; --k) {
            rec[k] = static_cast<uint8_t>('0' + v % 10);
            v /= 10;
        }
        std::memcpy(rec + 7, "SYNONYM OF A CHEMICAL", 21);
        chunk.insert(chunk.end(), rec, rec + record_length);
        if (chunk.size() >= 10000 * record_length || r == records) {
            ok = pc_write(h, chunk.data(), static_cast<uint32_t>(chunk.size())) ==
                 static_cast<int32_t>(chunk.size());
            chunk.clear();
        }
    }
    const uint8_t end = 0x1A;
    ok = ok && pc_write(h, &end, 1) == 1;
    return pc_close(h) == 0 && ok;
}

// An empty index on CHEMID (filled by a rebuild).
bool empty_index(const std::string &name) {
    std::vector<uint8_t> bytes(1024, 0);
    D3PUT32(&bytes[0], 1);
    D3PUT32(&bytes[4], 2);
    D3PUT16(&bytes[12], 6);
    D3PUT16(&bytes[14], 504 / 14);
    D3PUT16(&bytes[18], 14);
    std::memcpy(&bytes[24], "CHEMID", 6);
    const int h = pc_create(name.c_str());
    if (h < 0) return false;
    const bool ok = pc_write(h, bytes.data(), 1024) == 1024;
    return pc_close(h) == 0 && ok;
}

clock_type::time_point journal_at;
void seam(const char *step) {
    if (std::strcmp(step, "journal") == 0) journal_at = clock_type::now();
}

int pack(const std::string &dir, int32_t records) {
    const std::string name = dir + "/PACK.DBF";
    if (!build(name, records, 10)) return 1;
    if (d4openfile(name.c_str()) < 0) return 1;
    d4pack_seam = seam;
    const auto start = clock_type::now();
    if (d4compact() != 0) return 1;
    const double total = since(start);
    const double journal = std::chrono::duration<double>(journal_at - start).count();
    d4pack_seam = nullptr;
    const record_number kept = d4count();
    (void)d4closefiles();
    (void)pc_delete(name.c_str());
    // The pack reads records up to the first deleted one before the journal
    // is written; with it at record 10 that reading is negligible.
    char text[300];
    std::snprintf(text, sizeof text,
                  "pack of %d records (%d kept): %.3f s with the journal; journal %.3f s; "
                  "%.3f s without it\n",
                  records, kept, total, journal, total - journal);
    line(text);
    return 0;
}

// Appends n records; the appends per second, or -1.
double appends(const std::string &dir, int n, int first) {
    if (d4openfile((dir + "/SHARE.DBF").c_str()) < 0) return -1;
    if (i4openfile((dir + "/SHARE.NDX").c_str()) < 0) return -1;
    const auto start = clock_type::now();
    for (int k = 0; k < n; ++k) {
        uint8_t *b = d4entry()->record_buffer;
        std::memset(b, ' ', record_length);
        char id[16];
        std::snprintf(id, sizeof id, "%06d", (first + k) % 1000000);
        std::memcpy(b + 1, id, 6);
        b[7] = 'X';
        if (d4save(0) != 0 || d4unlock(-1) != 0) return -1;
    }
    const double s = since(start);
    (void)d4closefiles();
    return n / s;
}

// Seeks the second program has made, in memory shared with it.
volatile int64_t *reader_seeks = nullptr;

// The second program: seeks and skips until it is stopped.
[[noreturn]] void reader(const std::string &dir, int ready) {
    if (d4openfile((dir + "/SHARE.DBF").c_str()) < 0 ||
        i4openfile((dir + "/SHARE.NDX").c_str()) < 0)
        _exit(2);
    std::mt19937 rng(7);
    (void)!write(ready, "r", 1);
    for (;;) {
        char key[8];
        std::snprintf(key, sizeof key, "%06d", static_cast<int>(1 + rng() % 1000));
        if (d4seek(key) < 0) _exit(3);
        for (int k = 0; k < 3; ++k)
            if (d4step(1) < 0) _exit(4);
        if (d4unlock(-1) != 0) _exit(5);
        *reader_seeks = *reader_seeks + 1;
    }
}

int two_programs(const std::string &dir, int n) {
    if (!build(dir + "/SHARE.DBF", 1000, 0) || !empty_index(dir + "/SHARE.NDX")) return 1;
    if (d4openfile((dir + "/SHARE.DBF").c_str()) < 0) return 1;
    const index_number i = i4openfile((dir + "/SHARE.NDX").c_str());
    if (i < 0 || i4reindex(i) != 0) return 1;
    (void)d4closefiles();
    const double alone = appends(dir, n, 100000);
    int pipefd[2];
    if (pipe(pipefd) != 0) return 1;
    void *shared = mmap(nullptr, sizeof(int64_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return 1;
    reader_seeks = static_cast<volatile int64_t *>(shared);
    *reader_seeks = 0;
    const pid_t pid = fork();
    if (pid == 0) reader(dir, pipefd[1]);
    char c;
    if (read(pipefd[0], &c, 1) != 1) return 1;
    const int64_t seeks_before = *reader_seeks;
    const auto start = clock_type::now();
    const double together = appends(dir, n, 200000);
    const double seconds = since(start);
    const int64_t seeks = *reader_seeks - seeks_before;
    kill(pid, SIGKILL);
    int status = 0;
    (void)waitpid(pid, &status, 0);
    char text[300];
    std::snprintf(text, sizeof text,
                  "appends (one index, unlocking after each): %.0f/s alone, %.0f/s while "
                  "another program seeks and skips (%lld seeks of 3 steps each, %.0f/s)\n",
                  alone, together, static_cast<long long>(seeks), seeks / seconds);
    line(text);
    return alone > 0 && together > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
    std::string dir = ".";
    int32_t records = 1000000;
    int n = 20000;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--records") == 0 && k + 1 < argc) records = std::stoi(argv[++k]);
        else if (std::strcmp(argv[k], "--appends") == 0 && k + 1 < argc) n = std::stoi(argv[++k]);
        else dir = argv[k];
    }
    (void)d4startup();
    if (pack(dir, records) != 0) {
        line("sharing: the pack failed\n");
        return 1;
    }
    if (two_programs(dir, n) != 0) {
        line("sharing: the two programs failed\n");
        return 1;
    }
    return 0;
}
