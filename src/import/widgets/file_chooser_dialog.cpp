/*
 * Shows a dialog for choosing files, with its state kept in model_ and the widgets only displaying
 * it. Most handlers pass the user's action to the model and then call sync, which repaints the
 * tree or the listing when its revision differs from the one last painted. Filling the widgets
 * fires the same signals as the user does, so filling_ and paintingTree_ tell the handlers that a
 * change is the dialog's own. acceptClicked leaves the answer in result_, where chooseFiles picks
 * it up once the modal loop has ended.
 */
#include "import/widgets/file_chooser_dialog.h"

#include "import/widgets/file_chooser_icons.h"
#include "platform/widgets/qt_values.h"
#include "platform/files.h"

#include <QEvent>
#include <QImageReader>
#include <QKeyEvent>
#include <QMessageBox>
#include <QResizeEvent>
#include <QStyle>

namespace tphcq {

namespace {

// Read from nameRole rather than from the shown text: during a rename the item already shows the
// new name while the model still knows the old one.
std::string text(QListWidgetItem* item) { return item->data(FileChooser::nameRole).toString().toStdString(); }

// The places buttons, top to bottom, with their control names.
const std::vector<std::pair<std::string, const char*>>& placeControls()
{
    // The order here is the order on screen, since the buttons are created in it and
    // layoutControls places them by index.
    static const std::vector<std::pair<std::string, const char*>> controls = {
        {computerPlace, "图形按钮3"}, {documentsPlace, "图形按钮4"}, {desktopPlace, "图形按钮6"},
        {networkPlace, "图形按钮5"},  {recentPlace, "图形按钮2"},
    };
    return controls;
}

QToolButton* pictureButton(QWidget* parent, const char* name, const QIcon& icon, const QString& tip)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromUtf8(name));
    b->setIcon(icon);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    return b;
}

QLabel* label(QWidget* parent, const QString& text)
{
    auto* l = new QLabel(text, parent);
    return l;
}

}  // namespace

FileChooser::FileChooser(ChooserMemory& memory, const FileChooserRequest& request, QWidget* parent,
                         ChooserPlaces places)
    : QDialog(parent), model_(memory, request.initialFolder, request.typeIndex, std::move(places))
{
    setObjectName(QStringLiteral("FileChooser"));
    setWindowTitle(QStringLiteral("选择文件对话框"));
    setSizeGripEnabled(true);
    buildControls();
    resize(744, 427);
    // Qt holds back the resize event of a hidden widget until it is shown, so the first layout is
    // done by hand.
    layoutControls();
    // Setting the index would otherwise run the handler as if the user had picked a type.
    typeBox_->blockSignals(true);
    typeBox_->setCurrentIndex(model_.typeIndex());
    typeBox_->blockSignals(false);
    sync();
}

