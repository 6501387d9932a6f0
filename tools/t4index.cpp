// t4index: empty index files, built by the library.
#include "tools/t4index.h"

#include <cstdint>
#include <cstring>

#include "datafile/d4file.h"
#include "datafile/i4index.h"
#include "platform/pcfile.h"

namespace {

void put16(uint8_t *p, int v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t *p, int32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

}  // namespace

bool t4empty_index(const std::string &path, const char *expression, int key_length) {
    // Header block and one empty leaf: root 1, next free block 2, the key
    // length, keys per block and group length of the library's own builds.
    uint8_t bytes[1024] = {};
    const int group = key_length + key_length % 2 + 8;
    put32(bytes + 0, 1);
    put32(bytes + 4, 2);
    put16(bytes + 12, key_length);
    put16(bytes + 14, 504 / group);
    put16(bytes + 18, group);
    const size_t length = std::strlen(expression);
    std::memcpy(bytes + 24, expression, length < 255 ? length : 255);
    const int h = pc_create(path.c_str());
    if (h < 0) return false;
    const int32_t n = pc_write(h, bytes, sizeof bytes);
    return pc_close(h) == 0 && n == static_cast<int32_t>(sizeof bytes);
}

bool t4build_index(const std::string &dbf, const std::string &ndx, const char *expression,
                   int key_length) {
    if (!t4empty_index(ndx, expression, key_length)) return false;
    if (d4openfile(dbf.c_str()) < 0) return false;
    const index_number i = i4openfile(ndx.c_str());
    const bool built = i >= 0 && i4reindex(i) >= 0;
    return d4closefile() == 0 && built;
}
