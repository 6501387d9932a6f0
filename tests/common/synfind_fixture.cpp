// synfind_fixture: suite files for the synonym search tests.
#include "tests/common/synfind_fixture.h"

#include <algorithm>
#include <cstdint>

#include "tests/common/dbf_fixture.h"
#include "tests/common/ndx_fixture.h"

namespace {

// The request record of the front end: fifteen text fields, 322 bytes.
const std::vector<dbf_field> &params_fields() {
    // Built once, on first use. The widths add up to 321, and the deletion flag makes 322. write()
    // fills values by position, so the order matters there too.
    static const std::vector<dbf_field> f = {
        {"ON_OFF", 'C', 1},    {"SCREEN", 'C', 5},     {"LONGITUDE", 'C', 9},
        {"LATITUDE", 'C', 8},  {"MILES", 'C', 5},      {"MILES2", 'C', 5},
        {"CIRCLE", 'C', 1},    {"OVRNUMBER", 'C', 8},  {"FACLNAME", 'C', 30},
        {"FACLADDR1", 'C', 30}, {"CAS", 'C', 11},      {"CHEMNAME", 'C', 20},
        {"AMOUNT", 'C', 10},   {"WIND_FROM", 'C', 3},  {"FOOTPRINT", 'C', 175},
    };
    return f;
}

// Fits text to exactly n characters: blanks are added to a short one and a longer one is cut.
std::string pad(std::string s, size_t n) {
    s.resize(n, ' ');
    return s;
}

// Names are compared exactly, capitals and extension included.
bool skip(const synfind_suite &s, const std::string &name) {
    return std::find(s.missing.begin(), s.missing.end(), name) != s.missing.end();
}

}  // namespace

// Takes record numbers from positions in the lists, so it agrees with the data files only if their
// records stand in the same order, as write() puts them.
bool synfind_suite::write_indexes(const std::string &dir) const {
    ndx_fixture chem;
    chem.key_length = 5;
    chem.expression = "CHEMID";
    // Record numbers in a DBF start at 1, hence i + 1.
    for (size_t i = 0; i < chemicals.size(); ++i)
        chem.add(chemicals[i].first, static_cast<int32_t>(i + 1));

    ndx_fixture syn;
    syn.key_length = synonym_key_length;
    syn.expression = synonym_key;
    // Only synonyms of file 1 are indexed, and rec counts only those, so it stays the record
    // number within SYNNAME1.DBF even when entries of other files stand between them. Deleted ones
    // are indexed and counted too.
    int32_t rec = 0;
    for (const synfind_synonym &s : synonyms)
        if (s.file == 1) syn.add(pad(s.synonym, static_cast<size_t>(synonym_width)), ++rec);

    // The key joins both fields at full width, 10 + 5 = 15 characters: "TOLUENE   00002". The id
    // is not padded, so it must already have five characters.
    ndx_fixture result;
    result.key_length = 15;
    result.expression = "CHEM_NAME+CHEMID";
    for (size_t i = 0; i < stale_results.size(); ++i)
        result.add(pad(stale_results[i].second, 10) + stale_results[i].first,
                   static_cast<int32_t>(i + 1));

    // The write stands before "&& ok" so that it runs even after an earlier failure; the other
    // order would skip the remaining files. A file left out on purpose does not count as a
    // failure.
    bool ok = true;
    if (!skip(*this, "CH1_I1.NDX")) ok = chem.write(dir + "/CH1_I1.NDX") && ok;
    if (!skip(*this, "SY1_I2.NDX")) ok = syn.write(dir + "/SY1_I2.NDX") && ok;
    if (!skip(*this, "CH1_TM.NDX")) ok = result.write(dir + "/CH1_TM.NDX") && ok;
    return ok;
}

bool synfind_suite::write(const std::string &dir) const {
    bool ok = true;
    dbf_fixture chem;
    chem.fields = {{"CHEMID", 'C', 5}, {"CHEM_NAME", 'C', 60}, {"CAS", 'C', 11}};
    for (const auto &c : chemicals) chem.add({c.first, c.second, ""});
    if (!skip(*this, "CHMNAME1.DBF")) ok = chem.write(dir + "/CHMNAME1.DBF") && ok;

    // All four files are made unless listed in missing; one without synonyms gets its fields and
    // no records.
    for (int f = 1; f <= 4; ++f) {
        dbf_fixture syn;
        syn.fields = {{"SYNONYM", 'C', synonym_width}, {"CHEMID", 'C', 5}};
        for (const synfind_synonym &s : synonyms)
            if (s.file == f) syn.add({s.synonym, s.chemical_id}, s.deleted);
        const std::string name = "SYNNAME" + std::to_string(f) + ".DBF";
        if (!skip(*this, name)) ok = syn.write(dir + "/" + name) && ok;
    }

    dbf_fixture result;
    result.fields = {{"CHEMID", 'C', 5}, {"CHEM_NAME", 'C', 10}};
    for (const auto &r : stale_results) result.add({r.first, r.second});
    if (!skip(*this, "CH1_TMP.DBF")) ok = result.write(dir + "/CH1_TMP.DBF") && ok;

    dbf_fixture params;
    params.fields = params_fields();
    // Every field starts blank; positions 0, 1 and 11 are ON_OFF, SCREEN and CHEMNAME in
    // params_fields().
    std::vector<std::string> values(params.fields.size(), "");
    values[0] = "0";
    values[1] = screen;
    values[11] = chemname;
    params.add(values);
    if (!skip(*this, "PARAMS.DBF")) ok = params.write(dir + "/PARAMS.DBF") && ok;

    // Called before ok is looked at, so the indexes are written even when a data file failed.
    return write_indexes(dir) && ok;
}