void FileChooser::buildControls()
{
    pathLabel_ = label(this, QStringLiteral("查找目录："));
    pathBox_ = new QLineEdit(this);
    pathBox_->setObjectName(QStringLiteral("目录显示框"));
    // A path typed into the box and confirmed with Enter is listed like a
    // chosen one; the filter keeps that Enter from also pressing "确定".
    pathBox_->installEventFilter(this);
    // textEdited fires for typing only, not for setText, so the text sync writes into the box does
    // not come back to the model as user input.
    connect(pathBox_, &QLineEdit::textEdited, this,
            [this](const QString& typed) { model_.editPathBox(typed.toStdString()); });

    treeButton_ = pictureButton(this, "图形按钮1", chooserTreeButtonIcon(), QStringLiteral("目录"));
    upButton_ = pictureButton(this, "图形按钮7", QIcon::fromTheme(QStringLiteral("go-up"),
                                                                 style()->standardIcon(QStyle::SP_FileDialogToParent)),
                              QStringLiteral("向上一级"));
    newFolderButton_ =
        pictureButton(this, "图形按钮8",
                      QIcon::fromTheme(QStringLiteral("folder-new"), style()->standardIcon(QStyle::SP_FileDialogNewFolder)),
                      QStringLiteral("新建文件夹"));
    connect(treeButton_, &QToolButton::clicked, this, &FileChooser::toggleTree);
    connect(upButton_, &QToolButton::clicked, this, &FileChooser::goUp);
    connect(newFolderButton_, &QToolButton::clicked, this, &FileChooser::makeFolder);

    for (const auto& [place, name] : placeControls()) {
        auto* b = pictureButton(this, name, chooserPlaceIcon(place), q(place));
        b->setText(q(place));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setIconSize(QSize(32, 32));
        // A named copy, because before C++20 a lambda cannot capture a structured binding.
        const std::string chosen = place;
        connect(b, &QToolButton::clicked, this, [this, chosen] { showPlace(chosen); });
        placeButtons_.emplace_back(place, b);
    }

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("文件列表框"));
    list_->setViewMode(QListView::IconMode);
    list_->setIconSize(QSize(32, 32));
    list_->setGridSize(QSize(96, 64));
    list_->setMovement(QListView::Static);
    list_->setResizeMode(QListView::Adjust);
    list_->setWordWrap(true);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Double-click is left out of the edit triggers, since it enters an entry or accepts the
    // dialog.
    list_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Both signals are needed: the preview follows the current item, while the name box text also
    // depends on how many items are selected, and that can change with the current item staying
    // put, as when everything is selected.
    connect(list_, &QListWidget::currentItemChanged, this, &FileChooser::currentEntryChanged);
    connect(list_, &QListWidget::itemSelectionChanged, this, &FileChooser::currentEntryChanged);
    connect(list_, &QListWidget::itemDoubleClicked, this, &FileChooser::entryDoubleClicked);
    // itemChanged fires for a new icon or new data as well as for an edited name, so entryEdited
    // has to tell them apart.
    connect(list_, &QListWidget::itemChanged, this, &FileChooser::entryEdited);

    menu_ = new QMenu(QStringLiteral("文件"), this);
    connect(menu_->addAction(QStringLiteral("打开")), &QAction::triggered, this, &FileChooser::openCurrent);
    connect(menu_->addAction(QStringLiteral("删除")), &QAction::triggered, this, &FileChooser::deleteCurrent);
    connect(menu_->addAction(QStringLiteral("重命名")), &QAction::triggered, this, &FileChooser::renameCurrent);
    // A scroll area reports the position in its viewport's coordinates, so the viewport maps it to
    // the screen.
    connect(list_, &QListWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { menu_->popup(list_->viewport()->mapToGlobal(at)); });

    previewLabel_ = label(this, QStringLiteral("预览："));
    preview_ = new QLabel(this);
    preview_->setObjectName(QStringLiteral("图片框1"));
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setFrameShape(QFrame::StyledPanel);

    nameLabel_ = label(this, QStringLiteral("文件名："));
    nameBox_ = new QLineEdit(this);
    nameBox_->setObjectName(QStringLiteral("文件名框"));
    typeLabel_ = label(this, QStringLiteral("类型："));
    typeBox_ = new QComboBox(this);
    typeBox_->setObjectName(QStringLiteral("扩展名框"));
    // Filled before the signal is connected: the first item added becomes current, and the handler
    // would run while tree_ does not exist yet.
    for (const std::string& t : chooserTypes()) typeBox_->addItem(q(t));
    connect(typeBox_, &QComboBox::currentIndexChanged, this, [this](int index) {
        model_.chooseType(index);
        sync();
    });

    ok_ = new QPushButton(QStringLiteral("确定"), this);
    ok_->setObjectName(QStringLiteral("按钮_确定"));
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("取消"), this);
    cancel_->setObjectName(QStringLiteral("按钮3"));
    connect(ok_, &QPushButton::clicked, this, &FileChooser::acceptClicked);
    connect(cancel_, &QPushButton::clicked, this, &FileChooser::reject);

    // Last, so the drop-down lies over the list.
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("目录列表框"));
    tree_->setHeaderHidden(true);
    tree_->hide();
    tree_->installEventFilter(this);
    // A click with the mouse and activation from the keyboard lead to the same choice.
    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { treeItemChosen(item); });
    connect(tree_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { treeItemChosen(item); });
    connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { treeItemExpanded(item, true); });
    connect(tree_, &QTreeWidget::itemCollapsed, this,
            [this](QTreeWidgetItem* item) { treeItemExpanded(item, false); });

    // Below this the preview and the buttons would overlap.
    setMinimumSize(640, 380);
}

