// Field references, reading and replacing fields.
#include <cstring>

#include "datafile/f4field.h"
#include "tests/datafile/dbf_test_support.h"

namespace {

using F4Field = DataFileTest;

// A file with one field of every kind the tests need.
dbf_fixture field_file() {
    dbf_fixture f;
    f.fields = {{"CHEM_NAME", 'C', 12}, {"QTY", 'N', 5, 0},  {"RATE", 'N', 8, 2},
                {"SEEN", 'D', 8},       {"OK", 'L', 1},      {"WIDE", 'C', 300},
                {"FLT", 'F', 10, 3},    {"MEMO", 'M', 10}};
    // One record, 355 bytes long with its deletion flag. The values are given as text in field
    // order, and WIDE is longer than the 256 characters that f4text returns.
    f.add({"BENZENE", "12", "0.00", "19880101", "T", std::string(300, 'w'), "2.500", "0000000001"});
    return f;
}

TEST_F(F4Field, ReferencesByNameAndNumber) {
    ASSERT_TRUE(field_file().write(path("F.DBF")));
    const database_number db = d4openfile(path("F.DBF").c_str());
    ASSERT_GE(db, 0);
    EXPECT_EQ(f4count(), 8);
    const struct { const char *name; field_ref want; } names[] = {
        {"CHEM_NAME", db * 65536 + 0}, {"chem_name", db * 65536 + 0},
        {"CHEM_NAME and more", db * 65536 + 0}, {"CHEM", -1}, {"", -1}, {" QTY", -1},
        {"rate", db * 65536 + 2}, {"OK", db * 65536 + 4}, {"NOSUCH", -1},
    };
    // A name matches in any case and ends at the first blank, so further words are ignored, while
    // a leading blank leaves no name at all. A mere beginning such as CHEM does not match.
    for (const auto &c : names) EXPECT_EQ(f4byname(c.name), c.want) << c.name;
    EXPECT_EQ(f4byname(nullptr), -1);
    // Numbers count from 1 but positions in a reference from 0: field 8 has position 7, and 0 and
    // 9 fall outside.
    EXPECT_EQ(f4bynumber(1), db * 65536);
    EXPECT_EQ(f4bynumber(8), db * 65536 + 7);
    EXPECT_EQ(f4bynumber(9), -1);
    EXPECT_EQ(f4bynumber(0), -1);

    const field_ref rate = f4byname("RATE");
    const field_descriptor *d = f4descriptor(rate);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->name, "RATE");
    EXPECT_EQ(f4length(rate), 8);
    EXPECT_EQ(f4decimals(rate), 2);
    EXPECT_EQ(f4type(rate), 'N');
    // RATE starts after the deletion flag, CHEM_NAME and QTY: 1 + 12 + 5 = 18.
    EXPECT_EQ(f4pointer(rate), d4buffer() + 18);
    EXPECT_EQ(d4reclen(), 1 + 12 + 5 + 8 + 8 + 1 + 300 + 10 + 10);
}

TEST_F(F4Field, BadReferences) {
    ASSERT_TRUE(field_file().write(path("F.DBF")));
    ASSERT_TRUE(field_file().write(path("G.DBF")));
    const database_number db = d4openfile(path("F.DBF").c_str());
    const field_ref kept = f4byname("QTY");
    const database_number g = d4openfile(path("G.DBF").c_str());
    ASSERT_GE(g, 0);
    // d4choose returns the file selected before, here G. The close that follows then hits F, which
    // makes kept stale while G stays open for the references past its last field.
    ASSERT_EQ(d4choose(db), g);
    ASSERT_EQ(d4closefile(), 0);
    // A reference to a closed file, to a file never opened, a negative one
    // and a position past the fields are all bad.
    for (field_ref f : {kept, field_ref{40 * 65536}, field_ref{-1}, field_ref{g * 65536 + 8},
                        field_ref{g * 65536 + 0xFFFF}}) {
        // G has positions 0 to 7, so 8 is the first one past the end and 0xFFFF the largest that
        // the low half can hold.
        EXPECT_EQ(f4descriptor(f), nullptr) << f;
        EXPECT_EQ(f4pointer(f), nullptr) << f;
        EXPECT_EQ(f4length(f), -1) << f;
        EXPECT_EQ(f4decimals(f), -1) << f;
        EXPECT_EQ(f4type(f), 0) << f;
        EXPECT_EQ(f4text(f), nullptr) << f;
        EXPECT_EQ(f4true(f), -1) << f;
        // A real value is passed, so that the result can only come from the bad reference and not
        // from a missing value, which has its own code, put_no_value.
        const double v = 1;
        EXPECT_EQ(f4put(f, &v), put_bad_type) << f;
    }
    // With no data file left, lookups have no selected file to search and must fail quietly
    // instead of touching a record buffer.
    ASSERT_EQ(d4closefiles(), 0);
    EXPECT_EQ(f4byname("QTY"), -1);
    EXPECT_EQ(f4bynumber(1), -1);
    EXPECT_EQ(f4count(), -1);
    EXPECT_EQ(d4buffer(), nullptr);
    EXPECT_EQ(d4reclen(), -1);
}

