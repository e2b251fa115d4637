// The settings the settings window offers beside the storage choice: the
// undo history's limits, the autosave period and the update server. Read
// from and written to the settings file as text, each checked against its
// range before anything is written.
#pragma once

#include <string>

namespace tphcq {

class Settings;

// Seconds between autosaves when the settings file says nothing.
constexpr int kDefaultAutosaveSeconds = 60;

struct UserSettings {
    std::string undoSteps;        // "设置"/"撤销步数", 0..10000 (default 100)
    std::string undoMebibytes;    // "设置"/"撤销内存", 16..65536 MiB (default 256)
    std::string autosaveSeconds;  // "设置"/"自动保存秒数", 0..86400, 0 = off (default 60)
    std::string updateAddress;    // "设置"/"更新地址", empty or an http(s) address
};

UserSettings readUserSettings(const Settings& settings);
// Empty when every value is within its range; otherwise the message for the
// first that is not, naming the setting and what it takes.
std::string checkUserSettings(const UserSettings& values);
// Writes the values (checked first: nothing is written when one is out of
// range). False when a value is refused or the file cannot be written.
bool writeUserSettings(const Settings& settings, const UserSettings& values);

}  // namespace tphcq