// Only the list's height, the size of the preview and the position of the two bottom rows follow
// the window; the rest is fixed. At the opening size of 744x427 the list is 322 high and ends at
// 356, the name row starts at 369, the type row at 399, and the preview measures 184x403.
void FileChooser::layoutControls()
{
    const int w = width();
    const int h = height();
    pathLabel_->setGeometry(90, 8, 70, 18);
    pathBox_->setGeometry(160, 5, 296, 22);
    treeButton_->setGeometry(458, 5, 24, 22);
    upButton_->setGeometry(486, 5, 26, 22);
    newFolderButton_->setGeometry(516, 5, 26, 22);
    tree_->setGeometry(160, 27, 296, 400);
    // Buttons are 64 high in steps of 66, so they start at 34, 100, 166 and so on. The fifth ends
    // at 362, which still fits the minimum height of 380.
    for (std::size_t i = 0; i < placeButtons_.size(); ++i)
        placeButtons_[i].second->setGeometry(4, 34 + static_cast<int>(i) * 66, 80, 64);
    list_->setGeometry(90, 34, 455, h - 105);
    previewLabel_->setGeometry(552, 2, 80, 16);
    preview_->setGeometry(552, 20, w - 560, h - 24);
    const int nameTop = h - 58;
    nameLabel_->setGeometry(90, nameTop + 3, 60, 18);
    nameBox_->setGeometry(150, nameTop, 300, 22);
    ok_->setGeometry(460, nameTop, 80, 24);
    const int typeTop = nameTop + 30;
    typeLabel_->setGeometry(90, typeTop + 3, 60, 18);
    typeBox_->setGeometry(150, typeTop, 300, 22);
    cancel_->setGeometry(460, typeTop, 80, 24);
    // The preview's room may have changed, so its picture is scaled anew.
    fitPreview();
}

void FileChooser::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    layoutControls();
}