synfind_suite synfind_small_suite(void) {
    synfind_suite s;
    s.chemicals = {
        {"00001", "BENZENE"},
        {"00002", "TOLUENE"},
        {"00003", "METHANOL"},
        {"00004", "METHYL ETHYL KETONE"},
        {"00005", "METHYLENE CHLORIDE"},
        {"00006", "METHYLENE BROMIDE"},
        {"00007", "BENZINE"},
    };
    // List order becomes record order within each file. METHYLENE CHLORIDE and METHYLENE BROMIDE
    // agree in their first ten characters, so under the default key expression they share one
    // index key and only the full field tells them apart.
    s.synonyms = {
        {1, "BENZENE", "00001"},
        {1, "BENZOL", "00001"},
        {1, "BENZOLE", "00001"},
        {1, "TOLUENE", "00002"},
        {1, "METHYLBENZENE", "00002"},
        {1, "METHANOL", "00003"},
        {1, "METHYL ALCOHOL", "00003"},
        {1, "METHYL ETHYL KETONE", "00004"},
        {1, "METHYLENE CHLORIDE", "00005"},
        {1, "METHYLENE BROMIDE", "00006"},
        {1, "MYSTERY", "00099"},               // a chemical CHMNAME1.DBF lacks
        {1, " LEADING BLANK", "00004"},
        {1, "benzin", "00007"},                // lower case, sorts after all capitals
        {2, "WOOD ALCOHOL", "00003"},
        {2, "CARBINOL", "00003"},
        {3, "COAL BENZOL", "00001"},
        {3, "PETROLEUM BENZIN", "00007"},
        {4, "TOLUOL", "00002", true},          // deleted, still searched
    };
    s.stale_results = {{"00002", "TOLUENE"}, {"00003", "METHANOL"}};
    return s;
}

std::vector<synfind_record> synfind_read_dbf(const std::string &path,
                                             std::vector<std::string> *names) {
    std::vector<synfind_record> out;
    const std::string b = dbf_slurp(path);
    // The fixed part of a DBF header is 32 bytes; anything shorter, an unreadable file included,
    // gives no records.
    if (b.size() < 32) return out;
    auto u16 = [&](size_t at) {
        return static_cast<int>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
    };
    const int header = u16(8);
    std::vector<std::pair<std::string, int>> fields;
    // Field descriptors are 32 bytes each and end at a 0x0D byte; the header length bounds the
    // walk if that byte is absent.
    for (size_t at = 32; at + 32 <= static_cast<size_t>(header) && b[at] != '\x0d'; at += 32) {
        std::string name = b.substr(at, 11);
        name = name.substr(0, name.find('\0'));
        const char type = b[at + 11];
        // A character field has its width in two bytes, low byte first, so 0x2C 0x01 is 44 + 256 =
        // 300. For other types the second byte is the number of decimals and must not be mixed in.
        const int len = type == 'C' ? u16(at + 16) : static_cast<uint8_t>(b[at + 16]);
        fields.emplace_back(name, len);
    }
    // Starts at 1 for the deletion flag in front of the fields.
    int reclen = 1;
    for (const auto &f : fields) reclen += f.second;
    if (names) {
        names->clear();
        for (const auto &f : fields) names->push_back(f.first);
    }
    const int32_t count = dbf_stored_count(b);
    for (int32_t r = 0; r < count; ++r) {
        const size_t at = static_cast<size_t>(header) + static_cast<size_t>(r) * static_cast<size_t>(reclen);
        // In a file cut short, reading stops at the last whole record, whatever count the header
        // gives.
        if (at + static_cast<size_t>(reclen) > b.size()) break;
        synfind_record rec{b[at] == '*', {}};
        size_t p = at + 1;
        for (const auto &f : fields) {
            rec.fields.push_back(b.substr(p, static_cast<size_t>(f.second)));
            p += static_cast<size_t>(f.second);
        }
        out.push_back(rec);
    }
    return out;
}

// The blanks of the fields stay, so a line reads "00002 TOLUENE   " with the name at its full ten
// characters. Deleted records are listed like the others.
std::vector<std::string> synfind_results(const std::string &dir) {
    std::vector<std::string> out;
    for (const synfind_record &r : synfind_read_dbf(dir + "/CH1_TMP.DBF"))
        out.push_back(r.fields.at(0) + " " + r.fields.at(1));
    return out;
}

// The bracketed texts let a failed comparison show whether the record or the field was absent. A
// value found keeps its blanks: BENZENE comes back with 13 after it.
std::string synfind_param(const std::string &dir, const std::string &field) {
    std::vector<std::string> names;
    const std::vector<synfind_record> recs = synfind_read_dbf(dir + "/PARAMS.DBF", &names);
    if (recs.empty()) return "<no record>";
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == field) return recs[0].fields[i];
    return "<no field>";
}
