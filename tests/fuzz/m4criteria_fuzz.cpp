// Fuzz target of the criteria-file reader: any bytes are written as the
// criteria file of the sample's FACILITY.DBF (FACILITY.DAT), the set is
// loaded against it, matched on every record and released.  A match's
// colour is one of the file's own colours; the file is only read.
//
//   m4criteria_fuzz -max_total_time=20 -rss_limit_mb=2048 -timeout=10 \
//       "$(mktemp -d)" "$PWD/tests/fuzz/m4criteria_corpus"
#include <cstdint>
#include <cstdlib>

#include "datafile/d4base.h"
#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "mapview/m4criteria.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

database_number facility = -1;

void CloseAll() {
    criteria_release();
    (void)d4closefiles();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::Setup("m4criteria_fuzz", CloseAll);
    if (d4startup() != 0) std::abort();
    fuzz::CopySample("sample/map/FACILITY.DBF", "FACILITY.DBF");
    fuzz::StockKeys();
    facility = d4openfile("FACILITY.DBF");
    if (facility < 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 4096) return 0;
    fuzz::WriteFile("FACILITY.DAT", data, size);
    (void)d4choose(facility);

    fuzz::StockKeys();
    criteria_load("FACILITY.DBF");
    for (const auto &text : criteria_set.texts)
        if (text[CRITERIA_TEXT] != '\0') std::abort();   // a slot left unterminated

    fuzz::StockKeys();
    if (d4first() == 0) {
        do {
            fuzz::StockKeys();
            const int16_t m = criteria_match();
            if (m == 1) {
                bool own = false;
                for (int16_t c : criteria_set.colors) own = own || c == criteria_colour;
                if (!own) std::abort();
            } else if (criteria_colour != 0) {
                std::abort();
            }
            fuzz::StockKeys();
        } while (d4step(1) == 0);
    }
    criteria_release();
    for (const uint8_t *code : criteria_set.compiled)
        if (code != nullptr) std::abort();                // released, yet compiled

    if (!fuzz::Unchanged("FACILITY.DAT", data, size)) std::abort();   // only read
    return 0;
}
