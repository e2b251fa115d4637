/*
 * Keeps the property rows as a picture in buffer_ and turns presses, typing, picks and slider
 * moves into property commands. A press makes a row current through pressGrid, and openEditor lays
 * the one editor widget its kind needs over the value. When that widget signals, its handler finds
 * the row again through grid_.currentRow and passes the new value to editSelectedProperty, or to
 * previewSelectedProperty while the slider is being dragged. showSelection reads the rows afresh
 * from the document unless ownChanges_ is above zero. paintEvent only copies buffer_, so changed
 * rows appear after the next drawGrid.
 */
#include "properties/widgets/property_grid_widget.h"

#include "platform/widgets/qt_values.h"
#include "editor/editor.h"
#include "properties/format_settings.h"
#include "properties/property_commands.h"
#include "properties/widgets/property_window.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QSignalBlocker>

namespace tphcq {

namespace {

const QColor kLineColour(0x80, 0x80, 0x80);
const QColor kLabelColour(0xC0, 0xC0, 0xC0);

// Surface rectangles name both edges; a fill covers the left and top ones
// only, as the grid has always been painted.
QRect fillArea(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

// Holds the count up for as long as it lives, so every way out of a scope lowers it again. A count
// instead of a flag lets two of these overlap without the inner one ending the outer. Copying is
// barred because a copy would count down without having counted up.
class OwnChange {
public:
    explicit OwnChange(int& depth) : depth_(depth) { ++depth_; }
    ~OwnChange() { --depth_; }
    OwnChange(const OwnChange&) = delete;
    OwnChange& operator=(const OwnChange&) = delete;

private:
    int& depth_;
};

}  // namespace

// The signal goes out before the base class opens the list, so a directly connected slot has
// filled it by the time it appears.
void DropDownCombo::showPopup()
{
    emit aboutToDropDown();
    QComboBox::showPopup();
}

PropertyGridWidget::PropertyGridWidget(Editor& editor, QWidget* parent) : QWidget(parent), editor_(editor)
{
    setObjectName(QStringLiteral("画板_属性"));
    // Qt then skips clearing the background before a paint, which works because paintEvent covers
    // the exposed area from buffer_.
    setAttribute(Qt::WA_OpaquePaintEvent);
    grid_.width = width();

    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("编辑框_输入"));
    edit_->setFrame(false);
    picker_ = new ColourPicker(QStringLiteral("颜色"), Qt::black, this);
    picker_->setObjectName(QStringLiteral("颜色选择器_颜色"));
    combo_ = new DropDownCombo(this);
    combo_->setObjectName(QStringLiteral("组合框_列"));
    // Editable, so the box can show a value that is not in its list; NoInsert keeps typed text
    // from becoming an item.
    combo_->setEditable(true);
    combo_->setInsertPolicy(QComboBox::NoInsert);
    button_ = new QToolButton(this);
    button_->setObjectName(QStringLiteral("按钮_钮"));
    button_->setText(QStringLiteral("…"));
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName(QStringLiteral("滑块条_滑块"));
    for (QWidget* w : {static_cast<QWidget*>(edit_), static_cast<QWidget*>(picker_), static_cast<QWidget*>(combo_),
                       static_cast<QWidget*>(button_), static_cast<QWidget*>(slider_)})
        w->hide();

    connect(edit_, &QLineEdit::returnPressed, this, &PropertyGridWidget::enterPressed);
    connect(picker_, &ColourPicker::picked, this, &PropertyGridWidget::chooseColour);
    // activated reports the user's choice and not changes made in code, so refilling the list in
    // fillFontList does not reach comboChosen.
    connect(combo_, &QComboBox::activated, this, &PropertyGridWidget::comboChosen);
    connect(combo_, &DropDownCombo::aboutToDropDown, this, &PropertyGridWidget::fillFontList);
    // valueChanged also fires when code moves the slider, which is why openEditor has to block it.
    connect(slider_, &QSlider::valueChanged, this, &PropertyGridWidget::sliderMoved);
    connect(slider_, &QSlider::sliderReleased, this, &PropertyGridWidget::finishSliderDrag);
    drawGrid();
}

bool PropertyGridWidget::elementSelected() const { return editor_.selectedIndex() >= 1; }

void PropertyGridWidget::showSelection()
{
    // The commands called under an OwnChange may lead back here; rebuilding then would hide the
    // editor still in use.
    if (ownChanges_ > 0) return;
    const int index = editor_.selectedIndex();
    // A slider drag is recorded before the rows are read again.
    finishSliderDrag();
    if (index >= 1) {
        // When buildRows gives false the old rows are still there, so the open editor is left
        // alone too.
        if (buildRows(grid_, editor_.document().element(index), editor_.editing().currentFrame)) hideEditors();
    } else {
        // Rows of an element no longer selected would take edits that reach
        // nothing.
        hideEditors();
        emptyGrid(grid_);
    }
    drawGrid();
}

void PropertyGridWidget::clearRows()
{
    hideEditors();
    emptyGrid(grid_);
    drawGrid();
}

QWidget* PropertyGridWidget::editorWidget(EditorKind kind) const
{
    switch (kind) {
    case EditorKind::Edit: return edit_;
    case EditorKind::Colour: return picker_;
    case EditorKind::Combo: return combo_;
    case EditorKind::Button: return button_;
    case EditorKind::Slider: return slider_;
    }
    return edit_;
}

// Clearing the edit box leaves no old text for the next row, and the slider's drag is committed
// before its widget goes. With no drag under way that step does nothing, so this may be called at
// any time.
void PropertyGridWidget::hideEditor(EditorKind kind)
{
    if (kind == EditorKind::Edit) edit_->clear();
    if (kind == EditorKind::Slider) finishSliderDrag();
    editorWidget(kind)->hide();
}

void PropertyGridWidget::hideEditors()
{
    for (EditorKind kind :
         {EditorKind::Edit, EditorKind::Colour, EditorKind::Combo, EditorKind::Button, EditorKind::Slider})
        hideEditor(kind);
}

void PropertyGridWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    // This also moves grid_.currentRow, which the editors' handlers rely on, so it comes before
    // any editor is opened.
    const GridPress press = pressGrid(grid_, at.x(), at.y());
    if (press.row == 0) {
        if (edit_->isVisible()) hideEditor(EditorKind::Edit);
    } else if (press.valueClick) {
        const EditorKind kind = grid_.row(press.row).editor;
        // An editor of the same kind is not hidden first: openEditor moves the one widget to the
        // new row and loads that row's value.
        for (EditorKind other :
             {EditorKind::Edit, EditorKind::Colour, EditorKind::Combo, EditorKind::Button, EditorKind::Slider})
            if (other != kind && editorWidget(other)->isVisible()) hideEditor(other);
        openEditor(press.row);
    }
    drawGrid();
}

