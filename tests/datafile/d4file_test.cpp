// Data file format, open and close.
#include <cstring>
#include <filesystem>
#include <functional>

#include "datafile/d4cache.h"
#include "datafile/f4field.h"
#include "platform/pcclock.h"
#include "platform/pcfile.h"
#include "tests/datafile/dbf_test_support.h"

namespace {

using D4File = DataFileTest;

TEST_F(D4File, OpensFieldsRecordLengthAndBlankBuffer) {
    // The version byte is kept in the entry's header but does not decide whether the file opens;
    // even 0x00 and 0xFF are accepted.
    for (uint8_t version : {uint8_t{0x03}, uint8_t{0x83}, uint8_t{0x30}, uint8_t{0x00},
                            uint8_t{0xFF}}) {
        dbf_fixture f = dbf_sample(3);
        f.version = version;
        ASSERT_TRUE(f.write(path("SAMPLE.DBF")));
        const database_number n = d4openfile(path("SAMPLE.DBF").c_str());
        ASSERT_GE(n, 0) << "version " << int(version);
        const database_entry *e = d4entry();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(selected_database, n);
        EXPECT_EQ(e->field_count, 5);
        // The leading 1 is the deletion flag, which is part of the record but not of any field;
        // the sum is 43.
        EXPECT_EQ(e->record_length, 1 + 5 + 20 + 8 + 8 + 1);
        // No record is current until a fetch or a save makes one so.
        EXPECT_EQ(e->current_record, 0);
        EXPECT_EQ(e->header[0], version);
        // Offsets count from the start of the record, where byte 0 is the flag. Each one is the
        // previous offset plus the previous length: 1 + 5 = 6, 6 + 20 = 26, 26 + 8 = 34, 34 + 8 =
        // 42.
        const struct { const char *name; char type; int length, decimals, offset; } want[] = {
            {"CHEMID", 'C', 5, 0, 1}, {"NAME", 'C', 20, 0, 6}, {"QTY", 'N', 8, 2, 26},
            {"SEEN", 'D', 8, 0, 34}, {"OK", 'L', 1, 0, 42}};
        for (int k = 0; k < 5; ++k) {
            const field_descriptor &d = e->fields[k];
            EXPECT_STREQ(d.name, want[k].name);
            EXPECT_EQ(d.type, want[k].type);
            EXPECT_EQ(d.length, want[k].length);
            EXPECT_EQ(d.decimals, want[k].decimals);
            EXPECT_EQ(d.offset, want[k].offset);
        }
        EXPECT_EQ(dbf_buffer(), std::string(43, ' '));
        // The buffer has one byte more than the record, and the NUL there ends the text of the
        // last field.
        EXPECT_EQ(e->record_buffer[43], '\0');
        EXPECT_EQ(d4count(), 3);
        EXPECT_EQ(d4closefile(), 0);
    }
}

TEST_F(D4File, LengthRepairMendsOnlyWhatACutOffWriteLeaves) {
    // What an append or a write cut off midway can leave: the file and the
    // header count disagree by less than two records.
    const struct { const char *what; int records; std::string tail; int64_t count; int64_t want_records; bool end; } cases[] = {
        {"uncounted appended record: cut back", 5, "", 4, 4, true},
        {"uncounted record, no end byte", 5, "", 4, 4, false},
        {"counted record cut short: completed", 3, "XYZ", 4, 4, false},
        {"exact length, no end byte: left alone", 3, "", 3, 3, false},
        {"one byte more: left alone", 3, "", 3, 3, true},
        {"a part record after the count: left alone", 3, "XYZ", 3, 3, false},
        {"header only", 0, "", 0, 0, false},
    };
    for (const auto &c : cases) {
        dbf_fixture f = dbf_sample(c.records);
        f.header_count = c.count;
        f.end_byte = c.end;
        // The tail goes behind whatever the fixture writes, so "XYZ" stands for the first three
        // bytes of a record that was never finished.
        std::string bytes = f.bytes() + c.tail;
        dbf_spit(path("R.DBF"), bytes);
        ASSERT_GE(d4openfile(path("R.DBF").c_str()), 0) << c.what;
        EXPECT_EQ(d4count(), c.want_records) << c.what;
        ASSERT_EQ(d4closefile(), 0);
        const std::string after = dbf_slurp(path("R.DBF"));
        // The repaired size is header, counted records and one byte. With a 193-byte header and
        // four records of 43 bytes that is 193 + 172 + 1 = 366.
        const size_t repaired = static_cast<size_t>(f.header_length() + c.count * f.record_length() + 1);
        // Where the count equals the whole records present, the open must not touch the length,
        // even with an end byte missing or a few bytes too many.
        if (c.records == c.count) {
            EXPECT_EQ(after.size(), bytes.size()) << c.what;
        } else {
            ASSERT_EQ(after.size(), repaired) << c.what;
            EXPECT_EQ(after.substr(0, std::min(after.size(), bytes.size())),
                      bytes.substr(0, std::min(after.size(), bytes.size())));
            // Only the completed case gets here: 193 + 3 * 43 + 3 = 325 bytes grow to 366, and the
            // 41 added bytes are NUL.
            for (size_t k = bytes.size(); k < after.size(); ++k) EXPECT_EQ(after[k], '\0');
        }
    }
}

TEST_F(D4File, RefusedHeadersLeaveTheFileUntouched) {
    // One damaged byte (or field) of a sound 100-record file per case.
    const std::string good = dbf_sample(100).bytes();
    // Each pair is a file offset and the byte to put there, applied to a fresh copy of the sound
    // file. Header numbers are stored low byte first: the count at 4 to 7, the header length at 8
    // and 9, the record length at 10 and 11.
    auto damaged = [&](std::initializer_list<std::pair<int, int>> bytes) {
        std::string b = good;
        for (const auto &[at, value] : bytes) b[static_cast<size_t>(at)] = static_cast<char>(value);
        return b;
    };
    // Descriptor k starts at 32 + 32k: type at +11, length at +16.
    const int qty = 32 + 2 * 32, seen = 32 + 3 * 32, chemid = 32;
    dbf_fixture huge = dbf_sample(2);
    huge.header_count = 100000000;                                    // 4.3e9 bytes
    dbf_fixture cut;
    cut.fields = {{"ONE", 'C', 4}, {"TWO", 'C', 4}};
    std::string cut_bytes = cut.bytes();   // the second descriptor cut short
    // The header length becomes 84, which leaves the second descriptor 20 of its 32 bytes. The
    // file is cut to the same 84 bytes, so the header can be read in full and the descriptor is
    // what fails.
    cut_bytes[8] = static_cast<char>(32 + 32 + 20);
    cut_bytes[9] = 0;
    cut_bytes.resize(32 + 32 + 20);
    // Counts of 98 and 102 are off by two whole records, just outside what the length repair
    // mends. The date row also raises the record length to 44, so that the fields' sum still
    // agrees and only the date's length is wrong.
    const struct { const char *what; std::string bytes; } cases[] = {
        {"negative count", damaged({{4, 0xFF}, {5, 0xFF}, {6, 0xFF}, {7, 0xFF}})},
        {"count 0 of 100 records", damaged({{4, 0}})},
        {"count 98 of 100 records", damaged({{4, 98}})},
        {"count 102 of 100 records", damaged({{4, 102}})},
        {"count 50,000,000", damaged({{4, 0x80}, {5, 0xF0}, {6, 0xFA}, {7, 0x02}})},
        {"count past 2 GB", huge.bytes()},
        {"short file", std::string("\x03\x5A\x01", 3)},
        {"header length above 32767", damaged({{8, 0x01}, {9, 0x80}})},
        {"header not readable", damaged({{8, 0x00}, {9, 0x7F}})},
        {"header length below 32", damaged({{8, 8}, {9, 0}})},
        {"header length 33", damaged({{8, 33}, {9, 0}})},
        {"header length one descriptor short", damaged({{8, 193 - 32}})},
        {"terminator missing", damaged({{192, 0x20}})},
        {"stray 0Dh in the descriptors", damaged({{qty, 0x0D}})},
        {"field length 0", damaged({{qty + 16, 0}})},
        {"field length 255", damaged({{qty + 16, 255}})},
        {"character length 0", damaged({{chemid + 16, 0}})},
        {"date length 9", damaged({{seen + 16, 9}, {10, 44}})},
        {"type not a letter", damaged({{qty + 11, 0}})},
        {"record length not the fields' sum", damaged({{10, 44}})},
        {"descriptor cut by the header length", cut_bytes},
    };
    for (const auto &c : cases) {
        dbf_spit(path("BAD.DBF"), c.bytes);
        read_ahead_size = -60;
        // The start value differs from -1, so the check below proves that the call returned it.
        database_number n = 0;
        EXPECT_TRUE(dbf_reports(1, [&] { n = d4openfile(path("BAD.DBF").c_str()); })) << c.what;
        EXPECT_EQ(n, -1) << c.what;
        // The whole file is compared, which shows that neither the length repair nor a header
        // update ran before the refusal.
        EXPECT_TRUE(dbf_slurp(path("BAD.DBF")) == c.bytes) << c.what;
        EXPECT_EQ(newest_database, -1) << c.what;
        EXPECT_EQ(selected_database, -1) << c.what;
        EXPECT_EQ(read_ahead_size, -60) << "a failed open keeps the setting: " << c.what;
    }
    // Here the error number itself is checked, for one of the damaged headers; the loop only asks
    // that something is reported.
    EXPECT_EQ(dbf_first_report([&] {
                  dbf_spit(path("BAD.DBF"), damaged({{qty + 16, 0}}));
                  (void)d4openfile(path("BAD.DBF").c_str());
              }),
              200);
    // The header lock was given back: a second handle can take it.
    const int h = pc_open(path("BAD.DBF").c_str(), PC_READ_WRITE);
    ASSERT_GE(h, 0);
    EXPECT_EQ(pc_lock(h, lock_base, 1), 0);
    pc_close(h);
}

TEST_F(D4File, RecordLengthLimitAndDescriptorBounds) {
    dbf_fixture at_limit;
    // With the flag byte this makes 32767, the longest record the open accepts.
    at_limit.fields = {{"BIG", 'C', 32766}};
    at_limit.add({"A"});
    ASSERT_TRUE(at_limit.write(path("LIMIT.DBF")));
    ASSERT_GE(d4openfile(path("LIMIT.DBF").c_str()), 0);
    EXPECT_EQ(d4entry()->record_length, 32767);
    ASSERT_EQ(d4fetch(1), 0);
    EXPECT_EQ(dbf_buffer().substr(0, 2), " A");
    ASSERT_EQ(d4closefile(), 0);

    dbf_fixture over;
    // Each field would be acceptable alone, but 32000 + 767 + 1 = 32768 is one byte over the
    // limit.
    over.fields = {{"BIG", 'C', 32000}, {"MORE", 'C', 767}};
    ASSERT_TRUE(over.write(path("OVER.DBF")));
    database_number n = 0;
    EXPECT_TRUE(dbf_reports(1, [&] { n = d4openfile(path("OVER.DBF").c_str()); }));
    EXPECT_EQ(n, -1);

    // An 11-byte stored name without a NUL is still a terminated name.
    dbf_fixture full;
    // The name fills all 11 bytes of its place in the descriptor. The entry keeps the first ten
    // characters and a NUL, and the lookup then finds the field by those ten in either case.
    full.fields = {{"ABCDEFGHIJK", 'C', 3}};
    ASSERT_TRUE(full.write(path("FULL.DBF")));
    ASSERT_GE(d4openfile(path("FULL.DBF").c_str()), 0);
    EXPECT_STREQ(d4entry()->fields[0].name, "ABCDEFGHIJ");
    EXPECT_GE(f4byname("abcdefghij"), 0);
}

TEST_F(D4File, NamesAreNormalisedAndComparedWhole) {
    ASSERT_TRUE(dbf_sample(1).write(path("ONE.DBF")));
    ASSERT_TRUE(dbf_sample(1).write(path("TWO.DBF")));
    const database_number one = d4openfile(path("ONE.DBF").c_str());
    // Without an extension the open looks for TWO.DBF.
    const database_number two = d4openfile(path("TWO").c_str());
    ASSERT_GE(one, 0);
    ASSERT_GE(two, 0);
    ASSERT_NE(one, two);
    EXPECT_EQ(selected_database, two);
    // Opening again returns the same number and does not select it, nor
    // use up the read-ahead setting.
    read_ahead_size = -10;
    EXPECT_EQ(d4openfile(path("ONE.DBF").c_str()), one);
    EXPECT_EQ(selected_database, two);
    EXPECT_EQ(read_ahead_size, -10);
    // Opening a file that was already open did not use up the setting, so it has to be cleared
    // here or the next real open would take it.
    read_ahead_size = 0;

    std::string upper = path("ONE.DBF");
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF, which a plain char can hold.
    for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(d4named(upper.c_str()), one);
    std::string lower = path("one");
    EXPECT_EQ(d4named(lower.c_str()), one);
    // Trailing blanks do not count in a name, while a blank followed by more text does.
    EXPECT_EQ(d4named((path("ONE.DBF") + "   ").c_str()), one);
    EXPECT_EQ(d4named((path("ONE.DBF") + " X").c_str()), -1) << "no cut at the first blank";
    EXPECT_EQ(d4named("ONE.DBF"), -1) << "a name without the directory is another name";
    // Another spelling of the same file is the same open file.
    const std::string other = dir + "/./one.dbf";
    EXPECT_EQ(d4named(other.c_str()), -1);
    // The name lookup fails on this spelling, yet the open recognises the file itself and returns
    // the number it already has. Two entries for one file would each keep their own count and
    // block.
    EXPECT_EQ(d4openfile(other.c_str()), one);

    // Long names are kept whole: two names that agree in their first 70
    // characters are different files.
    std::string deep = dir;
    while (deep.size() < 80) deep += "/DIRECTORYLEVEL";
    std::filesystem::create_directories(deep);
    ASSERT_TRUE(dbf_sample(1).write(deep + "/LONGNAME1.DBF"));
    // The record counts differ, so the d4count check below also shows that the second open
    // selected the second file and not the first.
    ASSERT_TRUE(dbf_sample(2).write(deep + "/LONGNAME2.DBF"));
    const database_number l1 = d4openfile((deep + "/LONGNAME1.DBF").c_str());
    const database_number l2 = d4openfile((deep + "/LONGNAME2.DBF").c_str());
    ASSERT_GE(l1, 0);
    ASSERT_GE(l2, 0);
    EXPECT_NE(l1, l2);
    EXPECT_EQ(d4count(), 2);
    EXPECT_EQ(d4named((deep + "/LONGNAME1").c_str()), l1);
    // A leading part of an open file's name is not enough to find it.
    EXPECT_EQ(d4named(deep.substr(0, 63).c_str()), -1);
}

TEST_F(D4File, ChooseAndCloseSelection) {
    database_number n[3];
    for (int k = 0; k < 3; ++k) {
        const std::string p = path("F" + std::to_string(k) + ".DBF");
        ASSERT_TRUE(dbf_sample(k + 1).write(p));
        n[k] = d4openfile(p.c_str());
        ASSERT_GE(n[k], 0);
    }
    // d4choose returns the selection from before the call. The last file opened was selected,
    // hence n[2].
    EXPECT_EQ(d4choose(n[0]), n[2]);
    EXPECT_EQ(selected_database, n[0]);
    EXPECT_EQ(d4choose(-1), n[0]) << "a number not open keeps the selection";
    EXPECT_EQ(selected_database, n[0]);
    EXPECT_EQ(d4choose(n[1]), n[0]);
    // d4entry is the table entry of the selected number, not a copy, so both calls give the same
    // pointer.
    EXPECT_EQ(d4entry(), d4entry_of(n[1]));
    // Closing the selected file (the middle one) selects the newest left.
    ASSERT_EQ(d4closefile(), 0);
    // n[0] was the selection before n[1], but the choice after a close goes by age of opening and
    // not by earlier selections.
    EXPECT_EQ(selected_database, n[2]);
    EXPECT_EQ(newest_database, n[2]);
    EXPECT_FALSE(d4is_open(n[1]));
    EXPECT_EQ(d4closefiles(), 0);
    EXPECT_EQ(newest_database, -1);
    EXPECT_EQ(selected_database, -1);
    // With nothing selected the entry pointer is null, so a caller has to test it or be sure that
    // a file is open.
    EXPECT_EQ(d4entry(), nullptr);
    int rc = 0;
    EXPECT_TRUE(dbf_reports(1, [&] { rc = d4closefile(); }));
    EXPECT_EQ(rc, -1);
}

TEST_F(D4File, CloseWritesTheUpdateDateOnlyWhenLater) {
    pc_date today;
    pc_getdate(&today);
    // The header stores the year as one byte counted from 1900, so 2024 would be 124.
    const uint8_t ty = static_cast<uint8_t>(today.year - 1900);
    const struct { uint8_t y, m, d; bool write_record; bool want_today; } cases[] = {
        {80, 5, 6, false, false},            // not written: left as it was
        {80, 5, 6, true, true},              // written, stored earlier: today
        {ty, today.month, today.day, true, true},
        {250, 1, 1, true, false},            // stored later than today: kept
        {ty, 12, 31, true, today.month == 12 && today.day == 31},
    };
    for (const auto &c : cases) {
        dbf_fixture f = dbf_sample(2);
        f.year = c.y;
        f.month = c.m;
        f.day = c.d;
        ASSERT_TRUE(f.write(path("DATE.DBF")));
        ASSERT_GE(d4openfile(path("DATE.DBF").c_str()), 0);
        if (c.write_record) {
            ASSERT_EQ(d4fetch(1), 0);
            // The record is saved unchanged; the save alone is enough to make the close consider
            // the date.
            ASSERT_EQ(d4save(1), 0);
        }
        ASSERT_EQ(d4closefile(), 0);
        const std::string b = dbf_slurp(path("DATE.DBF"));
        // The date bytes are expected to be either all today's or all as stored, never a mixture.
        const uint8_t want[3] = {c.want_today ? ty : c.y, c.want_today ? today.month : c.m,
                                 c.want_today ? today.day : c.d};
        // Without the cast a year byte above 127, such as 250, would compare as a negative number
        // where char is signed.
        EXPECT_EQ(static_cast<uint8_t>(b[1]), want[0]);
        EXPECT_EQ(static_cast<uint8_t>(b[2]), want[1]);
        EXPECT_EQ(static_cast<uint8_t>(b[3]), want[2]);
    }
}

TEST_F(D4File, CloseFilesClosesEveryFileEvenAfterAFailure) {
    for (int k = 0; k < 3; ++k) {
        const std::string p = path("C" + std::to_string(k) + ".DBF");
        ASSERT_TRUE(dbf_sample(1).write(p));
        ASSERT_GE(d4openfile(p.c_str()), 0);
    }
    // Take the middle file's handle away behind the library's back: its
    // close can neither lock nor read the date.
    database_entry *e = d4entry_of(h4links(database_table, newest_database)->older);
    ASSERT_NE(e, nullptr);
    pc_close(e->handle);
    int rc = 0;
    // A report takes a key before it goes on. Six are queued ahead, and fewer than six left over
    // afterwards shows that at least one report appeared.
    dbf_push_keys(6);
    rc = d4closefiles();
    EXPECT_LT(dbf_drain_keys(), 6) << "the failure was reported";
    // The result is -1 although the other two files close normally; the failure is remembered
    // while the loop goes on, and the failed entry leaves the table too.
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(newest_database, -1);
    EXPECT_EQ(selected_database, -1);
}

TEST_F(D4File, ReportsCarryTheirErrorNumbers) {
    dbf_fixture wide;
    // The field and its flag make 32768 bytes, which gives error 260, a different number from that
    // of a damaged header.
    wide.fields = {{"BIG", 'C', 32767}};
    ASSERT_TRUE(wide.write(path("WIDE.DBF")));
    dbf_spit(path("SHORT.DBF"), "\x03\x5A");
    const struct { const char *what; std::function<void()> body; int error; } cases[] = {
        {"not a database", [&] { (void)d4openfile(path("SHORT.DBF").c_str()); }, 200},
        {"record too long", [&] { (void)d4openfile(path("WIDE.DBF").c_str()); }, 260},
        {"no such file", [&] { (void)d4openfile(path("NONE.DBF").c_str()); }, 120},
        {"close with nothing open", [] { (void)d4closefile(); }, 240},
    };
    // The last row needs nothing open, which holds because the three opens before it all fail.
    for (const auto &c : cases) EXPECT_EQ(dbf_first_report(c.body), c.error) << c.what;
}

TEST_F(D4File, ReadsAFileWrittenByPythonDbf) {
    const std::string p = path("PY.DBF");
    // Python counts the records from 0, so t[1] is record 2 here.
    const std::string script =
        "import dbf, datetime\n"
        "t = dbf.Table('" + p + "', 'CHEMID C(5); NAME C(30); QTY N(8,2); SEEN D; OK L', dbf_type='db3')\n"
        "t.open(dbf.READ_WRITE)\n"
        "t.append(('00001', 'BENZENE', 1.5, datetime.date(1988, 12, 25), True))\n"
        "t.append(('00002', 'TOLUENE', -12.25, None, False))\n"
        "t.append(('00003', 'XYLENE', 100, datetime.date(2000, 2, 29), None))\n"
        "dbf.delete(t[1])\n"
        "t.close()\n";
    dbf_spit(path("make.py"), script);
    int status = 0;
    dbf_run("/usr/bin/python3 " + path("make.py") + " 2>&1", &status);
    ASSERT_EQ(status, 0);

    ASSERT_GE(d4openfile(p.c_str()), 0);
    EXPECT_EQ(d4count(), 3);
    // A field reference stands for the field and not for a record, so these stay good over the
    // fetches below; the values come from whatever record is in the buffer.
    const field_ref name = f4byname("NAME"), qty = f4byname("QTY"), seen = f4byname("SEEN"),
                    ok = f4byname("OK");
    ASSERT_GE(name, 0);
    ASSERT_EQ(d4fetch(1), 0);
    // The text keeps its full width of 30: seven letters and 23 blanks.
    EXPECT_EQ(std::string(f4text(name)), "BENZENE" + std::string(23, ' '));
    EXPECT_DOUBLE_EQ(f4value(qty), 1.5);
    EXPECT_EQ(std::string(f4text(seen)), "19881225");
    EXPECT_EQ(f4true(ok), 1);
    EXPECT_EQ(dbf_buffer()[0], ' ');
    ASSERT_EQ(d4fetch(2), 0);
    // A record marked deleted is still fetched, and its fields can be read as before.
    EXPECT_EQ(dbf_buffer()[0], '*');
    EXPECT_DOUBLE_EQ(f4value(qty), -12.25);
    EXPECT_EQ(f4true(ok), 0);
    ASSERT_EQ(d4fetch(3), 0);
    EXPECT_EQ(std::string(f4text(seen)), "20000229");
    EXPECT_DOUBLE_EQ(f4value(qty), 100.0);
}

}  // namespace
