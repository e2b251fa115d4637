/*
 * Turns numbers into text and back, reading text that holds no number as 0 instead of reporting an
 * error. The decimal functions use to_chars and from_chars, so the decimal point does not depend
 * on the locale.
 */
#include "document/text_values.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <system_error>

namespace tphcq {

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

int parseLeadingInt(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    long long v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        v = v * 10 + (text[i] - '0');
        // Stopping at the first value past INT_MAX keeps v from overflowing. Negative numbers get
        // one more, because INT_MIN is -2147483648.
        if (v > INT_MAX) {
            v = static_cast<long long>(INT_MAX) + (negative ? 1 : 0);
            break;
        }
    }
    v = negative ? -v : v;
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

std::string decimalText(double value)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

double parseDecimal(const std::string& text)
{
    std::string_view s = trim(text);
    // from_chars takes a minus sign but no plus sign.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0.0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // A number too large for a double sets the error, while "inf" parses and is caught by
    // isfinite.
    if (r.ec != std::errc() || !std::isfinite(v)) return 0.0;
    return v;
}

}  // namespace tphcq
