// The update's settings and the steps that talk to the user: reading
// whether and where to look, remembering "不再提醒", and finishing an
// update with its questions and messages.
#pragma once

#include "update/update_install.h"

#include <string>
#include <vector>

namespace tphcq {

class Settings;
class Ui;

// The user's answer in the window "自动更新".
enum class UpdateChoice { None = 0, Update = 1, NotNow = 2, NeverRemind = 3 };

struct UpdateSettings {
    bool enabled = true;  // "设置"/"自动更新" is "真"
    std::string server;   // "设置"/"更新地址"; empty: no server, no check
    bool shouldCheck() const { return enabled && !server.empty(); }
};

UpdateSettings readUpdateSettings(const Settings& settings);

// "不再提醒" switches the check off for good.
void rememberUpdateChoice(const Settings& settings, UpdateChoice choice);

// Shows a failed step's message (when it has one); true when it went well.
bool reportUpdateStep(Ui& ui, const UpdateStep& step);

// What "更新" says where the package manager installs the new version
// (Updater::leftToPackageManager): the version, how to install it, and that
// the program folder is left alone.
std::string packageManagerUpdateMessage(const std::string& version, const std::string& programFolder);

// After the download: installs (asking about existing files through the
// Ui), then starts the replacement. True when the program should now end.
bool finishUpdate(const Updater& updater, Ui& ui, const std::vector<std::string>& files);

}  // namespace tphcq
