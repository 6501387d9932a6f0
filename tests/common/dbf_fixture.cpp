// dbf_fixture: the dBASE III writer of the tests, from the file layout.
#include "tests/common/dbf_fixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// Stores the low 16 bits of v, low byte first, over bytes that must already exist, which is why
// bytes() makes the whole header before filling it. 0x0141 becomes 41h 01h.
void put16(std::string &s, size_t at, uint32_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string &s, size_t at, uint32_t v) {
    put16(s, at, v & 0xFFFF);
    put16(s, at + 2, v >> 16);
}

}  // namespace

int dbf_fixture::record_length() const {
    // The 1 is the flag byte in front of the fields, so lengths 12, 8 and 12 give 33.
    int n = 1;
    for (const dbf_field &f : fields) n += f.length;
    return n;
}

int dbf_fixture::header_length() const {
    // A fixed part of 32 bytes, 32 for each field and the 0Dh: three fields give 129 before
    // padding.
    return 32 + 32 * static_cast<int>(fields.size()) + 1 + header_padding;
}

void dbf_fixture::add(const std::vector<std::string> &values, bool deleted) {
    std::string r(1, deleted ? '*' : ' ');
    for (size_t k = 0; k < fields.size(); ++k) {
        const dbf_field &f = fields[k];
        // A field without a value is left blank, and values beyond the last field are ignored.
        std::string v = k < values.size() ? values[k] : std::string();
        const size_t len = static_cast<size_t>(f.length);
        // The cut must come before the padding: len - v.size() is unsigned and would wrap for a
        // longer text.
        if (v.size() > len) v.resize(len);
        if (f.type == 'N' || f.type == 'F') r += std::string(len - v.size(), ' ') + v;
        else r += v + std::string(len - v.size(), ' ');
    }
    records.push_back(r);
}

std::string dbf_fixture::bytes() const {
    // Zero-filled at full size, so unused descriptor bytes, the ends of short names and the header
    // padding need no writing.
    std::string s(static_cast<size_t>(header_length()), '\0');
    s[0] = static_cast<char>(version);
    s[1] = static_cast<char>(year);
    s[2] = static_cast<char>(month);
    s[3] = static_cast<char>(day);
    // Only -1 asks for the true count. Any other negative value is stored as it is: -2 becomes FEh
    // FFh FFh FFh.
    const int64_t count = header_count >= 0 ? header_count
                          : header_count == -1 ? static_cast<int64_t>(records.size())
                                               : header_count;
    put32(s, 4, static_cast<uint32_t>(count));
    put16(s, 8, static_cast<uint32_t>(header_length()));
    put16(s, 10, static_cast<uint32_t>(record_length()));
    for (size_t k = 0; k < fields.size(); ++k) {
        const dbf_field &f = fields[k];
        const size_t at = 32 + 32 * k;
        // Stops at 11 bytes so that a long name cannot run into the type byte.
        for (size_t c = 0; c < f.name.size() && c < 11; ++c) s[at + c] = f.name[c];
        s[at + 11] = f.type;
        // A C length takes both bytes, 300 being 2Ch 01h; other types keep their decimals in the
        // second.
        if (f.type == 'C') {
            put16(s, at + 16, static_cast<uint32_t>(f.length));
        } else {
            s[at + 16] = static_cast<char>(f.length);
            s[at + 17] = static_cast<char>(f.decimals);
        }
    }
    s[32 + 32 * fields.size()] = '\x0D';
    for (const std::string &r : records) s += r;
    if (end_byte) s += '\x1A';
    return s;
}

bool dbf_fixture::write(const std::string &path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string b = bytes();
    out.write(b.data(), static_cast<std::streamsize>(b.size()));
    return static_cast<bool>(out);
}

std::string dbf_temp_dir(const std::string &tag) {
    namespace fs = std::filesystem;
    // With the process id, the serial keeps directories apart between running test programs and
    // within one.
    static int serial = 0;
    const fs::path dir = fs::temp_directory_path() /
                         ("dbf_" + tag + "_" + std::to_string(getpid()) + "_" +
                          std::to_string(++serial));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

void dbf_remove_dir(const std::string &dir) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

std::string dbf_slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void dbf_spit(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

int32_t dbf_stored_count(const std::string &b) {
    if (b.size() < 8) return -1;
    uint32_t v = 0;
    // Goes from the highest byte down; the unsigned cast keeps bytes above 7Fh from spreading
    // their sign.
    for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<uint8_t>(b[4 + k]);
    return static_cast<int32_t>(v);
}

int dbf_stored_header_length(const std::string &b) {
    if (b.size() < 10) return -1;
    return static_cast<uint8_t>(b[8]) | (static_cast<uint8_t>(b[9]) << 8);
}

std::string dbf_run(const std::string &command, int *status) {
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (p == nullptr) {
        if (status) *status = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // This is the wait status, not the bare exit code: on Linux, exit code 1 arrives as 256.
    const int rc = pclose(p);
    if (status) *status = rc;
    return out;
}
