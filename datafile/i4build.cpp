// i4build: the index build, an external merge sort written bottom-up as a
// completely filled tree.
//
// Sort entries are the key (key length bytes) and the record number (int32,
// low byte first).  Runs are sorted in one buffer of at most 65502 bytes and
// spilled to a temporary file "D3xx.xxx" in the current directory; the
// merge reads every run through its own window of the buffer.  Temporary
// and scratch files are held under a lock while in use, so the next build
// can remove those that a build cut off midway left behind.  Entries are
// ordered strictly, by key and then by record number, so every build of the
// same records gives the same file.  The tree goes to a scratch file beside
// the index; only a complete build is copied into the index file (in place,
// under its header lock, so other programs keep their handles and locks),
// and the header in memory changes only then.
#include "datafile/i4build.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "datafile/d4file.h"
#include "datafile/d4record.h"
#include "datafile/e4compile.h"
#include "datafile/e4run.h"
#include "datafile/i4index.h"
#include "datafile/u4lock.h"
#include "datafile/u4report.h"
#include "platform/pcfile.h"

static constexpr int32_t I3SORT_BYTES = 65502;
static constexpr int32_t I3MAX_RUNS = 600;

// The comparison of u4sort has no context: the key of the build under way.
static int32_t sort_key_length;
static bool sort_numeric;

