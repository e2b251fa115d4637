#include "export/export_commands.h"

#include "app/editor.h"
#include "platform/process.h"
#include "platform/ui.h"

namespace tphcq {

bool openExport(Editor& editor)
{
    if (editor.frameCount() < 2) {
        editor.ui->showMessage("最少添加2帧才能生成动画", "提示：", MessageIcon::Information);
        return false;
    }
    return true;
}

ExportSettings exportSettings(const WorkingFolders& folders, ExportFormat format, const std::string& outputPath,
                              const std::string& soundPath)
{
    ExportSettings s;
    s.format = format;
    s.outputPath = outputPath;
    // A GIF has no sound track.
    if (format != ExportFormat::Gif) s.soundPath = soundPath;
    s.frameFolder = folders.exportFolder;
    s.ffmpegPath = findProgram("ffmpeg", folders.runDir + "/ffmpeg");
    s.gmPath = findProgram("gm", folders.runDir + "/GraphicsMagick");
    s.playerPath = findProgram("tphcq-player", folders.runDir);
    return s;
}

void reportExportFailure(Editor& editor, const Result& result)
{
    if (result.ok() || result.message().empty()) return;
    if (result.message() == "等待超时") {
        editor.ui->showMessage(result.message());
        return;
    }
    editor.ui->showMessage(result.message(), "错误：", MessageIcon::Error);
}

}  // namespace tphcq
