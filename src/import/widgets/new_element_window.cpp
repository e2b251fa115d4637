/*
 * Lets the user gather pictures, order them and set their delays, then makes new elements from
 * them. The pictures live in list_, and the tree mirrors it row by row, so a tree index is also a
 * list_ index. Handlers therefore change list_ first, then bring the tree into line and, where
 * rows moved or went, choose the row to select. The current row drives the preview and the delay
 * box, while an edited delay goes to all selected rows. OK passes list_ and the values from
 * options() to createNewElements.
 */
#include "import/widgets/new_element_window.h"

#include "platform/widgets/qt_values.h"
#include "editor/editor.h"
#include "import/new_element_commands.h"
#include "properties/format_settings.h"
#include "platform/widgets/colour_picker.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>

namespace tphcq {

namespace {

QTreeWidgetItem* rowItem(const PictureRow& row)
{
    // The columns follow the header labels; the delay must stay in column 1, which
    // currentRowChanged reads and applyDelay writes.
    return new QTreeWidgetItem(QStringList{q(row.number), q(row.delay), q(row.fileName)});
}

QLineEdit* numberBox(const char* name, const QString& text)
{
    // Made without a parent; adding it to the grid gives it one, which then owns it.
    auto* box = new QLineEdit(text);
    box->setObjectName(QString::fromUtf8(name));
    box->setMaximumWidth(70);
    return box;
}

}  // namespace

NewElementWindow::NewElementWindow(Editor& editor, QWidget* parent) : QDialog(parent), editor_(editor)
{
    setWindowTitle(QStringLiteral("新建动画元素"));
    auto* layout = new QHBoxLayout(this);

    auto* left = new QVBoxLayout;
    view_ = new QTreeWidget;
    view_->setObjectName(QStringLiteral("列表框_新建"));
    view_->setColumnCount(3);
    view_->setHeaderLabels({QStringLiteral("序号"), QStringLiteral("延迟"), QStringLiteral("文件名")});
    view_->setRootIsDecorated(false);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setUniformRowHeights(true);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    view_->header()->setStretchLastSection(true);
    view_->setMinimumWidth(300);
    left->addWidget(view_, 1);

    auto* delayLine = new QHBoxLayout;
    delay_ = new QComboBox;
    delay_->setObjectName(QStringLiteral("组合框2"));
    delay_->setEditable(true);
    delay_->setInsertPolicy(QComboBox::NoInsert);
    delay_->addItems({QStringLiteral("50"), QStringLiteral("100"), QStringLiteral("200")});
    // Shows at most seven significant digits and no trailing zeros: 100 gives "100", 33.333333333
    // gives "33.33333". The signal is connected further down, so this does not run applyDelay.
    delay_->setCurrentText(QString::number(editor_.document().frameDurationMs, 'g', 7));
    auto* delayLabel = new QLabel(QStringLiteral("延迟：           毫秒"));
    delayLine->addWidget(delayLabel);
    delayLine->addWidget(delay_);
    add_ = new QPushButton(QStringLiteral("添加图像"));
    delayLine->addWidget(add_);
    left->addLayout(delayLine);
    layout->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    preview_ = new QLabel;
    preview_->setObjectName(QStringLiteral("画板1"));
    preview_->setFixedSize(240, 180);
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setFrameShape(QFrame::StyledPanel);
    right->addWidget(preview_);

    auto* settings = new QGroupBox(QStringLiteral("图片设置"));
    auto* grid = new QGridLayout(settings);
    auto* scaleGroup = new QButtonGroup(this);
    const char* const captions[4] = {"不缩放", "适应画板", "适应图片", "指定宽度："};
    for (int i = 0; i < 4; ++i) {
        // The index becomes the ScaleMode in options(), so the captions must keep the order of
        // that enum. Buttons fill rows i / 2 and columns 0 and 2: i = 3 lands in row 1, column 2,
        // just left of the width box in column 3.
        scale_[static_cast<std::size_t>(i)] = new QRadioButton(QString::fromUtf8(captions[i]));
        scaleGroup->addButton(scale_[static_cast<std::size_t>(i)], i);
        grid->addWidget(scale_[static_cast<std::size_t>(i)], i / 2, (i % 2) * 2);
    }
    scale_[0]->setChecked(true);
    width_ = numberBox("编辑框_宽", QStringLiteral("100"));
    grid->addWidget(width_, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("位置：")), 2, 0);
    left_ = numberBox("编辑框_左", QStringLiteral("0"));
    top_ = numberBox("编辑框_顶", QStringLiteral("0"));
    grid->addWidget(left_, 2, 1);
    grid->addWidget(top_, 2, 2);
    grid->addWidget(new QLabel(QStringLiteral("透明色：")), 3, 0);
    transparent_ = new QComboBox;
    transparent_->setObjectName(QStringLiteral("组合框_透明色"));
    transparent_->setEditable(true);
    transparent_->setInsertPolicy(QComboBox::NoInsert);
    transparent_->addItems({QStringLiteral("无"), QStringLiteral("左上角色")});
    grid->addWidget(transparent_, 3, 1, 1, 2);
    picker_ = new ColourPicker(QStringLiteral("透明色"), Qt::white);
    picker_->setObjectName(QStringLiteral("颜色选择器1"));
    grid->addWidget(picker_, 3, 3);
    right->addWidget(settings);

