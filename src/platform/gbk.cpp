#include "platform/gbk.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace tphcq {
namespace {

// iconv descriptors keep shift state, so each conversion opens its own; the
// cost is small next to the file I/O around it.
std::string convert(const char* to, const char* from, std::string_view in, std::string_view replacement,
                    std::size_t skipOnError)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
    std::string out;
    out.reserve(in.size() * 2);
    std::vector<char> buf(4096);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    while (srcLeft > 0) {
        char* dst = buf.data();
        std::size_t dstLeft = buf.size();
        std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf.data(), static_cast<std::size_t>(dst - buf.data()));
        if (r == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL (truncated sequence): replace and skip on.
            out.append(replacement);
            if (std::string_view(from) == "UTF-8") {
                // Skip one whole UTF-8 character.
                std::size_t n = 1;
                const auto lead = static_cast<unsigned char>(*src);
                if (lead >= 0xF0) n = 4;
                else if (lead >= 0xE0) n = 3;
                else if (lead >= 0xC0) n = 2;
                if (n > srcLeft) n = srcLeft;
                src += n;
                srcLeft -= n;
            } else {
                std::size_t n = skipOnError > srcLeft ? srcLeft : skipOnError;
                src += n;
                srcLeft -= n;
            }
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    char* dst = buf.data();
    std::size_t dstLeft = buf.size();
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buf.data(), static_cast<std::size_t>(dst - buf.data()));
    iconv_close(cd);
    return out;
}

}  // namespace

std::string gbkToUtf8(std::string_view gbk)
{
    return convert("UTF-8", "GBK", gbk, "\xEF\xBF\xBD", 1);
}

std::string utf8ToGbk(std::string_view utf8)
{
    return convert("GBK", "UTF-8", utf8, "?", 1);
}

}  // namespace tphcq
