// The update server's answer and the names of the files it lists, on
// arbitrary bytes: an answer that is accepted offers a sensible version and
// only names that stay in the program folder; the same holds for ZIP entry
// names; nothing crashes on any text.
#include "platform/gbk.h"
#include "fuzz_check.h"
#include "platform/zip.h"
#include "update/update_check.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tphcq;
    using fuzz::check;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const auto info = parseUpdateAnswer(text, "1.0.0.0")) {
        check(!info->latestVersion.empty() && info->latestVersion.size() <= kMaxVersionLength);
        check(info->latestVersion != "1.0.0.0");
        check(!info->files.empty());
        for (const std::string& name : info->files) {
            check(unsafeUpdateFileName(name).empty());
            check(fuzz::staysInside(name) && name.find('/') == std::string::npos);
        }
        check(fuzz::validUtf8(info->notes));
        (void)notesForDisplay(info->notes);
    }

    // The same bytes as a listed file name and as an archive's entry name.
    const std::string name(text);
    if (unsafeUpdateFileName(name).empty()) check(fuzz::staysInside(name) && name.find('/') == std::string::npos);
    for (const bool utf8 : {false, true}) {
        const std::string decoded = zipEntryNameText(name, utf8);
        if (!utf8) check(fuzz::validUtf8(decoded));
        if (unsafeZipEntryName(decoded).empty()) check(fuzz::staysInside(decoded));
    }
    return 0;
}