// n must name an existing row, and it should already be the current one, because the handlers
// write to grid_.currentRow and not to n.
void PropertyGridWidget::openEditor(int n)
{
    const PropertyRow& row = grid_.row(n);
    const EditorPlacement at = editorPlacement(grid_, n);
    QWidget* w = editorWidget(row.editor);
    w->setGeometry(at.x, at.y, at.width, at.height);
    switch (row.editor) {
    case EditorKind::Edit:
        edit_->setText(QString::fromStdString(rowOption(row, 1)));
        // Enter commits, so what is typed replaces the value.
        edit_->selectAll();
        edit_->show();
        edit_->setFocus();
        break;
    case EditorKind::Colour:
        picker_->showColour(toQColor(row.colour));
        picker_->show();
        break;
    case EditorKind::Combo:
        combo_->show();
        combo_->setEditText(QString::fromStdString(row.comboText));
        break;
    case EditorKind::Button: button_->show(); break;
    case EditorKind::Slider: {
        const SliderSetting s = sliderSetting(row);
        {
            // Opening the slider is not a move.
            const QSignalBlocker quiet(slider_);
            // setRange can move the slider as well as setValue can. With 150 left from an earlier
            // row and a new maximum of 100, it would drop to 100 and, unblocked, sliderMoved would
            // write that into the row just opened.
            slider_->setRange(s.minimum, s.maximum);
            slider_->setValue(s.position);
        }
        slider_->show();
        break;
    }
    }
}

void PropertyGridWidget::enterPressed()
{
    if (grid_.currentRow < 1) return;
    PropertyRow& row = grid_.row(grid_.currentRow);
    const std::string text = edit_->text().toStdString();
    // The row takes the text first, so the surface shows it even when no element is selected to
    // receive it.
    setRowOption(row, 1, text);
    if (!elementSelected()) {
        drawGrid();
        return;
    }
    // A copy, because the edit may bring showSelection to refill the rows while the name is still
    // in use.
    const std::string name = row.name;
    editSelectedProperty(editor_, name, text, 0);
    // Also when the value was already there and no change was published.
    showSelection();
    hideEditor(EditorKind::Edit);
}

void PropertyGridWidget::chooseColour(QColor colour)
{
    picker_->showColour(colour);
    if (grid_.currentRow < 1) return;
    PropertyRow& row = grid_.row(grid_.currentRow);
    row.colour = toColour(colour);
    if (!elementSelected()) return;
    // With showSelection held off, the picker stays open and the references into the row passed
    // below are not disturbed by a rebuild.
    const OwnChange own(ownChanges_);
    editSelectedProperty(editor_, row.name, rowOption(row, 1), row.colour);
}

void PropertyGridWidget::comboChosen()
{
    if (grid_.currentRow < 1 || !elementSelected()) return;
    PropertyRow& row = grid_.row(grid_.currentRow);
    row.comboText = combo_->currentText().toStdString();
    // Name and text are copied for the same reason as in enterPressed: no OwnChange is held here,
    // so the rows may be rebuilt during the edit.
    const std::string name = row.name;
    const std::string text = row.comboText;
    editSelectedProperty(editor_, name, text, 0);
    drawGrid();
    hideEditor(EditorKind::Combo);
}

