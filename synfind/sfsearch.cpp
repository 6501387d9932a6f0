// sfsearch: the chemical synonym search, from the search text to the list of
// chemicals in CH1_TMP.DBF.
//
// Every file is reached through the data-file library and named by its
// number; each step selects the file it works on first.  Every file the
// search reads is opened before CH1_TMP.DBF is emptied, and a file that
// cannot be opened ends the run at once (after the library's report), with
// every file closed: so a failed run has changed nothing, and no later step
// can act on whichever other file would then be selected.
#include "synfind/sfsearch.h"

#include <cstring>

#include "datafile/d4base.h"
#include "datafile/d4file.h"
#include "datafile/d4pack.h"
#include "datafile/d4record.h"
#include "datafile/f4field.h"
#include "datafile/i4index.h"
#include "datafile/r4request.h"
#include "datafile/w4window.h"
#include "platform/pcfile.h"
#include "platform/pcscreen.h"
#include "platform/pcvideo.h"

int32_t sf_records_examined = 0;

namespace {

// The files of one run and the fields taken from them.
struct sf_files {
    database_number chemicals = -1;   // CHMNAME1.DBF through CH1_I1.NDX
    field_ref chem_name = -1;
    database_number result = -1;      // CH1_TMP.DBF through CH1_TM.NDX
    field_ref result_id = -1;
    field_ref result_name = -1;
    database_number synonyms = -1;    // the synonym file being read
    field_ref synonym = -1;
    field_ref synonym_id = -1;
    // The synonym files of the search, all open before the result is
    // emptied: SYNNAME1.DBF (through SY1_I2.NDX for the prefix search), and
    // SYNNAME2.DBF to SYNNAME4.DBF for the substring search.
    database_number synonym_files[4] = {-1, -1, -1, -1};
    int synonym_count = 0;
};

sf_files files;

// Clears the text screen and writes a message at a column and row counted
// from 1.  The text goes to the screen itself, never to a redirected
// standard output: it is meant for the person waiting at the screen.
void S3MESSAGE(int column, int row, const char *text) {
    pc_video_scroll(true, 0, 0, 0, 24, 79, 0x07);
    pc_video_set_cursor(static_cast<uint8_t>(row - 1), static_cast<uint8_t>(column - 1));
    pc_console_write(text, std::strlen(text));
    pc_touch();
}

// The name under which the PATH search finds a file; the plain name when
// it finds nothing, so that the library's open reports the missing file.
std::string S3FIND(const char *name) {
    std::string found;
    if (pc_path_search(name, found)) return found;
    return name;
}

// Opens a data file found through the PATH search with a read-ahead of
// 'ahead' records (0 one record).  Its number, or -1.
database_number S3OPEN(const char *name, int16_t ahead) {
    read_ahead_size = static_cast<int16_t>(ahead > 0 ? -ahead : 0);
    return d4openfile(S3FIND(name).c_str());
}

// Opens an index found through the PATH search for the selected data file.
index_number S3INDEX(const char *name) {
    return i4openfile(S3FIND(name).c_str());
}

// Ends a run that could not open a file: everything is closed and the
// status tells the front end that the run failed.
int S3ABANDON(void) {
    (void)d4closefiles();
    return SF_EXIT_FAILED;
}

// Text of a field of the record buffer, blanks kept.
std::string S3TEXT(field_ref f) {
    const char *t = f4text(f);
    return t ? std::string(t) : std::string();
}

// Lists the chemical of the synonym just examined, unless it is unknown to
// CHMNAME1.DBF or already listed.
void S3ADD(const std::string &chemical_id) {
    d4choose(files.chemicals);
    if (d4seek(chemical_id.c_str()) != seek_exact) return;
    std::string name = S3TEXT(files.chem_name).substr(0, SF_NAME_KEPT);
    name.resize(SF_NAME_KEPT, ' ');

    d4choose(files.result);
    const std::string key = name + chemical_id;
    if (d4seek(key.c_str()) == seek_exact) return;
    uint8_t *buffer = d4buffer();
    if (buffer) buffer[0] = ' ';
    (void)f4put(files.result_id, chemical_id.c_str());
    (void)f4put(files.result_name, name.c_str());
    (void)d4save(0);
}

// Opens the synonym files a search reads, in order: the four files for the
// substring search (only the first with the large read-ahead: the library
// resets the setting after every open), SYNNAME1.DBF and SY1_I2.NDX for the
// prefix search.  0, or -1 when one could not be opened.
int S3OPEN_SYNONYMS(bool substring) {
    static const char *const names[4] = {"SYNNAME1.DBF", "SYNNAME2.DBF", "SYNNAME3.DBF",
                                         "SYNNAME4.DBF"};
    const int count = substring ? 4 : 1;
    int16_t ahead = substring ? SF_AHEAD_SCAN : SF_AHEAD_PREFIX;
    for (int i = 0; i < count; ++i) {
        const database_number db = S3OPEN(names[i], ahead);
        if (db < 0) return -1;
        files.synonym_files[i] = db;
        files.synonym_count = i + 1;
        ahead = 0;
    }
    if (!substring && S3INDEX("SY1_I2.NDX") < 0) return -1;
    return 0;
}

// Makes synonym file i the one being read and takes its two fields.
void S3USE_SYNONYMS(int i) {
    files.synonyms = files.synonym_files[i];
    d4choose(files.synonyms);
    files.synonym = f4byname("SYNONYM");
    files.synonym_id = f4byname("CHEMID");
}

void S3CLOSE_SYNONYMS(void) {
    d4choose(files.synonyms);
    (void)d4closefile();
    files.synonyms = -1;
}

// The substring search over the four synonym files, every record as it is
// stored, deleted ones included.
void S3SUBSTRING(const std::string &text) {
    for (int i = 0; i < files.synonym_count; ++i) {
        S3USE_SYNONYMS(i);
        (void)d4first();
        for (;;) {
            ++sf_records_examined;
            const std::string id = S3TEXT(files.synonym_id);
            const char *synonym = f4text(files.synonym);
            if (synonym && std::strstr(synonym, text.c_str()) != nullptr) S3ADD(id);
            d4choose(files.synonyms);
            if (d4step(1) != 0) break;
        }
        S3CLOSE_SYNONYMS();
    }
}

// The prefix search through SY1_I2.NDX: the range of its first 10
// characters, each synonym compared with the whole text.
void S3PREFIX(const std::string &text) {
    S3USE_SYNONYMS(0);

    std::string key = text.substr(0, SF_SEEK_MAX);
    // The stop record: the first one past every key that begins with the
    // seek key.  A key that cannot be raised (empty, or ending in the last
    // byte value) has no such bound, and the scan runs to the end.
    record_number stop = 0;
    const unsigned char last = key.empty() ? 0xFF : static_cast<unsigned char>(key.back());
    if (last != 0xFF) {
        key.back() = static_cast<char>(last + 1);
        (void)d4seek(key.c_str());
        stop = d4current();
        key.back() = static_cast<char>(last);
    }

    const int found = d4seek(key.c_str());
    if (found >= 0 && found != seek_end) {
        for (;;) {
            d4choose(files.synonyms);
            if (stop != 0 && d4current() == stop) break;
            ++sf_records_examined;
            const std::string id = S3TEXT(files.synonym_id);
            const std::string synonym = S3TEXT(files.synonym);
            if (synonym.compare(0, text.size(), text) == 0 && synonym.size() >= text.size())
                S3ADD(id);
            d4choose(files.synonyms);
            if (d4step(1) != 0) break;
        }
    }
    S3CLOSE_SYNONYMS();
}

// The search text from CHEMNAME of the request record, trailing blanks
// dropped (an all-blank field leaves one blank), not upper-cased.  0, or -1
// when PARAMS.DBF could not be opened.
int S3REQUEST_TEXT(std::string &text) {
    const database_number params = r4open(0);
    if (params < 0) return -1;
    (void)r4first(params);
    const std::string field = r4get(params, "CHEMNAME");
    const size_t last = field.find_last_not_of(' ');
    text.assign(field, 0, last == std::string::npos ? 1 : last + 1);
    if (text.empty()) text.push_back(' ');
    (void)r4close(params);
    return 0;
}

// Tells the front end that nothing matched: SCREEN of record 1 becomes five
// blanks.  0, or -1 when PARAMS.DBF could not be opened.
int S3NOTHING_FOUND(void) {
    S3MESSAGE(10, 12, "No Matching Synonyms Found.  Press any key to continue.");
    (void)g4waitkey();
    const database_number params = r4open(1);
    if (params < 0) return -1;
    (void)r4first(params);
    (void)r4put(params, "SCREEN", "     ");
    (void)r4save(params);
    return 0;
}

}  // namespace

