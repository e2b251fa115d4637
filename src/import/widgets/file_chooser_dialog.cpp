#include "import/widgets/file_chooser_dialog.h"

#include "platform/widgets/qt_values.h"
#include "platform/files.h"

#include <QDir>
#include <QEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QMessageBox>
#include <QResizeEvent>
#include <QStyle>

#include <algorithm>
#include <map>

namespace tphcq {

namespace {

// What each icon number of the chooser looks like: a name of the desktop's
// icon theme and, when the theme has none, Qt's own picture of that kind.
struct IconLook {
    const char* themeName;
    QAbstractFileIconProvider::IconType kind;
};

const std::map<int, IconLook>& listLooks()
{
    using P = QAbstractFileIconProvider;
    static const std::map<int, IconLook> looks = {
        {iconArchive, {"package-x-generic", P::File}},
        {iconText, {"text-x-generic", P::File}},
        {iconHtml, {"text-html", P::File}},
        {iconFolder, {"folder", P::Folder}},
        {iconGif, {"image-x-generic", P::File}},
        {iconBitmap, {"image-x-generic", P::File}},
        {iconJpeg, {"image-x-generic", P::File}},
        {iconOtherFile, {"application-octet-stream", P::File}},
        {iconProgram, {"application-x-executable", P::File}},
        {iconFlash, {"video-x-generic", P::File}},
        {iconFixedDrive, {"drive-harddisk", P::Drive}},
        {iconOtherDrive, {"drive-removable-media", P::Drive}},
        {iconSettings, {"text-x-generic", P::File}},
        {iconSource, {"text-x-script", P::File}},
        {iconVideo, {"video-x-generic", P::File}},
    };
    return looks;
}

const std::map<int, IconLook>& treeLooks()
{
    using P = QAbstractFileIconProvider;
    static const std::map<int, IconLook> looks = {
        {treeDrive, {"drive-harddisk", P::Drive}},
        {treeOptical, {"media-optical", P::Drive}},
        {treeDesktop, {"user-desktop", P::Desktop}},
        {treeFolder, {"folder", P::Folder}},
        {treeNetwork, {"folder-remote", P::Network}},
    };
    return looks;
}

QIcon lookIcon(const IconLook& look)
{
    static QFileIconProvider provider;
    return QIcon::fromTheme(QString::fromLatin1(look.themeName), provider.icon(look.kind));
}

// The places buttons, top to bottom, with their control names.
const std::vector<std::pair<std::string, const char*>>& placeControls()
{
    static const std::vector<std::pair<std::string, const char*>> controls = {
        {computerPlace, "图形按钮3"}, {documentsPlace, "图形按钮4"}, {desktopPlace, "图形按钮6"},
        {networkPlace, "图形按钮5"},  {recentPlace, "图形按钮2"},
    };
    return controls;
}

const std::map<std::string, IconLook>& placeLooks()
{
    using P = QAbstractFileIconProvider;
    static const std::map<std::string, IconLook> looks = {
        {computerPlace, {"computer", P::Computer}},   {documentsPlace, {"folder-documents", P::Folder}},
        {desktopPlace, {"user-desktop", P::Desktop}}, {networkPlace, {"folder-publicshare", P::Network}},
        {recentPlace, {"document-open-recent", P::Folder}},
    };
    return looks;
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
    : QDialog(parent), memory_(memory), places_(std::move(places)), volumes_(readVolumes())
{
    setObjectName(QStringLiteral("FileChooser"));
    setWindowTitle(QStringLiteral("选择文件对话框"));
    setSizeGripEnabled(true);
    buildControls();
    resize(744, 427);
    layoutControls();

    const int types = typeBox_->count();
    const int typeIndex = request.typeIndex != -1 ? request.typeIndex : memory_.typeIndex;
    typeBox_->blockSignals(true);
    typeBox_->setCurrentIndex(typeIndex >= 0 && typeIndex < types ? typeIndex : 0);
    typeBox_->blockSignals(false);

    fillTree();
    const std::string folder = openingFolder(memory_, request.initialFolder, QDir::currentPath().toStdString());
    showFolder(folder);
    addPathToTree(folder);
}

void FileChooser::buildControls()
{
    pathLabel_ = label(this, QStringLiteral("查找目录："));
    pathBox_ = new QLineEdit(this);
    pathBox_->setObjectName(QStringLiteral("目录显示框"));
    // A path typed into the box and confirmed with Enter is listed like a
    // chosen one; the filter keeps that Enter from also pressing "确定".
    pathBox_->installEventFilter(this);

    treeButton_ = pictureButton(this, "图形按钮1", lookIcon({"view-list-tree", QFileIconProvider::Folder}),
                                QStringLiteral("目录"));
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
        auto* b = pictureButton(this, name, lookIcon(placeLooks().at(place)), q(place));
        b->setText(q(place));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setIconSize(QSize(32, 32));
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
    list_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QListWidget::currentItemChanged, this, &FileChooser::currentEntryChanged);
    connect(list_, &QListWidget::itemSelectionChanged, this, &FileChooser::currentEntryChanged);
    connect(list_, &QListWidget::itemDoubleClicked, this, &FileChooser::entryDoubleClicked);
    connect(list_, &QListWidget::itemChanged, this, &FileChooser::entryEdited);

    menu_ = new QMenu(QStringLiteral("文件"), this);
    connect(menu_->addAction(QStringLiteral("打开")), &QAction::triggered, this, &FileChooser::openCurrent);
    connect(menu_->addAction(QStringLiteral("删除")), &QAction::triggered, this, &FileChooser::deleteCurrent);
    connect(menu_->addAction(QStringLiteral("重命名")), &QAction::triggered, this, &FileChooser::renameCurrent);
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
    for (const std::string& t : chooserTypes()) typeBox_->addItem(q(t));
    connect(typeBox_, &QComboBox::currentIndexChanged, this, [this] { listCurrent(); });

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
    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { treeItemChosen(item); });
    connect(tree_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { treeItemChosen(item); });

