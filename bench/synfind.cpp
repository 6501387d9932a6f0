// bench_synfind: writes a large suite for the synonym search benchmark.
//
//   bench_synfind DIR [--synonyms N]
//
// N synonyms (1,000,000 by default) dealt evenly over SYNNAME1.DBF to
// SYNNAME4.DBF, 10,000 chemicals in CHMNAME1.DBF, an empty CH1_TMP.DBF, a
// PARAMS.DBF, and the indexes CH1_I1.NDX, SY1_I2.NDX and CH1_TM.NDX built
// by the library.  Every 100,000th synonym is "BENCHMARK TARGET n", so the
// searches "BENCHMARK" (prefix) and "*TARGET" (substring) find a handful.
// The records are written in large blocks straight after the header that
// the library's table writer made; the indexes come from i4reindex.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "datafile/i4index.h"
#include "datafile/r4request.h"
#include "platform/pcclock.h"
#include "platform/pcfile.h"

namespace {

void say(const std::string &s) { (void)pc_write(1, s.data(), static_cast<uint32_t>(s.size())); }

// Callers test for failure and carry straight on, since this never returns. Tables and indexes
// already written stay in DIR.
[[noreturn]] void fail(const std::string &s) {
    say("bench_synfind: " + s + "\n");
    (void)d4closefiles();
    std::exit(1);
}

// Fills from the right and drops high digits that do not fit: digits(42, 5) is "00042",
// digits(12345, 3) is "345".
std::string digits(uint32_t v, int width) {
    std::string s(static_cast<size_t>(width), '0');
    for (int i = width - 1; i >= 0 && v > 0; --i, v /= 10) s[static_cast<size_t>(i)] = static_cast<char>('0' + v % 10);
    return s;
}

// Appends whole records (each exactly the record length) to a table that
// r4create_table made, and sets its count.
void fill(const std::string &path, const std::string &records, int32_t count) {
    const int h = pc_open(path.c_str(), PC_READ_WRITE);
    if (h < 0) fail("cannot open " + path);
    // The first record must start where the empty table's end byte stands; left in place, that
    // byte would shift every record by one.
    const int64_t end = pc_length(h) - 1;   // over the end byte
    if (pc_seek(h, end, PC_SEEK_SET) != end) fail("cannot seek " + path);
    if (pc_write(h, records.data(), static_cast<uint32_t>(records.size())) !=
        static_cast<int32_t>(records.size()))
        fail("cannot write " + path);
    // The end byte goes back after the last record, and the count at offset 4 changes only once
    // the records are written.
    const uint8_t eof = 0x1A;
    (void)pc_write(h, &eof, 1);
    uint8_t n[4];
    D3PUT32(n, count);
    (void)pc_seek(h, 4, PC_SEEK_SET);
    (void)pc_write(h, n, 4);
    (void)pc_close(h);
}

void put16(uint8_t *p, int v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Writes a header naming block 1 as root and block 2 as next free, then an all-zero block 1, which
// reads as a leaf without keys. i4reindex fills it from the data file.
void build_index(const std::string &dbf, const std::string &ndx, const char *expression,
                 int key_length) {
    uint8_t bytes[1024] = {};
    // An entry is a 4-byte child block, a 4-byte record number and the key padded to an even
    // length, so a 5-byte key takes 6 + 8 = 14.
    const int group = key_length + key_length % 2 + 8;
    D3PUT32(bytes, 1);
    D3PUT32(bytes + 4, 2);
    put16(bytes + 12, key_length);
    // 504 is the 512-byte block less 4 bytes for the count and 4 for the trailing child: 36
    // entries of 14 bytes, 28 of 18, 21 of 24.
    put16(bytes + 14, 504 / group);
    put16(bytes + 18, group);
    std::memcpy(bytes + 24, expression, std::strlen(expression));
    const int h = pc_create(ndx.c_str());
    if (h < 0 || pc_write(h, bytes, sizeof bytes) != static_cast<int32_t>(sizeof bytes))
        fail("cannot write " + ndx);
    (void)pc_close(h);
    if (d4openfile(dbf.c_str()) < 0) fail("cannot open " + dbf);
    const index_number i = i4openfile(ndx.c_str());
    if (i < 0 || i4reindex(i) < 0) fail("cannot build " + ndx);
    (void)d4closefile();
}

// Longer text is cut to n as well, so a field cannot push the ones after it out of place.
std::string pad(std::string s, size_t n) {
    s.resize(n, ' ');
    return s;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        say("usage: bench_synfind DIR [--synonyms N]\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    uint32_t total = 1000000;
    // The option counts only directly after DIR. Reading stops at the first non-digit, so "1e6"
    // gives 1.
    if (argc > 3 && std::strcmp(argv[2], "--synonyms") == 0) {
        total = 0;
        for (const char *p = argv[3]; *p >= '0' && *p <= '9'; ++p) total = total * 10 + static_cast<uint32_t>(*p - '0');
    }
    const uint32_t chemicals = 10000;
    static const char *const parts[] = {"METH", "ETH", "PROP", "BUT", "PENT", "HEX", "CHLOR",
                                        "BROM", "FLUOR", "NITR", "AMIN", "OXY", "PHEN", "BENZ",
                                        "TOLU", "SULF", "PHOS", "CYAN", "ACET", "IODO"};
    static const char *const ends[] = {"ANE", "ENE", "OL", "IDE", "ATE", "ITE", "INE", "ONE"};

    r4field_spec chem_fields[] = {{"CHEMID", 'C', 5, 0}, {"CHEM_NAME", 'C', 60, 0}, {"CAS", 'C', 11, 0}};
    r4field_spec syn_fields[] = {{"SYNONYM", 'C', 60, 0}, {"CHEMID", 'C', 5, 0}};
    r4field_spec result_fields[] = {{"CHEMID", 'C', 5, 0}, {"CHEM_NAME", 'C', 10, 0}};

    if (r4create_table((dir + "CHMNAME1.DBF").c_str(), chem_fields, 3) < 0) fail("CHMNAME1.DBF");
    std::string recs;
    // Each record is a blank delete mark plus 5 + 60 + 11 bytes, matching chem_fields. Chemical 1
    // is named "ETHMETHENE 00001".
    for (uint32_t c = 1; c <= chemicals; ++c)
        recs += " " + digits(c, 5) + pad(std::string(parts[c % 20]) + parts[(c / 20) % 20] + ends[c % 8] + " " + digits(c, 5), 60) + pad("", 11);
    fill(dir + "CHMNAME1.DBF", recs, static_cast<int32_t>(chemicals));

    // The fixed seed runs on through all four files, so the same N gives the same names.
    uint32_t seed = 12345;
    for (int f = 0; f < 4; ++f) {
        const std::string name = dir + "SYNNAME" + std::string(1, static_cast<char>('1' + f)) + ".DBF";
        if (r4create_table(name.c_str(), syn_fields, 2) < 0) fail(name);
        // The first files take the remainder: 10 synonyms are dealt 3, 3, 2, 2.
        const uint32_t n = total / 4 + (static_cast<uint32_t>(f) < total % 4 ? 1 : 0);
        recs.clear();
        recs.reserve(static_cast<size_t>(n) * 66);
        for (uint32_t i = 0; i < n; ++i) {
            // Row i of file f gets a number no other row in the suite has.
            const uint32_t k = i * 4 + static_cast<uint32_t>(f);
            std::string syn;
            uint32_t chemical = 1 + k % chemicals;
            // The first target is row 12345 of a file, so k is 49380 in the first one; 250,000
            // rows hold ten targets.
            if (i % 25000 == 12345) {
                syn = "BENCHMARK TARGET " + digits(k, 7);
                // 25,000 rows move k by 100,000, a multiple of 10,000, so k would give all targets
                // of a file the same chemical. This spreads them: 1, 2, 3 in the first file, 101,
                // 102, 103 in the second.
                chemical = 1 + (i / 25000 + static_cast<uint32_t>(f) * 100) % chemicals;
            } else {
                for (int w = 0; w < 3; ++w) {
                    // The product wraps modulo 2^32. The lowest bits of such a generator repeat
                    // quickly, so the picks use higher ones.
                    seed = seed * 1103515245u + 12345u;
                    syn += parts[(seed >> 16) % 20];
                    if (w == 2) syn += ends[(seed >> 8) % 8];
                }
                syn += " " + digits(k, 7);
            }
            recs += " " + pad(syn, 60) + digits(chemical, 5);
        }
        fill(name, recs, static_cast<int32_t>(n));
    }
    if (r4create_table((dir + "CH1_TMP.DBF").c_str(), result_fields, 2) < 0) fail("CH1_TMP.DBF");
    if (r4create((dir + "PARAMS.DBF").c_str()) < 0) fail("PARAMS.DBF");

    build_index(dir + "CHMNAME1.DBF", dir + "CH1_I1.NDX", "CHEMID", 5);
    build_index(dir + "SYNNAME1.DBF", dir + "SY1_I2.NDX", "SUBSTR(SYNONYM,1,10)", 10);
    // The key joins the result table's 10-byte CHEM_NAME and 5-byte CHEMID, hence 15.
    build_index(dir + "CH1_TMP.DBF", dir + "CH1_TM.NDX", "CHEM_NAME+CHEMID", 15);
    say("bench_synfind: " + std::to_string(total) + " synonyms, " + std::to_string(chemicals) +
        " chemicals in " + dir + "\n");
    return 0;
}