std::string sf_argument_text(const char *argument) {
    // The shell hands the argument over in UTF-8; the files hold code page
    // 437.  Bytes that are no UTF-8 character of code page 437 are kept as
    // they are.
    const std::string given(argument ? argument : "");
    std::string text;
    for (size_t i = 0; i < given.size();) {
        size_t used = 0;
        const int c = pc_utf8_cp437(given.data() + i, given.size() - i, &used);
        if (used == 0) used = given.size() - i;   // cut inside a character
        if (c > 0) text.push_back(static_cast<char>(c));
        else text.append(given, i, used);
        i += used;
    }
    if (text.size() > static_cast<size_t>(SF_TEXT_MAX)) text.resize(SF_TEXT_MAX);
    for (char &c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

int sf_run(int argc, const char *const *argv) {
    files = sf_files{};
    sf_records_examined = 0;
    S3MESSAGE(29, 12, "Please Stand By .......");

    std::string text;
    if (argc > 1) {
        text = sf_argument_text(argv[1]);
    } else if (S3REQUEST_TEXT(text) < 0) {
        return S3ABANDON();
    }

    files.chemicals = S3OPEN("CHMNAME1.DBF", SF_AHEAD_CHEMICALS);
    if (files.chemicals < 0 || S3INDEX("CH1_I1.NDX") < 0) return S3ABANDON();
    files.chem_name = f4byname("CHEM_NAME");

    files.result = S3OPEN("CH1_TMP.DBF", 0);
    if (files.result < 0) return S3ABANDON();
    files.result_id = f4byname("CHEMID");
    files.result_name = f4byname("CHEM_NAME");
    if (S3INDEX("CH1_TM.NDX") < 0) return S3ABANDON();

    const std::string searched = text;
    const bool substring = !searched.empty() && searched[0] == '*';
    if (S3OPEN_SYNONYMS(substring) < 0) return S3ABANDON();

    d4choose(files.result);
    (void)d4remove_range(1, d4count());
    if (substring) S3SUBSTRING(searched.substr(1));
    else S3PREFIX(searched);

    d4choose(files.result);
    if (d4count() == 0 && S3NOTHING_FOUND() < 0) return S3ABANDON();

    return d4closefiles() < 0 ? SF_EXIT_FAILED : 0;
}
