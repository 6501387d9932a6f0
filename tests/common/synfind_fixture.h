// synfind_fixture: the suite files of the synonym search for tests, written
// by the tests' own writers (dbf_fixture, ndx_fixture), never by the library,
// and readers of what a run leaves in CH1_TMP.DBF and PARAMS.DBF.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct synfind_synonym {
    int file;              // 1 ... 4: SYNNAME1.DBF ... SYNNAME4.DBF
    std::string synonym;
    std::string chemical_id;
    bool deleted = false;
};

struct synfind_suite {
    // (id, name) of CHMNAME1.DBF.
    std::vector<std::pair<std::string, std::string>> chemicals;
    std::vector<synfind_synonym> synonyms;
    // Records already in CH1_TMP.DBF before the run, (id, 10-character name).
    std::vector<std::pair<std::string, std::string>> stale_results;
    std::string chemname = "BENZENE";   // CHEMNAME of PARAMS.DBF record 1
    std::string screen = "ABCDE";       // SCREEN of record 1
    // SY1_I2.NDX: its key expression and key length.
    std::string synonym_key = "SUBSTR(SYNONYM,1,10)";
    int synonym_key_length = 10;
    int synonym_width = 60;
    // Files left out of the directory (for the failure runs).
    std::vector<std::string> missing;

    // Writes every file into dir; false when one could not be written.
    bool write(const std::string &dir) const;
    // Writes only the index files (for data files made by another program).
    bool write_indexes(const std::string &dir) const;
};

// The chemicals of the small suite that most tests search.
synfind_suite synfind_small_suite(void);

// Live and deleted records of a data file as field texts (blanks kept),
// read straight from its bytes; empty when the file cannot be read.
struct synfind_record {
    bool deleted;
    std::vector<std::string> fields;
};
std::vector<synfind_record> synfind_read_dbf(const std::string &path,
                                             std::vector<std::string> *names = nullptr);
// "ID NAME" of every record of CH1_TMP.DBF in dir, in record order.
std::vector<std::string> synfind_results(const std::string &dir);
// A field of record 1 of PARAMS.DBF in dir.
std::string synfind_param(const std::string &dir, const std::string &field);
