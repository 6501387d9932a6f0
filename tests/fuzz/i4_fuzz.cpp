// Fuzz target of the index reader: any bytes are written as an index and
// opened for the first of four sound data files of the sample (codes,
// facilities, overlays, printers) it opens for, then sought, skipped both
// ways through the index and through the record layer, and a key added and
// removed again.  A refused index must come with a numbered report and be
// left unopened and as it was; the data file must stay open and selected throughout.
//
//   i4_fuzz -max_total_time=20 -rss_limit_mb=2048 -timeout=10 \
//       "$(mktemp -d)" "$PWD/tests/fuzz/i4_corpus"
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "datafile/d4base.h"
#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "datafile/i4index.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

// The sample's data files, each with an index among the seeds.
constexpr const char *DATA_FILES[] = {"CODE", "FACILITY", "OVERLAYS", "PRINTERS"};
database_number files[4] = {-1, -1, -1, -1};
database_number fuzz_file = -1;   // the one the index opened for
constexpr int32_t SKIP = 40;   // beyond both ends of the sample files' keys

void CloseAll() { (void)d4closefiles(); }

void CheckSelection() {
    if (selected_database != fuzz_file || !d4is_open(fuzz_file)) std::abort();
    const record_number count = d4count();
    const record_number current = d4current();
    if (current < 0 || current > count) std::abort();
}

// The key to look for: a text for character keys, a number otherwise.
const void *Probe(char type, const char *text, double *number) {
    *number = 3.0;
    return type == 'C' ? static_cast<const void *>(text) : number;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::Setup("i4_fuzz", CloseAll);
    if (d4startup() != 0) std::abort();
    for (int k = 0; k < 4; ++k) {
        const std::string name = std::string(DATA_FILES[k]) + ".DBF";
        fuzz::CopySample(("sample/map/" + name).c_str(), name.c_str());
        files[k] = d4openfile(DATA_FILES[k]);
        if (files[k] < 0 || d4count() <= 0) std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 65536) return 0;
    fuzz::WriteFile("FUZZ.NDX", data, size);
    index_number i = -1;
    for (database_number db : files) {
        fuzz_file = db;
        (void)d4choose(fuzz_file);
        fuzz::StockKeys();
        i = i4openfile("FUZZ.NDX");
        CheckSelection();
        if (i >= 0) break;
        if (!fuzz::Reported()) std::abort();   // refused without a report
    }
    if (i < 0) {
        if (!fuzz::Unchanged("FUZZ.NDX", data, size)) std::abort();   // refused, yet written
        if (i4named("FUZZ.NDX") >= 0) std::abort();   // refused, yet open
        return 0;
    }
    const char type = i4type(i);
    const int16_t length = i4keylength(i);
    if ((type != 'C' && type != 'N' && type != 'D') || length < 1 || length > 100) std::abort();

    // Straight on the tree.
    double number = 0.0;
    fuzz::StockKeys();
    (void)i4seek(i, Probe(type, "STORGE", &number));
    fuzz::StockKeys();
    (void)i4skip(i, SKIP);
    fuzz::StockKeys();
    (void)i4skip(i, -SKIP);
    fuzz::StockKeys();
    if (i4top(i) == 0) {
        fuzz::StockKeys();
        (void)i4skip(i, 3);
    }
    fuzz::StockKeys();
    if (i4bottom(i) == 0) {
        fuzz::StockKeys();
        (void)i4skip(i, -3);
    }

    // Through the record layer, in the index's order.
    (void)i4choose(i);
    fuzz::StockKeys();
    (void)d4seek(type == 'D' ? "19950615" : type == 'N' ? "3" : "STORGE");
    CheckSelection();
    for (int32_t n : {1, SKIP, -SKIP, -1}) {
        fuzz::StockKeys();
        (void)d4step(n);
        CheckSelection();
    }

    // A key added for a record beyond the file, and removed again.
    fuzz::StockKeys();
    if (d4fetch(1) == 0) {
        fuzz::StockKeys();
        const void *key = i4key(i);
        if (key != nullptr) {
            uint8_t copy[104] = {};
            std::memcpy(copy, key, type == 'C' ? static_cast<size_t>(length) : 8);
            const int32_t record = d4count() + 1;
            fuzz::StockKeys();
            // A damaged tree (keys out of order) may hide the added key
            // from the removal's search, so only the crash-free run counts.
            (void)I3ADD(i, copy, record);
            fuzz::StockKeys();
            (void)I3REMOVE(i, copy, record);
        }
    }
    CheckSelection();

    fuzz::StockKeys();
    (void)i4unlock(-1);
    fuzz::StockKeys();
    (void)i4closefile(i);
    if (i4is_open(i) && i4named("FUZZ.NDX") >= 0) std::abort();
    (void)i4choose(-1);
    return 0;
}
