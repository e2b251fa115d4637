// What every fuzz target shares: a failed property aborts, which libFuzzer
// reports as a crash with the input that broke it.
#pragma once

#include <cstdlib>
#include <string>

namespace tphcq::fuzz {

inline void check(bool ok)
{
    if (!ok) std::abort();
}

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
inline bool validUtf8(const std::string& s)
{
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        char32_t cp = 0;
        if (c < 0x80) n = 1, cp = c;
        else if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
        else return false;
        if (i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n;
    }
    return true;
}

// Whether a relative name stays below the folder it is joined to.
inline bool staysInside(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    if (name.find('\0') != std::string::npos) return false;
    std::string part;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/' || name[i] == '\\') {
            if (part == "..") return false;
            part.clear();
        } else {
            part += name[i];
        }
    }
    return true;
}

}  // namespace tphcq::fuzz