    sequence_ = new QCheckBox(QStringLiteral("为动态元素"));
    trim_ = new QCheckBox(QStringLiteral("调整帧数"));
    right->addWidget(sequence_);
    right->addWidget(trim_);
    ok_ = new QPushButton(QStringLiteral("确定"));
    right->addWidget(ok_);
    right->addStretch(1);
    layout->addLayout(right);

    menu_ = new QMenu(QStringLiteral("帧编辑"), this);
    connect(menu_->addAction(QStringLiteral("上移")), &QAction::triggered, this, &NewElementWindow::moveUp);
    connect(menu_->addAction(QStringLiteral("下移")), &QAction::triggered, this, &NewElementWindow::moveDown);
    connect(menu_->addAction(QStringLiteral("删除")), &QAction::triggered, this, &NewElementWindow::deleteSelected);
    connect(menu_->addAction(QStringLiteral("全部删除")), &QAction::triggered, this, &NewElementWindow::deleteAll);
    connect(view_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { menu_->popup(view_->viewport()->mapToGlobal(at)); });

    connect(add_, &QPushButton::clicked, this, &NewElementWindow::addClicked);
    connect(ok_, &QPushButton::clicked, this, &NewElementWindow::okClicked);
    // Follows the current row, not the selection: extending the selection also moves the preview
    // to the row last reached.
    connect(view_, &QTreeWidget::currentItemChanged, this, [this] { currentRowChanged(); });
    // Fires for each typed character as well as for a picked value, so the selected rows change
    // while the user types.
    connect(delay_, &QComboBox::currentTextChanged, this, &NewElementWindow::applyDelay);
    connect(picker_, &ColourPicker::picked, this, [this](QColor c) {
        // The colour goes into the box as a decimal number, because options() reads the choice
        // from the text alone. Picking a colour thus replaces either of the fixed choices.
        transparent_->setCurrentText(QString::number(colourFromRgb(c.red(), c.green(), c.blue())));
    });
    resize(660, 400);
}

NewElementOptions NewElementWindow::options() const
{
    NewElementOptions o;
    // The button group is exclusive and starts with button 0 checked, so one button matches.
    for (std::size_t i = 0; i < scale_.size(); ++i)
        if (scale_[i]->isChecked()) o.scale = static_cast<ScaleMode>(i);
    o.width = integerFromBox(width_->text().toStdString());
    o.position = Point{integerFromBox(left_->text().toStdString()), integerFromBox(top_->text().toStdString())};
    o.transparent = transparentChoiceFromText(transparent_->currentText().toStdString());
    o.asSequence = sequence_->isChecked();
    o.trimFrames = trim_->isChecked();
    o.sequenceDelayMs = integerFromBox(delay_->currentText().toStdString());
    return o;
}

void NewElementWindow::rebuildRows()
{
    // Built in one go with updates held, so a list of hundreds of pictures
    // is laid out once, not once per row.
    view_->setUpdatesEnabled(false);
    // Clearing the tree would otherwise report a changed current row and run currentRowChanged in
    // the middle of the rebuild. The old items and the selection are gone afterwards, so callers
    // keep row numbers, not item pointers, and call selectRow next.
    const QSignalBlocker quiet(view_);
    view_->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(list_.size());
    for (const PictureRow& row : list_.rows()) items.append(rowItem(row));
    view_->addTopLevelItems(items);
    view_->setUpdatesEnabled(true);
}

void NewElementWindow::selectRow(int row)
{
    // A row outside the tree, such as -1 or any row of an empty tree, means no selection: the
    // preview empties and the delay box keeps its text.
    if (row < 0 || row >= view_->topLevelItemCount()) {
        view_->clearSelection();
        showPreview(-1);
        return;
    }
    QTreeWidgetItem* item = view_->topLevelItem(row);
    {
        // With the tree's signals held, currentRowChanged runs once, from the call below, even if
        // the item was already current and no signal would have come.
        const QSignalBlocker quiet(view_);
        view_->clearSelection();
        view_->setCurrentItem(item);
        item->setSelected(true);
    }
    currentRowChanged();
}

