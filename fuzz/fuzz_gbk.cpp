// The GBK codec of drafts, the settings file and the update answer on
// arbitrary bytes: decoding always gives valid UTF-8, and a text that
// decoded cleanly comes back the same through the encoder.
#include "platform/gbk.h"
#include "fuzz_check.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tphcq;
    using fuzz::check;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::string utf8 = gbkToUtf8(bytes);
    check(fuzz::validUtf8(utf8));
    // U+FFFD marks bytes that were no GBK; it has no GBK form of its own.
    if (utf8.find("\xEF\xBF\xBD") == std::string::npos) check(gbkToUtf8(utf8ToGbk(utf8)) == utf8);

    // The bytes as UTF-8 on their way to a GBK file.
    const std::string gbk = utf8ToGbk(bytes);
    check(fuzz::validUtf8(gbkToUtf8(gbk)));
    return 0;
}
