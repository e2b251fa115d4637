/*
 * Reads whether and where to look for updates, stores a lasting refusal, and closes an update with
 * the user. Step results go through one reporter that shows a message only when a failed step
 * carries text, so a cancelled download, which fails with empty text, ends silently.
 */
#include "update/update_commands.h"

#include "editor/settings.h"
#include "platform/ui.h"

namespace tphcq {

UpdateSettings readUpdateSettings(const Settings& settings)
{
    UpdateSettings s;
    s.enabled = settings.read("设置", "自动更新", "真") == "真";
    s.server = settings.read("设置", "更新地址", "");
    return s;
}

void rememberUpdateChoice(const Settings& settings, UpdateChoice choice)
{
    // Only this choice is stored; the other answers leave the setting as it was.
    if (choice == UpdateChoice::NeverRemind) settings.write("设置", "自动更新", "假");
}

bool reportUpdateStep(Ui& ui, const UpdateStep& step)
{
    if (!step.ok && !step.message.empty()) ui.showMessage(step.message);
    return step.ok;
}

std::string packageManagerUpdateMessage(const std::string& version, const std::string& programFolder)
{
    return "新版本 " + version + " 请用软件包管理器安装（例如下载新版本的软件包后运行 sudo apt install ./tphcq_" +
           version + "_*.deb）。程序所在的文件夹 " + programFolder + " 由软件包管理器管理，这里不会替换其中的文件。";
}

bool finishUpdate(const Updater& updater, Ui& ui, const std::vector<std::string>& files)
{
    const UpdateStep installed =
        updater.install(files, [&ui](const std::string& question) { return ui.askYesNo(question); });
    // The replacement script starts only after a complete install.
    if (!reportUpdateStep(ui, installed)) return false;
    return reportUpdateStep(ui, updater.startReplacement());
}

}  // namespace tphcq
