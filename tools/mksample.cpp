// mksample: builds the synonym search's suite files from a readable list of
// chemicals, through the data-file library.
//
//   mksample OUTDIR [CHEMICALS.TXT] [SEARCH TEXT]
//
// The list (tools/chemicals.txt by default) has one chemical per line:
//
//   CAS number | name | synonyms; ... | more synonyms; ...
//
// Blank lines and lines starting with '#' are skipped.  Chemical ids are
// given in list order: 00001, 00002, ...  The name and the synonyms of the
// third column go into SYNNAME1.DBF (the file of the prefix search); the
// synonyms of the fourth column are dealt out over SYNNAME2.DBF to
// SYNNAME4.DBF, which only the substring search reads.
//
// Made in OUTDIR: CHMNAME1.DBF with CH1_I1.NDX, SYNNAME1.DBF to SYNNAME4.DBF
// with SY1_I2.NDX (over SYNNAME1.DBF), an empty CH1_TMP.DBF with CH1_TM.NDX,
// and PARAMS.DBF whose record 1 asks for the search text (BENZENE unless
// given).  Exit status 0, or 1 with a message.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "datafile/d4base.h"
#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "datafile/f4field.h"
#include "datafile/i4index.h"
#include "datafile/r4request.h"
#include "platform/pcfile.h"
#include "platform/pcscreen.h"
#include "tools/t4index.h"
#include "tools/t4text.h"

