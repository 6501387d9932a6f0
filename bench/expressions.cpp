// Expression benchmark: evaluations per second of a three-term criteria
// line over 1,000,000 records, the same line on one record (the evaluator
// alone), and compiles per second.  The heap in use is compared before and
// after the evaluation loops: evaluation allocates nothing.
//
//   bench_expressions [records]
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "datafile/d4base.h"
#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "datafile/e4compile.h"
#include "datafile/e4run.h"
#include "datafile/h4pool.h"

namespace {

// Times one fixed criteria line over a generated data file. WriteFile writes the file in a
// temporary directory, and main opens it, compiles the line once and runs four timed stages in
// order: a bare scan, the same scan with one evaluation per record, repeated evaluation on record
// 1, and repeated compiling. The second stage less the first gives the cost of evaluation within a
// scan. Heap use is sampled around the two evaluation stages only, so the compile loop does not
// enter the difference.
const char *const criteria = "CLASS = 'A' .AND. AMOUNT > 100 .OR. .NOT. DELETED()";

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// CLASS C 1, AMOUNT N 8 2, NAME C 20; every seventh record deleted.
void WriteFile(const char *path, int32_t records) {
    std::string h(32, '\0');
    // Three fields give a header of 32 + 96 + 1 = 129 bytes and records of 30 bytes, the first
    // byte being the deletion flag.
    const int fields = 3, header = 32 + 32 * fields + 1, length = 1 + 1 + 8 + 20;
    h[0] = 3;
    // The count goes in low byte first: 1,000,000 is stored as 40 42 0F 00 hex.
    for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<char>((records >> (8 * i)) & 0xFF);
    h[8] = static_cast<char>(header & 0xFF);
    h[9] = static_cast<char>(header >> 8);
    h[10] = static_cast<char>(length);
    auto field = [](const char *name, char type, int len, int dec) {
        std::string d(32, '\0');
        std::memcpy(&d[0], name, std::strlen(name));
        d[11] = type;
        d[16] = static_cast<char>(len);
        d[17] = static_cast<char>(dec);
        return d;
    };
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << h << field("CLASS", 'C', 1, 0) << field("AMOUNT", 'N', 8, 2)
        << field("NAME", 'C', 20, 0) << '\x0D';
    std::string rec(static_cast<size_t>(length), ' ');
    for (int32_t k = 1; k <= records; ++k) {
        rec[0] = k % 7 == 0 ? '*' : ' ';
        rec[1] = static_cast<char>('A' + k % 4);
        char amount[16];
        // AMOUNT runs from 0.00 to 199.90 and repeats every 2000 records; k = 1001 gives 100.10,
        // the first value above 100.
        std::snprintf(amount, sizeof amount, "%8.2f", (k % 2000) / 10.0);
        std::memcpy(&rec[2], amount, 8);
        // Seven characters and a 13-wide number fill the 20 bytes of NAME; the 21st byte written
        // is the terminator, which falls on the string's own end.
        std::snprintf(&rec[10], 21, "RECORD %-13d", k);
        rec.resize(static_cast<size_t>(length));
        out << rec;
    }
    out << '\x1A';
}

}  // namespace

int main(int argc, char **argv) {
    const int32_t records = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / "bench_expressions";
    std::filesystem::create_directories(dir);
    // The file is written and opened by bare name, so the directory must be current before either
    // happens.
    std::filesystem::current_path(dir);
    WriteFile("BENCH.DBF", records);

    (void)d4startup();
    read_ahead_size = 32000;
    if (d4openfile("BENCH") < 0) return 1;
    uint8_t *code = nullptr;
    if (e4compile(criteria, &code) < 0) return 1;

    // Scan alone, then scan with one evaluation per record.
    auto t0 = std::chrono::steady_clock::now();
    int32_t seen = 0;
    for (int rc = d4first(); rc == 0; rc = d4step(1)) ++seen;
    const double scan = Seconds(t0);

    // Taken after the first scan and the compile, so what those two allocated is already in the
    // base figure.
    const size_t heap_before = mallinfo2().uordblks;
    t0 = std::chrono::steady_clock::now();
    int32_t hits = 0, evaluated = 0;
    for (int rc = d4first(); rc == 0; rc = d4step(1)) {
        const char *v = e4run(code);
        if (!v) return 1;
        // A logical result is read as a 16-bit integer; memcpy avoids assuming that the pointer is
        // aligned.
        int16_t truth;
        std::memcpy(&truth, v, 2);
        hits += truth != 0;
        ++evaluated;
    }
    const double scan_eval = Seconds(t0);

    (void)d4fetch(1);
    // Record 1 stays current for the whole loop, so no record movement is timed.
    t0 = std::chrono::steady_clock::now();
    for (int32_t k = 0; k < records; ++k)
        if (!e4run(code)) return 1;
    const double eval_only = Seconds(t0);
    const size_t heap_after = mallinfo2().uordblks;

    const int32_t compiles = records / 10 > 0 ? records / 10 : 1;
    t0 = std::chrono::steady_clock::now();
    for (int32_t k = 0; k < compiles; ++k) {
        uint8_t *c = nullptr;
        if (e4compile(criteria, &c) < 0) return 1;
        // The caller owns each compiled block; without this release the loop would pile up one per
        // pass.
        h4release(c);
    }
    const double compile = Seconds(t0);

    std::printf("expression: %s\n", criteria);
    std::printf("records %d, true on %d\n", evaluated, hits);
    std::printf("scan alone:               %12.0f records/s\n", seen / scan);
    std::printf("scan + evaluation:        %12.0f records/s\n", evaluated / scan_eval);
    // Timer noise can make the difference zero or negative, so it is held to at least 1e-9 s.
    std::printf("evaluation (scan removed):%12.0f evaluations/s\n",
                evaluated / (scan_eval - scan > 1e-9 ? scan_eval - scan : 1e-9));
    std::printf("evaluation on one record: %12.0f evaluations/s\n", records / eval_only);
    std::printf("compilation:              %12.0f compiles/s\n", compiles / compile);
    // Both sizes are made signed first, since an unsigned difference would wrap if the heap had
    // shrunk.
    std::printf("heap in use across the evaluation loops: %+lld bytes\n",
                static_cast<long long>(heap_after) - static_cast<long long>(heap_before));
    h4release(code);
    (void)d4closefiles();
    // The process steps out of the directory before it is removed.
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir);
    return 0;
}