    // Below this the preview and the buttons would overlap.
    setMinimumSize(640, 380);
}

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
    fitPreview();
}

void FileChooser::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    layoutControls();
}

bool FileChooser::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tree_ && event->type() == QEvent::FocusOut) tree_->hide();
    if (watched == pathBox_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            showFolder(pathBoxText());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FileChooser::done(int r)
{
    // The next use opens with the type this one ended with.
    memory_.typeIndex = typeBox_->currentIndex();
    QDialog::done(r);
}

QToolButton* FileChooser::placeButton(const std::string& place) const
{
    for (const auto& [p, b] : placeButtons_)
        if (p == place) return b;
    return nullptr;
}

std::string FileChooser::pathBoxText() const { return pathBox_->text().toStdString(); }

bool FileChooser::showingPlaceList() const
{
    const std::string text = pathBoxText();
    return text == computerPlace || text == recentPlace;
}

QIcon FileChooser::listIcon(int number, const std::string& path) const
{
    if (number == iconFromSystem) {
        static QFileIconProvider provider;
        const QIcon own = provider.icon(QFileInfo(q(path)));
        if (!own.isNull()) return own;
        number = fallbackIconFor(path);
    }
    const auto look = listLooks().find(number);
    return look == listLooks().end() ? QIcon() : lookIcon(look->second);
}

QIcon FileChooser::treeIcon(int number) const
{
    const auto look = treeLooks().find(number);
    return look == treeLooks().end() ? QIcon() : lookIcon(look->second);
}

// ---- the folder tree ----

void FileChooser::fillTree()
{
    volumes_ = readVolumes();
    tree_->clear();
    auto add = [this](const std::string& text, int image) {
        auto* item = new QTreeWidgetItem(tree_, QStringList{q(text)});
        item->setIcon(0, treeIcon(image));
        item->setData(0, iconRole, image);
    };
    for (const Volume& v : volumes_) add(v.mountPoint, volumeTreeImage(v));
    add(desktopPlace, treeDesktop);
    add(networkPlace, treeNetwork);
}

std::string FileChooser::treeItemPath(QTreeWidgetItem* item) const
{
    std::vector<std::string> texts;
    for (; item; item = item->parent()) texts.insert(texts.begin(), item->text(0).toStdString());
    return joinTreePath(texts);
}

QTreeWidgetItem* FileChooser::treeItemFor(const std::string& folder) const
{
    const auto chain = treeChainFor(folder, volumes_);
    if (!chain) return nullptr;
    QTreeWidgetItem* item = nullptr;
    for (int i = 0; i < tree_->topLevelItemCount() && !item; ++i)
        if (tree_->topLevelItem(i)->text(0).toStdString() == chain->root) item = tree_->topLevelItem(i);
    for (const std::string& name : chain->names) {
        if (!item) return nullptr;
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < item->childCount() && !next; ++i)
            if (item->child(i)->text(0).toStdString() == name) next = item->child(i);
        item = next;
    }
    return item;
}

