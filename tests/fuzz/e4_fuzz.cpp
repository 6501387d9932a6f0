// Fuzz target of the expression compiler and evaluator: any text is
// compiled against a small data file and, when it compiles, evaluated on
// one of its records.  A failure must come with a numbered report, the
// selection must survive, and a result must lie inside the work area with
// its zero after it.  Reports wait for a key, so the key queue is kept
// stocked (a full queue drops the surplus); it is never polled, because the
// script screen ends a program that polls an empty script too often.
//
//   e4_fuzz -max_total_time=20 "$(mktemp -d)" "$PWD/tests/fuzz/e4_corpus"
//
// (new inputs go to the first directory, so the seeds in the repository
// stay as they are).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "datafile/d4base.h"
#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "datafile/e4compile.h"
#include "datafile/e4run.h"
#include "datafile/h4pool.h"
#include "platform/pckey.h"

namespace {

database_number fuzz_file = -1;
std::filesystem::path fuzz_dir;

void RemoveDir() {
    (void)d4closefiles();
    std::error_code ec;
    std::filesystem::current_path(fuzz_dir.parent_path(), ec);
    std::filesystem::remove_all(fuzz_dir, ec);
}

// A dBASE III file of the given fields (name, type, length, decimals) and
// records (whole records, flag byte first).
void WriteDbf(const char *path, const std::string &descriptors, int fields,
              int record_length, const std::string &records, int count) {
    std::string h(32, '\0');
    const int header = 32 + 32 * fields + 1;
    h[0] = 3;
    h[1] = 90;
    h[2] = 1;
    h[3] = 1;
    for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<char>((count >> (8 * i)) & 0xFF);
    h[8] = static_cast<char>(header & 0xFF);
    h[9] = static_cast<char>(header >> 8);
    h[10] = static_cast<char>(record_length & 0xFF);
    h[11] = static_cast<char>(record_length >> 8);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << h << descriptors << '\x0D' << records << '\x1A';
}

std::string Field(const char *name, char type, int length, int decimals) {
    std::string d(32, '\0');
    std::memcpy(&d[0], name, std::strlen(name));
    d[11] = type;
    if (type == 'C') {
        d[16] = static_cast<char>(length & 0xFF);
        d[17] = static_cast<char>(length >> 8);
    } else {
        d[16] = static_cast<char>(length);
        d[17] = static_cast<char>(decimals);
    }
    return d;
}

void StockKeys() {
    pc_key_push(0x1C0D);
    pc_key_push(0x1C0D);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    setenv("PCL_SCREEN", "script", 1);
    unsetenv("PCL_SCRIPT");
    fuzz_dir = std::filesystem::temp_directory_path() / ("e4_fuzz." + std::to_string(getpid()));
    std::filesystem::create_directories(fuzz_dir);
    std::filesystem::current_path(fuzz_dir);
    std::atexit(RemoveDir);
    const std::string fields = Field("NAME", 'C', 10, 0) + Field("AMOUNT", 'N', 8, 2) +
                               Field("BORN", 'D', 8, 0) + Field("OK", 'L', 1, 0) +
                               Field("MEMO", 'M', 4, 0) + Field("BIG", 'C', 300, 0);
    const int length = 1 + 10 + 8 + 8 + 1 + 4 + 300;
    std::string r1 = std::string(" SMITH       150.5019910305T    ") + std::string(300, 'b');
    std::string r2 = std::string("*smith          -1        F    ") + std::string(300, ' ');
    r1.resize(length, ' ');
    r2.resize(length, ' ');
    WriteDbf("FUZZ.DBF", fields, 6, length, r1 + r2, 2);
    WriteDbf("OTHER.DBF", Field("CODE", 'N', 4, 0), 1, 5, " 1234", 1);
    (void)d4startup();
    if (d4openfile("OTHER") < 0 || d4fetch(1) != 0) std::abort();
    fuzz_file = d4openfile("FUZZ");
    if (fuzz_file < 0 || d4fetch(1) != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 1000) return 0;
    const std::string text(reinterpret_cast<const char *>(data), size);
    (void)d4choose(fuzz_file);
    (void)d4fetch(1 + static_cast<record_number>(size % 2));   // live or deleted
    StockKeys();
    uint8_t *compiled = nullptr;
    const int16_t n = e4compile(text.c_str(), &compiled);
    if (selected_database != fuzz_file) std::abort();
    if (n < 0) {
        if (e4error() == 0) std::abort();   // a failure is always reported
        return 0;
    }
    if (compiled == nullptr || e4error() != 0) std::abort();
    StockKeys();
    const char *v = e4run(compiled);
    if (selected_database != fuzz_file) std::abort();
    if (v) {
        if (e4error() != 0) std::abort();
        const uint8_t t = e4type();
        const int32_t len = e4length();
        if (t != 'C' && t != 'N' && t != 'D' && t != 'L') std::abort();
        if (len < 0 || len >= expr_work_size || v[len] != 0) std::abort();
    } else if (e4error() == 0 || e4type() != 0xFF) {
        std::abort();
    }
    h4release(compiled);
    return 0;
}