bool FileChooser::eventFilter(QObject* watched, QEvent* event)
{
    // Makes the tree behave like a drop-down that closes when the focus goes elsewhere. The event
    // still goes on to the base class.
    if (watched == tree_ && event->type() == QEvent::FocusOut) tree_->hide();
    if (watched == pathBox_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            showFolder(pathBox_->text().toStdString());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// In Qt both accept and reject end in done, so the model is closed whichever way the dialog is
// left.
void FileChooser::done(int r)
{
    model_.close();
    QDialog::done(r);
}

QToolButton* FileChooser::placeButton(const std::string& place) const
{
    for (const auto& [p, b] : placeButtons_)
        if (p == place) return b;
    // Null for a name that has no button.
    return nullptr;
}

void FileChooser::sync()
{
    // Set only when it differs, because setText moves the cursor to the end and clears the undo
    // history of someone typing.
    if (pathBox_->text().toStdString() != model_.pathBoxText()) pathBox_->setText(q(model_.pathBoxText()));
    if (paintedTree_ != model_.treeRevision()) paintTree();
    if (paintedListing_ != model_.listingRevision()) paintListing();
}

// ---- the folder tree ----

void FileChooser::paintTree()
{
    // setExpanded below emits itemExpanded; without the flag each repaint would be written back to
    // the model as a user's choice.
    paintingTree_ = true;
    tree_->clear();
    // A lambda has no name for itself inside its body, so it is passed to itself as the first
    // argument in order to recurse.
    auto add = [this](auto& self, const ChooserTreeItem& from, QTreeWidgetItem* parent) -> void {
        auto* item = parent ? new QTreeWidgetItem(parent, QStringList{q(from.text)})
                            : new QTreeWidgetItem(tree_, QStringList{q(from.text)});
        item->setIcon(0, chooserTreeIcon(from.image));
        item->setData(0, iconRole, from.image);
        for (const ChooserTreeItem& child : from.children) self(self, child, item);
        item->setExpanded(from.expanded);
    };
    for (const ChooserTreeItem& root : model_.tree()) add(add, root, nullptr);
    paintedTree_ = model_.treeRevision();
    paintingTree_ = false;
}

void FileChooser::treeItemExpanded(QTreeWidgetItem* item, bool expanded)
{
    if (paintingTree_) return;
    // The path of row numbers from the top level down, built by walking up and inserting at the
    // front. The third child of the first root gives {0, 2}.
    std::vector<int> rows;
    for (; item; item = item->parent())
        rows.insert(rows.begin(), item->parent() ? item->parent()->indexOfChild(item) : tree_->indexOfTopLevelItem(item));
    model_.setTreeExpanded(rows, expanded);
}

void FileChooser::treeItemChosen(QTreeWidgetItem* item)
{
    if (!item) return;
    // The texts from the root down are copied out before the model is called, because sync may
    // repaint the tree and delete the item.
    std::vector<std::string> texts;
    for (; item; item = item->parent()) texts.insert(texts.begin(), item->text(0).toStdString());
    tree_->hide();
    model_.chooseTreeItem(texts);
    sync();
}

void FileChooser::toggleTree()
{
    if (tree_->isVisible()) {
        tree_->hide();
        return;
    }
    tree_->resize(tree_->width(), 400);
    tree_->raise();
    tree_->show();
    // The focus is what closes the tree later: without it no FocusOut would reach the event
    // filter.
    tree_->setFocus(Qt::PopupFocusReason);
}

// ---- listing ----

void FileChooser::showFolder(const std::string& pathBoxText)
{
    model_.showFolder(pathBoxText);
    sync();
}

void FileChooser::showPlace(const std::string& place)
{
    model_.showPlace(place);
    sync();
}

QListWidgetItem* FileChooser::addEntry(const ChooserEntry& entry)
{
    auto* item = new QListWidgetItem(chooserListIcon(entry.icon, model_.entryIconPath(entry.text)), q(entry.text));
    // Data and flags are set before the item joins the list, so they do not fire itemChanged.
    // nameRole keeps the name the model knows, for later comparison with an edited text.
    item->setData(nameRole, q(entry.text));
    item->setData(iconRole, entry.icon);
    if (model_.entriesEditable()) item->setFlags(item->flags() | Qt::ItemIsEditable);
    list_->addItem(item);
    return item;
}

void FileChooser::paintListing()
{
    // Clearing the list can change the current item and the selection. While the flag is set,
    // currentEntryChanged only empties the name box and the preview and asks the model nothing.
    filling_ = true;
    nameBox_->clear();
    clearPreview();
    list_->clear();
    const ChooserListing& listing = model_.listing();
    for (const ChooserEntry& e : listing.entries) addEntry(e);
    // A folder that can not be read says why instead of looking empty.
    list_->setToolTip(listing.error.empty() ? QString() : QStringLiteral("无法读取此目录：") + q(listing.error));
    // Noted so that the next sync skips the repaint unless the model's listing has moved on.
    paintedListing_ = model_.listingRevision();
    filling_ = false;
}

void FileChooser::currentEntryChanged()
{
    QListWidgetItem* item = list_->currentItem();
    // With no current item, or while the list is being filled, both the name box and the preview
    // go empty.
    if (!item || filling_) {
        nameBox_->clear();
        clearPreview();
        return;
    }
    const ChooserEntryView view = model_.describeEntry(text(item), static_cast<int>(list_->selectedItems().size()));
    if (view.previewPath.empty()) {
        clearPreview();
    } else {
        showPreview(view.previewPath);
    }
    nameBox_->setText(q(view.nameBoxText));
}

void FileChooser::entryDoubleClicked(QListWidgetItem* item)
{
    if (!item) return;
    // True means the model has dealt with the entry and the dialog stays open. Otherwise the
    // double-click counts as pressing "确定". After sync the item may be gone, so it is not touched
    // again.
    if (model_.enterEntry(text(item))) {
        sync();
        return;
    }
    acceptClicked();
}

// ---- preview ----

void FileChooser::showPreview(const std::string& path)
{
    QImageReader reader(q(path));
    // Applies the orientation stored in the file, so a photo taken sideways stands upright.
    reader.setAutoTransform(true);
    const QImage picture = reader.read();
    // A file that does not decode also clears the picture of the entry shown before it.
    if (picture.isNull()) {
        clearPreview();
        return;
    }
    // Kept at full size: each resize scales from this picture, so quality is not lost step by
    // step.
    previewPicture_ = QPixmap::fromImage(picture);
    fitPreview();
}

void FileChooser::clearPreview()
{
    previewPicture_ = QPixmap();
    preview_->clear();
}

void FileChooser::fitPreview()
{
    if (previewPicture_.isNull()) return;
    // The room inside the label's frame, which is smaller than the label itself.
    const QSize room = preview_->contentsRect().size();
    if (room.width() <= 0 || room.height() <= 0) return;
    QPixmap shown = previewPicture_;
    // Pictures are only ever shrunk. In a room of 180x400 a 1600x800 picture becomes 180x90, while
    // one of 100x50 keeps its size.
    if (shown.width() > room.width() || shown.height() > room.height())
        shown = shown.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    preview_->setPixmap(shown);
}

// ---- commands ----

void FileChooser::goUp()
{
    model_.goUp();
    sync();
}

void FileChooser::makeFolder()
{
    const auto entry = model_.makeFolder();
    if (!entry) return;
    // The entry is appended without repainting the list, so the entries already there keep their
    // selection.
    filling_ = true;
    addEntry(*entry);
    filling_ = false;
}

void FileChooser::openCurrent()
{
    QListWidgetItem* item = list_->currentItem();
    if (!item) return;
    // The desktop opens it from an argument, never from a command line.
    openWithAssociatedProgram(model_.openTarget(text(item)));
}

void FileChooser::deleteCurrent()
{
    QListWidgetItem* item = list_->currentItem();
    if (!item) return;
    switch (model_.deleteEntry(text(item))) {
    case ChooserDelete::Ignored: return;
    // takeItem hands the item over to the caller, so it has to be deleted here.
    case ChooserDelete::Removed: delete list_->takeItem(list_->row(item)); return;
    case ChooserDelete::Failed:
        QMessageBox::warning(this, windowTitle(),
                             QStringLiteral("无法将“%1”移到回收站，它仍在原处。").arg(q(text(item))));
        return;
    }
}

void FileChooser::renameCurrent()
{
    QListWidgetItem* item = list_->currentItem();
    // The flag was set by addEntry when the model allowed editing, so entries of other listings
    // are left alone.
    if (!item || !(item->flags() & Qt::ItemIsEditable)) return;
    list_->editItem(item);
}

void FileChooser::entryEdited(QListWidgetItem* item)
{
    if (filling_ || !item) return;
    // The item already shows the new text at this point; the old name survives only in nameRole.
    // Equal names mean that something other than the name changed, or that the edit changed
    // nothing.
    const QString oldName = item->data(nameRole).toString();
    const QString newName = item->text();
    if (newName == oldName) return;
    // Each change to the item below fires itemChanged and would lead straight back into this
    // method.
    filling_ = true;
    if (const auto icon = model_.renameEntry(oldName.toStdString(), newName.toStdString())) {
        item->setData(nameRole, newName);
        item->setData(iconRole, *icon);
        item->setIcon(chooserListIcon(*icon, model_.entryIconPath(newName.toStdString())));
    } else {
        // The model refused the name, so the item goes back to the old one.
        item->setText(oldName);
    }
    filling_ = false;
    // Called after the flag is cleared, since with filling_ set it would empty the name box and
    // the preview instead of refreshing them.
    currentEntryChanged();
}

void FileChooser::acceptClicked()
{
    std::vector<std::string> selected;
    // Walking the rows hands the names over in list order, whatever order they were selected in.
    for (int row = 0; row < list_->count(); ++row)
        if (list_->item(row)->isSelected()) selected.push_back(text(list_->item(row)));
    const ChooserAccept outcome = model_.accept(nameBox_->text().toStdString(), selected);
    // The model may refuse to close; the dialog then stays open and result_ is not written.
    if (!outcome.close) return;
    result_ = outcome.result;
    accept();
}

std::string chooseFiles(QWidget* parent, const FileChooserRequest& request, ChooserMemory& memory)
{
    FileChooser chooser(memory, request, parent);
    chooser.exec();
    // The return code of exec is not needed, because acceptClicked sets result_ before it closes
    // the dialog.
    return chooser.result();
}

}  // namespace tphcq
