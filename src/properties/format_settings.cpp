/*
 * Turns number-box text into values ready for use, clamping or falling back to a default instead
 * of reporting an error.
 */
#include "properties/format_settings.h"

#include "document/text_values.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

namespace tphcq {

namespace {

// Scans sign, digits, point and digits, so "12.5fps" yields 12.5, while "-" and "." yield nothing
// for want of a digit.
std::optional<double> leadingNumber(const std::string& text)
{
    const std::string_view t = trim(text);
    std::size_t end = 0;
    if (end < t.size() && (t[end] == '+' || t[end] == '-')) ++end;
    bool digits = false;
    while (end < t.size() && std::isdigit(static_cast<unsigned char>(t[end]))) ++end, digits = true;
    if (end < t.size() && t[end] == '.') {
        ++end;
        while (end < t.size() && std::isdigit(static_cast<unsigned char>(t[end]))) ++end, digits = true;
    }
    if (!digits) return std::nullopt;
    std::string number(t.substr(0, end));
    if (!number.empty() && number.front() == '+') number.erase(0, 1);
    const double v = parseDecimal(number);
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

int integerFromBox(const std::string& text) { return parseLeadingInt(text); }

int penThicknessFromText(const std::string& text) { return std::clamp(integerFromBox(text), 0, kMaxThickness); }

double frameDurationFromRate(const std::string& rateText)
{
    // A text that is no rate (or a rate of 0) counts as 1 frame per second.
    const std::optional<double> rate = leadingNumber(rateText);
    // Two steps can come up empty, the text without a number and frameDurationForRate for the rate
    // itself; value_or covers both with 1000 ms.
    return (rate ? frameDurationForRate(*rate) : std::nullopt).value_or(1000.0);
}

}  // namespace tphcq
