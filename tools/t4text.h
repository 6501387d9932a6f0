// t4text: messages and small text helpers of the tools that make sample
// data.
#pragma once

#include <cstdint>
#include <string>

// A line on standard error.
void t4say(const std::string &text);
// "tool: text" on standard error, every data file closed, exit code 1.
[[noreturn]] void t4fail(const char *tool, const std::string &text);

// Decimal text of v, right-aligned in width, with zeros or blanks in front.
std::string t4num(int64_t v, int width, bool zeros);
// Leading decimal integer of a text (blanks and a sign skipped); 0 when none.
int64_t t4parse_int(const std::string &s);
std::string t4upper(std::string s);
// Blanks and tabs dropped at both ends.
std::string t4trim(const std::string &s);
