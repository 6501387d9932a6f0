// Files, the resolver, PATH search, directory search, locks, text files and
// COPY, on a temporary tree with mixed-case names.
#include "platform/pcfile.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Gives a test its own new directory under /tmp and removes it afterwards. The helpers put, get
// and dir go straight to the host with the exact spelling, so they check the pc_ functions from
// outside instead of through the same name matching.
class TempTree : public ::testing::Test {
protected:
    std::string root;
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char templ[] = "/tmp/pcfile_test.XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        root = templ;
    }
    void TearDown() override {
        const std::string cmd = "rm -rf '" + root + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string at(const std::string &rel) const { return root + "/" + rel; }
    void put(const std::string &rel, const std::string &bytes) const {
        std::ofstream(at(rel), std::ios::binary) << bytes;
    }
    // A file that is missing under this exact spelling gives an empty string, not a failure. The
    // text file test relies on that to show that no file of another spelling was made.
    std::string get(const std::string &rel) const {
        std::ifstream in(at(rel), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Makes one level only, so a parent has to be made before its child.
    void dir(const std::string &rel) const { ASSERT_EQ(mkdir(at(rel).c_str(), 0755), 0); }
};

TEST_F(TempTree, ResolverMatchesExactlyThenWithoutCase) {
    dir("Data");
    dir("Data/Maps");
    put("Data/Maps/Town.dbf", "x");
    put("Data/exact.DBF", "e");
    put("Data/EXACT.dbf", "E");
    struct Case {
        std::string name, want;
    } cases[] = {
        {"DATA\\MAPS\\TOWN.DBF", "Data/Maps/Town.dbf"},
        {"data/maps/town.dbf   ", "Data/Maps/Town.dbf"},      // trailing blanks
        {"Data/exact.DBF", "Data/exact.DBF"},                  // exact spelling wins
        {"Data/EXACT.dbf", "Data/EXACT.dbf"},
        {"DATA\\NEW.DBF", "Data/NEW.DBF"},                     // new file: system's spelling
        {"DATA\\NOSUCH\\TOWN.DBF", "Data/NOSUCH/TOWN.DBF"},    // rest kept as spelled
    };
    // The root keeps its real spelling and is joined with a slash, so the names under test mix
    // both separators. A true result does not mean that the file exists: the two NEW and NOSUCH
    // rows resolve as well.
    for (const Case &c : cases) {
        std::string host;
        ASSERT_TRUE(pc_resolve((root + "/" + c.name).c_str(), host)) << c.name;
        EXPECT_EQ(host, root + "/" + c.want) << c.name;
    }
    std::string host;
    EXPECT_FALSE(pc_resolve("   ", host));
    EXPECT_FALSE(pc_resolve("", host));
    // Control characters (a name field read from a damaged data file) are
    // in no DOS name: refused, never handed to the host.
    for (const char *bad : {"TOWN\n.DBF", "TO\x1b[2JWN.DBF", "A\x01B", "X\x7fY"}) {
        EXPECT_FALSE(pc_resolve(bad, host)) << bad;
        EXPECT_LT(pc_create(bad), 0) << bad;
    }
    // A drive and a relative name: relative to the current directory.
    char *cwd = getcwd(nullptr, 0);
    // The current directory belongs to the whole process, so it is put back at the end of the test
    // for the tests that follow.
    ASSERT_EQ(chdir(root.c_str()), 0);
    ASSERT_TRUE(pc_resolve("C:DATA\\MAPS\\TOWN.DBF  ", host));
    // The drive letter and the trailing blanks are gone, the spelling is that of the disk, and the
    // name stays relative instead of being joined to the current directory.
    EXPECT_EQ(host, "Data/Maps/Town.dbf");
    const int h = pc_open("data\\maps\\TOWN.DBF", PC_READ);
    // DOS gives handles 0 to 4 to the standard devices, so the first one for a file is 5 or
    // higher. The other tests check their opens against the same bound.
    EXPECT_GE(h, 5);
    EXPECT_EQ(pc_close(h), 0);
    ASSERT_EQ(chdir(cwd), 0);
    free(cwd);
}

TEST_F(TempTree, PathSearchTriesCurrentDirectoryThenPath) {
    dir("bin1");
    dir("Bin2");
    dir("work");
    put("Bin2/Tool.exe", "2");
    put("bin1/other", "1");
    char *cwd = getcwd(nullptr, 0);
    const char *old = std::getenv("PATH");
    const std::string saved = old ? old : "";
    ASSERT_EQ(chdir(at("work").c_str()), 0);
    // The list uses both separators, the DOS semicolon and the host's colon, and ends in a
    // directory that does not exist, which must not stop the search.
    setenv("PATH", (at("bin1") + ";" + at("Bin2") + ":/nonexistent").c_str(), 1);
    std::string found;
    EXPECT_TRUE(pc_path_search("TOOL.EXE", found));
    // bin1 is searched first and holds no match; the name comes back as the disk spells it, not as
    // it was asked for.
    EXPECT_EQ(found, at("Bin2/Tool.exe"));
    put("work/tool.exe", "here");
    EXPECT_TRUE(pc_path_search("TOOL.EXE", found));
    EXPECT_EQ(found, "tool.exe");   // the current directory comes first
    EXPECT_FALSE(pc_path_search("MISSING.EXE", found));
    setenv("PATH", saved.c_str(), 1);
    ASSERT_EQ(chdir(cwd), 0);
    free(cwd);
}

TEST_F(TempTree, HandlesReadWriteSeekLength) {
    const std::string f = at("A.DAT");
    EXPECT_EQ(pc_open(f.c_str(), PC_READ), -PC_ERR_NOT_FOUND);
    // A missing directory gives another error than a missing file in a directory that exists, as
    // on the line before.
    EXPECT_EQ(pc_open(at("NODIR/A.DAT").c_str(), PC_READ), -PC_ERR_PATH);
    const int h = pc_create(f.c_str());
    ASSERT_GE(h, 5);
    EXPECT_EQ(pc_write(h, "hello world", 11), 11);
    EXPECT_EQ(pc_length(h), 11);
    EXPECT_EQ(pc_seek(h, 6, PC_SEEK_SET), 6);
    // Zeroed, so that the five bytes read below end in a zero and can be compared as a string.
    char buf[32] = {};
    EXPECT_EQ(pc_read(h, buf, sizeof buf), 5);   // short at the end
    EXPECT_STREQ(buf, "world");
    EXPECT_EQ(pc_read(h, buf, sizeof buf), 0);
    // Seeks return the new position counted from the start: 11 - 5 = 6 here, then 6 + 1 = 7.
    EXPECT_EQ(pc_seek(h, -5, PC_SEEK_END), 6);
    EXPECT_EQ(pc_seek(h, 1, PC_SEEK_CUR), 7);
    // Growth is zero-filled and leaves the position; shrinking cuts.
    EXPECT_EQ(pc_set_length(h, 20), 0);
    // A seek by 0 from the current place moves nothing and reports the position.
    EXPECT_EQ(pc_seek(h, 0, PC_SEEK_CUR), 7);
    EXPECT_EQ(pc_length(h), 20);
    // 20 - 11 = 9 zero bytes. The handle is still open, so the written bytes must already have
    // reached the host file.
    EXPECT_EQ(get("A.DAT"), std::string("hello world") + std::string(9, '\0'));
    EXPECT_EQ(pc_set_length(h, 5), 0);
    EXPECT_EQ(get("A.DAT"), "hello");
    EXPECT_EQ(pc_close(h), 0);
    // A closed handle is refused with an error of its own, and a read through it fails too.
    EXPECT_EQ(pc_close(h), -PC_ERR_HANDLE);
    EXPECT_LT(pc_read(h, buf, 1), 0);
    // Read-only handles refuse writes; create truncates.
    const int r = pc_open(f.c_str(), PC_READ);
    ASSERT_GE(r, 5);
    EXPECT_LT(pc_write(r, "x", 1), 0);
    EXPECT_EQ(pc_close(r), 0);
    const int t = pc_create(f.c_str());
    EXPECT_EQ(pc_length(t), 0);
    EXPECT_EQ(pc_close(t), 0);
}

// pc_bytes_read counts the bytes reads delivered: short counts as they
// came, nothing for the end of the file or a failed read.
TEST_F(TempTree, BytesReadCountsWhatReadsDelivered) {
    put("B.DAT", "hello world");
    const int h = pc_open(at("B.DAT").c_str(), PC_READ);
    ASSERT_GE(h, 5);
    char buf[32];
    // The counter runs on through the whole process, so the test compares differences from this
    // start and not absolute values.
    const uint64_t start = pc_bytes_read;
    EXPECT_EQ(pc_read(h, buf, 4), 4);
    EXPECT_EQ(pc_bytes_read - start, 4u);
    EXPECT_EQ(pc_read(h, buf, sizeof buf), 7);
    // 4 + 7 = 11: the second read asked for 32 bytes, but what counts is the 7 it got.
    EXPECT_EQ(pc_bytes_read - start, 11u);
    EXPECT_EQ(pc_read(h, buf, sizeof buf), 0);
    EXPECT_EQ(pc_close(h), 0);
    EXPECT_LT(pc_read(h, buf, sizeof buf), 0);
    const int w = pc_create(at("C.DAT").c_str());
    ASSERT_GE(w, 5);
    EXPECT_EQ(pc_write(w, "abc", 3), 3);
    EXPECT_EQ(pc_close(w), 0);
    EXPECT_EQ(pc_bytes_read - start, 11u) << "writes are not reads";
}

TEST_F(TempTree, ExclusiveCreateDeleteRenameAndIdentity) {
    const std::string f = at("NEW.DBF");
    const int h = pc_create_new(f.c_str());
    ASSERT_GE(h, 5);
    EXPECT_EQ(pc_create_new(f.c_str()), -PC_ERR_EXISTS);
    EXPECT_EQ(pc_create_new(at("new.dbf").c_str()), -PC_ERR_EXISTS);   // same file, other case
    uint64_t d1, i1, d2, i2;
    // The identity taken from the open handle has to equal the one found by name, even though the
    // name is spelled in another case.
    EXPECT_EQ(pc_file_id(h, &d1, &i1), 0);
    EXPECT_EQ(pc_name_id(at("new.DBF").c_str(), &d2, &i2), 0);
    EXPECT_EQ(d1, d2);
    EXPECT_EQ(i1, i2);
    EXPECT_EQ(pc_close(h), 0);
    EXPECT_TRUE(pc_exists(at("new.dbf").c_str()));
    // The source is found without regard to case, while the new name takes the spelling given, as
    // the old.dbf calls below find it again.
    EXPECT_EQ(pc_rename(at("new.dbf").c_str(), at("OLD.DBF").c_str()), 0);
    EXPECT_FALSE(pc_exists(f.c_str()));
    EXPECT_EQ(pc_delete(at("old.dbf").c_str()), 0);
    EXPECT_EQ(pc_delete(at("old.dbf").c_str()), -PC_ERR_NOT_FOUND);
    EXPECT_FALSE(pc_exists(at("OLD.DBF").c_str()));
}

TEST_F(TempTree, PrinterNamesOpenThePrinterSetting) {
    unsetenv("PCL_PRINTER");
    // With no printer set, these spellings are still taken as the printer, with or without the
    // colon and trailing blanks: the error is "not ready", not "not found".
    for (const char *name : {"LPT1", "lpt1:", "PRN", "prn   ", "Lpt1:  "})
        EXPECT_EQ(pc_open(name, PC_WRITE), -PC_ERR_NOT_READY) << name;
    setenv("PCL_PRINTER", at("printer.out").c_str(), 1);
    const int h = pc_open("lpt1:  ", PC_WRITE);
    ASSERT_GE(h, 5);
    uint16_t info = 0;
    EXPECT_EQ(pc_ioctl_get(h, &info), 0);
    // Bit 80h of the DOS device information word marks a character device; the disk file at the
    // end of the test must have it clear.
    EXPECT_NE(info & 0x80, 0);
    EXPECT_EQ(pc_ioctl_set(h, info), 0);
    EXPECT_EQ(pc_write(h, "\x1b@raw\r\n", 7), 7);
    EXPECT_EQ(pc_lock(h, 0, 1), -PC_ERR_FUNCTION);
    EXPECT_EQ(pc_close(h), 0);
    const int p = pc_create("PRN");
    ASSERT_GE(p, 5);
    EXPECT_EQ(pc_write(p, "x", 1), 1);
    EXPECT_EQ(pc_close(p), 0);
    unsetenv("PCL_PRINTER");
    // The bytes arrive unchanged, and the second open, though made with pc_create, adds its x
    // after the first seven bytes instead of emptying the file.
    EXPECT_EQ(get("printer.out"), "\x1b@raw\r\nx");
    // A disk file is not a character device.
    const int d = pc_create(at("disk.dat").c_str());
    EXPECT_EQ(pc_ioctl_get(d, &info), 0);
    EXPECT_EQ(info & 0x80, 0);
    EXPECT_EQ(pc_close(d), 0);
}

// Locks are set far beyond the data: record n is the single byte at this base plus n, and the
// whole file is the range of the same length that starts at the base. The file itself holds four
// bytes, so locks need not cover existing data.
constexpr int64_t LOCK_BASE = 1000000000;

TEST_F(TempTree, LocksConflictBetweenHandlesOfOneProcess) {
    put("L.DBF", "data");
    const int a = pc_open(at("L.DBF").c_str(), PC_READ_WRITE);
    // The other spelling leads to the same file, so the two handles compete for the same ranges
    // although one process owns both.
    const int b = pc_open(at("l.dbf").c_str(), PC_READ_WRITE);
    ASSERT_GE(a, 5);
    ASSERT_GE(b, 5);
    EXPECT_EQ(pc_lock(a, LOCK_BASE + 7, 1), 0);
    EXPECT_EQ(pc_lock(b, LOCK_BASE + 7, 1), -PC_ERR_LOCK);
    EXPECT_EQ(pc_lock(b, LOCK_BASE, LOCK_BASE), -PC_ERR_LOCK);   // whole file overlaps
    EXPECT_EQ(pc_lock(b, LOCK_BASE + 8, 1), 0);                 // next record is free
    // Closing a third handle of the same file keeps a's lock.
    const int c = pc_open(at("L.DBF").c_str(), PC_READ);
    // Classic POSIX record locks are dropped when a process closes any descriptor of the file. A
    // lock layer resting on them alone would lose a's lock here and let b in on the next line.
    EXPECT_EQ(pc_close(c), 0);
    EXPECT_EQ(pc_lock(b, LOCK_BASE + 7, 1), -PC_ERR_LOCK);
    EXPECT_EQ(pc_unlock(a, LOCK_BASE + 7, 1), 0);
    EXPECT_EQ(pc_lock(b, LOCK_BASE + 7, 1), 0);
    EXPECT_EQ(pc_lock(a, LOCK_BASE + 7, 1), -PC_ERR_LOCK);
    EXPECT_EQ(pc_close(b), 0);                                   // drops b's locks only
    EXPECT_EQ(pc_lock(a, LOCK_BASE + 7, 1), 0);
    // A range of length zero is refused as a bad request and is not taken as "to the end of the
    // file".
    EXPECT_EQ(pc_lock(a, 0, 0), -PC_ERR_FUNCTION);
    EXPECT_EQ(pc_lock(999, 0, 1), -PC_ERR_HANDLE);
    EXPECT_EQ(pc_close(a), 0);
}

TEST_F(TempTree, LocksConflictBetweenProcesses) {
    put("P.DBF", "data");
    const int a = pc_open(at("P.DBF").c_str(), PC_READ_WRITE);
    ASSERT_GE(a, 5);
    ASSERT_EQ(pc_lock(a, LOCK_BASE, 1), 0);
    // Two pipes set the order of the steps: the child reports that its locks are tried, and the
    // parent reports that it has unlocked. Without them the results would depend on which process
    // runs first.
    int to_child[2], to_parent[2];
    ASSERT_EQ(pipe(to_child), 0);
    ASSERT_EQ(pipe(to_parent), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child: its own open of the file sees the parent's lock.
        const int h = pc_open(at("P.DBF").c_str(), PC_READ_WRITE);
        // Test macros in the child would not reach the parent's report, so each failed step sets a
        // bit of its own in the exit code. A status of 3 means that both first locks went wrong.
        int code = 0;
        if (pc_lock(h, LOCK_BASE, 1) != -PC_ERR_LOCK) code |= 1;
        if (pc_lock(h, LOCK_BASE + 1, 1) != 0) code |= 2;
        char c = 'c';
        if (write(to_parent[1], &c, 1) != 1) code |= 16;
        if (read(to_child[0], &c, 1) != 1) code |= 4;   // the parent unlocked
        if (pc_lock(h, LOCK_BASE, 1) != 0) code |= 8;
        // _exit leaves at once, without running TearDown, which would delete the tree while the
        // parent still uses it.
        _exit(code);
    }
    char c;
    struct pollfd p = {to_parent[0], POLLIN, 0};
    // The wait is limited to 10 s. The parent holds the write end of this pipe too, so a plain
    // read would wait for ever if the child died before writing.
    ASSERT_EQ(poll(&p, 1, 10000), 1);
    ASSERT_EQ(read(to_parent[0], &c, 1), 1);
    EXPECT_EQ(pc_lock(a, LOCK_BASE + 1, 1), -PC_ERR_LOCK);   // the child's lock
    // The unlock has to come before the byte is sent, because the child tries this lock as soon as
    // it reads it.
    EXPECT_EQ(pc_unlock(a, LOCK_BASE, 1), 0);
    ASSERT_EQ(write(to_child[1], "u", 1), 1);
    int status = 0;
    bool ended = false;
    // Up to 1000 looks 10 ms apart, about 10 s. A child that still hangs is killed and reaped
    // before the assertion, so that none is left behind.
    for (int i = 0; i < 1000 && !(ended = waitpid(pid, &status, WNOHANG) == pid); ++i) usleep(10000);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (int fd : {to_child[0], to_child[1], to_parent[0], to_parent[1]}) close(fd);
    EXPECT_EQ(pc_lock(a, LOCK_BASE + 1, 1), 0);   // the child's locks ended with it
    EXPECT_EQ(pc_close(a), 0);
}

TEST_F(TempTree, FindListsMatchesInNameOrder) {
    // Name order ignores case: A, b, c, README. Plain byte order would put README before b. The
    // four bytes of content are the size checked at the end.
    for (const char *n : {"b.DBF", "A.dbf", "c.ndx", "README", "z.Dbf"}) put(n, "1234");
    dir("SubDir.dbf");
    struct Case {
        const char *pattern;
        std::vector<std::string> want;
    } cases[] = {
        {"*.DBF", {"A.dbf", "b.DBF", "SubDir.dbf", "z.Dbf"}},
        {"?.dbf", {"A.dbf", "b.DBF", "z.Dbf"}},
        {"*.*", {"A.dbf", "b.DBF", "c.ndx", "README", "SubDir.dbf", "z.Dbf"}},
        {"readme.*", {"README"}},
        {"C.N?X", {"c.ndx"}},
        {"*.xyz", {}},
        // A long run of stars is matched as one star, not tried every way.
        {"****************************************z.dbf", {"z.Dbf"}},
    };
    // Each pattern is joined with a backslash, so the directory part is resolved too. As in DOS,
    // *.* also lists README, which has no dot, and a directory is listed like a file.
    for (const Case &c : cases) {
        pc_find f;
        std::vector<std::string> got;
        const std::string pat = root + "\\" + c.pattern;
        for (int r = pc_findfirst(pat.c_str(), &f); r == 0; r = pc_findnext(&f)) got.push_back(f.name);
        pc_findclose(&f);
        EXPECT_EQ(got, c.want) << c.pattern;
    }
    pc_find f;
    ASSERT_EQ(pc_findfirst((root + "/readme").c_str(), &f), 0);
    EXPECT_EQ(f.size, 4u);
    EXPECT_EQ(f.attrib & 0x10, 0);
    pc_findclose(&f);
    ASSERT_EQ(pc_findfirst((root + "/subdir.*").c_str(), &f), 0);
    // Bit 10h is the DOS attribute of a directory.
    EXPECT_EQ(f.attrib & 0x10, 0x10);
    pc_findclose(&f);
}

TEST_F(TempTree, TextFilesDropCrStopAtEofMarkAndWriteCrLf) {
    // The literal is split after the end mark because the a and f of "after" are hex digits and
    // would be read as part of the escape.
    put("IN.TXT", "one\r\ntwo\n\r\nthree\x1a" "after");
    pc_textfile *t = new pc_textfile;
    ASSERT_EQ(pc_text_open(t, at("in.txt").c_str(), false), 0);
    std::string got;
    for (int c; (c = pc_text_getc(t)) >= 0;) got += char(c);
    EXPECT_EQ(got, "one\ntwo\n\nthree");
    // Reading on after the end mark gives the end again, not the bytes behind it.
    EXPECT_EQ(pc_text_getc(t), -1);
    EXPECT_EQ(pc_text_close(t), 0);
    EXPECT_LT(pc_text_open(t, at("missing.txt").c_str(), false), 0);
    // Writing more than a buffer-full keeps every byte and its order.
    ASSERT_EQ(pc_text_open(t, at("OUT.TXT").c_str(), true), 0);
    std::string want;
    // Every seventh character is a line end, which makes 7142 of them; with their added CRs the
    // file is 57142 bytes long.
    for (int i = 0; i < 50000; ++i) {
        const char c = (i % 7 == 6) ? '\n' : char('a' + i % 26);
        ASSERT_EQ(pc_text_putc(t, c), 0);
        if (c == '\n') want += '\r';
        want += c;
    }
    EXPECT_EQ(pc_text_close(t), 0);
    EXPECT_EQ(get("out.txt").size(), 0u);   // created with the system's spelling
    EXPECT_EQ(get("OUT.TXT"), want);
    // Runs: the same bytes as getc gives, across buffer refills, CR LF pairs
    // split by the buffer edge and the end mark included; and run writes as
    // putc writes them.
    std::string big, plain;
    for (int i = 0; big.size() < 200000; ++i) {
        const std::string line = "line " + std::to_string(i) + (i % 3 ? "\r\n" : "\n");
        big += line;
    }
    big += "tail\x1a" "ignored\r\n";
    put("BIG.TXT", big);
    for (char c : big) {
        if (c == '\x1a') break;
        if (c != '\r') plain += c;
    }
    // Sizes from a single byte to 70000 place the ends of the runs differently against the line
    // ends; the joined result has to be the same.
    for (uint32_t chunk : {1u, 7u, 4096u, 70000u}) {
        ASSERT_EQ(pc_text_open(t, at("BIG.TXT").c_str(), false), 0);
        std::string got2;
        std::vector<char> b(chunk);
        for (int32_t n; (n = pc_text_read(t, b.data(), chunk)) > 0;) got2.append(b.data(), size_t(n));
        EXPECT_EQ(pc_text_read(t, b.data(), chunk), 0);
        EXPECT_EQ(pc_text_close(t), 0);
        EXPECT_EQ(got2, plain) << chunk;
    }
    ASSERT_EQ(pc_text_open(t, at("RUN.TXT").c_str(), true), 0);
    EXPECT_EQ(pc_text_write(t, plain.data(), 100), 0);
    EXPECT_EQ(pc_text_write(t, plain.data() + 100, uint32_t(plain.size() - 100)), 0);
    EXPECT_EQ(pc_text_close(t), 0);
    ASSERT_EQ(pc_text_open(t, at("PUTC.TXT").c_str(), true), 0);
    for (char c : plain) ASSERT_EQ(pc_text_putc(t, c), 0);
    EXPECT_EQ(pc_text_close(t), 0);
    EXPECT_EQ(get("RUN.TXT"), get("PUTC.TXT"));
    // One CR is added for each line end, and nothing else.
    EXPECT_EQ(get("RUN.TXT").size(), plain.size() + size_t(std::count(plain.begin(), plain.end(), '\n')));
    // A read error ends the text but is told apart from its end (reading
    // the process's own memory from address 0 fails).
    ASSERT_EQ(symlink("/proc/self/mem", at("MEM.TXT").c_str()), 0);
    ASSERT_EQ(pc_text_open(t, at("MEM.TXT").c_str(), false), 0);
    EXPECT_EQ(pc_text_getc(t), -1);
    EXPECT_LT(t->error, 0);
    (void)pc_text_close(t);
    ASSERT_EQ(pc_text_open(t, at("MEM.TXT").c_str(), false), 0);
    char one[4];
    // A run read tells the two cases apart by its result: negative for an error, 0 for the end of
    // the text.
    EXPECT_LT(pc_text_read(t, one, sizeof one), 0);
    (void)pc_text_close(t);
    ASSERT_EQ(pc_text_open(t, at("BIG.TXT").c_str(), false), 0);
    EXPECT_EQ(t->error, 0) << "cleared by the next open";
    (void)pc_text_close(t);
    delete t;
}

TEST_F(TempTree, CopyIsABinaryCopyAndNothingElseRuns) {
    dir("Dest");
    // The length is given because the bytes contain a zero, at which a plain literal would be cut.
    // The end mark and the zero show that COPY does not stop at either.
    const std::string bytes("a\r\n\x1a\0b", 6);
    put("Src.Bin", bytes);
    EXPECT_EQ(pc_command(("COPY " + root + "\\SRC.BIN " + root + "\\COPY.BIN").c_str()), 0);
    EXPECT_EQ(get("COPY.BIN"), bytes);
    EXPECT_EQ(pc_command(("copy /b " + at("src.bin") + " " + at("DEST")).c_str()), 0);
    // A directory as destination takes the file under the source name as typed, not as the disk
    // spells it.
    EXPECT_EQ(get("Dest/src.bin"), bytes);
    EXPECT_EQ(pc_command(("COPY " + at("none.bin") + " " + at("x.bin")).c_str()), -1);
    // The two spellings name one file. Opening the destination for writing would empty the source,
    // so the copy has to be refused before that.
    EXPECT_EQ(pc_command(("COPY " + at("Src.Bin") + " " + at("src.bin")).c_str()), -1);   // onto itself
    EXPECT_EQ(get("Src.Bin"), bytes);
    EXPECT_EQ(pc_command(("DEL " + at("Src.Bin")).c_str()), -1);
    EXPECT_EQ(pc_command(("COPY " + at("Src.Bin") + " " + at("q") + "; touch " + at("hacked")).c_str()), -1);
    // The words after the semicolon were not run as a second command.
    EXPECT_EQ(access(at("hacked").c_str(), F_OK), -1);
    EXPECT_EQ(pc_command(""), -1);
    // Only regular files: a pipe as source or destination would block the
    // copy for ever, a device could make it endless.
    ASSERT_EQ(mkfifo(at("PIPE").c_str(), 0600), 0);
    EXPECT_EQ(pc_command(("COPY " + at("PIPE") + " " + at("FROMPIPE")).c_str()), -1);
    EXPECT_EQ(access(at("FROMPIPE").c_str(), F_OK), -1);
    EXPECT_EQ(pc_command(("COPY " + at("Src.Bin") + " " + at("pipe")).c_str()), -1);
    EXPECT_EQ(pc_command(("COPY /dev/zero " + at("ZERO")).c_str()), -1);
    // Nor does a plain open of a pipe wait for a writer or a reader.
    for (const int access : {PC_READ, PC_WRITE, PC_READ_WRITE}) EXPECT_LT(pc_open(at("PIPE").c_str(), access), 0);
    EXPECT_LT(pc_create(at("PIPE").c_str()), 0);
}

}  // namespace
