// Record navigation and writing in record-number order.
#include <cstring>
#include <fstream>
#include <functional>

#include "datafile/d4pack.h"
#include "datafile/f4field.h"
#include "datafile/i4index.h"
#include "platform/pcclock.h"
#include "tests/common/ndx_fixture.h"
#include "tests/datafile/dbf_test_support.h"

namespace {

using D4Record = DataFileTest;

// An out-of-range fetch still changes the buffer: it becomes 43 blanks, one whole record (the
// delete flag plus fields of 5, 20, 8, 8 and 1), while d4current() goes on giving 3. With four
// records, 0, 5 and -1 are the values just below, just above and negative.
TEST_F(D4Record, FetchOutOfRangeBlanksAndKeepsTheCurrentRecord) {
    const dbf_fixture f = dbf_sample(4);
    ASSERT_TRUE(f.write(path("S.DBF")));
    ASSERT_GE(d4openfile(path("S.DBF").c_str()), 0);
    ASSERT_EQ(d4fetch(3), 0);
    EXPECT_EQ(dbf_buffer(), f.records[2]);
    EXPECT_EQ(d4current(), 3);
    for (record_number n : {0, 5, -1}) {
        EXPECT_EQ(d4fetch(n), fetch_missing) << n;
        EXPECT_EQ(dbf_buffer(), std::string(43, ' '));
        EXPECT_EQ(d4current(), 3);
    }
}

TEST_F(D4Record, StepsInRecordNumberOrder) {
    const dbf_fixture f = dbf_sample(5);
    ASSERT_TRUE(f.write(path("S.DBF")));
    ASSERT_GE(d4openfile(path("S.DBF").c_str()), 0);
    // Each row: the call, its result, the current record after it (-1 past
    // the end), in sequence from the open.
    struct row { const char *what; int (*call)(); int result; record_number current; };
    // The rows share one open file, so each starts from the position the row before left;
    // inserting, removing or moving a row changes what the later ones expect. Past the end counts
    // as one beyond the last record, here 6: step -1 from there gives 5 and step -3 gives 3. A
    // step that would pass the top stops on record 1 and reports move_top.
    const row rows[] = {
        {"step 1 after open reads record 2", [] { return d4step(1); }, 0, 2},
        {"step 0 stays", [] { return d4step(0); }, 0, 2},
        {"step 2", [] { return d4step(2); }, 0, 4},
        {"step 1 to the last", [] { return d4step(1); }, 0, 5},
        {"step 1 past the end", [] { return d4step(1); }, move_end, -1},
        {"step -1 after the end reads the last", [] { return d4step(-1); }, 0, 5},
        {"step -10 passes the top", [] { return d4step(-10); }, move_top, 1},
        {"step -1 on the first", [] { return d4step(-1); }, move_top, 1},
        {"last", [] { return d4last(); }, 0, 5},
        {"first", [] { return d4first(); }, 0, 1},
        {"step 4", [] { return d4step(4); }, 0, 5},
        {"step 3 past the end", [] { return d4step(3); }, move_end, -1},
        {"step -3 after the end", [] { return d4step(-3); }, 0, 3},
    };
    for (const row &r : rows) {
        EXPECT_EQ(r.call(), r.result) << r.what;
        EXPECT_EQ(d4entry()->current_record, r.current) << r.what;
        // Running off the end also blanks the buffer, so no bytes of the last record stay behind;
        // a step stopped at the top has record 1 loaded.
        const std::string want = r.current > 0 ? f.records[static_cast<size_t>(r.current - 1)]
                                               : std::string(43, ' ');
        EXPECT_EQ(dbf_buffer(), want) << r.what;
    }
    EXPECT_EQ(d4current(), 3);
}

// The largest forward step from past the end stays a forward step, in
// record-number order and in key order alike.
TEST_F(D4Record, LargestStepAfterTheEndRunsOffTheEnd) {
    // The second pass goes on with the same open file, adding an index on CHEMID. The ids are
    // zero-padded and rise with the record number, so key order equals record order and both
    // passes can expect the same results.
    const dbf_fixture f = dbf_sample(3);
    ASSERT_TRUE(f.write(path("S.DBF")));
    ASSERT_GE(d4openfile(path("S.DBF").c_str()), 0);
    for (bool indexed : {false, true}) {
        if (indexed) {
            ndx_fixture n;
            n.key_length = 5;
            n.expression = "CHEMID";
            // Byte 0 of a record is the delete flag, so the five CHEMID characters start at offset
            // 1.
            for (int k = 1; k <= 3; ++k) n.add(f.records[static_cast<size_t>(k - 1)].substr(1, 5), k);
            ASSERT_TRUE(n.write(path("S.NDX")));
            ASSERT_GE(i4openfile(path("S.NDX").c_str()), 0);
        }
        ASSERT_EQ(d4last(), 0) << indexed;
        ASSERT_EQ(d4step(1), move_end) << indexed;
        // From past the end of three records the position counts as 4, and 4 + INT32_MAX does not
        // fit in 32 bits. A sum that wrapped negative would come out as a move to the top instead
        // of move_end.
        EXPECT_EQ(d4step(INT32_MAX), move_end) << indexed;
        EXPECT_EQ(d4entry()->current_record, -1) << indexed;
        EXPECT_EQ(d4step(INT32_MIN), move_top) << indexed;
        EXPECT_EQ(d4current(), 1) << indexed;
    }
}

TEST_F(D4Record, EmptyFileHasNoFirstOrLast) {
    ASSERT_TRUE(dbf_sample(0).write(path("E.DBF")));
    ASSERT_GE(d4openfile(path("E.DBF").c_str()), 0);
    // With no records there is no top to stop on, so even the backward step gives move_end. The
    // entry's current_record holds -1 in this state, while d4current() gives 0.
    EXPECT_EQ(d4first(), move_end);
    EXPECT_EQ(d4last(), move_end);
    EXPECT_EQ(d4entry()->current_record, -1);
    EXPECT_EQ(d4current(), 0);
    EXPECT_EQ(d4step(1), move_end);
    EXPECT_EQ(d4step(-1), move_end);
}

TEST_F(D4Record, AppendWritesRecordEndByteAndCount) {
    const dbf_fixture empty = dbf_sample(0);
    ASSERT_TRUE(empty.write(path("A.DBF")));
    ASSERT_GE(d4openfile(path("A.DBF").c_str()), 0);
    const dbf_fixture one = dbf_sample(1);
    // The buffer is filled with the full 43-byte record, delete flag included, because the save
    // writes it as it stands.
    std::memcpy(d4buffer(), one.records[0].data(), 43);
    ASSERT_EQ(d4save(0), 0);
    EXPECT_EQ(d4current(), 1);
    EXPECT_EQ(dbf_slurp(path("A.DBF")), one.bytes()) << "record, 1Ah and count 1; date at close";

    const dbf_fixture three = dbf_sample(3);
    std::memcpy(d4buffer(), three.records[1].data(), 43);
    // The count is 1 here, so 99 names no stored record and the save becomes record 2; the
    // negative number below adds record 3 in the same way.
    ASSERT_EQ(d4save(99), 0) << "beyond the count appends";
    std::memcpy(d4buffer(), three.records[2].data(), 43);
    ASSERT_EQ(d4save(-4), 0);
    EXPECT_EQ(d4count(), 3);
    // The whole-file comparison has to come before the close, which puts today's date in the
    // header and so makes the bytes differ from the fixture's.
    EXPECT_EQ(dbf_slurp(path("A.DBF")), three.bytes());
    // The header lock of the appends was given back.
    EXPECT_EQ(d4entry()->lock_state, lock_none);

    ASSERT_EQ(d4closefile(), 0);
    pc_date today;
    pc_getdate(&today);
    const std::string b = dbf_slurp(path("A.DBF"));
    // Header bytes 1 to 3 hold year, month and day, the year as an offset from 1900: 2025 is
    // stored as 125. The casts keep values above 127 from comparing as negative chars.
    EXPECT_EQ(static_cast<uint8_t>(b[1]), static_cast<uint8_t>(today.year - 1900));
    EXPECT_EQ(static_cast<uint8_t>(b[2]), today.month);
    EXPECT_EQ(static_cast<uint8_t>(b[3]), today.day);
}

TEST_F(D4Record, RewriteWritesTheBufferInPlace) {
    dbf_fixture f = dbf_sample(3);
    ASSERT_TRUE(f.write(path("W.DBF")));
    ASSERT_GE(d4openfile(path("W.DBF").c_str()), 0);
    // The fetch loads the other fields, so that the save, which writes the whole record, changes
    // nothing but NAME.
    ASSERT_EQ(d4fetch(2), 0);
    const field_ref name = f4byname("NAME");
    ASSERT_EQ(f4put(name, "CHANGED"), 0);
    ASSERT_EQ(d4save(2), 0);
    EXPECT_EQ(d4current(), 2);
    // NAME starts at offset 6, after the flag and the five bytes of CHEMID, and is padded with
    // blanks to its full 20; the expected image must carry that padding too.
    f.records[1].replace(6, 20, "CHANGED             ");
    EXPECT_EQ(dbf_slurp(path("W.DBF")), f.bytes());
    // Without indexes an unchanged record is written again (no error, same bytes).
    ASSERT_EQ(d4save(2), 0);
    EXPECT_EQ(dbf_slurp(path("W.DBF")), f.bytes());
}

TEST_F(D4Record, CountComesFromTheFileLength) {
    const dbf_fixture f = dbf_sample(2);
    ASSERT_TRUE(f.write(path("G.DBF")));
    ASSERT_GE(d4openfile(path("G.DBF").c_str()), 0);
    EXPECT_EQ(d4count(), 2);
    // Another program appends a record (over the end byte).
    {
        // Opening for both reading and writing keeps the existing contents. The write starts where
        // the end byte stood, and the header's count is left at 2, so a d4count() of 3 can only
        // come from the length. The block's end closes the stream, which flushes the record before
        // the count is taken.
        std::fstream out(path("G.DBF"), std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(f.header_length() + 2 * f.record_length());
        const std::string extra = dbf_sample(3).records[2] + "\x1A";
        out.write(extra.data(), static_cast<std::streamsize>(extra.size()));
    }
    EXPECT_EQ(d4count(), 3);
    ASSERT_EQ(d4fetch(3), 0);
    EXPECT_EQ(dbf_buffer(), dbf_sample(3).records[2]);
}

TEST_F(D4Record, NoSelectionAndNoIndex) {
    // These two give their results without a report: no key is queued here, and a report would end
    // the program.
    EXPECT_EQ(d4count(), -1);
    EXPECT_EQ(d4current(), 0);
    const struct { const char *what; int (*call)(); } calls[] = {
        {"fetch", [] { return d4fetch(1); }}, {"first", [] { return d4first(); }},
        {"last", [] { return d4last(); }},    {"step", [] { return d4step(1); }},
        {"seek", [] { return d4seek("X"); }}, {"save", [] { return d4save(0); }},
    };
    for (const auto &c : calls) {
        int rc = 0;
        // One key is queued for each call, so a call that reports nothing leaves it over and fails
        // the check.
        EXPECT_TRUE(dbf_reports(1, [&] { rc = c.call(); })) << c.what;
        EXPECT_EQ(rc, -1) << c.what;
    }
    ASSERT_TRUE(dbf_sample(2).write(path("N.DBF")));
    ASSERT_GE(d4openfile(path("N.DBF").c_str()), 0);
    int rc = 0;
    EXPECT_TRUE(dbf_reports(1, [&] { rc = d4seek("00001"); })) << "seek without an index: 380";
    EXPECT_EQ(rc, -1);
}

TEST_F(D4Record, ReportsCarryTheirErrorNumbers) {
    ASSERT_TRUE(dbf_sample(2).write(path("N.DBF")));
    const std::string n = path("N.DBF");
    // Each body runs in a child process, so the file opened by the last case is not open in this
    // one and the cases do not affect each other.
    const struct { const char *what; std::function<void()> body; int error; } cases[] = {
        {"fetch with nothing open", [] { (void)d4fetch(1); }, 240},
        {"save with nothing open", [] { (void)d4save(0); }, 240},
        {"seek without an index", [&] { (void)d4openfile(n.c_str()); (void)d4seek("1"); }, 380},
    };
    for (const auto &c : cases) EXPECT_EQ(dbf_first_report(c.body), c.error) << c.what;
}

TEST_F(D4Record, FetchHoldsOneRecordLock) {
    ASSERT_TRUE(dbf_sample(3).write(path("L.DBF")));
    ASSERT_GE(d4openfile(path("L.DBF").c_str()), 0);
    ASSERT_EQ(d4fetch(2), 0);
    // The entry keeps a single locked record number, and the second fetch replaces 2 with 3.
    EXPECT_EQ(d4entry()->locked_record, 2);
    ASSERT_EQ(d4fetch(3), 0);
    EXPECT_EQ(d4entry()->locked_record, 3);
}

// What the library writes reads back the same through readers it did not
// write: Python's dbfread and Perl's dbf_dump.
TEST_F(D4Record, OtherReadersSeeAppendsAndRewrites) {
    ASSERT_TRUE(dbf_sample(0).write(path("X.DBF")));
    ASSERT_GE(d4openfile(path("X.DBF").c_str()), 0);
    const field_ref id = f4byname("CHEMID"), name = f4byname("NAME"), qty = f4byname("QTY"),
                    seen = f4byname("SEEN"), ok = f4byname("OK");
    for (int k = 1; k <= 4; ++k) {
        // Blanking all 43 bytes clears the previous record's fields and sets the delete flag to a
        // space, which marks the record as live.
        std::memset(d4buffer(), ' ', 43);
        const std::string idt = "0000" + std::to_string(k);
        const std::string nm = "NAME " + std::to_string(k);
        const double q = k * 1.25;
        const int16_t truth = static_cast<int16_t>(k % 2);
        ASSERT_EQ(f4put(id, idt.c_str()), 0);
        ASSERT_EQ(f4put(name, nm.c_str()), 0);
        ASSERT_EQ(f4put(qty, &q), 0);
        ASSERT_EQ(f4put(seen, "19991231"), 0);
        ASSERT_EQ(f4put(ok, &truth), 0);
        ASSERT_EQ(d4save(0), 0);
    }
    ASSERT_EQ(d4fetch(3), 0);
    ASSERT_EQ(f4put(name, "REWRITTEN"), 0);
    ASSERT_EQ(d4save(3), 0);
    ASSERT_EQ(d4mark_deleted(2), 0);
    // The close must come before the readers run, since it stores the date that the first line of
    // the Python output shows.
    ASSERT_EQ(d4closefile(), 0);

    const std::string py =
        "import dbfread\n"
        "t = dbfread.DBF('" + path("X.DBF") + "', load=True)\n"
        "print(len(t.records), len(t.deleted), t.date.isoformat())\n"
        "for r in t.records: print(r['CHEMID'], r['NAME'], r['QTY'], r['SEEN'], r['OK'])\n"
        "for r in t.deleted: print('DELETED', r['CHEMID'])\n";
    dbf_spit(path("read.py"), py);
    int status = 0;
    // Error output is merged in, so a reader that fails shows its message in the assertion.
    const std::string out = dbf_run("/usr/bin/python3 " + path("read.py") + " 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    pc_date today;
    pc_getdate(&today);
    char iso[16];
    std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", today.year, today.month, today.day);
    // Four appends less one deletion give 3 live records and 1 deleted. QTY is k * 1.25, so record
    // 3 shows 3.75 and record 4 shows 5.0; OK is true for odd k. Record 3 keeps its other values
    // after the rewrite of NAME.
    EXPECT_EQ(out, "3 1 " + std::string(iso) + "\n"
                   "00001 NAME 1 1.25 1999-12-31 True\n"
                   "00003 REWRITTEN 3.75 1999-12-31 True\n"
                   "00004 NAME 4 5.0 1999-12-31 False\n"
                   "DELETED 00002\n");

    const std::string dump = dbf_run("dbf_dump " + path("X.DBF") + " 2>&1", &status);
    ASSERT_EQ(status, 0) << dump;
    // This reader prints the same values in its own form: 5 instead of 5.0, the date as stored,
    // and 1 or 0 for the logical field.
    EXPECT_EQ(dump, "00001:NAME 1:1.25:19991231:1\n"
                    "00003:REWRITTEN:3.75:19991231:1\n"
                    "00004:NAME 4:5:19991231:0\n") << "deleted records are not dumped";
}

}  // namespace
