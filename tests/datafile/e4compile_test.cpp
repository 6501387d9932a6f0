// Expression compilation: the bytes of the compiled expression for texts
// whose code the design pins, and the frame around the code.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "datafile/e4compile.h"
#include "datafile/e4run.h"
#include "datafile/h4pool.h"
#include "tests/datafile/dbf_test_support.h"

namespace {

using bytes = std::vector<uint8_t>;

// A number in compiled code is byte 3 and then the eight bytes of the double, lowest first: Num(1)
// gives 3, six zero bytes, 0xF0, 0x3F. Shifting the copied bits fixes that order whatever the
// machine's own.
bytes Num(double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    bytes b = {3};
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(u >> (8 * i)));
    return b;
}
bytes Ref(int32_t ref) {
    bytes b = {81};
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(ref) >> (8 * i)));
    return b;
}
// The length is one byte, so s has to stay under 256 characters. No zero follows the characters
// here, unlike the source text in the frame, whose length counts its zero.
bytes Text(const std::string &s) {
    bytes b = {2, static_cast<uint8_t>(s.size())};
    for (char c : s) b.push_back(static_cast<uint8_t>(c));
    return b;
}
bytes Cat(std::initializer_list<bytes> parts) {
    bytes b;
    for (const bytes &p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}
bytes Op(uint8_t c) { return {c}; }

class Compile : public DataFileTest {
protected:
    database_number people = -1, other = -1;
    std::filesystem::path home;
    void SetUp() override {
        DataFileTest::SetUp();
        home = std::filesystem::current_path();
        // The files are opened by bare name from their own directory, so that a row can name one
        // as OTHER->CODE.
        std::filesystem::current_path(dir);
        dbf_fixture p;
        p.fields = {{"NAME", 'C', 10}, {"X", 'N', 5}, {"OK", 'L', 1}};
        p.add({"A", "1", "T"});
        ASSERT_TRUE(p.write("PEOPLE.DBF"));
        dbf_fixture o;
        o.fields = {{"NAME", 'C', 4}, {"CODE", 'N', 4}};
        ASSERT_TRUE(o.write("OTHER.DBF"));
        other = d4openfile("OTHER");
        // PEOPLE is opened last and so stays selected; NAME, X and OK without an alias are looked
        // up there.
        people = d4openfile("PEOPLE");
        ASSERT_GE(other, 0);
        ASSERT_GE(people, 0);
    }
    void TearDown() override {
        std::filesystem::current_path(home);
        DataFileTest::TearDown();
    }
    // The data file number fills the high half and the field's position, counted from 0, the low
    // half: with people at 1, X would be 65537.
    int32_t F(int pos) const { return people * 65536 + pos; }
};

// Code is in prefix order, with the operands last first: 10 - 4 is minus, 4, 10. A function puts
// its argument count after its code byte. Equal operators group from the left, so 2 ** 3 ** 2 is
// (2 ** 3) ** 2. A sign before a number becomes part of the constant, while -X is compiled as 0 -
// X.
TEST_F(Compile, CodeBytes) {
    const bytes NAME = Ref(F(0)), X = Ref(F(1)), OK = Ref(F(2));
    const struct { const char *text; bytes code; } rows[] = {
        {"1 + 2 * 3", Cat({Op(4), Op(6), Num(3), Num(2), Num(1)})},
        {"(1 + 2) * 3", Cat({Op(6), Num(3), Op(4), Num(2), Num(1)})},
        {"2 ** 3 ** 2", Cat({Op(8), Num(2), Op(8), Num(3), Num(2)})},
        {"10 - 4", Cat({Op(5), Num(4), Num(10)})},
        {"SUBSTR(NAME, 2, 3)", Cat({Op(27), Op(3), Num(3), Num(2), NAME})},
        {"substr( NAME , 2 , 3 )", Cat({Op(27), Op(3), Num(3), Num(2), NAME})},
        {"STR(X,)", Cat({Op(25), Op(1), X})},
        {"RECNO()", Cat({Op(22), Op(0)})},
        {"-5", Num(-5)},
        {"-X", Cat({Op(5), X, Num(0)})},
        {"-X**2", Cat({Op(5), Op(8), Num(2), X, Num(0)})},
        {"2 * -X", Cat({Op(6), Op(5), X, Num(0), Num(2)})},
        {"2 * -X * 3", Cat({Op(6), Num(3), Op(6), Op(5), X, Num(0), Num(2)})},
        {"+X", Cat({Op(4), X, Num(0)})},
        {"2.AND.OK", Cat({Op(9), OK, Num(2)})},
        {".T. .AND. .F.", Cat({Op(9), Op(1), Op(0)})},
        {".NOT. NAME = 'X'", Cat({Op(11), Op(16), Text("X"), NAME})},
        {".NOT. OK .AND. OK", Cat({Op(9), OK, Op(11), OK})},
        {"NAME = 'X' .NOT. OK", Cat({Op(11), OK, Op(16), Text("X"), NAME})},
        {"NAME # 'A' .OR. X <> 1", Cat({Op(10), Op(17), Num(1), X, Op(17), Text("A"), NAME})},
        {"X >= 1 .AND. X <= 2", Cat({Op(9), Op(13), Num(2), X, Op(12), Num(1), X})},
        {"'a' $ NAME", Cat({Op(18), NAME, Text("a")})},
        {"OTHER->CODE", Ref(other * 65536 + 1)},
        {"X, junk", X},
        {"name", NAME},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text);
        uint8_t *c = nullptr;
        const int16_t n = e4compile(r.text, &c);
        ASSERT_GT(n, 0);
        const size_t len = std::strlen(r.text);
        // number element (data file), text element (source with its zero)
        ASSERT_EQ(c[0], 3);
        double db;
        std::memcpy(&db, c + 1, 8);
        EXPECT_EQ(db, people);
        EXPECT_EQ(c[9], 2);
        EXPECT_EQ(c[10], len + 1);
        EXPECT_EQ(std::memcmp(c + 11, r.text, len + 1), 0);
        // The frame takes 9 bytes for the data file and 2 + len + 1 for the source; the rest up to
        // n is code. For "-5" the code starts at byte 14 and n is 23.
        const bytes code(c + 11 + len + 1, c + n);
        EXPECT_EQ(code, r.code);
        // Holds for the OTHER->CODE row too: finding a field through an alias must not move the
        // selection.
        EXPECT_EQ(selected_database, people);
        h4release(c);
    }
}

