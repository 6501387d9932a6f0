// dbf_fixture: a small writer of dBASE III data files for tests, written
// from the file layout alone (it shares no code with the library), so the
// library is read against files it did not make.  It can also make files
// that disagree with themselves: a header count that differs from the
// records present, a missing end byte, odd version bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct dbf_field {
    std::string name;    // up to 10 characters (11 bytes are written)
    char type;           // C N D L, or any other letter
    int length;          // C up to 65535 (two bytes), the others one byte
    int decimals = 0;
};

struct dbf_fixture {
    std::vector<dbf_field> fields;
    std::vector<std::string> records;   // whole records, flag byte first
    uint8_t version = 0x03;
    uint8_t year = 90, month = 1, day = 2; // update date (years since 1900)
    int64_t header_count = -1;          // -1: the number of records
    bool end_byte = true;               // 1Ah after the last record
    int header_padding = 0;             // bytes after the 0Dh terminator

    int record_length() const;
    int header_length() const;
    // Appends a record from one text per field: C left-aligned, N
    // right-aligned, D and L as given, each blank-padded or cut to its
    // field length.
    void add(const std::vector<std::string> &values, bool deleted = false);
    std::string bytes() const;          // the whole file
    bool write(const std::string &path) const;
};

// A fresh empty directory for one test, under the system's temporary
// directory; removed again by dbf_remove_dir.
std::string dbf_temp_dir(const std::string &tag);
void dbf_remove_dir(const std::string &dir);

// Whole file as bytes ("" when it cannot be read), and a few header
// fields read straight from them.
std::string dbf_slurp(const std::string &path);
int32_t dbf_stored_count(const std::string &bytes);
int dbf_stored_header_length(const std::string &bytes);
void dbf_spit(const std::string &path, const std::string &bytes);

// Runs a shell command line and returns its standard output (tests only).
std::string dbf_run(const std::string &command, int *status = nullptr);