std::vector<int> NewElementWindow::selectedRows() const
{
    std::vector<int> rows;
    for (QTreeWidgetItem* item : view_->selectedItems()) rows.push_back(view_->indexOfTopLevelItem(item));
    // The order of selectedItems need not be the order on screen, so the rows are sorted to reach
    // list_ in ascending order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void NewElementWindow::currentRowChanged()
{
    QTreeWidgetItem* item = view_->currentItem();
    const int row = item ? view_->indexOfTopLevelItem(item) : -1;
    showPreview(row);
    if (row >= 0) {
        // Without this, showing the row's delay would run applyDelay and write it to the whole
        // selection: with rows of 50 and 200 selected, moving to the second would turn the first
        // into 200 as well.
        const QSignalBlocker quiet(delay_);
        delay_->setCurrentText(item->text(1));
    }
}

void NewElementWindow::showPreview(int row)
{
    if (row < 0 || row >= list_.size()) {
        preview_->clear();
        return;
    }
    const Bytes& bytes = list_.rows()[static_cast<std::size_t>(row)].bytes;
    QPixmap picture;
    // The format is recognised from the bytes themselves. Data Qt can't decode leaves the preview
    // empty, but the row stays in the list.
    picture.loadFromData(bytes.data(), static_cast<uint>(bytes.size()));
    if (picture.isNull()) {
        preview_->clear();
        return;
    }
    // Fits the picture into the fixed 240 by 180 label, enlarging small ones too: 480 by 180
    // becomes 240 by 90, and 60 by 60 becomes 180 by 180.
    preview_->setPixmap(picture.scaled(preview_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void NewElementWindow::applyDelay(const QString& text)
{
    const std::vector<int> rows = selectedRows();
    list_.setDelay(rows, text.toStdString());
    // Changes the cells in place, since a rebuild would lose the selection being edited. With
    // nothing selected no row changes, and the text only serves pictures added later and
    // options().
    for (int r : rows) view_->topLevelItem(r)->setText(1, text);
}

void NewElementWindow::addClicked()
{
    // The old size marks where the new pictures begin: with 3 rows before and 2 added, only rows 3
    // and 4 get items. This relies on additions going to the end of list_.
    const int before = list_.size();
    if (addPicturesToList(editor_, list_, delay_->currentText().toStdString()) == 0) return;
    view_->setUpdatesEnabled(false);
    QList<QTreeWidgetItem*> items;
    for (int r = before; r < list_.size(); ++r) items.append(rowItem(list_.rows()[static_cast<std::size_t>(r)]));
    view_->addTopLevelItems(items);
    view_->setUpdatesEnabled(true);
    // Gives the first pictures a preview at once, while a selection the user already has is left
    // alone.
    if (view_->selectedItems().isEmpty()) selectRow(0);
}

void NewElementWindow::moveUp()
{
    QTreeWidgetItem* item = view_->currentItem();
    // Only the current row moves, even when several are selected; without one, -1 is passed. The
    // number is taken now because rebuildRows deletes the item.
    const int row = item ? view_->indexOfTopLevelItem(item) : -1;
    if (!list_.moveUp(row)) return;
    rebuildRows();
    // Follows the moved picture to its new place, so repeated use keeps moving the same one.
    selectRow(row - 1);
}

void NewElementWindow::moveDown()
{
    QTreeWidgetItem* item = view_->currentItem();
    const int row = item ? view_->indexOfTopLevelItem(item) : -1;
    if (!list_.moveDown(row)) return;
    rebuildRows();
    selectRow(row + 1);
}

void NewElementWindow::deleteSelected()
{
    const std::vector<int> rows = selectedRows();
    if (rows.empty()) return;
    // The rows are those from before the removal, in ascending order. The returned row is selected
    // after the rebuild, and one outside the tree clears the selection and preview.
    const int next = list_.removeRows(rows);
    rebuildRows();
    selectRow(next);
}

void NewElementWindow::deleteAll()
{
    // Needs at least one selected row, although it then removes all of them.
    if (view_->selectedItems().isEmpty()) return;
    list_.clear();
    rebuildRows();
    selectRow(-1);
}

void NewElementWindow::okClicked()
{
    ok_->setText(QStringLiteral("添加中……"));
    // Disabled while the elements are made, so a second click can't start the work again. Button
    // and caption are restored whatever the outcome, since the window stays open when nothing was
    // made.
    ok_->setEnabled(false);
    const bool made = createNewElements(editor_, list_, options());
    ok_->setText(QStringLiteral("确定"));
    ok_->setEnabled(true);
    if (made) accept();
}

}  // namespace tphcq
