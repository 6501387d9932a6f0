// The printer table file, the sequence language and the positioning grammar.
#include "tests/screendump/p4fixture.h"

using namespace p4test;

namespace {

class P4Table : public ::testing::Test {
protected:
    void SetUp() override {
        reset_library();
        clear_adapter();
        dump_set_video_mode(18);
        out = temp_path("table.out");
    }
    std::string out;
};

// A raster printer whose image is one byte: the dump of the black pixel
// (0, 0) shows the sequences around a single 00h.
table_printer probe() {
    table_printer p;
    p.number = 7;
    p.dots = 8;
    p.band = 1;
    p.hres = 100;
    p.vres = 100;
    for (std::string &s : p.seq) s.clear();
    return p;
}

bytes dump_probe(const table_printer &p, dump_layout lay = {}) {
    load(p, temp_path("table.out"));
    dump_area(0, 0, 0, 0, &lay);
    return read_file(temp_path("table.out"));
}

TEST_F(P4Table, LoadFindsFirstRecordAndSkipsOthers) {
    table_printer empty_entry = probe();
    empty_entry.number = 3;
    table_printer a = probe(), b = probe();
    a.number = b.number = 5;
    a.hres = 111;
    b.hres = 222;
    bytes file = record(empty_entry);             // entry length 0, skipped
    file.resize(44);
    file[28] = file[29] = 0;
    table_printer nine = probe();
    nine.number = 9;
    bytes r9 = record(nine);
    file.insert(file.end(), r9.begin(), r9.end());
    bytes ra = record(a), rb = record(b);
    file.insert(file.end(), ra.begin(), ra.end());
    file.insert(file.end(), rb.begin(), rb.end());
    const std::string table = temp_path("multi.bin");
    write_file(table, file);
    dump_set_table_file(table.c_str());
    dump_error = 99;
    ASSERT_EQ(dump_load_printer(5, "X.PRN"), 1);
    EXPECT_EQ(dump_error, 0);
    EXPECT_EQ(p4param16(P4_HRES), 111);
    EXPECT_EQ(dump_printer.output, "X.PRN");
    // A null name keeps the previous one.
    ASSERT_EQ(dump_load_printer(9, nullptr), 1);
    EXPECT_EQ(dump_printer.output, "X.PRN");
}

// A name longer than 39 characters is used whole: the dump writes that file
// and no file of a shortened name.
TEST_F(P4Table, LongOutputNameIsUsedWhole) {
    const std::string long_name = temp_path(std::string(60, 'A') + ".PRN");
    const std::string cut = long_name.substr(0, 39);
    std::filesystem::remove(long_name);
    std::filesystem::remove(cut);
    load(probe(), long_name);
    const dump_layout lay;
    ASSERT_EQ(dump_area(0, 0, 0, 0, &lay), 1);
    EXPECT_EQ(read_file(long_name), (bytes{0x00}));
    EXPECT_FALSE(std::filesystem::exists(cut));
}

// Parameters that cannot print are refused when the printer is loaded, with
// the table's error, and the earlier printer stays current; a raster
// printer's unused pass byte and a band that is not a multiple of the dots
// per byte are fine.
TEST_F(P4Table, UnprintableParametersAreRefusedAtLoad) {
    struct {
        const char *what;
        int16_t hres, vres;
        uint8_t dots, band, passes;
        int16_t loads;
    } cases[] = {
        {"hres 0", 0, 100, 8, 1, 2, 0},
        {"hres FFFFh", -1, 100, 8, 1, 2, 0},
        {"vres 0", 100, 0, 8, 8, 2, 0},
        {"vres FFFFh", 100, -1, 8, 8, 2, 0},
        {"hres negative", -300, 100, 8, 1, 2, 0},
        {"0 dots per byte", 100, 100, 0, 8, 2, 0},
        {"9 dots per byte", 100, 100, 9, 8, 2, 0},
        {"0 dots per band", 100, 100, 8, 0, 2, 0},
        {"0 passes", 100, 100, 8, 8, 0, 0},
        {"1 pass byte: no pass", 100, 100, 8, 24, 1, 0},
        {"raster printer, pass byte 0", 100, 100, 8, 1, 0, 1},
        {"band 12 of 8-dot bytes", 100, 100, 8, 12, 2, 1},
        {"one dot per inch", 1, 1, 1, 1, 2, 1},
    };
    const std::string table = temp_path("values.bin");
    for (auto &c : cases) {
        table_printer good = probe();
        good.number = 1;
        load(good, out);
        table_printer p = probe();
        p.number = 2;
        p.hres = c.hres;
        p.vres = c.vres;
        p.dots = c.dots;
        p.band = c.band;
        p.passes = c.passes;
        bytes file = record(good);
        const bytes r = record(p);
        file.insert(file.end(), r.begin(), r.end());
        write_file(table, file);
        dump_set_table_file(table.c_str());
        EXPECT_EQ(dump_load_printer(2, out.c_str()), c.loads) << c.what;
        EXPECT_EQ(dump_error, c.loads ? 0 : 1) << c.what;
        EXPECT_EQ(dump_printer.number, c.loads ? 2 : 1) << c.what;
        if (!c.loads) {
            // The dump of the earlier printer after the refusal sends nothing
            // and does not answer success.
            const dump_layout lay;
            EXPECT_EQ(dump_area(0, 0, 0, 0, &lay), 0) << c.what;
            EXPECT_TRUE(read_file(out).empty()) << c.what;
        }
    }
}

table_printer eight_only() {
    table_printer p = probe();
    p.number = 8;
    return p;
}

TEST_F(P4Table, LoadFailures) {
    table_printer good = probe();
    bytes short_entry = record(good);
    short_entry.resize(short_entry.size() - 3);
    table_printer eight = probe();
    eight.seq[8] = "";
    bytes few = record(eight);
    few.pop_back();                               // eight FFh bytes only
    few[28] = uint8_t(few.size() - 44);
    bytes huge = record(probe(), 0xFFFF);         // unsigned length past the end
    huge[26] = 2;
    bytes cut = record(good);
    cut.resize(30);                               // header cut short
    bytes cut_after = record(probe());
    cut_after[26] = 2;
    cut_after.insert(cut_after.end(), cut.begin(), cut.end());
    struct {
        const char *what;
        bytes file;
        bool exists;
        int16_t error;
    } cases[] = {
        {"missing file", {}, false, 15},
        {"empty file", {}, true, 1},
        {"number absent", record(eight_only()), true, 1},
        {"entry cut short", short_entry, true, 1},
        {"fewer than nine sequences", few, true, 1},
        {"length beyond the end", huge, true, 1},
        {"last header cut short", cut_after, true, 1},
    };
    for (auto &c : cases) {
        const std::string table = temp_path("bad.bin");
        std::filesystem::remove(table);
        if (c.exists) write_file(table, c.file);
        dump_set_table_file(table.c_str());
        dump_error = 0;
        EXPECT_EQ(dump_load_printer(good.number, "OUT"), 0) << c.what;
        EXPECT_EQ(dump_error, c.error) << c.what;
    }
}

TEST_F(P4Table, TableNameIsCopied) {
    std::string name = temp_path("copied.bin");
    write_file(name, record(probe()));
    dump_set_table_file(name.c_str());
    name.assign(name.size(), 'Z');
    EXPECT_EQ(dump_load_printer(7, "OUT"), 1);
    dump_set_table_file(nullptr);
    EXPECT_STREQ(dump_table_file(), "PRX_TBL.BIN");
}

TEST_F(P4Table, SequenceOrderAndOptions) {
    table_printer p = probe();
    const char *names[9] = {"<0>", "<1>", "<2>", "<3>", "[", "]", "<6>", "", "<8>"};
    for (int k = 0; k < 9; ++k) p.seq[k] = names[k];
    p.seq[0] = "J0";
    p.seq[1] = "J1";
    p.seq[2] = "B2";
    p.seq[3] = "A3";
    p.seq[6] = "S6";
    p.seq[8] = "S8";
    EXPECT_EQ(dump_probe(p), B(std::string("J0B2[\0]A3J1", 11)));
    dump_set_options(-1, -1, -1, -1, 1, 1);
    EXPECT_EQ(dump_probe(p), B(std::string("J0B2[\0]A3S6J1S8", 15)));
    // A job end of D1h or D2h followed by "|" is never sent; D1h with any
    // other byte is.
    dump_set_options(-1, -1, -1, -1, 0, 0);
    struct {
        std::string job_end;
        std::string tail;
    } ends[] = {{"\xD1|x", ""}, {"\xD2|", ""}, {"\xD1y", "\xD1y"}, {"|\xD1", "|\xD1"}};
    for (auto &e : ends) {
        p.seq[1] = e.job_end;
        EXPECT_EQ(dump_probe(p), B(std::string("J0B2[\0]A3", 9) + e.tail)) << e.job_end;
    }
}

TEST_F(P4Table, ItemFormats) {
    struct {
        std::string item;
        std::string sent;
        int16_t error;
    } cases[] = {
        {"<H>", "100", 0},          {"<Ha>", "100", 0},
        {"<R0 ignored text>", "100", 0},
        {"<V5>", "00100", 0},       {"<x2>", "00", 0},
        {"<X2>", "00", 0},          {"<HC>", "d", 0},
        {"<HH>", std::string("\0d", 2), 0},
        {"<hl>", std::string("d\0", 2), 0},
        {"<H1>", "100", 0},         {"<q0>", "113", 0},
        {"<\x1b" "C>", "\x1b", 0},  {"<<C>", "<", 0},
        {"<%C>", "%", 0},           {"<\x03" "F>", "\n\n\n", 0},
        {"<U>", std::string("4\0\0\0", 4), 0},  // four planes follow
        {"<P>", "0", 0},
        {"ab<X9>cd", "", 513},      {"<W", "", 0},
    };
    for (auto &c : cases) {
        table_printer p = probe();
        p.seq[0] = c.item;
        const bytes got = dump_probe(p);
        EXPECT_EQ(dump_error, c.error) << c.item;
        if (c.error) {
            EXPECT_TRUE(got.empty()) << c.item;
            continue;
        }
        EXPECT_EQ(got, B(c.sent + std::string("\0", 1))) << c.item;
    }
}

TEST_F(P4Table, Positioning) {
    struct {
        std::string seq7;
        int16_t h, v;
        std::string sent;
    } cases[] = {
        {"60:<X>X", 50, 0, "30X"},
        {"60:<X>X", 0, 0, ""},
        {"60:<X>X|120:<X>Z", 50, 0, "30X"},
        {"60:<X>X||120:<X>Z", 50, 0, "30X60Z"},
        {"60:<X>X||216:\x1bJ<YC>", 50, 100, "30X\x1bJ\xD8"},
        {"60:<X>X||216:\x1bJ<YC>", 0, 100, "\x1bJ\xD8"},
        {"  60<X>X", 50, 0, "30X"},           // blanks, no colon
        {":<X>X", 50, 0, ""},                 // no digits: N is 0
        {"60:<Q>X", 50, 0, ""},               // another item sets N to 0
        {"300:\x1b*p<X>X||300:\x1b*p<Y>Y", 25, 50, "\x1b*p75X\x1b*p150Y"},
        {"3:<X>", 50, 0, "2"},                // 1.5 rounds away from zero
    };
    for (auto &c : cases) {
        table_printer p = probe();
        p.seq[7] = c.seq7;
        dump_layout lay;
        lay.x_offset = c.h;
        lay.y_offset = c.v;
        EXPECT_EQ(dump_probe(p, lay), B(c.sent + std::string("\0", 1))) << c.seq7;
    }
    // With unit 1 the offsets are tenths of a millimetre: 127 is half an inch.
    dump_set_units(P4_UNIT_MM10);
    table_printer p = probe();
    p.seq[7] = "60:<X>X";
    dump_layout lay;
    lay.x_offset = 127;
    EXPECT_EQ(dump_probe(p, lay), B(std::string("30X\0", 4)));
    EXPECT_EQ(dump_printer.x_value, 30);
}

TEST_F(P4Table, FailedLoadKeepsPrinterAndDumpWritesNothing) {
    table_printer p = probe();
    p.seq[0] = "START";
    load(p, out);
    EXPECT_EQ(dump_load_printer(99, "OTHER"), 0);
    EXPECT_EQ(dump_error, 1);
    std::filesystem::remove(out);
    dump_layout lay;
    EXPECT_EQ(dump_area(0, 0, 0, 0, &lay), 0);
    EXPECT_TRUE(std::filesystem::exists(out));
    EXPECT_TRUE(read_file(out).empty());
    // A dump with no printer ever loaded fails the same way.
    dump_printer = dump_printer_state{};
    dump_error = 0;
    EXPECT_EQ(dump_area(0, 0, 0, 0, &lay), 0);
    EXPECT_EQ(dump_error, 1);
}

// Damaged tables, made by changing bytes of the sample table: a load either
// fails or gives a printer whose dump stays inside its entry (the sanitizer
// build checks every access).
TEST_F(P4Table, DamagedTablesAreSafe) {
    const bytes sample = read_file(sample_table());
    ASSERT_FALSE(sample.empty());
    const std::string table = temp_path("damaged.bin");
    uint32_t seed = 12345;
    auto next = [&]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    int loaded = 0;
    for (int round = 0; round < 400; ++round) {
        bytes t = sample;
        const int changes = 1 + int(next() % 6);
        for (int i = 0; i < changes; ++i) {
            const uint32_t at = next() % uint32_t(t.size());
            switch (next() % 4) {
            case 0: t[at] = uint8_t(next()); break;
            case 1: t[at] = "<>|:\xFF"[next() % 5]; break;
            case 2: t.resize(at); break;
            default: t[at] ^= uint8_t(1u << (next() % 8)); break;
            }
            if (t.empty()) break;
        }
        write_file(table, t);
        dump_set_table_file(table.c_str());
        const int16_t number = int16_t(1 + next() % 8);
        if (!dump_load_printer(number, out.c_str())) {
            EXPECT_TRUE(dump_error == 1 || dump_error == 15);
            continue;
        }
        ++loaded;
        dump_set_video_mode(int16_t(std::vector<int16_t>{4, 6, 9, 18}[next() % 4]));
        dump_layout lay;
        lay.x_offset = int16_t(next() % 200);
        lay.y_offset = int16_t(next() % 200);
        dump_area(0, 0, 5, 9, &lay);
        ASSERT_LT(std::filesystem::file_size(out), 200000u);
    }
    EXPECT_GT(loaded, 50);
}

TEST_F(P4Table, SampleTableHasItsPrinters) {
    dump_set_table_file(sample_table().c_str());
    for (int16_t n = 1; n <= 8; ++n) {
        EXPECT_EQ(dump_load_printer(n, "OUT"), 1) << n;
        EXPECT_GT(p4param16(P4_HRES), 0) << n;
    }
}

}  // namespace