namespace {

[[noreturn]] void fail(const std::string &text) { t4fail("mksample", text); }

struct chemical {
    std::string cas, name;
    std::vector<std::string> first, more;   // synonyms of columns 3 and 4
};

std::vector<std::string> split(const std::string &s, char sep) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            parts.push_back(t4trim(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.push_back(t4trim(cur));
    return parts;
}

std::vector<std::string> synonyms(const std::string &column) {
    std::vector<std::string> out;
    for (const std::string &s : split(column, ';'))
        if (!s.empty()) out.push_back(t4upper(s));
    return out;
}

std::vector<chemical> read_list(const std::string &path) {
    static pc_textfile t;
    if (pc_text_open(&t, path.c_str(), false) < 0) fail("cannot read " + path);
    std::vector<chemical> list;
    std::string line;
    int line_no = 0;
    for (int c = pc_text_getc(&t);; c = pc_text_getc(&t)) {
        if (c >= 0 && c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        ++line_no;
        const std::string l = t4trim(line);
        line.clear();
        if (!l.empty() && l[0] != '#') {
            const std::vector<std::string> cols = split(l, '|');
            if (cols.size() < 2 || cols[1].empty())
                fail(path + ": line " + std::to_string(line_no) + " has no name");
            chemical ch;
            ch.cas = cols[0];
            ch.name = t4upper(cols[1]);
            if (cols.size() > 2) ch.first = synonyms(cols[2]);
            if (cols.size() > 3) ch.more = synonyms(cols[3]);
            list.push_back(ch);
        }
        if (c < 0) break;
    }
    (void)pc_text_close(&t);
    return list;
}

// Five-digit chemical id of the n-th chemical (from 1).
std::string chemical_id(int n) {
    std::string id(5, '0');
    for (int i = 4; i >= 0 && n > 0; --i, n /= 10) id[static_cast<size_t>(i)] = static_cast<char>('0' + n % 10);
    return id;
}

void build_index(const std::string &dbf, const std::string &ndx, const char *expression,
                 int key_length) {
    if (!t4build_index(dbf, ndx, expression, key_length)) fail("cannot build " + ndx);
}

void make_table(const std::string &path, const r4field_spec *fields, int count) {
    if (r4create_table(path.c_str(), fields, count) < 0) fail("cannot create " + path);
}

// Appends one record of texts, field by field in order.
void append(const std::vector<field_ref> &refs, const std::vector<std::string> &values) {
    uint8_t *buffer = d4buffer();
    std::memset(buffer, ' ', static_cast<size_t>(d4reclen()));
    for (size_t i = 0; i < refs.size(); ++i) (void)f4put(refs[i], values[i].c_str());
    if (d4save(0) < 0) fail("cannot append a record");
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        t4say("usage: mksample OUTDIR [CHEMICALS.TXT] [SEARCH TEXT]\n");
        return 2;
    }
    const std::string out = std::string(argv[1]) + "/";
    const std::string list_path = argc > 2 ? argv[2] : "tools/chemicals.txt";
    const std::string search = argc > 3 ? argv[3] : "BENZENE";
    if (d4startup() < 0) fail("cannot set up the library");
    const std::vector<chemical> list = read_list(list_path);

    static const r4field_spec chem_fields[] = {
        {"CHEMID", 'C', 5, 0}, {"CHEM_NAME", 'C', 60, 0}, {"CAS", 'C', 11, 0}};
    static const r4field_spec syn_fields[] = {{"SYNONYM", 'C', 60, 0}, {"CHEMID", 'C', 5, 0}};
    static const r4field_spec result_fields[] = {{"CHEMID", 'C', 5, 0}, {"CHEM_NAME", 'C', 10, 0}};

    make_table(out + "CHMNAME1.DBF", chem_fields, 3);
    if (d4openfile((out + "CHMNAME1.DBF").c_str()) < 0) fail("cannot open CHMNAME1.DBF");
    {
        const std::vector<field_ref> refs = {f4byname("CHEMID"), f4byname("CHEM_NAME"),
                                             f4byname("CAS")};
        for (size_t n = 0; n < list.size(); ++n)
            append(refs, {chemical_id(static_cast<int>(n + 1)), list[n].name, list[n].cas});
    }
    (void)d4closefile();
    build_index(out + "CHMNAME1.DBF", out + "CH1_I1.NDX", "CHEMID", 5);

    database_number syn[4];
    std::vector<field_ref> syn_refs[4];
    for (int f = 0; f < 4; ++f) {
        const std::string name = out + "SYNNAME" + std::string(1, static_cast<char>('1' + f)) + ".DBF";
        make_table(name, syn_fields, 2);
        syn[f] = d4openfile(name.c_str());
        if (syn[f] < 0) fail("cannot open " + name);
        syn_refs[f] = {f4byname("SYNONYM"), f4byname("CHEMID")};
    }
    size_t dealt = 0;
    int32_t counts[4] = {};
    for (size_t n = 0; n < list.size(); ++n) {
        const std::string id = chemical_id(static_cast<int>(n + 1));
        d4choose(syn[0]);
        append(syn_refs[0], {list[n].name, id});
        ++counts[0];
        for (const std::string &s : list[n].first) {
            append(syn_refs[0], {s, id});
            ++counts[0];
        }
        for (const std::string &s : list[n].more) {
            const int f = 1 + static_cast<int>(dealt++ % 3);
            d4choose(syn[f]);
            append(syn_refs[f], {s, id});
            ++counts[f];
        }
    }
    if (d4closefiles() < 0) fail("cannot close the synonym files");
    build_index(out + "SYNNAME1.DBF", out + "SY1_I2.NDX", "SUBSTR(SYNONYM,1,10)", 10);

    make_table(out + "CH1_TMP.DBF", result_fields, 2);
    build_index(out + "CH1_TMP.DBF", out + "CH1_TM.NDX", "CHEM_NAME+CHEMID", 15);

    if (r4create((out + "PARAMS.DBF").c_str()) < 0) fail("cannot create PARAMS.DBF");
    const database_number params = d4openfile((out + "PARAMS.DBF").c_str());
    if (params < 0) fail("cannot open PARAMS.DBF");
    (void)r4put(params, "ON_OFF", "0");
    (void)r4put(params, "CHEMNAME", search.c_str());
    if (r4save(params) < 0) fail("cannot write PARAMS.DBF");
    if (d4closefiles() < 0) fail("cannot close PARAMS.DBF");

    std::string summary = std::to_string(list.size()) + " chemicals; synonyms";
    for (int f = 0; f < 4; ++f) summary += " " + std::to_string(counts[f]);
    t4say(summary + "\n");
    return 0;
}
