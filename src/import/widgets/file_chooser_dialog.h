// The editor's own file chooser "选择文件对话框": places on the left, a path
// box with a drop-down folder tree, the folder's entries with icons, a
// picture preview and a type filter. Several files can be chosen; the caller
// gets their paths joined by ";".
#pragma once

#include "import/file_chooser_model.h"
#include "platform/ui.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdint>
#include <string>
#include <vector>

namespace tphcq {

class FileChooser : public QDialog {
    Q_OBJECT
public:
    // The number of an entry's icon, kept on each list and tree item.
    static constexpr int iconRole = Qt::UserRole + 1;
    // The entry's name as it is on disk, so a rename knows what it renames.
    static constexpr int nameRole = Qt::UserRole;

    // The window paints what the model keeps and hands it its events.
    FileChooser(ChooserMemory& memory, const FileChooserRequest& request, QWidget* parent = nullptr,
                ChooserPlaces places = systemPlaces());

    // Paths joined by ";"; empty when nothing was chosen.
    const std::string& result() const { return result_; }

    QLineEdit* pathBox() const { return pathBox_; }
    QToolButton* treeButton() const { return treeButton_; }
    QToolButton* upButton() const { return upButton_; }
    QToolButton* newFolderButton() const { return newFolderButton_; }
    QTreeWidget* folderTree() const { return tree_; }
    // The places button of "我的电脑", "我的文档", "桌面", "网上邻居" or
    // "我最近的文档"; null for any other text.
    QToolButton* placeButton(const std::string& place) const;
    QListWidget* fileList() const { return list_; }
    QLabel* preview() const { return preview_; }
    QLineEdit* nameBox() const { return nameBox_; }
    QComboBox* typeBox() const { return typeBox_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    QMenu* entryMenu() const { return menu_; }
    // Whether the preview shows a picture now.
    bool previewShown() const { return !previewPicture_.isNull(); }

    // Puts the text in the path box and lists what it stands for.
    void showFolder(const std::string& pathBoxText);
    void showPlace(const std::string& place);
    void toggleTree();
    void goUp();
    void makeFolder();
    void openCurrent();
    void deleteCurrent();
    void renameCurrent();
    void acceptClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int r) override;

private:
    void buildControls();
    void layoutControls();
    // Paints again whatever the model changed since it was last painted.
    void sync();
    void paintTree();
    void paintListing();
    void treeItemChosen(QTreeWidgetItem* item);
    void treeItemExpanded(QTreeWidgetItem* item, bool expanded);
    void currentEntryChanged();
    void entryDoubleClicked(QListWidgetItem* item);
    void entryEdited(QListWidgetItem* item);
    void showPreview(const std::string& path);
    void clearPreview();
    void fitPreview();
    QListWidgetItem* addEntry(const ChooserEntry& entry);

    FileChooserModel model_;
    std::string result_;
    // Set while the window itself fills or edits the list, so the list's
    // signals are not taken for the user's.
    bool filling_ = false;
    bool paintingTree_ = false;
    std::uint64_t paintedListing_ = 0;
    std::uint64_t paintedTree_ = 0;

    QLabel* pathLabel_;
    QLineEdit* pathBox_;
    QToolButton* treeButton_;
    QToolButton* upButton_;
    QToolButton* newFolderButton_;
    QTreeWidget* tree_;
    std::vector<std::pair<std::string, QToolButton*>> placeButtons_;
    QListWidget* list_;
    QLabel* previewLabel_;
    QLabel* preview_;
    QPixmap previewPicture_;
    QLabel* nameLabel_;
    QLineEdit* nameBox_;
    QLabel* typeLabel_;
    QComboBox* typeBox_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QMenu* menu_;
};

// Opens the chooser modally over the parent and returns what was chosen.
std::string chooseFiles(QWidget* parent, const FileChooserRequest& request, ChooserMemory& memory);

}  // namespace tphcq
