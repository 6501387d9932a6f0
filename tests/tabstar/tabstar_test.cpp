// tabstar runs as a program in a scratch directory: filelist.txt and the
// inputs are written, the program is run, and the outputs, the message and
// the exit status are compared.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// What one run leaves besides its files. An exit status of -1 stands for a shell that did not exit
// normally, a value no test expects.
struct Outcome {
    int status;
    // Standard output and standard error merged, so an empty message means the program printed
    // nothing on either.
    std::string message;
};

// Binary mode keeps CR LF pairs and 1Ah as they are. A file that cannot be opened gives an empty
// string, just as an empty file does, so absence has to be tested with fs::exists.
std::string slurp(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces any earlier content. The stream closes on return, so the bytes are in the file before
// run() starts the program.
void spit(const fs::path &p, const std::string &bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

class Tabstar : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so this must be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/tabstarXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }

    Outcome run() {
        // The cd happens in the child shell, so relative names in filelist.txt resolve in the
        // scratch directory while the test's own working directory stays put. With /dev/null as
        // input, a wait for a key meets end of file instead of hanging.
        const std::string cmd = "cd '" + dir.string() + "' && PCL_SCREEN=script '" +
                                std::string(HAZ_BINARY_DIR) + "/tabstar/tabstar' </dev/null 2>&1";
        FILE *p = popen(cmd.c_str(), "r");
        std::string out;
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        // The pipe is read to its end first, so the program cannot be stuck on a full pipe. pclose
        // returns a wait status, not the exit code: on Linux exit 1 arrives as 256 and must be
        // decoded.
        const int st = pclose(p);
        return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
    }
};

// All cases share one run, so state carried from one file to the next would show. The output opens
// with an asterisk, a tab becomes *,* and a line feed becomes * CR LF *. Thus A, tab, B, line feed
// gives *A, then *,*B, then * CR LF *. Without a final line feed the last field stays unclosed.
TEST_F(Tabstar, ConvertsTheTextForms) {
    struct Case {
        const char *name;
        std::string input;
        std::string output;
    } cases[] = {
        {"line with tab", "A\tB\n", "*A*,*B*\r\n*"},
        {"last line without end", "A\tB", "*A*,*B"},
        {"two tabs give empty field", "A\t\tB", "*A*,**,*B"},
        {"empty input", "", "*"},
        {"carriage return vanishes", "A\r\nB\rC", "*A*\r\n*BC"},
        {"ctrl-z ends input", "A\tB\x1aZZZ\n", "*A*,*B"},
        {"other bytes copied", "\x82\xb0,\"x\"", "*\x82\xb0,\"x\""},
        {"two lines", "A\tB\nC\tD\n", "*A*,*B*\r\n*C*,*D*\r\n*"},
        // Inputs of 16 bytes and more go through the sixteen-at-a-time scan:
        // special bytes at the edges of its pieces, pieces without any, a
        // piece of nothing else, and a 1Ah met inside a later piece.
        {"plain piece then tab", "0123456789abcdef\tZ", "*0123456789abcdef*,*Z"},
        {"tabs across a piece edge", "0123456789abcde\t\tfghijklmnopqrstu",
         "*0123456789abcde*,**,*fghijklmnopqrstu"},
        {"CR LF across a piece edge", "0123456789abcde\r\n0123456789abcde\r\nX",
         "*0123456789abcde*\r\n*0123456789abcde*\r\n*X"},
        {"piece of special bytes", "\t\n\r\t\n\r\t\n\r\t\n\r\t\n\r\tXY",
         "*" + std::string("*,**\r\n*") + "*,**\r\n*" + "*,**\r\n*" + "*,**\r\n*" +
             "*,**\r\n*" + "*,*XY"},
        {"ctrl-z in a later piece", "ABCDEFGHIJKLMNOPQR\tS\x1aTUVWXYZ0123456789",
         "*ABCDEFGHIJKLMNOPQR*,*S"},
        {"ctrl-z opening a piece", "ABCDEFGHIJKLMNOP\x1aQRSTUVWXYZ0123456789", "*ABCDEFGHIJKLMNOP"},
        {"ctrl-z before a long rest", "AB\x1a" + std::string(40, '\t'), "*AB"},
        {"runs between specials in one piece", "a\tbb\tccc\tdddd\teeeee\tff",
         "*a*,*bb*,*ccc*,*dddd*,*eeeee*,*ff"},
    };
    std::string list;
    int i = 0;
    for (const Case &c : cases) {
        spit(dir / ("in" + std::to_string(i) + ".txt"), c.input);
        // The counter ties input to output: case 0 is listed as "in0.txt OUT0.TXT". The checking
        // loop must count in the same order.
        list += "in" + std::to_string(i) + ".txt OUT" + std::to_string(i) + ".TXT\r\n";
        ++i;
    }
    spit(dir / "filelist.txt", list);
    const Outcome r = run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.message, "");
    i = 0;
    for (const Case &c : cases) {
        EXPECT_EQ(slurp(dir / ("OUT" + std::to_string(i) + ".TXT")), c.output) << c.name;
        ++i;
    }
}

