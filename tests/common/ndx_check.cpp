// ndx_check: walks an .NDX tree depth-first from the root.
#include "tests/common/ndx_check.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

namespace {

// Low byte first, with the sign kept: bytes FF FF give -1, which lets the walk refuse a negative
// count.
int get16(const std::string &s, size_t at) {
    return static_cast<int16_t>(static_cast<uint8_t>(s[at]) | (static_cast<uint8_t>(s[at + 1]) << 8));
}
// Put together in an unsigned value, so that shifting the top byte into the highest bit does not
// overflow a signed one.
int32_t get32(const std::string &s, size_t at) {
    uint32_t u = 0;
    for (int k = 0; k < 4; ++k) u |= static_cast<uint32_t>(static_cast<uint8_t>(s[at + k])) << (8 * k);
    return static_cast<int32_t>(u);
}

// The walker keeps references to the file's bytes and to the report, so both must outlive it. Keys
// are appended to the report as leaves are met from left to right, which makes the list itself the
// record of index order.
struct walker {
    const std::string &file;
    ndx_report &r;
    std::set<int32_t> seen;
    int leaf_depth = -1;

    // Numeric keys are compared as doubles, because their stored bytes run from least to most
    // significant and would sort wrongly. Character keys compare as unsigned bytes over the length
    // of a, so both must be equally long.
    int compare(const std::string &a, const std::string &b) const {
        if (r.numeric) {
            const double x = ndx_key_double(a), y = ndx_key_double(b);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        const int c = std::memcmp(a.data(), b.data(), a.size());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // Returning false lets each level write return fail(...), which unwinds the whole recursion
    // while the first message stays.
    bool fail(const std::string &why) {
        if (r.error.empty()) r.error = why;
        return false;
    }
    // Walks block b; *greatest receives the greatest key below it (empty
    // when the subtree has no key).
    bool walk(int32_t b, int depth, std::string *greatest) {
        // Block 0 is the header and cannot be part of the tree. When next_free is not positive,
        // only the file's length limits the number.
        if (b < 1 || (r.next_free > 0 && b >= r.next_free))
            return fail("block " + std::to_string(b) + " outside the file's blocks");
        // Block b fills the bytes from b x 512 up to (b + 1) x 512, so block 3 needs a file of at
        // least 2048 bytes.
        if (static_cast<size_t>(b + 1) * 512 > file.size())
            return fail("block " + std::to_string(b) + " past the end of the file");
        // Besides finding shared blocks, this stops the recursion when a child points back to a
        // block above it.
        if (!seen.insert(b).second) return fail("block " + std::to_string(b) + " reached twice");
        const size_t base = static_cast<size_t>(b) * 512;
        const int count = get16(file, base);
        // The bound keeps reads inside the block. The header check limits keys times group length
        // to 504, so even the extra child of a full branch starts no later than 4 + 504 = 508 and
        // ends at 512.
        if (count < 0 || count > r.keys_per_block)
            return fail("block " + std::to_string(b) + " count " + std::to_string(count));
        const size_t g = static_cast<size_t>(r.group_length);
        // The first entry's child number tells the kinds apart: 0 means leaf. An empty leaf filled
        // with zeros is recognised the same way.
        const bool leaf = get32(file, base + 4) == 0;
        greatest->clear();
        if (leaf) {
            // A build may hang its last leaf higher up: depths can differ.
            if (depth > leaf_depth) leaf_depth = depth;
            for (int k = 0; k < count; ++k) {
                // An entry holds the child number in 4 bytes, the record number in 4, then the
                // key; the entries start after the 4 bytes at the head of the block.
                const size_t e = base + 4 + static_cast<size_t>(k) * g;
                if (get32(file, e) != 0) return fail("leaf entry with a child");
                std::string key = file.substr(e + 8, static_cast<size_t>(r.key_length));
                // The comparison is with the last key collected anywhere, so the order is checked
                // across leaf boundaries too. Equal keys pass.
                if (!r.entries.empty() && compare(r.entries.back().first, key) > 0)
                    return fail("keys out of order at block " + std::to_string(b));
                r.entries.emplace_back(key, get32(file, e + 4));
                *greatest = key;
            }
            return true;
        }
        // A branch with count keys has count + 1 children, hence the <=. The last child has no
        // separator of its own.
        for (int k = 0; k <= count; ++k) {
            const size_t e = base + 4 + static_cast<size_t>(k) * g;
            const int32_t child = get32(file, e);
            if (child == 0) return fail("branch entry without a child in block " + std::to_string(b));
            std::string below;
            // Remembers where this child's keys will begin in the list, so that its smallest key
            // can be found after the walk.
            const size_t first = r.entries.size();
            if (!walk(child, depth + 1, &below)) return false;
            // Every key right of a separator is not smaller than it, so a
            // search never passes over a key.
            if (k > 0 && r.entries.size() > first) {
                // Stepping back one group length gives the key of the previous entry, the
                // separator to the left of this child.
                const std::string left = file.substr(e - g + 8, static_cast<size_t>(r.key_length));
                if (compare(r.entries[first].first, left) < 0)
                    return fail("key smaller than the separator on its left in block " +
                                std::to_string(b));
            }
            if (k < count) {
                const std::string sep = file.substr(e + 8, static_cast<size_t>(r.key_length));
                if (!below.empty() && compare(sep, below) < 0)
                    return fail("separator smaller than a key below it in block " + std::to_string(b));
            }
            // An empty subtree leaves the earlier value standing. As keys ascend, the last child
            // that has any holds the greatest.
            if (!below.empty()) *greatest = below;
        }
        return true;
    }
};

}  // namespace

// The bits are assembled by value, low byte first, so the result does not depend on the machine's
// byte order. A key shorter than 8 bytes is filled up with zero bits.
double ndx_key_double(const std::string &key) {
    uint64_t bits = 0;
    for (int k = 0; k < 8 && k < static_cast<int>(key.size()); ++k)
        bits |= static_cast<uint64_t>(static_cast<uint8_t>(key[k])) << (8 * k);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

ndx_report ndx_check(const std::string &path, bool after_build) {
    ndx_report r;
    std::ifstream f(path, std::ios::binary);
    // The inner parentheses keep this from being parsed as a function declaration. A file that
    // cannot be opened gives an empty string and is reported as too short.
    const std::string file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (file.size() < 512) {
        r.error = "file shorter than a header block";
        return r;
    }
    r.root = get32(file, 0);
    r.next_free = get32(file, 4);
    r.key_length = get16(file, 12);
    r.keys_per_block = get16(file, 14);
    r.numeric = get16(file, 16) != 0;
    r.group_length = get16(file, 18);
    r.change_counter = static_cast<int16_t>(get16(file, 20));
    r.unique = get16(file, 22) != 0;
    // These limits are what the walk relies on to stay inside a block. An 11-byte key needs groups
    // of at least 19; with groups of 20, 25 keys take 500 of the 504 bytes. Byte 279 must be zero.
    if (r.key_length < 1 || r.key_length > 100 || r.group_length < r.key_length + 8 ||
        r.keys_per_block < 4 || r.keys_per_block * r.group_length > 504 ||
        (r.numeric && r.key_length != 8) || file[279] != '\0') {
        r.error = "header values out of range";
        return r;
    }
    // Trees written by ndx_fixture have their root in block 1, so one of several blocks must be
    // checked with after_build left false.
    if (after_build) {
        if (file.size() != static_cast<size_t>(r.next_free) * 512) {
            r.error = "file length " + std::to_string(file.size()) + " is not next free x 512";
            return r;
        }
        if (r.root != r.next_free - 1) {
            r.error = "the root is not the last block";
            return r;
        }
    }
    walker w{file, r, {}, -1};
    std::string greatest;
    // On a fault the entries collected up to that point stay in the report, with ok false.
    if (!w.walk(r.root, 1, &greatest)) return r;
    r.depth = w.leaf_depth;
    r.ok = true;
    return r;
}

// Equal size, numbers in range and no repeat together prove that none is missing. With a count of
// 3, records 1, 3, 3 fail at the second 3. The range is tested first because the record number is
// then used as an index.
bool ndx_every_record_once(const ndx_report &r, int32_t count) {
    if (static_cast<int64_t>(r.entries.size()) != count) return false;
    std::vector<bool> seen(static_cast<size_t>(count) + 1, false);
    for (const auto &e : r.entries) {
        if (e.second < 1 || e.second > count || seen[static_cast<size_t>(e.second)]) return false;
        seen[static_cast<size_t>(e.second)] = true;
    }
    return true;
}

std::vector<std::pair<std::string, int32_t>> ndx_xbase_entries(const std::string &path,
                                                               bool *ran) {
    std::vector<std::pair<std::string, int32_t>> out;
    const std::string command =
        "perl -MXBase::Index -e '$i = XBase::Index->new($ARGV[0]) or die XBase::Index->errstr;"
        " $i->prepare_select; while (my @k = $i->fetch) { print \"$k[0]\\t$k[1]\\n\" }' '" +
        path + "' 2>/dev/null";
    FILE *p = popen(command.c_str(), "r");
    if (p == nullptr) {
        if (ran) *ran = false;
        return out;
    }
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    const int status = pclose(p);
    // A non-zero exit, for instance when Perl cannot load the module, sets ran to false, so the
    // caller can tell it from an index without entries.
    if (ran) *ran = status == 0;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        // The last tab is the separator, so a key that contains tabs itself stays whole.
        const size_t tab = line.rfind('\t');
        if (tab == std::string::npos) continue;
        out.emplace_back(line.substr(0, tab), static_cast<int32_t>(std::stol(line.substr(tab + 1))));
    }
    return out;
}
