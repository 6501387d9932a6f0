// Record filters, filtered moves and relations.
#include <cstring>
#include <string>

#include "datafile/c4date.h"
#include "datafile/f4field.h"
#include "datafile/i4index.h"
#include "datafile/x4filter.h"
#include "tests/common/ndx_fixture.h"
#include "tests/datafile/dbf_test_support.h"

namespace {

using X4Filter = DataFileTest;

int16_t keep_2_and_5() {
    const record_number r = d4current();
    return (r == 2 || r == 5) ? 0 : 1;
}
int16_t keep_nothing() { return 1; }
int16_t keep_all() { return 0; }
int16_t fails() { return -1; }

int calls_of_older = 0;
int16_t counting_keep() {
    ++calls_of_older;
    return 0;
}

std::string chemid() { return std::string(f4text(f4byname("CHEMID"))); }

TEST_F(X4Filter, MovesOnlyAmongKeptRecords) {
    ASSERT_TRUE(dbf_sample(6).write(path("S.DBF")));
    ASSERT_GE(d4openfile(path("S.DBF").c_str()), 0);
    ASSERT_EQ(x4addfilter(keep_2_and_5), 0);

    // In sequence: the call, its result, the record read afterwards (0: a
    // blank buffer past the end).
    struct row { const char *what; int (*call)(); int result; record_number current; };
    const row rows[] = {
        {"first kept", [] { return x4first(); }, 0, 2},
        {"step 0 stays", [] { return x4step(0); }, 0, 2},
        {"next kept", [] { return x4step(1); }, 0, 5},
        {"past the last kept", [] { return x4step(1); }, move_end, 0},
        {"last kept", [] { return x4last(); }, 0, 5},
        {"two back", [] { return x4step(-1); }, 0, 2},
        {"before the first kept: 2 read again", [] { return x4step(-1); }, move_top, 2},
        {"two forward at once", [] { return x4step(2); }, move_end, 0},
    };
    for (const row &r : rows) {
        EXPECT_EQ(r.call(), r.result) << r.what;
        EXPECT_EQ(d4current(), r.current) << r.what;
    }
    EXPECT_EQ(x4step(-1), 0) << "back from past the end reaches the last kept";
    EXPECT_EQ(d4current(), 5);
    EXPECT_EQ(x4fetch(3), 0) << "x4fetch reads whatever it is given";
    EXPECT_EQ(chemid(), "00003");
}

TEST_F(X4Filter, NothingKeptAndFailingFilters) {
    ASSERT_TRUE(dbf_sample(4).write(path("S.DBF")));
    ASSERT_GE(d4openfile(path("S.DBF").c_str()), 0);
    EXPECT_EQ(x4filtered(), 0) << "no filter keeps every record";
    ASSERT_EQ(x4addfilter(keep_nothing), 0);
    EXPECT_EQ(x4first(), move_end);
    EXPECT_EQ(x4last(), move_end);
    EXPECT_EQ(x4filtered(), 1);
    ASSERT_EQ(x4addfilter(fails), 0);
    EXPECT_EQ(x4first(), -1);
    EXPECT_EQ(x4last(), -1);
    EXPECT_EQ(x4step(-1), -1) << "from the last record, back onto one the filter fails";
    EXPECT_EQ(x4filtered(), -1);

    // Three filters gone at once; then every record counts again.
    EXPECT_EQ(x4clearfilters(), -1);
    EXPECT_EQ(x4dropfilter(), -1);
    EXPECT_EQ(x4filtered(), 0);
    EXPECT_EQ(x4first(), 0);
    EXPECT_EQ(d4current(), 1);

    // The newest filter decides first; the older ones are not asked.
    calls_of_older = 0;
    ASSERT_EQ(x4addfilter(counting_keep), 0);
    ASSERT_EQ(x4addfilter(keep_nothing), 0);
    EXPECT_EQ(x4filtered(), 1);
    EXPECT_EQ(calls_of_older, 0);
    ASSERT_EQ(x4dropfilter(), 0);
    EXPECT_EQ(x4filtered(), 0);
    EXPECT_EQ(calls_of_older, 1);
    EXPECT_EQ(x4clearfilters(), -1);
}

TEST_F(X4Filter, FiltersBelongToTheirDataFile) {
    ASSERT_TRUE(dbf_sample(3).write(path("A.DBF")));
    ASSERT_TRUE(dbf_sample(3).write(path("B.DBF")));
    const database_number a = d4openfile(path("A.DBF").c_str());
    const database_number b = d4openfile(path("B.DBF").c_str());
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    d4choose(a);
    ASSERT_EQ(x4addfilter(keep_nothing), 0);
    d4choose(b);
    EXPECT_EQ(x4first(), 0);
    EXPECT_EQ(x4sum(2, a), 0.0) << "nothing kept sums to 0";
    EXPECT_EQ(selected_database, b) << "x4sum restores the selection";
    // QTY of the sample: 3.01, 6.02, 9.03.
    EXPECT_NEAR(x4sum(2, b), 18.06, 1e-9);
    d4choose(a);
    EXPECT_EQ(x4clearfilters(), -1);
    ASSERT_EQ(x4addfilter(keep_all), 0);
    EXPECT_NEAR(x4sum(2, a), 18.06, 1e-9);
}

TEST_F(X4Filter, RelationsByRecordNumberAndTheMissingRule) {
    // The controlling file names a record of the related file in QTY.
    dbf_fixture c;
    c.fields = {{"REF", 'N', 4, 0}};
    for (const char *v : {"2", "9", "1"}) c.add({v});
    ASSERT_TRUE(c.write(path("C.DBF")));
    ASSERT_TRUE(dbf_sample(3).write(path("R.DBF")));
    const database_number r = d4openfile(path("R.DBF").c_str());
    const database_number ctl = d4openfile(path("C.DBF").c_str());
    ASSERT_GE(r, 0);
    ASSERT_GE(ctl, 0);

    EXPECT_TRUE(dbf_reports(1, [&] { EXPECT_EQ(x4relate("REF", ctl, -1, 0), -1); }))
        << "a file cannot relate to itself (800)";
    ASSERT_EQ(x4relate("REF", r, -1, 0), 0);
    ASSERT_EQ(x4fetch(1), 0);
    EXPECT_EQ(selected_database, ctl) << "following leaves the controlling file selected";
    d4choose(r);
    EXPECT_EQ(d4current(), 2);
    EXPECT_EQ(chemid(), "00002");
    d4choose(ctl);

    // Record 9 does not exist: rule 0 leaves the related file blank at -1.
    ASSERT_EQ(x4step(1), 0);
    const database_entry *re = d4entry_of(r);
    EXPECT_EQ(re->current_record, -1);
    d4choose(r);
    EXPECT_EQ(x4blankrecord(), 1);
    d4choose(ctl);
    ASSERT_EQ(x4step(1), 0);
    EXPECT_EQ(d4entry_of(r)->current_record, 1);

    // A rule above 0 goes to that record instead.
    ASSERT_EQ(x4clearrelations(), 0);
    ASSERT_EQ(x4relate("REF", r, -1, 3), 0);
    ASSERT_EQ(x4fetch(2), 0);
    EXPECT_EQ(d4entry_of(r)->current_record, 3);
    ASSERT_EQ(x4clearrelations(), 0);
    ASSERT_EQ(x4fetch(2), 0);
    EXPECT_EQ(d4entry_of(r)->current_record, 3) << "no relation left to follow";
}

TEST_F(X4Filter, RelationErrorsAreReported) {
    const auto setup = [this] {
        dbf_fixture c;
        c.fields = {{"REF", 'N', 4, 0}, {"TXT", 'C', 3}};
        c.add({"9", "abc"});
        (void)c.write(path("C.DBF"));
        (void)dbf_sample(3).write(path("R.DBF"));
        const database_number r = d4openfile(path("R.DBF").c_str());
        (void)d4openfile(path("C.DBF").c_str());
        return r;
    };
    // Each case runs in a child whose first report ends it on the screen.
    EXPECT_EQ(dbf_first_report([&] {
                  const database_number r = setup();
                  (void)x4relate("REF", r, -1, -1);
                  (void)x4fetch(1);
              }),
              840);
    const script_result missing = run_script(
        [&] {
            const database_number r = setup();
            (void)x4relate("REF", r, -1, -1);
            (void)x4fetch(1);
            return 0;
        },
        "", "", 20);
    bool located = false, no_index = false;
    for (const std::string &line : missing.screen) {
        located |= line.find("(No Record Located)") != std::string::npos;
        no_index |= line.find("No Index File") != std::string::npos;
    }
    EXPECT_TRUE(located && no_index);
    const script_result text = run_script(
        [&] {
            const database_number r = setup();
            (void)x4relate("TXT", r, -1, 0);
            (void)x4fetch(1);
            return 0;
        },
        "", "", 20);
    bool not_number = false;
    for (const std::string &line : text.screen)
        not_number |= line.find("(Relation Expression did not Return a Record Number)") !=
                      std::string::npos;
    EXPECT_TRUE(not_number);
    EXPECT_EQ(dbf_first_report([] {
                  (void)d4closefiles();
                  (void)x4relate("REF", 0, -1, 0);
              }),
              820);
}

TEST_F(X4Filter, InsertReplaceAndBlankRecords) {
    ASSERT_TRUE(dbf_sample(5).write(path("S.DBF")));
    const database_number s = d4openfile(path("S.DBF").c_str());
    ASSERT_GE(s, 0);
    ASSERT_EQ(d4fetch(1), 0);
    ASSERT_EQ(f4put(f4byname("CHEMID"), "NEW01"), 0);
    ASSERT_EQ(x4insert(3), 0);
    EXPECT_EQ(d4count(), 6);
    EXPECT_EQ(d4current(), 3);
    const char *want[] = {"00001", "00002", "NEW01", "00003", "00004", "00005"};
    for (int k = 1; k <= 6; ++k) {
        ASSERT_EQ(d4fetch(k), 0);
        EXPECT_EQ(chemid(), want[k - 1]) << k;
    }
    // Below 1 inserts at the front.
    ASSERT_EQ(f4put(f4byname("CHEMID"), "FRONT"), 0);
    ASSERT_EQ(x4insert(-4), 0);
    EXPECT_EQ(d4count(), 7);
    ASSERT_EQ(d4fetch(1), 0);
    EXPECT_EQ(chemid(), "FRONT");
    ASSERT_EQ(d4fetch(2), 0);
    EXPECT_EQ(chemid(), "00001");

    // Replace one field of a record of a file that is not selected.
    ASSERT_TRUE(dbf_sample(2).write(path("T.DBF")));
    const database_number t = d4openfile(path("T.DBF").c_str());
    ASSERT_GE(t, 0);
    EXPECT_EQ(x4replace(0, s, 4, "ZZZZZ"), 0);
    EXPECT_EQ(selected_database, t);
    EXPECT_EQ(x4replace(3, s, 4, "1988"), put_bad_date) << "f4put's code comes back";
    d4choose(s);
    ASSERT_EQ(d4fetch(4), 0);
    EXPECT_EQ(chemid(), "ZZZZZ");

    EXPECT_EQ(x4blankrecord(), 0);
    ASSERT_EQ(d4fetch(99), fetch_missing);
    EXPECT_EQ(x4blankrecord(), 1);
}

// A relation through an index of the related file: the controlling record's
// key is sought there, the related file's own index choice is kept, and a
// key that is not there follows the missing rule.  x4seek then follows the
// relations of the sought record.
TEST_F(X4Filter, RelationsThroughAnIndexAndSeeks) {
    ASSERT_TRUE(dbf_sample(4).write(path("R.DBF")));
    ndx_fixture by_id;
    by_id.key_length = 5;
    by_id.expression = "CHEMID";
    for (int k = 1; k <= 4; ++k) by_id.add("0000" + std::to_string(k), k);
    ASSERT_TRUE(by_id.write(path("R_ID.NDX")));
    dbf_fixture c;
    c.fields = {{"WANT", 'C', 5}};
    for (const char *v : {"00003", "00009", "00001"}) c.add({v});
    ASSERT_TRUE(c.write(path("C.DBF")));
    ndx_fixture by_want;
    by_want.key_length = 5;
    by_want.expression = "WANT";
    by_want.add("00003", 1);
    by_want.add("00009", 2);
    by_want.add("00001", 3);
    ASSERT_TRUE(by_want.write(path("C_W.NDX")));

    const database_number r = d4openfile(path("R.DBF").c_str());
    ASSERT_GE(r, 0);
    const index_number ri = i4openfile(path("R_ID.NDX").c_str());
    ASSERT_GE(ri, 0);
    (void)i4choose(-1);   // the related file is read in record order itself
    const database_number ctl = d4openfile(path("C.DBF").c_str());
    ASSERT_GE(ctl, 0);
    ASSERT_GE(i4openfile(path("C_W.NDX").c_str()), 0);
    ASSERT_EQ(x4relate("WANT", r, ri, 0), 0);

    ASSERT_EQ(x4fetch(1), 0);
    EXPECT_EQ(selected_database, ctl);
    d4choose(r);
    EXPECT_EQ(d4current(), 3);
    EXPECT_EQ(chemid(), "00003");
    EXPECT_EQ(d4entry_of(r)->selected_index, -1) << "the related file's own choice is given back";
    d4choose(ctl);

    ASSERT_EQ(x4fetch(2), 0);
    EXPECT_EQ(d4entry_of(r)->current_record, -1) << "00009 is not there: rule 0 leaves it blank";

    // Seeking in the controlling file's index follows the relation too.
    EXPECT_EQ(x4seek("00001"), seek_exact);
    EXPECT_EQ(d4current(), 3);
    EXPECT_EQ(d4entry_of(r)->current_record, 1);
    EXPECT_EQ(x4seek("00002"), seek_after);
    EXPECT_EQ(d4current(), 1) << "the key after 00002 is 00003, record 1";
    EXPECT_EQ(d4entry_of(r)->current_record, 3);

    // A rule below 0 reports the missing record (840) and fails.
    ASSERT_EQ(x4clearrelations(), 0);
    ASSERT_EQ(x4relate("WANT", r, ri, -1), 0);
    EXPECT_TRUE(dbf_reports(1, [&] { EXPECT_EQ(x4fetch(2), -1); }));
    EXPECT_EQ(selected_database, ctl);
}

// The mends of x4relate and x4follow: a relation through an index of the
// controlling file itself is refused (800) whatever file the caller named,
// and a record number that no int32 holds names no record (the missing
// rule), instead of a wrapped conversion.  x4seek onto a skipped record
// steps on and compares the text with the key landed on.
TEST_F(X4Filter, RelationMendsAndSeeksOntoSkippedRecords) {
    ASSERT_TRUE(dbf_sample(4).write(path("R.DBF")));
    dbf_fixture c;
    c.fields = {{"REF", 'N', 4, 0}, {"WANT", 'C', 5}};
    for (const char *v : {"2", "-3", "0"}) c.add({v, "00002"});
    ASSERT_TRUE(c.write(path("C.DBF")));
    ndx_fixture by_want;
    by_want.key_length = 5;
    by_want.expression = "WANT";
    for (int k = 1; k <= 3; ++k) by_want.add("00002", k);
    ASSERT_TRUE(by_want.write(path("C_W.NDX")));
    ndx_fixture by_id;
    by_id.key_length = 5;
    by_id.expression = "CHEMID";
    for (int k = 1; k <= 4; ++k) by_id.add("0000" + std::to_string(k), k);
    ASSERT_TRUE(by_id.write(path("R_ID.NDX")));

    const database_number r = d4openfile(path("R.DBF").c_str());
    ASSERT_GE(r, 0);
    const index_number ri = i4openfile(path("R_ID.NDX").c_str());
    ASSERT_GE(ri, 0);
    const database_number ctl = d4openfile(path("C.DBF").c_str());
    ASSERT_GE(ctl, 0);
    const index_number ci = i4openfile(path("C_W.NDX").c_str());
    ASSERT_GE(ci, 0);
    EXPECT_TRUE(dbf_reports(1, [&] { EXPECT_EQ(x4relate("WANT", r, ci, 0), -1); }))
        << "the index belongs to the controlling file: 800";

    // Record numbers: 2 is read; -3, 0 and a value past int32 follow rule 0.
    (void)i4choose(-1);
    ASSERT_EQ(x4relate("REF", r, -1, 0), 0);
    struct row { record_number controlling; record_number related; };
    for (const row &w : {row{1, 2}, row{2, -1}, row{3, -1}}) {
        EXPECT_TRUE(dbf_reports(0, [&] { EXPECT_EQ(x4fetch(w.controlling), 0); }));
        EXPECT_EQ(d4entry_of(r)->current_record, w.related) << w.controlling;
    }
    ASSERT_EQ(x4clearrelations(), 0);
    ASSERT_EQ(x4relate("REF*2000000000", r, -1, 0), 0);
    EXPECT_TRUE(dbf_reports(0, [&] { EXPECT_EQ(x4fetch(1), 0); }));
    EXPECT_EQ(d4entry_of(r)->current_record, -1) << "4E9 is no record number";
    ASSERT_EQ(x4clearrelations(), 0);

    // In the related file's CHEMID order: a seek onto a skipped record steps
    // on to the next kept one and compares the text with its key.
    d4choose(r);
    (void)i4choose(ri);
    ASSERT_EQ(x4addfilter(keep_2_and_5), 0);
    EXPECT_EQ(x4seek("00002"), seek_exact);
    EXPECT_EQ(d4current(), 2);
    EXPECT_EQ(x4seek("00001"), seek_after) << "record 1 skipped: on to 00002";
    EXPECT_EQ(d4current(), 2);
    EXPECT_EQ(x4seek("0000"), seek_partial) << "0000 begins the key 00002";
    EXPECT_EQ(x4seek("00003"), move_end) << "nothing kept after 00002";
}

// x4seek onto a skipped record in a date index: the text is taken as a date,
// as d4seek takes it, so an equal day on the next kept record is exact.
TEST_F(X4Filter, SeeksInADateIndexCompareDays) {
    dbf_fixture c;
    c.fields = {{"DAY", 'D', 8}};
    const char *days[] = {"19900101", "19900102", "19900102", "19900105"};
    for (const char *d : days) c.add({d});
    ASSERT_TRUE(c.write(path("D.DBF")));
    ndx_fixture by_day;
    by_day.numeric = true;
    by_day.key_length = 8;
    by_day.expression = "DAY";
    for (int k = 0; k < 4; ++k) {
        double julian = 0.0;
        ASSERT_EQ(c4julian(days[k], &julian), 0);
        by_day.add_number(julian, k + 1);
    }
    ASSERT_TRUE(by_day.write(path("D_DAY.NDX")));
    ASSERT_GE(d4openfile(path("D.DBF").c_str()), 0);
    const index_number i = i4openfile(path("D_DAY.NDX").c_str());
    ASSERT_GE(i, 0);
    ASSERT_EQ(i4type(i), 'D');
    static const auto skip_2 = [] { return int16_t(d4current() == 2 ? 1 : 0); };
    ASSERT_EQ(x4addfilter(skip_2), 0);
    EXPECT_EQ(x4seek("19900102"), seek_exact) << "record 2 skipped: record 3 holds the same day";
    EXPECT_EQ(d4current(), 3);
    EXPECT_EQ(x4seek("19900101"), seek_exact);
    EXPECT_EQ(d4current(), 1);
    EXPECT_EQ(x4seek("19900103"), seek_after);
    EXPECT_EQ(d4current(), 4);
}

// At the end or the top of the controlling file there is no record to
// relate: the related file is blanked quietly, whatever the missing rule,
// and the move's own result comes back.
TEST_F(X4Filter, MovesOffTheControllingFileBlankTheRelatedQuietly) {
    dbf_fixture c;
    c.fields = {{"REF", 'N', 4, 0}, {"NAME", 'C', 3}};
    c.add({"2", "AAA"});
    c.add({"1", "BBB"});
    c.add({"3", "CCC"});
    ASSERT_TRUE(c.write(path("C.DBF")));
    ASSERT_TRUE(dbf_sample(3).write(path("R.DBF")));
    ndx_fixture by_name;
    by_name.key_length = 3;
    by_name.expression = "NAME";
    for (const char *k : {"AAA", "BBB", "CCC"}) by_name.add(k, k[0] - 'A' + 1);
    ASSERT_TRUE(by_name.write(path("C_NAME.NDX")));
    const database_number r = d4openfile(path("R.DBF").c_str());
    ASSERT_GE(r, 0);
    const database_number ctl = d4openfile(path("C.DBF").c_str());
    ASSERT_GE(ctl, 0);
    ASSERT_EQ(x4relate("REF", r, -1, -1), 0);
    ASSERT_EQ(x4addfilter(keep_2_and_5), 0);   // of C: record 2 only

    struct row { const char *what; int (*call)(); int result; record_number related; };
    const row rows[] = {
        {"first kept", [] { return x4first(); }, 0, 1},
        {"past the end", [] { return x4step(1); }, move_end, -1},
        {"back from the end", [] { return x4step(-1); }, 0, 1},
        {"before the top: 2 read again", [] { return x4step(-1); }, move_top, 1},
        {"two forward", [] { return x4step(2); }, move_end, -1},
        {"last kept", [] { return x4last(); }, 0, 1},
    };
    for (const row &w : rows) {
        EXPECT_TRUE(dbf_reports(0, [&] { EXPECT_EQ(w.call(), w.result) << w.what; })) << w.what;
        EXPECT_EQ(selected_database, ctl) << w.what;
        EXPECT_EQ(d4entry_of(r)->current_record, w.related) << w.what;
    }
    // Nothing kept at all: both ends are move_end, quietly.
    ASSERT_EQ(x4addfilter(keep_nothing), 0);
    EXPECT_TRUE(dbf_reports(0, [] { EXPECT_EQ(x4first(), move_end); }));
    EXPECT_TRUE(dbf_reports(0, [] { EXPECT_EQ(x4last(), move_end); }));
    EXPECT_EQ(d4entry_of(r)->current_record, -1);
    ASSERT_EQ(x4clearfilters(), -1);
    // A seek past every key ends the controlling file too.
    ASSERT_GE(i4openfile(path("C_NAME.NDX").c_str()), 0);
    ASSERT_EQ(x4fetch(1), 0);
    EXPECT_EQ(d4entry_of(r)->current_record, 2);
    EXPECT_TRUE(dbf_reports(0, [] { EXPECT_EQ(x4seek("ZZZ"), seek_end); }));
    EXPECT_EQ(d4entry_of(r)->current_record, -1);
    // On a record the rule still holds: a missing related record is an error.
    ASSERT_EQ(x4clearrelations(), 0);
    ASSERT_EQ(x4relate("REF+5", r, -1, -1), 0);
    EXPECT_TRUE(dbf_reports(1, [] { EXPECT_EQ(x4fetch(1), -1); }));
}

}  // namespace
