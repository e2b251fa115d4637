#include "platform/ui.h"

#include "platform/file_operations.h"
#include "platform/files.h"

#include <sstream>
#include <vector>

namespace tphcq {

std::string Ui::runShared(bool save, const FileDialogRequest& request)
{
    // The commands that name no folder of their own ("打开背景", "合成保存")
    // open or save a picture: before any use has left the dialog somewhere,
    // that is among the user's pictures, not wherever the process started.
    if (shared_.folder.empty()) shared_.folder = userStartFolder(UserFileKind::Pictures);
    if (request.filter) shared_.filter = *request.filter;
    if (request.folder) shared_.folder = *request.folder;
    if (request.defaultExtension) shared_.defaultExtension = *request.defaultExtension;
    FileDialogSettings shown = shared_;
    shown.title = request.title;
    shown.fileName = request.fileName;
    std::string path = fileDialog(save, shown);
    if (!path.empty()) shared_.folder = folderOf(path);
    return path;
}

std::string toQtFilter(const std::string& filter)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(filter);
    while (std::getline(in, part, '|')) parts.push_back(part);
    std::string out;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string patterns = parts[i + 1];
        for (char& c : patterns)
            if (c == ';') c = ' ';
        if (!out.empty()) out += ";;";
        out += parts[i] + " (" + patterns + ")";
    }
    return out;
}

}  // namespace tphcq
