/*
 * Shows one local folder at a time: an editable box with earlier folders above a list of the
 * folder's entries. The folder, history and entries live in state_; user actions pass it to the
 * local folder functions, and showState then paints box and list again from it. Since the box can
 * be typed in, browsing and opening an entry first copy its text into state_. Icons come from
 * icons_, which starts with painted pictures and grows by those taken from files.
 */
#include "import/widgets/local_folder_tab.h"

#include "platform/widgets/qt_values.h"
#include "editor/editor.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

namespace tphcq {

namespace {

// Also the size at which files' own icons are taken. The shapes below use fixed coordinates for a
// 32 pixel square, so another value needs them redrawn.
constexpr int kIconSide = 32;

QIcon folderPicture()
{
    QPixmap pm(kIconSide, kIconSide);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0xB0, 0x80, 0x10));
    p.setBrush(QColor(0xF0, 0xC0, 0x40));
    // The half-pixel edges put the one-pixel outline on whole pixels. The tab comes first because
    // the body, starting at y 9.5, must cover its lower part, which reaches 12.5.
    p.drawRoundedRect(QRectF(2.5, 6.5, 12, 6), 2, 2);
    p.setBrush(QColor(0xFF, 0xD8, 0x60));
    p.drawRoundedRect(QRectF(2.5, 9.5, 27, 18), 2, 2);
    return QIcon(pm);
}

// A page with a folded corner and the type written across it.
QIcon pagePicture(const QString& label, QColor band)
{
    QPixmap pm(kIconSide, kIconSide);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPolygonF page;
    page << QPointF(6.5, 1.5) << QPointF(20.5, 1.5) << QPointF(26.5, 7.5) << QPointF(26.5, 30.5)
         << QPointF(6.5, 30.5);
    p.setPen(QColor(0x60, 0x60, 0x60));
    p.setBrush(Qt::white);
    p.drawPolygon(page);
    p.drawLine(QPointF(20.5, 1.5), QPointF(20.5, 7.5));
    p.drawLine(QPointF(20.5, 7.5), QPointF(26.5, 7.5));
    // Without a label the band is skipped too, which is why the plain page can pass an invalid
    // colour.
    if (!label.isEmpty()) {
        p.fillRect(QRectF(2, 14, 26, 11), band);
        QFont f = p.font();
        f.setPixelSize(9);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(2, 14, 26, 11), Qt::AlignCenter, label);
    }
    return QIcon(pm);
}

// The list's image list as it starts: icon numbers 0 … 11.
std::vector<QIcon> initialIcons()
{
    // The position is the icon number, so inserting or reordering pictures changes what the
    // existing numbers show.
    return {
        folderPicture(),                                    // 0 folder
        pagePicture(QStringLiteral("PNG"), QColor(0x2E, 0x8B, 0x57)),  // 1 png, gif
        pagePicture(QStringLiteral("BMP"), QColor(0x1E, 0x60, 0xC0)),  // 2 bmp
        pagePicture(QStringLiteral("JPG"), QColor(0xC0, 0x50, 0x20)),  // 3 jpg
        pagePicture(QString(), QColor()),                   // 4 any other file
        pagePicture(QStringLiteral("EXE"), QColor(0x40, 0x40, 0x40)),  // 5 program
        pagePicture(QStringLiteral("INI"), QColor(0x70, 0x70, 0x90)),  // 6 ini
        pagePicture(QStringLiteral("TXT"), QColor(0x50, 0x50, 0x50)),  // 7 txt
        pagePicture(QStringLiteral("DLL"), QColor(0x80, 0x40, 0x80)),  // 8 dll, db
        pagePicture(QStringLiteral("ASP"), QColor(0x20, 0x80, 0x80)),  // 9 asp
        pagePicture(QStringLiteral("RAR"), QColor(0x90, 0x20, 0x40)),  // 10 rar
        pagePicture(QStringLiteral("HTM"), QColor(0xD0, 0x70, 0x00)),  // 11 htm, html
    };
}

}  // namespace

