// Numbers and texts as drafts and the settings file hold them.
#pragma once

#include <string>
#include <string_view>

namespace tphcq {

// Without leading spaces and tabs, and trailing spaces, tabs and CR.
std::string_view trim(std::string_view s);

// Leading decimal integer of a text ("12abc" -> 12), 0 when there is none;
// saturates instead of overflowing.
int parseLeadingInt(const std::string& text);

// Shortest decimal text that reads back as the same double ("1.5", "0", "1").
std::string decimalText(double value);
// Leading decimal number of a text, 0 when there is none (or it is not finite).
double parseDecimal(const std::string& text);

}  // namespace tphcq
