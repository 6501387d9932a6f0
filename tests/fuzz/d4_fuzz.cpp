// Fuzz target of the data-file reader: any bytes are written as a data file,
// opened, counted, stepped through forwards and backwards, one field read
// and replaced in the first record, a record appended, and the file closed.
// A refused file must come with a numbered report, be left as it was and
// leave nothing open; an opened one must keep its current record inside its
// count.
//
//   d4_fuzz -max_total_time=20 -rss_limit_mb=2048 -timeout=10 \
//       "$(mktemp -d)" "$PWD/tests/fuzz/d4_corpus"
#include <cstdint>
#include <cstdlib>

#include "datafile/d4base.h"
#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "datafile/f4field.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

// Steps through at most this many records each way: enough to cross every
// kind of record a small input holds, few enough to stay fast.
constexpr int STEPS = 64;

void CloseAll() { (void)d4closefiles(); }

void CheckPosition() {
    const record_number count = d4count();
    const record_number current = d4current();
    if (count < 0 || current < 0 || current > count) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::Setup("d4_fuzz", CloseAll);
    if (d4startup() != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 65536) return 0;
    fuzz::WriteFile("FUZZ.DBF", data, size);
    fuzz::StockKeys();
    const database_number db = d4openfile("FUZZ");
    if (db < 0) {
        if (!fuzz::Reported()) std::abort();          // refused without a report
        if (!fuzz::Unchanged("FUZZ.DBF", data, size)) std::abort();   // refused, yet written
        if (d4named("FUZZ.DBF") >= 0) std::abort();   // refused, yet open
        return 0;
    }
    (void)d4choose(db);
    CheckPosition();

    fuzz::StockKeys();
    if (d4first() == 0) {
        for (int i = 0; i < STEPS; ++i) {
            fuzz::StockKeys();
            if (d4step(1) != 0) break;
            CheckPosition();
        }
    }
    fuzz::StockKeys();
    if (d4last() == 0) {
        for (int i = 0; i < STEPS; ++i) {
            fuzz::StockKeys();
            if (d4step(-1) != 0) break;
            CheckPosition();
        }
    }

    // One field, chosen by the input's size, read and replaced in record 1.
    const int16_t fields = f4count();
    fuzz::StockKeys();
    if (fields > 0 && d4fetch(1) == 0) {
        const field_ref f = f4bynumber(static_cast<int16_t>(1 + size % static_cast<size_t>(fields)));
        if (f < 0) std::abort();
        if (f4text(f) == nullptr) std::abort();
        (void)f4value(f);
        (void)f4true(f);
        const double number = 12.5;
        const int16_t truth = 1;
        switch (f4type(f)) {
        case 'C': (void)f4put(f, "FUZZ"); break;
        case 'D': (void)f4put(f, "19950615"); break;
        case 'N': case 'F': (void)f4put(f, &number); break;
        case 'L': (void)f4put(f, &truth); break;
        default: (void)f4put(f, "X"); break;
        }
        fuzz::StockKeys();
        (void)d4save(1);
        CheckPosition();
    }

    // An appended record, counted.
    fuzz::StockKeys();
    const record_number before = d4count();
    if (d4save(0) == 0 && d4count() != before + 1) std::abort();
    CheckPosition();

    fuzz::StockKeys();
    (void)d4closefile();
    if (d4is_open(db)) std::abort();
    return 0;
}