static int I3ENTRY_ORDER(const uint8_t *a, const uint8_t *b) {
    const int c = B3COMPARE(a, b, sort_key_length, sort_numeric);
    if (c != 0) return c;
    const int32_t ra = D3GET32(a + sort_key_length), rb = D3GET32(b + sort_key_length);
    return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

static int16_t I3SORT_COMPARE(const void *a, const void *b) {
    return static_cast<int16_t>(
        I3ENTRY_ORDER(static_cast<const uint8_t *>(a), static_cast<const uint8_t *>(b)));
}

// The names dir + prefix + "AA.AAA", "AA.AAB", ... in order.
static void I3NEXT_NAME(char tail[7]) {
    const int positions[5] = {5, 4, 3, 1, 0};
    for (int p : positions) {
        if (tail[p] < 'Z') {
            ++tail[p];
            return;
        }
        tail[p] = 'A';
    }
}

// The first free name of the sequence.
static std::string I3TEMP_NAME(const std::string &dir, const char *prefix) {
    char tail[7] = {'A', 'A', '.', 'A', 'A', 'A', '\0'};
    for (int32_t tries = 0; tries < 26 * 26 * 26 * 26 * 26; ++tries) {
        std::string name = dir + prefix + tail;
        if (!pc_exists(name.c_str())) return name;
        I3NEXT_NAME(tail);
    }
    return dir + prefix + "ZZ.ZZZ";
}

// Names of the sequence looked at past the last one found, when the
// leftovers of builds cut off midway are cleared.
static constexpr int I3SWEEP_GAP = 8;

// A scratch file is held under a lock on its byte at lock_base while a
// build uses it.  Files of the same naming pattern that no program holds
// are what a build cut off midway left behind: they are removed.
static void I3SWEEP(const std::string &dir, const char *prefix) {
    char tail[7] = {'A', 'A', '.', 'A', 'A', 'A', '\0'};
    for (int gap = 0; gap < I3SWEEP_GAP; I3NEXT_NAME(tail)) {
        const std::string name = dir + prefix + tail;
        if (!pc_exists(name.c_str())) {
            ++gap;
            continue;
        }
        gap = 0;
        const int handle = pc_open(name.c_str(), PC_READ_WRITE);
        if (handle < 0) continue;
        const bool unheld = pc_lock(handle, lock_base, 1) == 0;
        if (unheld) (void)pc_delete(name.c_str());
        pc_close(handle);
    }
}

// Creates a scratch file of the pattern dir + prefix + "AA.AAA" ... and
// holds its lock.  The handle (its name through *name), or -1 after the
// report.
static int16_t I3SCRATCH(const std::string &dir, const char *prefix, std::string *name) {
    I3SWEEP(dir, prefix);
    for (int tries = 0; tries < 16; ++tries) {
        *name = I3TEMP_NAME(dir, prefix);
        const int16_t handle = u4openfile(name->c_str(), open_create_new);
        if (handle < 0) return -1;
        // A sweep of another program may have removed the name between the
        // create and the lock: the file is used only when it is still the
        // one of that name.
        uint64_t d1 = 0, i1 = 0, d2 = 0, i2 = 0;
        if (pc_lock(handle, lock_base, 1) == 0 && pc_file_id(handle, &d1, &i1) == 0 &&
            pc_name_id(name->c_str(), &d2, &i2) == 0 && d1 == d2 && i1 == i2)
            return handle;
        pc_close(handle);
    }
    u4report(100, name->c_str(), nullptr);
    return -1;
}

static std::string I3DIRECTORY(const char *path) {
    const std::string s = path;
    const size_t cut = s.find_last_of("/\\:");
    return cut == std::string::npos ? std::string() : s.substr(0, cut + 1);
}

// One build of one index.
struct I3BUILD_STATE {
    index_number index;
    database_number db;
    ndx_header header;          // the header the build will write
    uint8_t *expression;        // the freshly compiled key
    int32_t key_length;
    int32_t entry_size;
    uint8_t *buffer = nullptr;  // the sort buffer
    int32_t per_run = 0;        // E: entries per run
    std::string temp_name;
    int16_t temp = -1;
    int64_t temp_bytes = 0;
    int32_t runs_written = 0;
};

// Key parameters from the key of a blank record.  0 or -1.
static int I3BUILD_KEY(I3BUILD_STATE *s) {
    database_entry *e = d4entry_of(s->db);
    std::memset(e->record_buffer, ' ', static_cast<size_t>(e->record_length));
    char type = 0;
    const void *key = I3KEY_OF(s->expression, &type);
    if (key == nullptr) return -1;
    int32_t length = 0;
    if (type == 'N' || type == 'D') length = 8;
    else if (type == 'C') length = static_cast<int32_t>(strnlen(static_cast<const char *>(key),
                                                                static_cast<size_t>(e4length())));
    const index_entry *x = I3ENTRY(s->index);
    if (length < 1 || length > 100) {
        u4report(370, x->name, "Expression:", x->header.expression, nullptr);
        return -1;
    }
    s->header.numeric = (type == 'N' || type == 'D') ? 1 : 0;
    s->header.key_length = static_cast<int16_t>(length);
    s->header.change_counter = static_cast<int16_t>(x->counter_seen + 1);
    s->header.group_length = static_cast<int16_t>(length + (length % 2) + 8);
    s->header.keys_per_block = static_cast<int16_t>(NDX_TREE_ROOM / s->header.group_length);
    if (s->header.keys_per_block <= 3) {
        u4report(320, x->name, nullptr);
        return -1;
    }
    s->key_length = length;
    s->entry_size = length + 4;
    I3ENTRY(s->index)->key_type = type;
    return 0;
}

// The sort buffer: as large as can be had up to 65502 bytes, and large
// enough that the records fit into the runs allowed.  0 or -1.
static int I3SORT_BUFFER(I3BUILD_STATE *s, record_number count) {
    const char *name = I3ENTRY(s->index)->name;
    int32_t minimum = s->entry_size;
    for (;;) {
        if (minimum > I3SORT_BYTES) {
            u4report(300, name, "Too Many Records to Index.", nullptr);
            return -1;
        }
        int32_t size = I3SORT_BYTES;
        for (;;) {
            s->buffer = static_cast<uint8_t *>(h4malloc(static_cast<uint32_t>(size)));
            if (s->buffer != nullptr) break;
            if (size <= minimum) {
                u4report(300, name, "More Memory Needed.", nullptr);
                return -1;
            }
            size /= 2;
            if (size < minimum) size = minimum;
        }
        const int32_t per_run = size / s->entry_size;
        const int64_t runs = per_run < I3MAX_RUNS ? per_run : I3MAX_RUNS;
        if (count <= int64_t{per_run} * runs) {
            s->per_run = per_run;
            return 0;
        }
        h4release(s->buffer);
        s->buffer = nullptr;
        minimum = (per_run + 1) * s->entry_size;
    }
}

// Sorts the entries of the buffer and writes them as the next run.
static int I3SPILL(I3BUILD_STATE *s, int32_t entries, const char *what) {
    u4sort(s->buffer, static_cast<int16_t>(entries), static_cast<int16_t>(s->entry_size),
           I3SORT_COMPARE);
    if (s->temp < 0) {
        s->temp = I3SCRATCH("", "D3", &s->temp_name);
        if (s->temp < 0) return -1;
    }
    const uint32_t bytes = static_cast<uint32_t>(entries) * static_cast<uint32_t>(s->entry_size);
    if (D3WRITE_AT(s->temp, s->temp_bytes, s->buffer, bytes) != static_cast<int64_t>(bytes)) {
        u4report(160, s->temp_name.c_str(), what, nullptr);
        return -1;
    }
    s->temp_bytes += bytes;
    ++s->runs_written;
    return 0;
}

static void I3DROP_TEMP(I3BUILD_STATE *s, bool report) {
    if (s->temp < 0) return;
    // Removed while its lock is still held, so no sweep takes it first.
    const bool removed = pc_delete(s->temp_name.c_str()) >= 0;
    pc_close(s->temp);
    s->temp = -1;
    if (!removed && report)
        u4report(180, "Temporary Working File", s->temp_name.c_str(), nullptr);
}

// One run of the merge.
struct I3RUN {
    uint8_t *current;   // next entry of the window
    uint8_t *end;       // end of the loaded part
    int64_t position;   // next unread byte of the run in the file; -1 none
    int64_t run_end;    // end of the run in the file
    uint8_t *window;
    int32_t window_bytes;
};

// Loads a run's window.  1 loaded, 0 the run is finished, -1 error.
static int I3LOAD(I3BUILD_STATE *s, I3RUN *r) {
    if (r->position < 0 || r->position >= r->run_end) return 0;
    int64_t want = r->run_end - r->position;
    if (want > r->window_bytes) want = r->window_bytes;
    const int64_t got = D3READ_AT(s->temp, r->position, r->window, static_cast<uint32_t>(want));
    if (got != want) {
        u4report(140, s->temp_name.c_str(), "Temporary Working File", nullptr);
        return -1;
    }
    r->position += got;
    r->current = r->window;
    r->end = r->window + got;
    return 1;
}

// Writes the tree bottom-up into the scratch file, one buffer per level.
struct I3TREE {
    int16_t handle;
    const char *name;          // the index file's name, for the reports
    int32_t group, per_block, key_length;
    bool unique, numeric;
    int32_t next_block = 1;
    int32_t last_written = 0;
    int64_t keys = 0;
    bool failed = false;
    std::vector<std::array<uint8_t, NDX_BLOCK>> images;   // 0 the leaf
    std::vector<int32_t> counts;
    uint8_t previous[104];
};

static int32_t I3WRITE_BLOCK(I3TREE *t, uint8_t *image, int32_t count) {
    D3PUT16(image, static_cast<int16_t>(count));
    const int32_t block = t->next_block++;
    if (D3WRITE_AT(t->handle, int64_t{block} * NDX_BLOCK, image, NDX_BLOCK) != NDX_BLOCK) {
        u4report(160, t->name, nullptr);
        t->failed = true;
    }
    t->last_written = block;
    return block;
}

static void I3LEVEL(I3TREE *t, size_t level) {
    while (t->images.size() <= level) {
        t->images.emplace_back();
        t->images.back().fill(0);
        t->counts.push_back(-1);
    }
}

static void I3PASS_UP(I3TREE *t, size_t level, uint8_t *entry) {
    I3LEVEL(t, level);
    D3PUT32(entry + 4, 0);
    uint8_t *image = t->images[level].data();
    const int32_t count = ++t->counts[level];
    if (count < t->per_block) {
        std::memcpy(B3ENTRY(image, count, t->group), entry, static_cast<size_t>(t->group));
        return;
    }
    std::memcpy(B3ENTRY(image, count, t->group), entry, 4);
    const int32_t block = I3WRITE_BLOCK(t, image, t->per_block);
    uint8_t up[NDX_BLOCK];
    std::memcpy(up, entry, static_cast<size_t>(t->group));
    D3PUT32(up, block);
    t->images[level].fill(0);
    t->counts[level] = -1;
    I3PASS_UP(t, level + 1, up);
}

static void I3FLUSH_LEAF(I3TREE *t) {
    uint8_t *image = t->images[0].data();
    const int32_t count = t->counts[0];
    const int32_t block = I3WRITE_BLOCK(t, image, count);
    uint8_t up[NDX_BLOCK] = {};
    if (count > 0)
        std::memcpy(up, B3ENTRY(image, count - 1, t->group), static_cast<size_t>(t->group));
    D3PUT32(up, block);
    t->images[0].fill(0);
    t->counts[0] = 0;
    I3PASS_UP(t, 1, up);
}

// One merged entry into the leaves.  False when the build must stop.
static bool I3ADD_KEY(I3TREE *t, const uint8_t *sort_entry) {
    if (t->unique && t->keys > 0 &&
        std::memcmp(t->previous, sort_entry, static_cast<size_t>(t->key_length)) == 0) {
        u4report(340, t->name, nullptr);
        return false;
    }
    std::memcpy(t->previous, sort_entry, static_cast<size_t>(t->key_length));
    uint8_t *image = t->images[0].data();
    uint8_t *entry = B3ENTRY(image, t->counts[0], t->group);
    std::memset(entry, 0, static_cast<size_t>(t->group));
    D3PUT32(entry + 4, D3GET32(sort_entry + t->key_length));
    std::memcpy(entry + 8, sort_entry, static_cast<size_t>(t->key_length));
    ++t->keys;
    if (++t->counts[0] == t->per_block) I3FLUSH_LEAF(t);
    return !t->failed;
}

static void I3FINISH_TREE(I3TREE *t) {
    if (t->counts[0] > 0 || t->keys == 0) I3FLUSH_LEAF(t);
    for (size_t level = 1; level < t->images.size(); ++level) {
        const int32_t count = t->counts[level];
        uint8_t *image = t->images[level].data();
        const bool higher = level + 1 < t->images.size();
        if (count > 0) {
            const int32_t block = I3WRITE_BLOCK(t, image, count);
            if (higher) {
                uint8_t up[NDX_BLOCK];
                std::memcpy(up, B3ENTRY(image, count, t->group), static_cast<size_t>(t->group));
                D3PUT32(up, block);
                I3PASS_UP(t, level + 1, up);
            }
        } else if (count == 0 && higher) {
            uint8_t up[NDX_BLOCK];
            std::memcpy(up, B3ENTRY(image, 0, t->group), static_cast<size_t>(t->group));
            I3PASS_UP(t, level + 1, up);
        }
        t->counts[level] = -1;
    }
}

// Collects and sorts the keys, merges the runs and writes the tree into
// the scratch file.  The keys written, or -1.
static int64_t I3SORT_AND_TREE(I3BUILD_STATE *s, I3TREE *t, record_number count) {
    database_entry *e = d4entry_of(s->db);
    const int32_t reclen = e->record_length;
    const int64_t header_length = e->header_length;
    const int16_t handle = e->handle;
    uint8_t *saved_buffer = e->record_buffer;
    const record_number saved_current = e->current_record;
    const int32_t chunk_records = reclen < 32768 ? (65536 / reclen > 2 ? 65536 / reclen : 2) : 2;
    std::vector<uint8_t> chunk(static_cast<size_t>(chunk_records) * reclen + 1);

    int32_t held = 0;   // entries in the sort buffer
    bool ok = true;
    for (record_number first = 1; ok && first <= count; first += chunk_records) {
        int64_t n = count - first + 1;
        if (n > chunk_records) n = chunk_records;
        const int64_t got = D3READ_AT(handle, header_length + int64_t{first - 1} * reclen,
                                      chunk.data(), static_cast<uint32_t>(n * reclen));
        const int64_t whole = got < 0 ? 0 : got / reclen;
        for (int64_t k = 0; k < n; ++k) {
            const record_number rec = static_cast<record_number>(first + k);
            if (k >= whole) {
                char number[21];
                u4report(140, d4entry_of(s->db)->name, "Record: ", D3DECIMAL(rec, number),
                         nullptr);
                ok = false;
                break;
            }
            e = d4entry_of(s->db);
            e->record_buffer = chunk.data() + k * reclen;
            e->current_record = rec;
            char type = 0;
            const void *key = I3KEY_OF(s->expression, &type);
            if (key == nullptr) {
                ok = false;
                break;
            }
            uint8_t *to = s->buffer + int64_t{held} * s->entry_size;
            if (s->header.numeric != 0) {
                std::memcpy(to, key, 8);
            } else {
                const size_t given = strnlen(static_cast<const char *>(key),
                                             static_cast<size_t>(s->key_length));
                std::memcpy(to, key, given);
                std::memset(to + given, ' ', static_cast<size_t>(s->key_length) - given);
            }
            D3PUT32(to + s->key_length, rec);
            if (++held == s->per_run && rec < count) {
                if (I3SPILL(s, held, "Temporary Working File") < 0) {
                    ok = false;
                    break;
                }
                held = 0;
            }
        }
    }
    e = d4entry_of(s->db);
    e->record_buffer = saved_buffer;
    e->current_record = saved_current;
    if (!ok) return -1;

    if (s->temp < 0) {
        // The only run: it stays in the buffer.
        u4sort(s->buffer, static_cast<int16_t>(held), static_cast<int16_t>(s->entry_size),
               I3SORT_COMPARE);
        for (int32_t k = 0; k < held; ++k)
            if (!I3ADD_KEY(t, s->buffer + int64_t{k} * s->entry_size)) return -1;
    } else {
        if (held > 0 && I3SPILL(s, held, "Temporary Work File") < 0) return -1;
        const int32_t runs = s->runs_written;
        if (runs > I3MAX_RUNS || runs > s->per_run) {
            u4report(950, "BUILD_SORT", nullptr);
            return -1;
        }
        const int32_t window_entries = s->per_run / runs;
        const int64_t run_bytes = int64_t{s->per_run} * s->entry_size;
        std::vector<I3RUN> table(static_cast<size_t>(runs));
        std::vector<int32_t> heap;   // runs by their current entries, smallest first
        auto less = [&](int32_t a, int32_t b) {
            return I3ENTRY_ORDER(table[static_cast<size_t>(a)].current,
                                 table[static_cast<size_t>(b)].current) < 0;
        };
        auto sift_down = [&](size_t at) {
            for (;;) {
                size_t smallest = at;
                const size_t l = 2 * at + 1, r = l + 1;
                if (l < heap.size() && less(heap[l], heap[smallest])) smallest = l;
                if (r < heap.size() && less(heap[r], heap[smallest])) smallest = r;
                if (smallest == at) return;
                std::swap(heap[at], heap[smallest]);
                at = smallest;
            }
        };
        for (int32_t j = 0; j < runs; ++j) {
            I3RUN &r = table[static_cast<size_t>(j)];
            r.window = s->buffer + int64_t{j} * window_entries * s->entry_size;
            r.window_bytes = window_entries * s->entry_size;
            r.position = j * run_bytes;
            r.run_end = (j + 1) * run_bytes < s->temp_bytes ? (j + 1) * run_bytes : s->temp_bytes;
            const int rc = I3LOAD(s, &r);
            if (rc < 0) return -1;
            if (rc == 1) heap.push_back(j);
        }
        for (size_t k = heap.size(); k-- > 0;) sift_down(k);
        while (!heap.empty()) {
            I3RUN &r = table[static_cast<size_t>(heap[0])];
            if (!I3ADD_KEY(t, r.current)) return -1;
            r.current += s->entry_size;
            if (r.current >= r.end) {
                const int rc = I3LOAD(s, &r);
                if (rc < 0) return -1;
                if (rc == 0) {
                    heap[0] = heap.back();
                    heap.pop_back();
                }
            }
            if (!heap.empty()) sift_down(0);
        }
    }
    I3FINISH_TREE(t);
    return t->failed ? -1 : t->keys;
}

// Copies the scratch file into the index file in place.  0 or -1.
static int I3COPY_INTO(index_number i, int16_t scratch, int32_t blocks) {
    const index_entry *x = I3ENTRY(i);
    std::vector<uint8_t> bytes(64 * NDX_BLOCK);
    for (int32_t block = 1; block < blocks; block += 64) {
        const int32_t n = blocks - block < 64 ? blocks - block : 64;
        const uint32_t size = static_cast<uint32_t>(n) * NDX_BLOCK;
        const int64_t at = int64_t{block} * NDX_BLOCK;
        if (D3READ_AT(scratch, at, bytes.data(), size) != size) {
            u4report(140, x->name, nullptr);
            return -1;
        }
        if (D3WRITE_AT(x->handle, at, bytes.data(), size) != size) {
            u4report(160, x->name, nullptr);
            return -1;
        }
    }
    if (pc_set_length(x->handle, int64_t{blocks} * NDX_BLOCK) < 0) {
        u4report(160, x->name, nullptr);
        return -1;
    }
    return 0;
}

// Builds one index whose header this program holds locked.  0 or -1.
static int I3BUILD(index_number i) {
    I3BUILD_STATE s;
    s.index = i;
    index_entry *x = I3ENTRY(i);
    s.db = x->database;
    s.header = x->header;
    // The key is compiled again; the old one stays until the new one works.
    uint8_t *expression = nullptr;
    const database_number selected = d4choose(s.db);
    const int16_t compiled = e4compile(x->header.expression, &expression);
    (void)d4choose(selected);
    if (compiled < 0) return -1;
    s.expression = expression;
    const char old_type = I3ENTRY(i)->key_type;
    auto fail = [&](I3BUILD_STATE *st) {
        I3DROP_TEMP(st, false);
        if (st->buffer != nullptr) h4release(st->buffer);
        h4release(st->expression);
        I3ENTRY(i)->key_type = old_type;
        return -1;
    };
    if (I3BUILD_KEY(&s) < 0) return fail(&s);
    const record_number count = D3COUNT(s.db);
    if (I3SORT_BUFFER(&s, count) < 0) return fail(&s);

    x = I3ENTRY(i);
    std::string scratch_name;
    const int16_t scratch = I3SCRATCH(I3DIRECTORY(x->name), "I3", &scratch_name);
    if (scratch < 0) return fail(&s);
    I3TREE tree;
    tree.handle = scratch;
    tree.name = I3ENTRY(i)->name;   // the scratch file is only the build's own
    tree.group = s.header.group_length;
    tree.per_block = s.header.keys_per_block;
    tree.key_length = s.key_length;
    tree.unique = s.header.unique != 0;
    tree.numeric = s.header.numeric != 0;
    I3LEVEL(&tree, 0);
    tree.counts[0] = 0;
    sort_key_length = s.key_length;
    sort_numeric = s.header.numeric != 0;

    const int64_t keys = I3SORT_AND_TREE(&s, &tree, count);
    I3DROP_TEMP(&s, keys >= 0);
    h4release(s.buffer);
    s.buffer = nullptr;
    int rc = keys < 0 ? -1 : 0;
    if (rc == 0 && keys != count) {
        char number[21], padded[9] = "        ";
        const char *digits = D3DECIMAL(keys, number);
        const size_t len = std::strlen(digits);
        std::memcpy(padded + (len < 8 ? 8 - len : 0), digits, len < 8 ? len : 8);
        u4report(950, "NUMBER REINDEXED:", padded, nullptr);
        rc = -1;
    }
    if (rc == 0) {
        s.header.root = tree.last_written;
        s.header.next_free = tree.next_block;
        uint8_t block0[NDX_BLOCK];
        I3HEADER_WRITE(s.header, block0);
        rc = I3COPY_INTO(i, scratch, tree.next_block);
        if (rc == 0 && D3WRITE_AT(I3ENTRY(i)->handle, 0, block0, NDX_BLOCK) != NDX_BLOCK) {
            u4report(160, I3ENTRY(i)->name, nullptr);
            rc = -1;
        }
    }
    (void)pc_delete(scratch_name.c_str());
    pc_close(scratch);
    if (rc < 0) {
        h4release(s.expression);
        I3ENTRY(i)->key_type = old_type;
        return -1;
    }
    x = I3ENTRY(i);
    h4release(x->key_expression);
    x->key_expression = s.expression;
    x->header = s.header;
    return 0;
}

int i4reindex(index_number i) {
    if (i >= 0 && !i4is_open(i)) {
        u4report(310, nullptr);
        return -1;
    }
    // Every cached block of every index goes: the pool is the builds' own
    // only in that no buffer of it is on a path while the tree is rewritten.
    for (database_number db = newest_database; db >= 0; db = h4links(database_table, db)->older) {
        const database_entry *e = d4entry_of(db);
        for (index_number k = e ? e->newest_index : -1; k >= 0; k = I3ENTRY(k)->older)
            if (b4free_all(k) < 0) return -1;
    }
    const database_number selected = selected_database;
    const database_number db = i >= 0 ? I3ENTRY(i)->database : selected_database;
    if (d4entry_of(db) == nullptr) {
        u4report(240, nullptr);
        return -1;
    }
    (void)d4choose(db);
    if (D3LOCK(db, -1, 1) != 0) {
        (void)d4choose(selected);
        return -1;
    }
    int rc = 0;
    std::vector<index_number> todo;
    if (i >= 0) todo.push_back(i);
    else
        for (index_number k = d4entry_of(db)->newest_index; k >= 0; k = I3ENTRY(k)->older)
            todo.push_back(k);
    for (const index_number k : todo) {
        if (i4lock(k, 1) < 0) {
            rc = -1;
            break;
        }
        if (b4free_all(k) < 0 || I3BUILD(k) < 0) rc = -1;
        if (i4unlock(k) < 0) rc = -1;
    }
    database_entry *e = d4entry_of(db);
    std::memset(e->record_buffer, ' ', static_cast<size_t>(e->record_length));
    (void)d4choose(selected);
    return rc;
}