LocalFolderTab::LocalFolderTab(Editor& editor, QWidget* parent)
    : QWidget(parent), editor_(editor), icons_(initialIcons())
{
    folderBox_ = new QComboBox(this);
    folderBox_->setObjectName(QStringLiteral("本地目录框"));
    folderBox_->setEditable(true);
    // The list holds the history only; typing a folder does not add to it.
    folderBox_->setInsertPolicy(QComboBox::NoInsert);
    // Sizes the box for eight characters instead of its longest item, so a long path in the
    // history can't widen the tab.
    folderBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    folderBox_->setMinimumContentsLength(8);

    browse_ = new QPushButton(QStringLiteral("浏览"), this);
    browse_->setObjectName(QStringLiteral("浏览钮"));

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("上传文件框"));
    list_->setIconSize(QSize(kIconSide, kIconSide));
    list_->setViewMode(QListView::ListMode);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto* top = new QHBoxLayout;
    top->addWidget(folderBox_, 1);
    top->addWidget(browse_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top);
    layout->addWidget(list_, 1);

    connect(browse_, &QPushButton::clicked, this, &LocalFolderTab::browse);
    connect(folderBox_, &QComboBox::activated, this, &LocalFolderTab::historyPicked);
    connect(list_, &QListWidget::itemDoubleClicked, this, &LocalFolderTab::entryDoubleClicked);

    // The window is made before start-up has found the settings file; the
    // history is read once start-up is done, before any event reaches the
    // tab.
    if (editor_.settings().path().empty())
        QTimer::singleShot(0, this, &LocalFolderTab::loadHistory);
    else
        loadHistory();
}

void LocalFolderTab::loadHistory()
{
    // Replaces the whole state, including a folder typed or picked before this call.
    state_ = startLocalFolder(editor_);
    showState();
}

void LocalFolderTab::takeFolderText() { state_.folder = folderBox_->currentText().toStdString(); }

void LocalFolderTab::browse()
{
    takeFolderText();
    // When this returns false the box and list stay as they are, though state_ already holds the
    // typed folder.
    if (browseLocalFolder(editor_, state_)) showState();
}

void LocalFolderTab::historyPicked(int index)
{
    if (index < 0) return;
    showLocalFolder(state_, folderBox_->itemText(index).toStdString());
    showState();
}

void LocalFolderTab::entryDoubleClicked(QListWidgetItem* item)
{
    if (!item) return;
    takeFolderText();
    // The name is copied out of the item first: showState clears the list, which deletes the item,
    // so it must not be used after that. Results other than EnteredFolder leave the list alone.
    const LocalOpenResult result = openLocalEntry(editor_, state_, item->text().toStdString(), open_);
    if (result == LocalOpenResult::EnteredFolder) showState();
}

void LocalFolderTab::showState()
{
    {
        // Keeps the box from reporting the refill as changes; the inner scope ends the block
        // before the list is filled.
        const QSignalBlocker blocker(folderBox_);
        folderBox_->clear();
        for (const std::string& folder : state_.history) folderBox_->addItem(q(folder));
        // Must follow the items, because adding the first one to an empty box selects it and puts
        // its text in the edit field.
        folderBox_->setEditText(q(state_.folder));
    }
    list_->clear();
    for (const LocalEntry& entry : state_.entries) list_->addItem(new QListWidgetItem(iconFor(entry), q(entry.name)));
}

// Finds an entry's picture by its number in icons_. For kOwnFileIcon the file's own icon is
// appended and its number remembered under the full path: with the 12 starting pictures the first
// such file gets 12, the next 13. Nothing is removed from icons_, so remembered numbers stay
// valid, and a path keeps its first picture as long as the tab lives.
QIcon LocalFolderTab::iconFor(const LocalEntry& entry)
{
    int number = entry.icon;
    if (number == kOwnFileIcon) {
        const std::string path = localFolderPrefix(state_.folder) + entry.name;
        const QString key = q(path);
        if (ownIcons_.contains(key)) {
            number = ownIcons_.value(key);
        } else {
            const QIcon own = QFileIconProvider().icon(QFileInfo(key));
            const QPixmap picture = own.pixmap(kIconSide, kIconSide);
            if (picture.isNull()) {
                // The fallback number is not remembered, so the next listing asks for the file's
                // own icon again.
                number = localFallbackIcon(path);
            } else {
                icons_.emplace_back(picture);
                number = static_cast<int>(icons_.size()) - 1;
                ownIcons_.insert(key, number);
            }
        }
    }
    // Guards the index below against numbers from outside; -1, or 12 while only 12 pictures exist,
    // becomes kOtherFileIcon.
    if (number < 0 || number >= static_cast<int>(icons_.size())) number = kOtherFileIcon;
    return icons_[static_cast<std::size_t>(number)];
}

}  // namespace tphcq