TEST_F(F4Field, AReferenceKeepsItsDataFile) {
    ASSERT_TRUE(field_file().write(path("F.DBF")));
    dbf_fixture other = field_file();
    // Byte 0 of the record is the deletion flag, so the name starts at 1. The new text has the
    // same 12 characters, which keeps the later fields in place.
    other.records[0].replace(1, 12, "TOLUENE     ");
    ASSERT_TRUE(other.write(path("G.DBF")));
    ASSERT_GE(d4openfile(path("F.DBF").c_str()), 0);
    ASSERT_EQ(d4fetch(1), 0);
    // Taken while F is selected. Opening G next changes the selection, yet this reference must go
    // on reading F's record buffer.
    const field_ref name = f4byname("CHEM_NAME");
    ASSERT_GE(d4openfile(path("G.DBF").c_str()), 0);
    ASSERT_EQ(d4fetch(1), 0);
    EXPECT_STREQ(f4text(name), "BENZENE     ");
    EXPECT_STREQ(f4text(f4byname("CHEM_NAME")), "TOLUENE     ");
}

TEST_F(F4Field, ReadsTextValuesAndTruth) {
    ASSERT_TRUE(field_file().write(path("F.DBF")));
    ASSERT_GE(d4openfile(path("F.DBF").c_str()), 0);
    ASSERT_EQ(d4fetch(1), 0);
    // f4text cuts the 300 characters of WIDE at 256.
    EXPECT_EQ(std::string(f4text(f4byname("WIDE"))), std::string(256, 'w'));
    EXPECT_DOUBLE_EQ(f4value(f4byname("QTY")), 12.0);
    EXPECT_DOUBLE_EQ(f4value(f4byname("FLT")), 2.5);
    const struct { const char *field; const char *contents; int16_t truth; } cases[] = {
        {"RATE", "    0.00", 0}, {"RATE", "   -0.01", 1}, {"QTY", "    0", 0},
        {"OK", "T", 1}, {"OK", "t", 1}, {"OK", "Y", 1}, {"OK", "y", 1}, {"OK", "1", 1},
        {"OK", "F", 0}, {"OK", "?", 0}, {"OK", " ", 0}, {"SEEN", "19880101", -1},
        {"MEMO", "0000000001", -1}, {"CHEM_NAME", "0           ", 0},
        {"CHEM_NAME", "3 APPLES    ", 1}, {"FLT", "     0.000", 0},
    };
    for (const auto &c : cases) {
        const field_ref f = f4byname(c.field);
        // Written straight into the record buffer without a zero. Each text has exactly its
        // field's width, so the neighbouring fields stay as they are. Numeric and character fields
        // are true when the number they start with is not 0: "3 APPLES" reads as 3, and -0.01
        // counts although its whole part is 0. Date and memo fields have no truth and give -1.
        std::memcpy(f4pointer(f), c.contents, std::strlen(c.contents));
        EXPECT_EQ(f4true(f), c.truth) << c.field << " '" << c.contents << "'";
    }
}