void FileChooser::addPathToTree(const std::string& folder)
{
    const auto chain = treeChainFor(folder, volumes_);
    if (!chain) return;
    QTreeWidgetItem* item = nullptr;
    for (int i = 0; i < tree_->topLevelItemCount() && !item; ++i)
        if (tree_->topLevelItem(i)->text(0).toStdString() == chain->root) item = tree_->topLevelItem(i);
    if (!item) return;
    item->setExpanded(true);
    for (const std::string& name : chain->names) {
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < item->childCount() && !next; ++i)
            if (item->child(i)->text(0).toStdString() == name) next = item->child(i);
        if (!next) {
            next = new QTreeWidgetItem(item, QStringList{q(name)});
            next->setIcon(0, treeIcon(treeFolder));
            next->setData(0, iconRole, static_cast<int>(treeFolder));
        }
        next->setExpanded(true);
        item = next;
    }
}

void FileChooser::treeItemChosen(QTreeWidgetItem* item)
{
    if (!item) return;
    const std::string path = treeItemPath(item);
    tree_->hide();
    showFolder(path);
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
    tree_->setFocus(Qt::PopupFocusReason);
}

// ---- listing ----

void FileChooser::showFolder(const std::string& pathBoxText)
{
    pathBox_->setText(q(pathBoxText));
    listCurrent();
}

void FileChooser::showPlace(const std::string& place)
{
    // The drives may have changed since the tree was filled.
    if (place == computerPlace) fillTree();
    showFolder(place);
}

QListWidgetItem* FileChooser::addEntry(const ChooserEntry& entry, const std::string& path)
{
    auto* item = new QListWidgetItem(listIcon(entry.icon, path), q(entry.text));
    item->setData(nameRole, q(entry.text));
    item->setData(iconRole, entry.icon);
    // Drives and the recent list stand for folders elsewhere; renaming
    // them here would rename those.
    if (!showingPlaceList()) item->setFlags(item->flags() | Qt::ItemIsEditable);
    list_->addItem(item);
    return item;
}

void FileChooser::listCurrent()
{
    filling_ = true;
    nameBox_->clear();
    clearPreview();
    list_->clear();
    const std::string text = pathBoxText();
    ChooserListing listing;
    if (text == computerPlace) {
        volumes_ = readVolumes();
        listing = listComputer(volumes_);
    } else if (text == recentPlace) {
        listing = listRecent(parseRecentFolders(memory_.readRecent ? memory_.readRecent() : std::string()));
    } else {
        listing = listChooserFolder(placeFolder(text, places_), typeBox_->currentIndex(),
                                    typeBox_->currentText().toStdString());
    }
    const std::string folder = placeFolder(text, places_);
    for (const ChooserEntry& e : listing.entries) addEntry(e, folder + e.text);
    // A folder that can not be read says why instead of looking empty.
    list_->setToolTip(listing.error.empty() ? QString() : QStringLiteral("无法读取此目录：") + q(listing.error));
    filling_ = false;
}

void FileChooser::currentEntryChanged()
{
    QListWidgetItem* item = list_->currentItem();
    if (!item || filling_) {
        nameBox_->clear();
        clearPreview();
        return;
    }
    const std::string text = item->data(nameRole).toString().toStdString();
    const std::string full = placeFolder(pathBoxText(), places_) + text;
    const bool shortcut = !showingPlaceList() && isShortcut(full);
    const std::string target = shortcut ? resolveShortcut(full) : full;
    const std::string name = shortcutDisplayName(text, shortcut);
    if (showingPlaceList() || !isChooserFile(target)) {
        nameBox_->clear();
        clearPreview();
        return;
    }
    if (isPreviewName(name) && list_->selectedItems().size() < 2) {
        showPreview(target);
    } else {
        clearPreview();
    }
    nameBox_->setText(q(name));
}

void FileChooser::entryDoubleClicked(QListWidgetItem* item)
{
    if (!item) return;
    const std::string box = pathBoxText();
    const std::string text = item->data(nameRole).toString().toStdString();
    const std::string full = entryPath(box, text, places_);
    const bool placeName = box == computerPlace || box == documentsPlace || box == desktopPlace ||
                           box == recentPlace || box == networkPlace;
    if (isChooserFolder(full, box == computerPlace)) {
        // Folders entered from a folder grow the tree below it.
        if (!placeName && treeItemFor(box)) addPathToTree(full);
        showFolder(full);
        return;
    }
    acceptClicked();
}