TEST_F(Compile, FailureWritesNothing) {
    // A pointer that is neither null nor from the pool, so that a failing compile that stores
    // anything in c, even null, is noticed.
    uint8_t sentinel = 0;
    uint8_t *c = &sentinel;
    for (const char *t : {"1 +", "FOO()", "NOSUCH->X", "'abc", "(1"}) {
        // The error report waits for a key. This one lets it go on, and the drain finding 0 keys
        // left proves that a report was shown.
        dbf_push_keys(1);
        EXPECT_EQ(e4compile(t, &c), -1) << t;
        EXPECT_EQ(dbf_drain_keys(), 0) << t;
        EXPECT_EQ(c, &sentinel) << t;
        EXPECT_EQ(selected_database, people);
    }
}

// Compiled with nothing selected: the stored data file is -1 and names
// are no fields; an alias still finds its file.
TEST_F(Compile, NothingSelected) {
    selected_database = -1;
    uint8_t *c = nullptr;
    ASSERT_GT(e4compile("OTHER->CODE + 1", &c), 0);
    double db;
    std::memcpy(&db, c + 1, 8);
    EXPECT_EQ(db, -1);
    EXPECT_EQ(selected_database, -1);
    // Running needs no selected file either, since the field reference carries its own data file
    // number.
    EXPECT_NE(e4run(c), nullptr);
    EXPECT_EQ(selected_database, -1);
    h4release(c);
    dbf_push_keys(1);
    // NAME is a field of PEOPLE, which is still open, but a name without an alias is sought only
    // in the selected file.
    EXPECT_EQ(e4compile("NAME", &c), -1);
    EXPECT_EQ(dbf_drain_keys(), 0);
    EXPECT_EQ(e4error(), 580);
    d4choose(people);
}

}  // namespace