TEST_F(F4Field, PutByType) {
    ASSERT_TRUE(field_file().write(path("F.DBF")));
    ASSERT_GE(d4openfile(path("F.DBF").c_str()), 0);
    ASSERT_EQ(d4fetch(1), 0);
    const field_ref name = f4byname("CHEM_NAME"), qty = f4byname("QTY"), rate = f4byname("RATE"),
                    seen = f4byname("SEEN"), ok = f4byname("OK"), memo = f4byname("MEMO"),
                    flt = f4byname("FLT");
    auto text = [](field_ref f) { return std::string(f4text(f)); };

    EXPECT_EQ(f4put(name, "A VERY LONG CHEMICAL NAME"), 0);
    EXPECT_EQ(text(name), "A VERY LONG ");
    // The shorter text comes second on purpose: the rest of the longer one has to be overwritten
    // with blanks.
    EXPECT_EQ(f4put(name, "XYLENE"), 0);
    EXPECT_EQ(text(name), "XYLENE      ");

    const struct { const char *value; int16_t rc; const char *after; } dates[] = {
        {"19991231", 0, "19991231"}, {"20000229", 0, "20000229"}, {"1999123", put_bad_date, "        "},
        {"        ", put_bad_date, "        "}, {"19000229", put_bad_date, "        "},
        {"19990231", put_bad_date, "        "}, {"1999123199", 0, "19991231"},
    };
    for (const auto &c : dates) {
        // Only the first eight characters count, so "1999123199" is stored as 19991231. A bad date
        // is not merely refused: it blanks the field. 1900 was no leap year but 2000 was, hence
        // the two 29ths of February.
        EXPECT_EQ(f4put(seen, c.value), c.rc) << c.value;
        EXPECT_EQ(text(seen), c.after) << c.value;
    }

    const struct { field_ref f; double v; int16_t rc; const char *after; } numbers[] = {
        {qty, 123456.0, put_too_wide, "*****"}, {qty, 12345.0, 0, "12345"}, {qty, -7.0, 0, "   -7"},
        {rate, 5.0, 0, "    5.00"}, {rate, -5.5, 0, "   -5.50"}, {flt, 0.25, 0, "     0.250"},
    };
    for (const auto &c : numbers) {
        // The value is passed by address and read according to the field's type, so a numeric
        // field needs a double. 12345 just fills the five places of QTY; 123456 does not fit and
        // leaves asterisks along with the error code.
        EXPECT_EQ(f4put(c.f, &c.v), c.rc) << c.v;
        EXPECT_EQ(text(c.f), c.after) << c.v;
    }

    // A logical value is an int16, never measured as a text.
    const int16_t yes = 256, no = 0;
    // The low byte of 256 is zero, so a put that looked at one byte only would take it for false.
    // True is stored as Y and false as N, though f4true accepts T and 1 as well.
    EXPECT_EQ(f4put(ok, &yes), 0);
    EXPECT_EQ(text(ok), "Y");
    EXPECT_EQ(f4put(ok, &no), 0);
    EXPECT_EQ(text(ok), "N");

    // Unlike a bad date or a number too wide, these two refusals must leave the whole record
    // unchanged.
    const std::string before = dbf_buffer();
    EXPECT_EQ(f4put(memo, "X"), put_bad_type);
    EXPECT_EQ(f4put(name, nullptr), put_no_value);
    EXPECT_EQ(dbf_buffer(), before);
}

// A numeric field wider than any number text: the text is right-aligned in
// the field and the field after it is left alone.
TEST_F(F4Field, PutIntoAVeryWideNumericField) {
    dbf_fixture f;
    f.fields = {{"HUGE", 'N', 200, 2}, {"NEXT", 'C', 3}};
    f.add({"1", "abc"});
    ASSERT_TRUE(f.write(path("W.DBF")));
    ASSERT_GE(d4openfile(path("W.DBF").c_str()), 0);
    ASSERT_EQ(d4fetch(1), 0);
    const field_ref huge = f4byname("HUGE");
    const struct { double v; int16_t rc; std::string after; } cases[] = {
        {1.5, 0, std::string(196, ' ') + "1.50"},
        {-12345.0, 0, std::string(191, ' ') + "-12345.00"},
        {1e300, put_too_wide, std::string(72, ' ') + std::string(128, '*')},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(f4put(huge, &c.v), c.rc) << c.v;
        // Position 0 is the deletion flag, HUGE fills 1 to 200 and NEXT starts at 201. The text of
        // a number is at most 128 characters, so 1e300, which needs over 300, gives 128 asterisks
        // after 72 blanks and not a field full of them.
        EXPECT_EQ(dbf_buffer().substr(1, 200), c.after) << c.v;
        EXPECT_EQ(dbf_buffer().substr(201), "abc") << c.v;
    }
}

}  // namespace
