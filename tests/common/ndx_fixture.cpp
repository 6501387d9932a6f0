// ndx_fixture: builds an index tree top-down from sorted entries.  The
// leaves are cut first; every level above groups its children and takes
// the greatest key below each child as that child's separator.  Blocks are
// then numbered level by level from the root, so the root is block 1.
#include "tests/common/ndx_fixture.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace {

// Low byte first, the order in which ndx_check reads the fields back.
void put16(std::string &s, size_t at, int v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string &s, size_t at, int64_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int k = 0; k < 4; ++k) s[at + k] = static_cast<char>((u >> (8 * k)) & 0xFF);
}
double as_double(const std::string &bytes) {
    uint64_t bits = 0;
    for (int k = 0; k < 8; ++k)
        bits |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[k])) << (8 * k);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

// Children are kept as positions in the node list, not as pointers, because the list grows while
// the tree is built and may move its elements.
struct node {
    bool leaf;
    std::vector<size_t> children;                          // branch: node numbers
    std::vector<std::pair<std::string, int32_t>> keys;     // leaf: entries
    std::string greatest;                                  // greatest key below
    int32_t block = 0;
};

}  // namespace

std::string ndx_double_bytes(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    std::string out(8, '\0');
    for (int k = 0; k < 8; ++k) out[k] = static_cast<char>((bits >> (8 * k)) & 0xFF);
    return out;
}

// Cuts first and then pads, so each stored key has exactly key_length bytes: with a length of 4,
// "AB" becomes "AB  " and "ABCDE" becomes "ABCD". Set key_length before adding, since the entry is
// shaped here.
void ndx_fixture::add(const std::string &key, int32_t record) {
    std::string k = key.substr(0, static_cast<size_t>(key_length));
    k.resize(static_cast<size_t>(key_length), ' ');
    entries.emplace_back(k, record);
}

// The key is 8 bytes whatever key_length says. Set numeric, and key_length to 8, before calling
// bytes(), which copies key_length bytes from each key.
void ndx_fixture::add_number(double value, int32_t record) {
    entries.emplace_back(ndx_double_bytes(value), record);
}

// A key length of 11 gives 11 + 1 + 8 = 20, one of 10 gives 18.
int ndx_fixture::group() const {
    return group_length > 0 ? group_length : key_length + (key_length & 1) + 8;
}

// Groups of 20 give 504 / 20 = 25 keys per block, groups of 18 give 28.
int ndx_fixture::per_block() const {
    return keys_per_block > 0 ? keys_per_block : 504 / group();
}

std::string ndx_fixture::bytes() const {
    // Sorts a copy, so the order in which entries were added remains in the fixture.
    auto sorted = entries;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const auto &a, const auto &b) {
        if (numeric) return as_double(a.first) < as_double(b.first);
        return a.first < b.first;   // std::string compares char_traits<char>: unsigned
    });
    const int g = group();
    const int kpb = per_block();
    const size_t leaf_keys = static_cast<size_t>(leaf_fill > 0 ? leaf_fill : kpb);
    // A branch_fill of 1 is treated like 0: with one child per branch a level would never get
    // smaller, and the loop that builds the levels would not end.
    const size_t fanout = static_cast<size_t>(branch_fill > 1 ? branch_fill : kpb + 1);

    std::vector<node> nodes;
    std::vector<size_t> level;
    // The second condition lets the loop run once without entries, so that an empty index still
    // gets an empty leaf as its root. Sixty entries at 28 per leaf give leaves of 28, 28 and 4.
    for (size_t at = 0; at < sorted.size() || nodes.empty(); at += leaf_keys) {
        node n;
        n.leaf = true;
        for (size_t k = at; k < sorted.size() && k < at + leaf_keys; ++k) n.keys.push_back(sorted[k]);
        if (!n.keys.empty()) n.greatest = n.keys.back().first;
        level.push_back(nodes.size());
        nodes.push_back(n);
        if (sorted.empty()) break;
    }
    std::vector<std::vector<size_t>> levels{level};
    // Each pass groups the current level under new branches until a single node, the root, is
    // left. A lone leaf is the root itself. The last group may be smaller than the others.
    while (level.size() > 1) {
        std::vector<size_t> up;
        for (size_t at = 0; at < level.size(); at += fanout) {
            node n;
            n.leaf = false;
            for (size_t k = at; k < level.size() && k < at + fanout; ++k) n.children.push_back(level[k]);
            // The last child holds the greatest key because the leaves were cut from sorted
            // entries.
            n.greatest = nodes[n.children.back()].greatest;
            up.push_back(nodes.size());
            nodes.push_back(n);
        }
        levels.push_back(up);
        level = up;
    }
    // Numbering from the root down.
    int32_t next = 1;
    // Starts at 1 because block 0 is the header. A root with three leaves gets 1 and the leaves
    // get 2, 3 and 4; next ends at 5, which is both the next free block and the file's length in
    // blocks.
    for (size_t l = levels.size(); l-- > 0;)
        for (size_t n : levels[l]) nodes[n].block = next++;

    // The zero filling does part of the work: leaf entries keep child number 0, which marks them
    // as leaves, and the last entry of a branch keeps an empty key.
    std::string out(static_cast<size_t>(next) * 512, '\0');
    put32(out, 0, nodes[levels.back()[0]].block);
    put32(out, 4, next);
    put16(out, 12, key_length);
    put16(out, 14, kpb);
    put16(out, 16, numeric ? 1 : 0);
    put16(out, 18, g);
    put16(out, 20, change_counter);
    put16(out, 22, unique ? 1 : 0);
    // At most 255 bytes are copied from offset 24, so byte 279 stays zero as ndx_check demands.
    std::memcpy(&out[24], expression.data(), std::min<size_t>(expression.size(), 255));
    for (const node &n : nodes) {
        const size_t base = static_cast<size_t>(n.block) * 512;
        if (n.leaf) {
            put16(out, base, static_cast<int>(n.keys.size()));
            for (size_t k = 0; k < n.keys.size(); ++k) {
                const size_t e = base + 4 + k * static_cast<size_t>(g);
                put32(out, e + 4, n.keys[k].second);
                std::memcpy(&out[e + 8], n.keys[k].first.data(), static_cast<size_t>(key_length));
            }
        } else {
            // The count is that of separators, one less than the children, so a branch with a
            // single child is written with 0.
            put16(out, base, static_cast<int>(n.children.size() - 1));
            for (size_t k = 0; k < n.children.size(); ++k) {
                const size_t e = base + 4 + k * static_cast<size_t>(g);
                const node &child = nodes[n.children[k]];
                put32(out, e, child.block);
                if (k + 1 < n.children.size())
                    std::memcpy(&out[e + 8], child.greatest.data(), static_cast<size_t>(key_length));
            }
        }
    }
    return out;
}

bool ndx_fixture::write(const std::string &path) const {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    const std::string b = bytes();
    f.write(b.data(), static_cast<std::streamsize>(b.size()));
    // A file that could not be opened leaves the stream failed, so the write does nothing and the
    // result is false.
    return static_cast<bool>(f);
}