// ---- preview ----

void FileChooser::showPreview(const std::string& path)
{
    QImageReader reader(q(path));
    reader.setAutoTransform(true);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        clearPreview();
        return;
    }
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
    const QSize room = preview_->contentsRect().size();
    if (room.width() <= 0 || room.height() <= 0) return;
    QPixmap shown = previewPicture_;
    if (shown.width() > room.width() || shown.height() > room.height())
        shown = shown.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    preview_->setPixmap(shown);
}

// ---- commands ----

void FileChooser::goUp()
{
    if (const auto up = upFolder(pathBoxText())) showFolder(*up);
}

void FileChooser::makeFolder()
{
    if (showingPlaceList()) return;
    const std::string folder = placeFolder(pathBoxText(), places_);
    const auto name = makeNewFolder(folder);
    if (!name) return;
    filling_ = true;
    addEntry({*name, iconFolder}, folder + *name);
    filling_ = false;
}

void FileChooser::openCurrent()
{
    QListWidgetItem* item = list_->currentItem();
    if (!item) return;
    // The desktop opens it from an argument, never from a command line.
    openWithAssociatedProgram(placeFolder(pathBoxText(), places_) + item->data(nameRole).toString().toStdString());
}

void FileChooser::deleteCurrent()
{
    QListWidgetItem* item = list_->currentItem();
    if (!item) return;
    const std::string text = item->data(nameRole).toString().toStdString();
    const std::string box = pathBoxText();
    if (box == computerPlace) return;
    if (box == recentPlace) {
        // The recent list only points at folders: deleting forgets the
        // pointer, never the folder.
        if (!memory_.readRecent || !memory_.writeRecent) return;
        std::vector<std::string> kept = parseRecentFolders(memory_.readRecent());
        kept.erase(std::remove(kept.begin(), kept.end(), text), kept.end());
        memory_.writeRecent(addRecentFolders({}, kept));
        delete list_->takeItem(list_->row(item));
        return;
    }
    const std::string path = placeFolder(box, places_) + text;
    if (trashChooserEntry(path)) {
        delete list_->takeItem(list_->row(item));
        return;
    }
    QMessageBox::warning(this, windowTitle(),
                         QStringLiteral("无法将“%1”移到回收站，它仍在原处。").arg(q(text)));
}

void FileChooser::renameCurrent()
{
    QListWidgetItem* item = list_->currentItem();
    if (!item || !(item->flags() & Qt::ItemIsEditable)) return;
    list_->editItem(item);
}

void FileChooser::entryEdited(QListWidgetItem* item)
{
    if (filling_ || !item) return;
    const QString oldName = item->data(nameRole).toString();
    const QString newName = item->text();
    if (newName == oldName) return;
    const std::string folder = placeFolder(pathBoxText(), places_);
    filling_ = true;
    if (renameChooserEntry(folder, oldName.toStdString(), newName.toStdString())) {
        item->setData(nameRole, newName);
        const int icon = item->data(iconRole).toInt() == iconFolder ? iconFolder
                                                                      : chooserIconFor(folder + newName.toStdString());
        item->setData(iconRole, icon);
        item->setIcon(listIcon(icon, folder + newName.toStdString()));
    } else {
        item->setText(oldName);
    }
    filling_ = false;
    currentEntryChanged();
}

void FileChooser::acceptClicked()
{
    ChooserState state;
    state.pathBoxText = pathBoxText();
    state.nameBoxText = nameBox_->text().toStdString();
    state.typeText = typeBox_->currentText().toStdString();
    for (int row = 0; row < list_->count(); ++row)
        if (list_->item(row)->isSelected())
            state.selectedTexts.push_back(list_->item(row)->data(nameRole).toString().toStdString());
    const ChooserAccept outcome = acceptChooser(state, places_, memory_);
    if (!outcome.close) return;
    result_ = outcome.result;
    accept();
}

std::string chooseFiles(QWidget* parent, const FileChooserRequest& request, ChooserMemory& memory)
{
    FileChooser chooser(memory, request, parent);
    chooser.exec();
    return chooser.result();
}

}  // namespace tphcq
