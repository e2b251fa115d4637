/*
 * Carries the settings window's values between the settings file and a UserSettings as text, and
 * decides which values are acceptable. Reading checks nothing, so a value out of range in the file
 * comes back as it stands; checkUserSettings is what refuses it, and writeUserSettings runs that
 * check before its first write.
 */
#include "editor/user_settings.h"

#include "document/history.h"
#include "editor/settings.h"

#include <charconv>
#include <string_view>

namespace tphcq {

namespace {

constexpr const char* kSection = "设置";

// A whole number written as digits alone, within low..high.
bool wholeNumberWithin(const std::string& text, long long low, long long high)
{
    long long v = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    const auto r = std::from_chars(first, last, v);
    // from_chars skips no leading space and reports overflow in ec; comparing ptr with last
    // refuses trailing text, as in "5.5".
    return r.ec == std::errc() && r.ptr == last && first != last && v >= low && v <= high;
}

bool updateAddressAllowed(const std::string& text)
{
    if (text.empty()) return true;
    // As unsigned char, the bytes of non-ASCII text are above 0x7F and pass; as negative chars
    // they would count as control characters.
    for (const unsigned char c : text)
        if (c <= ' ' || c == 0x7F) return false;
    for (const std::string_view scheme : {"http://", "https://"})
        if (text.rfind(scheme, 0) == 0 && text.size() > scheme.size()) return true;
    return false;
}

}  // namespace

UserSettings readUserSettings(const Settings& settings)
{
    // The history's own limits are the defaults the settings file leaves.
    const HistoryLimits limits;
    UserSettings v;
    v.undoSteps = settings.read(kSection, "撤销步数", std::to_string(limits.maxSteps));
    // Bytes to MiB: 268435456 >> 20 is 256.
    v.undoMebibytes = settings.read(kSection, "撤销内存", std::to_string(limits.byteBudget >> 20));
    v.autosaveSeconds = settings.read(kSection, "自动保存秒数", std::to_string(kDefaultAutosaveSeconds));
    v.updateAddress = settings.read(kSection, "更新地址", "");
    return v;
}

std::string checkUserSettings(const UserSettings& v)
{
    if (!wholeNumberWithin(v.undoSteps, 0, 10000)) return "撤销步数应是 0 到 10000 之间的整数";
    if (!wholeNumberWithin(v.undoMebibytes, 16, 65536)) return "撤销内存应是 16 到 65536 之间的整数（MB）";
    if (!wholeNumberWithin(v.autosaveSeconds, 0, 86400))
        return "自动保存秒数应是 0 到 86400 之间的整数（0 表示不自动保存）";
    if (!updateAddressAllowed(v.updateAddress)) return "更新地址应为空，或是以 http:// 或 https:// 开头、不含空格的地址";
    return {};
}

bool writeUserSettings(const Settings& settings, const UserSettings& v)
{
    if (!checkUserSettings(v).empty()) return false;
    // Each call rewrites the file, and the first failure ends the chain with the earlier values
    // already stored.
    return settings.write(kSection, "撤销步数", v.undoSteps) && settings.write(kSection, "撤销内存", v.undoMebibytes) &&
           settings.write(kSection, "自动保存秒数", v.autosaveSeconds) &&
           settings.write(kSection, "更新地址", v.updateAddress);
}

}  // namespace tphcq