void PropertyGridWidget::fillFontList()
{
    if (grid_.currentRow < 1 || !fontNames_) return;
    const int index = editor_.selectedIndex();
    if (index < 1) return;
    const Element& e = editor_.document().element(index);
    if (e.kind != ElementKind::Text) return;
    const int s = propertyStateIndex(e, editor_.editing().currentFrame);
    // An element without states gives index 0, and the box then shows an empty name.
    const QString fontName = s >= 1 ? QString::fromStdString(at1(e.frames, s).fontName) : QString();
    combo_->clear();
    for (int i = 0; i < fontNames_->count(); ++i) combo_->addItem(fontNames_->itemText(i));
    // Emptying and refilling the list alters the edit text, so the element's own font name is put
    // back last.
    combo_->setEditText(fontName);
}

void PropertyGridWidget::sliderMoved(int position)
{
    if (grid_.currentRow < 1) return;
    PropertyRow& row = grid_.row(grid_.currentRow);
    // For a centred row with maximum 200, position 130 stands for 30; for other rows the position
    // is not shifted by half the maximum.
    const int value = sliderValue(row, position);
    // Option 3 is the one drawGrid writes for slider rows, so the number follows the drag.
    setRowOption(row, 3, std::to_string(value));
    if (elementSelected()) {
        const OwnChange own(ownChanges_);
        // A drag is one step, recorded on release; a key or a click on the
        // groove moves the slider once and is a step of its own.
        if (slider_->isSliderDown()) {
            previewSelectedProperty(editor_, row.name, rowOption(row, 1), value);
            dragging_ = true;
        } else {
            editSelectedProperty(editor_, row.name, rowOption(row, 1), value);
        }
    }
    drawGrid();
    slider_->update();
}

// Turns the previews of one drag into a single recorded step. It is reached from the release, from
// hiding the slider and from showSelection; the flag is cleared before the commit, so a call that
// comes in during it returns at once and the drag is committed once.
void PropertyGridWidget::finishSliderDrag()
{
    if (!dragging_) return;
    dragging_ = false;
    const OwnChange own(ownChanges_);
    commitPropertyPreview(editor_);
}

void PropertyGridWidget::drawGrid()
{
    // A null image cannot be painted on, so each side is at least 1: a surface of 0 by 30 gets an
    // image of 1 by 30.
    if (buffer_.size() != size()) buffer_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    buffer_.fill(Qt::white);
    QPainter p(&buffer_);
    p.setFont(font());
    const int right = grid_.width;
    const int rows = static_cast<int>(grid_.rows.size());
    const auto writeAt = [&p](int x, int y, const std::string& text) {
        // The oversized rectangle only anchors the text at its top left corner; long values run on
        // to the right and are cut by the image edge.
        p.drawText(QRect(x, y, 10000, 10000), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   QString::fromStdString(text));
    };
    if (rows > 0) {
        p.setPen(kLineColour);
        p.drawLine(0, 0, right, 0);
    }
    for (int n = 1; n <= rows; ++n) {
        const PropertyRow& row = grid_.row(n);
        const bool current = n == grid_.currentRow;
        const GridRect& label = row.labelRect;
        const GridRect& value = row.valueRect;
        p.fillRect(fillArea(label.left, label.top, label.right, label.bottom), current ? Qt::black : kLabelColour);
        p.setPen(kLineColour);
        p.drawLine(value.left, value.top, right, value.top);
        p.setPen(current ? Qt::white : Qt::black);
        if (!row.name.empty()) writeAt(label.left + 3, label.top + 4, row.name);
        p.setPen(Qt::black);
        switch (row.editor) {
        case EditorKind::Colour:
            // The swatch is inset from the cell: a value from (81, 20) to (250, 40) is filled from
            // x 84 to 246 and y 23 to 37.
            p.fillRect(fillArea(value.left + 3, value.top + 3, value.right - 3, value.bottom - 2), toQColor(row.colour));
            break;
        case EditorKind::Edit:
        case EditorKind::Combo:
            if (!rowOption(row, 1).empty()) writeAt(value.left + 3, value.top + 4, rowOption(row, 1));
            break;
        case EditorKind::Slider:
            if (!rowOption(row, 3).empty()) writeAt(value.left + 3, value.top + 4, rowOption(row, 3));
            break;
        case EditorKind::Button: break;
        }
    }
    // The divider and the bottom line span all rows, so they are drawn after the label fills,
    // which could otherwise paint over them.
    if (rows > 0) {
        const PropertyRow& last = grid_.row(rows);
        p.setPen(kLineColour);
        p.drawLine(last.valueRect.left - 1, 0, last.valueRect.left - 1, last.rowRect.bottom);
        p.drawLine(0, last.rowRect.bottom, right, last.rowRect.bottom);
    }
    p.end();
    update();
}

void PropertyGridWidget::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    // Source and target are the same rectangle, so just the exposed part is copied, unscaled.
    p.drawImage(event->rect(), buffer_, event->rect());
}

void PropertyGridWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The rectangles must be moved to the new width before drawGrid reads them.
    grid_.setWidth(width());
    drawGrid();
}

}  // namespace tphcq