TEST_F(Tabstar, ListsOfAnyLengthAndNames) {
    // More than eight pairs, long names, blanks and line ends mixed.
    std::string list;
    for (int i = 0; i < 12; ++i) {
        const std::string in = "a-rather-long-input-file-name-number-" + std::to_string(i) + ".tab";
        spit(dir / in, "X" + std::to_string(i) + "\tY\n");
        // Odd numbers put a line end between the two names of a pair, so pair 1 spans two lines;
        // even ones use three blanks.
        list += in + (i % 2 ? "\n" : "   ") + "out" + std::to_string(i) + ".txt\n";
    }
    spit(dir / "filelist.txt", list);
    const Outcome r = run();
    EXPECT_EQ(r.status, 0);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(slurp(dir / ("out" + std::to_string(i) + ".txt")),
                  "*X" + std::to_string(i) + "*,*Y*\r\n*");
}

// Each case has its own run, since status and message differ. A failing pair ends the run: outputs
// of earlier pairs stay, and later ones are never created.
TEST_F(Tabstar, EndsOfTheRun) {
    struct Case {
        const char *name;
        std::map<std::string, std::string> files;  // written before the run
        std::map<std::string, std::string> links;  // name -> target, made before the run
        int status;
        std::string message;
        std::map<std::string, std::string> after;  // expected afterwards ("" absent)
    } cases[] = {
        {"no filelist", {}, {}, 1, "Can't open file filelist.txt", {}},
        {"empty filelist", {{"filelist.txt", ""}}, {}, 0, "", {}},
        {"missing second input",
         {{"filelist.txt", "a.txt A.OUT\nb.txt B.OUT\nc.txt C.OUT\n"}, {"a.txt", "1\t2"},
          {"c.txt", "3"}},
         {},
         1,
         "Can't open file b.txt",
         {{"A.OUT", "*1*,*2"}, {"C.OUT", "\x01"}}},
        {"unpaired last name",
         {{"filelist.txt", "a.txt A.OUT\nlonely.txt\n"}, {"a.txt", "1"}, {"lonely.txt", "L"}},
         {},
         0,
         "",
         {{"A.OUT", "*1"}, {"lonely.txt", "L"}}},
        {"output is the input",
         {{"filelist.txt", "same.txt SAME.TXT\n"}, {"same.txt", "keep\tme"}},
         {},
         1,
         "Can't open file SAME.TXT",
         {{"same.txt", "keep\tme"}}},
        {"output cannot be created",
         {{"filelist.txt", "a.txt nodir/x.out\n"}, {"a.txt", "1"}},
         {},
         1,
         "Can't open file nodir/x.out",
         {}},
        // Reading the process's own memory from address 0 fails (EIO): a
        // read error, which is no end of the input.
        {"read error in an input",
         {{"filelist.txt", "a.txt A.OUT\nbad.txt B.OUT\nc.txt C.OUT\n"}, {"a.txt", "1"}, {"c.txt", "3"}},
         {{"bad.txt", "/proc/self/mem"}},
         1,
         "Can't read file bad.txt",
         {{"A.OUT", "*1"}, {"C.OUT", "\x01"}}},
        {"read error in the file list", {}, {{"filelist.txt", "/proc/self/mem"}}, 1,
         "Can't read file filelist.txt", {}},
    };
    for (const Case &c : cases) {
        // Emptying the directory keeps an A.OUT from the previous case from satisfying this one.
        // Symbolic links are removed themselves, not their targets.
        fs::remove_all(dir);
        fs::create_directory(dir);
        for (const auto &[name, bytes] : c.files) spit(dir / name, bytes);
        // Target comes first, link name second. A name may not appear in both files and links,
        // because creating a link over an existing file throws.
        for (const auto &[name, target] : c.links) fs::create_symlink(target, dir / name);
        const Outcome r = run();
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
        for (const auto &[name, bytes] : c.after) {
            // The single byte 01h marks a file that must not exist, so it cannot serve as expected
            // content.
            if (bytes == "\x01")
                EXPECT_FALSE(fs::exists(dir / name)) << c.name << " " << name;
            else
                EXPECT_EQ(slurp(dir / name), bytes) << c.name << " " << name;
        }
    }
}

// The conversion of a long random text (runs of every length between tabs
// and line ends, CRs, all byte values but 1Ah) against a plain reference.
TEST_F(Tabstar, LongTextAgainstReference) {
    std::string input, expected = "*";
    // A fixed seed makes the same text on each run, so a failure can be repeated.
    uint32_t seed = 12345;
    // The unsigned product wraps modulo 2^32. The comma updates seed first, then returns its bits
    // 16 to 30, a value from 0 to 32767.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    for (int i = 0; i < 300000; ++i) {
        const unsigned r = next();
        char c;
        // The first match wins: 161, divisible by 7 and 23, gives a tab. A remainder of 1Ah
        // becomes 'z', since 1Ah would end the input early.
        if (r % 7 == 0) c = '\t';
        else if (r % 23 == 0) c = '\n';
        else if (r % 31 == 0) c = '\r';
        else c = char(r % 256 == 0x1a ? 'z' : r % 256);
        input += c;
        // Tests the character, not r, because the last branch can also yield a tab: 265 % 256 is
        // 9.
        if (c == '\t') expected += "*,*";
        else if (c == '\n') expected += "*\r\n*";
        else if (c != '\r') expected += c;
    }
    spit(dir / "long.txt", input);
    spit(dir / "filelist.txt", "long.txt long.out\n");
    const Outcome r = run();
    EXPECT_EQ(r.status, 0);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both texts, hundreds of
    // thousands of bytes long.
    EXPECT_TRUE(slurp(dir / "long.out") == expected);
}

}  // namespace
