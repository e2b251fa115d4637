// Every dialog the logic shows goes through this interface: the Qt
// implementation shows real dialogs, tests install a scripted one.
#pragma once

#include <optional>
#include <string>

namespace tphcq {

enum class MessageIcon { None, Information, Warning, Error, Question };

// The main window's one shared file dialog: every setting stays until a
// command changes it.
struct FileDialogSettings {
    std::string filter;  // "desc|pattern|desc|pattern..."
    std::string folder;
    std::string defaultExtension = "png";
    // This use's caption; empty for the dialog's own ("另存为", "打开").
    // Never kept for the next use.
    std::string title;
    // The name a save dialog proposes; this use only, like the title.
    std::string fileName;
};

struct FileDialogRequest {
    std::optional<std::string> filter;
    std::optional<std::string> folder;
    std::optional<std::string> defaultExtension;
    std::string title;
    std::string fileName;
};

// What the editor's own file chooser ("选择文件对话框") opens with.
struct FileChooserRequest {
    std::string initialFolder;
    int typeIndex = -1;  // entry of the type box to select; -1 leaves it
};

// The answer to "save the changes?" before work would be let go.
enum class SaveChoice { Save, Discard, Cancel };

class Ui {
public:
    virtual ~Ui() = default;

    virtual void showMessage(const std::string& text, const std::string& title = {},
                             MessageIcon icon = MessageIcon::None) = 0;
    virtual bool askYesNo(const std::string& text, const std::string& title = {}) = 0;
    // "保存", "不保存" and "取消". Without a window of its own it is the yes/no
    // question, yes saving.
    virtual SaveChoice askSaveChanges(const std::string& text, const std::string& title = {})
    {
        return askYesNo(text, title) ? SaveChoice::Save : SaveChoice::Discard;
    }
    virtual std::optional<int> inputInteger(const std::string& prompt, const std::string& title, int value) = 0;
    virtual std::string chooseFolder(const std::string& title, const std::string& start) = 0;
    // The editor's own chooser for several files: their full paths joined
    // by ";", empty when nothing was chosen.
    virtual std::string chooseFiles(const FileChooserRequest& request) = 0;

    // Runs the shared file dialog with the given settings merged into those
    // of its last use; returns the chosen path, empty on cancel.
    std::string openFile(const FileDialogRequest& request) { return runShared(false, request); }
    std::string saveFile(const FileDialogRequest& request) { return runShared(true, request); }

    const FileDialogSettings& fileDialogSettings() const { return shared_; }

protected:
    // Shows the dialog; empty on cancel.
    virtual std::string fileDialog(bool save, const FileDialogSettings& settings) = 0;

private:
    std::string runShared(bool save, const FileDialogRequest& request);
    FileDialogSettings shared_;
};

// Qt filter text from the "desc|pattern|desc|pattern" form:
// "所有图片(*.png,*.jpg)|*.png;*.jpg" becomes "所有图片(*.png,*.jpg) (*.png *.jpg)".
std::string toQtFilter(const std::string& filter);

}  // namespace tphcq
