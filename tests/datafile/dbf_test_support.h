// Shared set-up of the data-file tests: the library is set up once per
// process, every test starts and ends with no data file open, in a fresh
// directory of its own.  Error reports wait for a key, so a test that
// expects reports puts that many keys in the queue first and checks that
// they were all taken (a report with no key waiting ends the program under
// the script screen, which fails the test loudly).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "datafile/d4base.h"
#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "datafile/u4lock.h"
#include "platform/pckey.h"
#include "platform/pcscreen.h"
#include "tests/common/dbf_fixture.h"
#include "tests/common/script_run.h"

inline void dbf_push_keys(int n) {
    for (int k = 0; k < n; ++k) pc_key_push(0x1C0D);
}

inline int dbf_drain_keys() {
    int n = 0;
    while (pc_key_waiting()) {
        (void)pc_key_read();
        ++n;
    }
    return n;
}

// Runs body with `reports` keys queued; true when every key was used.
template <class F> bool dbf_reports(int reports, F body) {
    dbf_drain_keys();
    dbf_push_keys(reports);
    body();
    return dbf_drain_keys() == 0;
}

// Runs body in a child process under an empty key script: the first error
// report finds no key and ends the child with the report on its screen.
// The error number shown, or -1 when the child ended without a report.
inline int dbf_first_report(const std::function<void()> &body) {
    const script_result r = run_script(
        [&] {
            body();
            return 0;
        },
        "", "", 20);
    if (r.exit_code != PC_EXIT_SCRIPT_END) return -1;
    for (const std::string &line : r.screen) {
        const size_t at = line.find("Error Number:");
        if (at != std::string::npos) return std::stoi(line.substr(at + 13));
    }
    return -1;
}

class DataFileTest : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        (void)d4startup();
        (void)d4closefiles();
        read_ahead_size = 0;
        dir = dbf_temp_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override {
        dbf_push_keys(4);   // a failing test may leave reports behind
        (void)d4closefiles();
        dbf_drain_keys();
        read_ahead_size = 0;
        dbf_remove_dir(dir);
    }
    std::string path(const std::string &name) const { return dir + "/" + name; }
};

// The table most tests use: C, N with decimals, D and L fields.
inline dbf_fixture dbf_sample(int records) {
    dbf_fixture f;
    f.fields = {{"CHEMID", 'C', 5}, {"NAME", 'C', 20}, {"QTY", 'N', 8, 2},
                {"SEEN", 'D', 8}, {"OK", 'L', 1}};
    for (int k = 1; k <= records; ++k) {
        char id[16], qty[32];
        std::snprintf(id, sizeof id, "%05d", k);
        std::snprintf(qty, sizeof qty, "%d.%02d", k * 3, k % 100);
        f.add({id, "CHEMICAL " + std::to_string(k), qty, "19880101", k % 2 ? "T" : "F"});
    }
    return f;
}

// The bytes of record k (from 1) of a file image.
inline std::string dbf_record_bytes(const std::string &file, int k) {
    const int hl = dbf_stored_header_length(file);
    const int rl = static_cast<uint8_t>(file[10]) | (static_cast<uint8_t>(file[11]) << 8);
    return file.substr(static_cast<size_t>(hl + (k - 1) * rl), static_cast<size_t>(rl));
}

inline std::string dbf_buffer() {
    const database_entry *e = d4entry();
    return e ? std::string(reinterpret_cast<const char *>(e->record_buffer),
                           static_cast<size_t>(e->record_length))
             : std::string();
}
