// The property window's tab "文件": a folder box with its history, the
// button "浏览" and the list of the folder's sub-folders and pictures.
#pragma once

#include "import/local_folder_commands.h"

#include <QComboBox>
#include <QHash>
#include <QIcon>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>

#include <vector>

namespace tphcq {

class Editor;

class LocalFolderTab : public QWidget {
    Q_OBJECT
public:
    explicit LocalFolderTab(Editor& editor, QWidget* parent = nullptr);

    // Fills the box from "shuji"/"本地目录", shows the first folder and
    // lists it.
    void loadHistory();

    // Files that are neither folder nor picture are opened by this (the
    // desktop's associated program unless replaced).
    void setOpenWithProgram(OpenWithProgram open) { open_ = std::move(open); }

    const LocalFolderState& state() const { return state_; }
    QComboBox* folderBox() const { return folderBox_; }
    QPushButton* browseButton() const { return browse_; }
    QListWidget* entryList() const { return list_; }
    // How many pictures the list's image list holds.
    int iconCount() const { return static_cast<int>(icons_.size()); }

private:
    void browse();
    void historyPicked(int index);
    void entryDoubleClicked(QListWidgetItem* item);
    // The box's text is the folder: the user may have typed another.
    void takeFolderText();
    void showState();
    QIcon iconFor(const LocalEntry& entry);

    Editor& editor_;
    LocalFolderState state_;
    OpenWithProgram open_ = openWithAssociatedProgram;
    std::vector<QIcon> icons_;
    // Icons taken from files, by path: listing a folder again reuses them
    // instead of growing the image list.
    QHash<QString, int> ownIcons_;
    QComboBox* folderBox_;
    QPushButton* browse_;
    QListWidget* list_;
};

}  // namespace tphcq
