// dbf_shared: two programs of the library sharing one data file and two
// indexes (see the header).
#include "tests/common/dbf_shared.h"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "datafile/d4file.h"
#include "datafile/d4pack.h"
#include "datafile/d4record.h"
#include "datafile/i4index.h"
#include "datafile/u4lock.h"
#include "tests/common/dbf_fixture.h"
#include "tests/common/ndx_check.h"
#include "tests/common/ndx_fixture.h"

namespace {

// Must match shared_record: NAME starts at offset 1, NUM at 13 and TAG at 21. The checks cut the
// file into records by this length.
constexpr int RECORD_LENGTH = 33;   // flag, NAME 12, NUM 8, TAG 12

int64_t now_ns() {
    // The monotonic clock is common to all processes of the machine, so times logged by the two
    // programs can be compared.
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

std::string pad(const std::string &s, size_t n, bool right) {
    if (s.size() >= n) return s.substr(0, n);
    return right ? std::string(n - s.size(), ' ') + s : s + std::string(n - s.size(), ' ');
}

// A few names, so that keys repeat and rewrites move them.
const char *const NAMES[] = {"ACETONE", "BENZENE", "CHLORINE", "DIOXANE", "ETHANOL",
                             "FORMALIN", "GLYCOL", "HEXANE"};

std::string field(const std::string &record, size_t at, size_t length) {
    return record.substr(at, length);
}

std::string trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Characters other than digits and the minus sign are skipped, so the padded field "      37"
// gives 37 and a blank one gives 0.
int number_of(const std::string &text) {
    int v = 0;
    bool negative = false;
    for (char c : text) {
        if (c == '-') negative = true;
        if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
    }
    return negative ? -v : v;
}

}  // namespace

std::string shared_record(const std::string &name, int number, const std::string &tag,
                          bool deleted) {
    return std::string(1, deleted ? '*' : ' ') + pad(name, 12, false) +
           pad(std::to_string(number), 8, true) + pad(tag, 12, false);
}

// Data file and indexes are built by the fixtures, without the library, from the same name and
// number for each record.
bool shared_make(const std::string &dir, int records) {
    dbf_fixture f;
    f.fields = {{"NAME", 'C', 12}, {"NUM", 'N', 8}, {"TAG", 'C', 12}};
    ndx_fixture names, numbers;
    names.key_length = 12;
    names.expression = "NAME";
    numbers.key_length = 8;
    numbers.numeric = true;
    numbers.expression = "NUM";
    for (int k = 1; k <= records; ++k) {
        const std::string name = NAMES[k % 8];
        // Runs 37, 24, 11 and so on, and repeats after 50 records, so larger files hold equal
        // numeric keys.
        const int number = (k * 37) % 50;
        // The INIT tag carries the record's own number; shared_check expects it in a record that
        // no program wrote.
        f.records.push_back(shared_record(name, number, "INIT" + std::to_string(k)));
        names.add(name, k);
        numbers.add_number(number, k);
    }
    return f.write(dir + "/S.DBF") && names.write(dir + "/S1.NDX") &&
           numbers.write(dir + "/S2.NDX");
}

// One program's run; its exit code is 0 when every call succeeded.
static int shared_program(const std::string &dir, uint32_t seed, int program, int operations,
                          const std::string &log_path) {
    // Adding the program number gives the two programs different sequences from one seed. Each
    // sequence of draws starts the same way on every run, but how the two interleave is left to
    // the system.
    std::mt19937 rng(seed * 2654435761u + static_cast<uint32_t>(program));
    std::ofstream log(log_path);
    (void)d4closefiles();
    if (d4openfile((dir + "/S.DBF").c_str()) < 0) return 10;
    const index_number by_name = i4openfile((dir + "/S1.NDX").c_str());
    const index_number by_number = i4openfile((dir + "/S2.NDX").c_str());
    if (by_name < 0 || by_number < 0) return 11;
    // Gives 0 to n - 1. n must be at least 1, which is why a count below 1 ends the run before any
    // pick(count).
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    int sequence = 0;
    auto buffer = [] { return d4entry()->record_buffer; };
    // Called after a successful save and before the unlock below, so the times of two writes to
    // one record follow the order of the writes. The four values are read back in this order by
    // shared_run_two.
    auto logged = [&](record_number n, const std::string &tag, bool append) {
        log << n << ' ' << tag << ' ' << (append ? 1 : 0) << ' ' << now_ns() << '\n';
    };
    for (int op = 0; op < operations; ++op) {
        // Asked again for each operation, because the other program may have appended in the
        // meantime.
        const record_number count = d4count();
        if (count < 1) return 12;
        const int kind = pick(100);
        // The letter and the number make each tag unique within a run, so a record shows which
        // write it holds. The number also advances for operations that write nothing, so the log
        // has gaps.
        const std::string tag = std::string(program ? "B" : "A") + std::to_string(++sequence);
        int rc = 0;
        if (kind < 15) {                           // fetch
            rc = d4fetch(1 + pick(count));
        } else if (kind < 45) {                    // rewrite
            const record_number n = 1 + pick(count);
            rc = d4fetch(n);
            if (rc == 0) {
                // The flag of the fetched record is kept, so a rewrite does not bring a deleted
                // record back. Name and number are both drawn anew, which can move the record's
                // key in both indexes.
                const std::string r = shared_record(NAMES[pick(8)], pick(50), tag, buffer()[0] == '*');
                std::memcpy(buffer(), r.data(), RECORD_LENGTH);
                rc = d4save(n);
                if (rc == 0) logged(n, tag, false);
            }
        } else if (kind < 60) {                    // append
            const std::string r = shared_record(NAMES[pick(8)], pick(50), tag);
            std::memcpy(buffer(), r.data(), RECORD_LENGTH);
            rc = d4save(0);
            // The save was given 0 instead of a record number, so the number of the new record is
            // taken from d4current.
            if (rc == 0) logged(d4current(), tag, true);
        } else if (kind < 75) {                    // seek
            if (pick(2) == 0) {
                (void)i4choose(by_name);
                rc = d4seek(NAMES[pick(8)]);
            } else {
                (void)i4choose(by_number);
                // The numeric index is sought by the eight bytes of a double, not by the digits
                // that the data file holds.
                const double v = pick(50);
                rc = d4seek(reinterpret_cast<const char *>(&v));
            }
        } else if (kind < 90) {                    // skip
            // One to three records forward or back, never zero.
            const int32_t steps = pick(2) ? 1 + pick(3) : -1 - pick(3);
            rc = d4step(steps);
        } else {                                   // delete (a rewrite of the flag)
            const record_number n = 1 + pick(count);
            rc = d4fetch(n);
            if (rc == 0) {
                // Offset 21 is TAG. NAME and NUM stay as fetched, so a delete leaves both keys
                // unchanged, while the new tag lets shared_check recognise this write too.
                std::memcpy(buffer() + 21, pad(tag, 12, false).data(), 12);
                buffer()[0] = '*';
                rc = d4save(n);
                if (rc == 0) logged(n, tag, false);
            }
        }
        // Only negative results are failures; a positive one ends the operation but not the run.
        // The exit code tells the kind: 20 fetch, 21 or 22 rewrite, 23 append, 24 seek, 25 skip,
        // 26 delete.
        if (rc < 0) return 20 + kind / 15;
        // Comes after the logging, so the lock still covers the logged time, and after every
        // operation, so the other program can get its turn.
        if (d4unlock(-1) != 0) return 30;
    }
    log.flush();
    return d4closefiles() == 0 ? 0 : 31;
}

bool shared_run_two(const std::string &dir, uint32_t seed, int operations, int seconds,
                    std::vector<shared_write> *writes, std::string *why) {
    pid_t pids[2];
    std::string logs[2];
    for (int p = 0; p < 2; ++p) {
        logs[p] = dir + "/LOG" + std::to_string(p);
        pids[p] = fork();
        if (pids[p] == 0) {
            // A second bound inside the child: it ends by itself five seconds after the parent's
            // limit, even if the parent is gone.
            alarm(static_cast<unsigned>(seconds + 5));
            // _exit skips the exit handlers and the buffered output that the child inherited from
            // the test, which would otherwise run or appear twice.
            _exit(shared_program(dir, seed, p, operations, logs[p]));
        }
    }
    bool ok = true;
    const int64_t deadline = now_ns() + int64_t{seconds} * 1000000000;
    for (int p = 0; p < 2; ++p) {
        int status = 0;
        for (;;) {
            // Polls instead of blocking, so that the deadline is still looked at while a program
            // hangs. Both programs share the one deadline.
            const pid_t got = waitpid(pids[p], &status, WNOHANG);
            if (got == pids[p]) break;
            if (now_ns() > deadline) {
                // Both are killed, since each may be waiting for the other. With ok false, the
                // status of a killed program does not replace the message.
                kill(pids[0], SIGKILL);
                kill(pids[1], SIGKILL);
                (void)waitpid(pids[p], &status, 0);
                if (why) *why = "no end within the bound (a deadlock)";
                ok = false;
                break;
            }
            usleep(2000);
        }
        // The message shows the raw wait status: on Linux, exit code 21 appears as 5376, which is
        // 21 times 256.
        if (ok && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
            if (why) *why = "program " + std::to_string(p) + " ended with status " + std::to_string(status);
            ok = false;
        }
    }
    // The logs are read after a failed run too. They are added one after the other, not merged by
    // time, so a reader must compare when_ns.
    for (int p = 0; p < 2; ++p) {
        std::ifstream in(logs[p]);
        shared_write w{};
        int append = 0;
        while (in >> w.record >> w.tag >> append >> w.when_ns) {
            w.append = append != 0;
            writes->push_back(w);
        }
    }
    return ok;
}

std::string shared_check(const std::string &dir, int initial_records,
                         const std::vector<shared_write> &writes) {
    const std::string file = dbf_slurp(dir + "/S.DBF");
    const int header = dbf_stored_header_length(file);
    if (header <= 0) return "the data file cannot be read";
    // The division drops the end byte: with a header of 129 and 100 records the file has 3430
    // bytes, and 3301 / 33 gives 100.
    const int32_t count = static_cast<int32_t>((file.size() - static_cast<size_t>(header)) / RECORD_LENGTH);
    if (dbf_stored_count(file) != count) return "the header count is not the record count";
    int appended = 0;
    // Keeps the latest write of each record across both logs, since a record appended by one
    // program may be rewritten by the other.
    std::map<int32_t, shared_write> last;
    for (const shared_write &w : writes) {
        if (w.append) ++appended;
        auto it = last.find(w.record);
        if (it == last.end() || it->second.when_ns < w.when_ns) last[w.record] = w;
    }
    // Two appends that landed on the same record number would be logged twice but add one record,
    // and show up here.
    if (count != initial_records + appended)
        return "records " + std::to_string(count) + ", expected " +
               std::to_string(initial_records + appended);
    for (int32_t k = 1; k <= count; ++k) {
        const std::string r = file.substr(static_cast<size_t>(header) + static_cast<size_t>(k - 1) * RECORD_LENGTH,
                                          RECORD_LENGTH);
        auto it = last.find(k);
        // A record missing from the logs must still hold its first tag.
        const std::string want = it == last.end() ? "INIT" + std::to_string(k) : it->second.tag;
        if (trim(field(r, 21, 12)) != want)
            return "record " + std::to_string(k) + " holds " + trim(field(r, 21, 12)) +
                   ", its last write was " + want;
    }
    return shared_indexes_agree(dir);
}

// Builds the expected entries of both indexes from the data file, then compares them with two
// independent readings of each index: ndx_check for keys and record numbers, and XBase::Index for
// the order of the records. Deleted records are expected in the indexes as well.
std::string shared_indexes_agree(const std::string &dir) {
    const std::string file = dbf_slurp(dir + "/S.DBF");
    const int header = dbf_stored_header_length(file);
    if (header <= 0) return "the data file cannot be read";
    const int32_t count = static_cast<int32_t>((file.size() - static_cast<size_t>(header)) / RECORD_LENGTH);
    std::vector<std::pair<std::string, int32_t>> names, numbers;
    for (int32_t k = 1; k <= count; ++k) {
        const std::string r = file.substr(static_cast<size_t>(header) + static_cast<size_t>(k - 1) * RECORD_LENGTH,
                                          RECORD_LENGTH);
        names.emplace_back(field(r, 1, 12), k);
        // The digits are turned into the bytes of a double, the form in which the numeric index
        // holds its keys.
        numbers.emplace_back(ndx_double_bytes(number_of(field(r, 13, 8))), k);
    }
    using entry = std::pair<std::string, int32_t>;
    auto by_text = [](const entry &a, const entry &b) { return a < b; };
    // The bytes of a double do not sort in numeric order, so the keys are decoded first. The
    // record number settles ties, which gives both lists one definite order.
    auto by_number = [](const entry &a, const entry &b) {
        const double x = ndx_key_double(a.first), y = ndx_key_double(b.first);
        return x != y ? x < y : a.second < b.second;
    };
    std::sort(names.begin(), names.end(), by_text);
    std::sort(numbers.begin(), numbers.end(), by_number);
    const struct { const char *name; const std::vector<entry> *want; bool numeric; } indexes[] = {
        {"S1.NDX", &names, false}, {"S2.NDX", &numbers, true}};
    for (const auto &x : indexes) {
        const ndx_report rep = ndx_check(dir + "/" + x.name);
        if (!rep.ok) return std::string(x.name) + ": " + rep.error;
        // A copy is sorted; rep.entries keeps the order of the index for the comparison with
        // XBase::Index below.
        std::vector<std::pair<std::string, int32_t>> got = rep.entries;
        // Equal keys stand in any record order.
        if (x.numeric) std::sort(got.begin(), got.end(), by_number);
        else std::sort(got.begin(), got.end(), by_text);
        // Must come before the loop, which uses one subscript for both lists.
        if (got.size() != x.want->size())
            return std::string(x.name) + ": " + std::to_string(got.size()) + " entries for " +
                   std::to_string(x.want->size()) + " records";
        for (size_t k = 0; k < got.size(); ++k)
            if (got[k] != (*x.want)[k])
                return std::string(x.name) + ": entry " + std::to_string(k) + " is record " +
                       std::to_string(got[k].second) + ", expected record " +
                       std::to_string((*x.want)[k].second);
        // Tells a reader that could not run or read the file from one that found no entries.
        bool ran = false;
        const auto theirs = ndx_xbase_entries(dir + "/" + x.name, &ran);
        if (!ran) return std::string(x.name) + ": XBase::Index cannot read it";
        if (theirs.size() != rep.entries.size())
            return std::string(x.name) + ": XBase::Index reads " + std::to_string(theirs.size()) + " entries";
        // Neither list is sorted here: both readers must meet the records in the same order, equal
        // keys included.
        for (size_t k = 0; k < theirs.size(); ++k)
            if (theirs[k].second != rep.entries[k].second)
                return std::string(x.name) + ": XBase::Index reads another order at " + std::to_string(k);
    }
    return "";
}
