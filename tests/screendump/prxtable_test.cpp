// The table writer: the shipped sample table is what the tool makes of its
// description, and damaged descriptions are refused.
#include "tests/screendump/p4fixture.h"

#include "tests/common/test_skip.h"

using namespace p4test;

namespace {

// Runs the prxtable program in a child process on printer descriptions and judges it by its exit
// status, the bytes it writes and, for values out of range, the line named in its message. One
// test feeds it the shipped description, the others write small ones to temporary paths first.
// Expected bytes come from the shipped table, from a record the fixture builds or from fixed
// offsets. Each test skips when the program has not been built.
std::string tool() { return std::string(HAZ_BINARY_DIR) + "/tools/prxtable"; }

// Returns the raw status of std::system, which callers only compare with zero. A hang is ended by
// timeout and also gives a nonzero status.
int run(const std::string &in, const std::string &out) {
    const std::string cmd = "timeout 30 " + tool() + " " + in + " " + out + " 2>/dev/null";
    return std::system(cmd.c_str());
}

TEST(PrxTable, SampleTableIsUpToDate) {
    if (!std::filesystem::exists(tool())) TEST_SKIP_MISSING("prxtable not built");
    const std::string out = temp_path("sample.bin");
    ASSERT_EQ(run(std::string(HAZ_SOURCE_DIR) + "/sample/printers.txt", out), 0);
    EXPECT_EQ(read_file(out), read_file(sample_table()))
        << "sample/PRX_TBL.BIN is not what prxtable makes of sample/printers.txt";
}

TEST(PrxTable, WritesRecordsFieldByField) {
    if (!std::filesystem::exists(tool())) TEST_SKIP_MISSING("prxtable not built");
    const std::string in = temp_path("one.txt"), out = temp_path("one.bin");
    write_file(in, B("# a comment\n"
                     "printer 0x102 \"Test\"\n"
                     "passes 3 reverse 1 shift 2 or 4 add 5 double 27\n"
                     "dots 8 band 24 hres 360 vres 180\n"
                     "seq0 \"\\e@<CL>\\x00\\\\\\\"\"\n"
                     "seq7 \"60:<X>X\"\n"
                     "end\n"));
    ASSERT_EQ(run(in, out), 0);
    table_printer p;
    p.number = 0x102;
    p.passes = 3;
    p.reverse = 1;
    p.shift = 2;
    p.or_ = 4;
    p.add = 5;
    p.twice = 27;
    p.dots = 8;
    p.band = 24;
    p.hres = 360;
    p.vres = 180;
    // The length is given because the sequence holds a zero byte, where a plain C string would
    // end: ESC, @ and <CL> make 6, then zero, backslash and quote make 9.
    p.seq[0] = std::string("\x1b@<CL>\0\\\"", 9);
    p.seq[7] = "60:<X>X";
    bytes want = record(p);
    std::memcpy(want.data(), "Test", 4);
    EXPECT_EQ(read_file(out), want);
}

TEST(PrxTable, RefusesDamagedDescriptions) {
    if (!std::filesystem::exists(tool())) TEST_SKIP_MISSING("prxtable not built");
    const char *cases[] = {
        "printer 1\nseq0 \"abc\n",                       // no end, open string
        "printer 1\nsize 3\nend\n",                      // unknown word
        "printer 1\nseq0 \"\\xFF\"\nend\n",              // FFh inside a sequence
        "printer x\nend\n",                              // no number
        "seq0 \"a\"\n",                                  // outside a printer
        "printer 1\nhres 9x\nend\n",                     // bad number
    };
    for (const char *c : cases) {
        const std::string in = temp_path("bad.txt"), out = temp_path("bad.bin");
        write_file(in, B(c));
        EXPECT_NE(run(in, out), 0) << c;
    }
}

// Values that the record cannot hold, and a keyword without its value, are
// refused with the line they are on, never stored as another number or
// dropped.
TEST(PrxTable, RefusesValuesOutOfRangeWithTheLine) {
    if (!std::filesystem::exists(tool())) TEST_SKIP_MISSING("prxtable not built");
    struct {
        const char *text;
        int line;
    } cases[] = {
        {"printer 1\n\ndots 300\nend\n", 3},
        {"printer 1\npasses -1\nend\n", 2},
        {"printer 1\nhres 65536\nend\n", 2},
        {"printer 1\nvres -32769\nend\n", 2},
        {"printer 40000\nend\n", 1},
        {"printer -32769\nend\n", 1},
        {"printer 1\ndots 8 band\nend\n", 2},
        {"printer 1\n# note\ndots 8 band 8 hres\nend\n", 3},
    };
    for (auto &c : cases) {
        const std::string in = temp_path("range.txt"), out = temp_path("range.bin"),
                          err = temp_path("range.err");
        write_file(in, B(c.text));
        // Cleared before the run, so that a file found afterwards can only come from this run.
        std::filesystem::remove(out);
        const std::string cmd = "timeout 30 " + tool() + " " + in + " " + out + " 2>" + err;
        EXPECT_NE(std::system(cmd.c_str()), 0) << c.text;
        const bytes msg = read_file(err);
        const std::string text(msg.begin(), msg.end());
        EXPECT_NE(text.find("line " + std::to_string(c.line) + ":"), std::string::npos) << c.text << text;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.text;
    }
    // The ends of the ranges are taken.
    const std::string in = temp_path("ends.txt"), out = temp_path("ends.bin");
    write_file(in, B("printer -32768\ndots 255 band 0 hres 0xFFFF vres -32768\nend\n"));
    ASSERT_EQ(run(in, out), 0);
    const bytes got = read_file(out);
    ASSERT_GE(got.size(), 44u);
    // -32768 is 8000h, stored low byte first: 00h at 26, 80h at 27.
    EXPECT_EQ(got[26], 0x00);
    EXPECT_EQ(got[27], 0x80);
    EXPECT_EQ(got[32 + 6], 255);
    EXPECT_EQ(got[32 + 8], 0xFF);
    EXPECT_EQ(got[32 + 9], 0xFF);
    EXPECT_EQ(got[32 + 11], 0x80);
}

}  // namespace
