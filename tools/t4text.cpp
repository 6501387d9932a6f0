// t4text: messages and small text helpers of the tools.
#include "tools/t4text.h"

#include "datafile/d4file.h"
#include "platform/pcfile.h"
#include "platform/pcscreen.h"

// Adds no line end; the caller's text must bring its own.
void t4say(const std::string &text) {
    (void)pc_write(2, text.data(), static_cast<uint32_t>(text.size()));
}

void t4fail(const char *tool, const std::string &text) {
    // Written before the files are closed, so the reason is shown first. A failed close changes
    // nothing, as the exit code is 1 either way.
    t4say(std::string(tool) + ": " + text + "\n");
    (void)d4closefiles();
    pc_exit(1);
}

// The width is a minimum: longer numbers are never cut.
std::string t4num(int64_t v, int width, bool zeros) {
    std::string digits;
    const bool negative = v < 0;
    // Negating the lowest int64_t directly would overflow, so 1 is added before the negation and
    // again after it, unsigned.
    uint64_t u = negative ? static_cast<uint64_t>(-(v + 1)) + 1 : static_cast<uint64_t>(v);
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + u % 10));
        u /= 10;
    } while (u > 0);
    if (negative) {
        // Zeros go in before the sign and leave room for it: -5 in width 4 becomes -005, or two
        // blanks and -5 without zeros.
        if (zeros)
            while (static_cast<int>(digits.size()) < width - 1) digits.insert(digits.begin(), '0');
        digits.insert(digits.begin(), '-');
    }
    while (static_cast<int>(digits.size()) < width)
        digits.insert(digits.begin(), zeros ? '0' : ' ');
    return digits;
}

// Stops at the first character that is not a digit, so "145-101" gives 145 and "LO01" gives 0.
int64_t t4parse_int(const std::string &s) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    int64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10 + (s[i] - '0');
    return negative ? -v : v;
}

// Changes only a to z; bytes from 80h up, such as accented letters in code page 437, stay as they
// are.
std::string t4upper(std::string s) {
    for (char &c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string t4trim(const std::string &s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}
