/*
 * Builds the tool window with its property, format, file and recording tabs and keeps its controls
 * and the editor in step. User input runs from a control's signal to an editor command;
 * showDocument runs the other way and sets the controls from the document and the editor's format
 * settings. To keep the second path from setting off the first, handlers are tied to signals that
 * only the user causes, such as clicked, activated and returnPressed, or the signals are blocked
 * while code sets the control. The format tab has to be built first, since the grid and the
 * recorder use boxes it creates.
 */
#include "properties/widgets/property_window.h"

#include "platform/widgets/qt_values.h"
#include "editor/editor.h"
#include "capture/widgets/recording_tab.h"
#include "document/document.h"
#include "editing/editing_commands.h"
#include "import/widgets/local_folder_tab.h"
#include "properties/format_commands.h"
#include "properties/format_settings.h"
#include "properties/widgets/property_grid_widget.h"

#include <QCloseEvent>
#include <QColorDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHideEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>


namespace tphcq {

namespace {

// Like the other helpers here, this returns a widget without a parent; it gets one, and with it an
// owner, when it is added to a layout that belongs to a widget.
QLineEdit* sizeBox(const char* name)
{
    auto* box = new QLineEdit;
    box->setObjectName(QString::fromUtf8(name));
    return box;
}

// The starting text is set before the caller connects anything, so it sends no command.
QLineEdit* numberBox(const char* name, const QString& text)
{
    auto* box = new QLineEdit(text);
    box->setObjectName(QString::fromUtf8(name));
    return box;
}

QCheckBox* checkBox(const char* name, const QString& caption)
{
    auto* box = new QCheckBox(caption);
    box->setObjectName(QString::fromUtf8(name));
    return box;
}

// Adding items to an empty box selects the first one, so the box starts at index 0, or at -1 when
// the list is empty.
QComboBox* comboBox(const char* name, const QStringList& items)
{
    auto* box = new QComboBox;
    box->setObjectName(QString::fromUtf8(name));
    box->addItems(items);
    return box;
}

// A box whose text may be typed and may be none of its items; typing never
// adds an item.
void makeEditable(QComboBox* box, const QString& text)
{
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    // Deselecting also clears the edit text, so the wanted text has to be set after it.
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

// Gives back two linked objects: the box as the result and, through form, the layout inside it.
// The box owns the layout, so the caller just adds rows.
QGroupBox* group(const QString& caption, QFormLayout*& form)
{
    auto* box = new QGroupBox(caption);
    form = new QFormLayout(box);
    return box;
}

}  // namespace

PropertyWindow::PropertyWindow(Editor& editor, QWidget* owner)
    : QWidget(owner, Qt::Tool), editor_(editor), shownBackground_(editor.document().backgroundColour)
{
    setObjectName(QStringLiteral("PropertyWindow"));
    setWindowTitle(QStringLiteral("属性设置"));
    resize(250, 560);

    tabs_ = new QTabWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(tabs_);

    grid_ = new PropertyGridWidget(editor_);
    // This call creates fontName_ and frameRate_; handing them to the grid and the recorder before
    // it would pass on pointers not yet set.
    QWidget* format = buildFormatTab();
    grid_->setFontNameBox(fontName_);
    tabs_->addTab(grid_, QStringLiteral("属性"));
    tabs_->addTab(format, QStringLiteral("格式"));
    tabs_->addTab(new LocalFolderTab(editor_), QStringLiteral("文件"));
    // The recorder reads the frame rate as the box shows it when a
    // recording starts.
    QComboBox* rate = frameRate_;
    // The lambda keeps the pointer to the box, not its text, so each call reads what the box shows
    // at that moment.
    auto* recording = new RecordingTab(editor_, [rate] { return rate->currentText(); });
    auto* recordingScroller = new QScrollArea;
    recordingScroller->setFrameShape(QFrame::NoFrame);
    // The content is fitted to the width of the tab, and with the horizontal bar off it scrolls up
    // and down only.
    recordingScroller->setWidgetResizable(true);
    recordingScroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    recordingScroller->setWidget(recording);
    tabs_->addTab(recordingScroller, QStringLiteral("录制"));
}

QWidget* PropertyWindow::buildFormatTab()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setSpacing(4);
    column->addWidget(buildDrawingGroup());
    column->addWidget(buildTextGroup());
    column->addWidget(buildCanvasGroup());
    column->addWidget(buildAnimationGroup());
    column->addWidget(buildFrameGroup());
    // Takes up the spare height when the window is taller than the groups, so they stay together
    // at the top.
    column->addStretch(1);
    // Five groups are taller than the window's designed height; the window
    // keeps its size and the tab scrolls instead of pushing the window off
    // smaller screens.
    auto* scroller = new QScrollArea;
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidget(page);
    return scroller;
}

QWidget* PropertyWindow::buildDrawingGroup()
{
    QFormLayout* form = nullptr;
    QGroupBox* box = group(QStringLiteral("绘画"), form);

    penColour_ = new ColourPicker(QStringLiteral("画笔颜色"), Qt::black);
    penColour_->setObjectName(QStringLiteral("颜色器_画笔色"));
    auto* thickness = numberBox("画笔粗细框", QStringLiteral("1"));
    // The box shows the brush in force from the start: outlines until the
    // user picks the filled one.
    auto* brush = comboBox("刷子类型框", {QStringLiteral("空刷子"), QStringLiteral("颜色刷子")});
    // The item's index is the brush type itself, here and in the handler below, so the order of
    // the two items must not change.
    brush->setCurrentIndex(editor_.format().brushType);
    form->addRow(QStringLiteral("画笔颜色："), penColour_);
    form->addRow(QStringLiteral("画笔粗细："), thickness);
    form->addRow(QStringLiteral("刷子类型："), brush);

    connect(penColour_, &ColourPicker::picked, this, &PropertyWindow::choosePenColour);
    // textChanged fires on every keystroke, so setPenThickness also receives half-typed and empty
    // texts.
    connect(thickness, &QLineEdit::textChanged, this,
            [this](const QString& text) { setPenThickness(editor_, text.toStdString()); });
    connect(brush, &QComboBox::activated, this, [this](int index) { setBrushType(editor_, index); });
    return box;
}

QWidget* PropertyWindow::buildTextGroup()
{
    QFormLayout* form = nullptr;
    QGroupBox* box = group(QStringLiteral("文本"), form);

    fontColour_ = new ColourPicker(QStringLiteral("字体颜色"), Qt::black);
    fontColour_->setObjectName(QStringLiteral("颜色器_字体色"));
    textBackground_ = new ColourPicker(QStringLiteral("文本背景"), Qt::white);
    textBackground_->setObjectName(QStringLiteral("颜色器_字体背景"));
    auto* size = numberBox("字体大小框", QStringLiteral("14"));
    auto* name = comboBox("组合框_字体名",
                          {QStringLiteral("方正姚休"), QStringLiteral("仿宋_GB2312"), QStringLiteral("黑体"),
                           QStringLiteral("华文新魏"), QStringLiteral("华文行楷"), QStringLiteral("楷体_GB2312"),
                           QStringLiteral("隶书"), QStringLiteral("宋体"), QStringLiteral("楷体")});
    // The name is matched whole, so this selects the last item, index 8, and not "楷体_GB2312" at
    // index 5. It happens before the connection below, so no setFontName is sent for it.
    name->setCurrentText(QStringLiteral("楷体"));
    fontName_ = name;
    auto* bold = checkBox("选择框_加粗", QStringLiteral("加粗"));
    auto* italic = checkBox("选择框_斜体", QStringLiteral("斜体"));
    auto* underline = checkBox("选择框_下划线", QStringLiteral("下划线"));
    form->addRow(QStringLiteral("字体颜色："), fontColour_);
    form->addRow(QStringLiteral("文本背景："), textBackground_);
    form->addRow(QStringLiteral("字体大小："), size);
    form->addRow(QStringLiteral("字体名称："), name);
    auto* styles = new QHBoxLayout;
    styles->addWidget(bold);
    styles->addWidget(italic);
    styles->addWidget(underline);
    styles->addStretch(1);
    form->addRow(styles);

    connect(fontColour_, &ColourPicker::picked, this, &PropertyWindow::chooseFontColour);
    connect(textBackground_, &ColourPicker::picked, this, &PropertyWindow::chooseTextBackground);
    connect(size, &QLineEdit::textChanged, this,
            [this](const QString& text) { setFontSize(editor_, text.toStdString()); });
    // The box is not editable, so its text changes only when another item becomes current, by
    // mouse, keyboard or code.
    connect(name, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { setFontName(editor_, text.toStdString()); });
    // clicked comes from the user alone; setChecked on one of these boxes would change the tick
    // without changing the format.
    connect(bold, &QCheckBox::clicked, this, [this](bool on) { setFontBold(editor_, on); });
    connect(italic, &QCheckBox::clicked, this, [this](bool on) { setFontItalic(editor_, on); });
    connect(underline, &QCheckBox::clicked, this, [this](bool on) { setFontUnderline(editor_, on); });
    return box;
}

QWidget* PropertyWindow::buildCanvasGroup()
{
    QFormLayout* form = nullptr;
    QGroupBox* box = group(QStringLiteral("画板"), form);

    background_ = new ColourPicker(QStringLiteral("背景颜色"), Qt::white);
    background_->setObjectName(QStringLiteral("颜色器_背景色"));
    noColour_ = checkBox("选择框_无色", QStringLiteral("无色"));
    canvasWidth_ = sizeBox("画板宽框");
    canvasHeight_ = sizeBox("画板高框");
    form->addRow(QStringLiteral("背景颜色："), background_);
    form->addRow(noColour_);
    form->addRow(QStringLiteral("画板宽度："), canvasWidth_);
    form->addRow(QStringLiteral("画板高度："), canvasHeight_);
    // Enter in either box applies both.
    const auto applySize = [this] {
        // Both texts are read when Enter is pressed, so a width typed earlier goes along when
        // Enter is pressed in the height box.
        applyCanvasSizeText(editor_, canvasWidth_->text().toStdString(), canvasHeight_->text().toStdString());
    };
    // returnPressed is not sent by setText, which lets showCanvasSize write into these boxes
    // without applying a size.
    connect(canvasWidth_, &QLineEdit::returnPressed, this, applySize);
    connect(canvasHeight_, &QLineEdit::returnPressed, this, applySize);

    connect(background_, &ColourPicker::picked, this, &PropertyWindow::chooseBackgroundColour);
    // Only the user's click applies: the box also follows the document
    // (undo), and that must not apply anything.
    connect(noColour_, &QCheckBox::clicked, this, &PropertyWindow::noColourClicked);
    return box;
}

QWidget* PropertyWindow::buildAnimationGroup()
{
    QFormLayout* form = nullptr;
    QGroupBox* box = group(QStringLiteral("动画设置"), form);

    // Nothing reads the layer box; it is kept so the tab looks as designed.
    auto* layer = comboBox("组合框1", {});
    makeEditable(layer, QStringLiteral("0"));
    form->addRow(QStringLiteral("层次："), layer);

    // The label's caption runs on behind the box: "帧率：[ 3 ]帧/秒".
    auto* rateLine = new QHBoxLayout;
    const QString rateCaption = QStringLiteral("帧率：        帧/秒");
    frameRate_ = comboBox("组合框_帧率", {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    frameRate_->setEditable(true);
    // Index 2 is the item "3". It is chosen before currentTextChanged is connected, so building
    // the window does not set the frame rate.
    frameRate_->setCurrentIndex(2);
    frameRate_->setInsertPolicy(QComboBox::NoInsert);
    // Takes the part before the first space, "帧率：". The label after the box takes the part behind
    // the last space, "帧/秒", and the run of spaces between them is dropped.
    auto* rateLabel = new QLabel(rateCaption.section(u' ', 0, 0));
    rateLabel->setToolTip(rateCaption);
    rateLabel->setBuddy(frameRate_);
    rateLine->addWidget(rateLabel);
    rateLine->addWidget(frameRate_, 1);
    rateLine->addWidget(new QLabel(rateCaption.section(u' ', -1)));
    form->addRow(rateLine);

    toLastFrame_ = checkBox("选择框_至未帧", QStringLiteral("显示到最后帧"));
    loop_ = checkBox("选择框_循环", QStringLiteral("循环播放"));
    form->addRow(toLastFrame_);
    form->addRow(loop_);

    // This fires for picks, for each typed character and for changes made in code, so showDocument
    // blocks it before writing the text.
    connect(frameRate_, &QComboBox::currentTextChanged, this, &PropertyWindow::applyFrameRate);
    // toggled, unlike the clicked used for the loop box, also reports setChecked; code that only
    // wants to show a state has to block it.
    connect(toLastFrame_, &QCheckBox::toggled, this, [this](bool on) { setShowToLastFrame(editor_, on); });
    connect(loop_, &QCheckBox::clicked, this, [this](bool on) { setLoopPlayback(editor_, on); });
    return box;
}

QWidget* PropertyWindow::buildFrameGroup()
{
    QFormLayout* form = nullptr;
    QGroupBox* box = group(QStringLiteral("帧属性"), form);

    // Both controls write to whichever frame is current when they are used
    // and are left alone when another frame becomes current: they show the
    // last choice, not the current frame.
    auto* transparent = checkBox("选择框_透明", QStringLiteral("透明"));
    auto* redraw = comboBox("次数框_重画方式", {QStringLiteral("没有定义"), QStringLiteral("离开"),
                                                QStringLiteral("恢复背景"), QStringLiteral("恢复前景")});
    // "无限次" is none of the methods; it stays until the first pick.
    makeEditable(redraw, QStringLiteral("无限次"));
    form->addRow(transparent);
    form->addRow(QStringLiteral("重画方式："), redraw);

    connect(transparent, &QCheckBox::clicked, this, [this](bool on) { setFrameTransparent(editor_, on); });
    // The index from 0 to 3 is passed on as the redraw method, so the items must stay in this
    // order. The starting text set by makeEditable sends nothing.
    connect(redraw, &QComboBox::activated, this, [this](int index) { setFrameRedrawMethod(editor_, index); });
    return box;
}

// The text is passed on unparsed and with every change, so typing "12" over an empty box sends "1"
// and then "12".
void PropertyWindow::applyFrameRate(const QString& text) { setFrameRate(editor_, text.toStdString()); }

void PropertyWindow::choosePenColour(QColor colour)
{
    penColour_->showColour(colour);
    setPenColour(editor_, toColour(colour));
}

void PropertyWindow::chooseFontColour(QColor colour)
{
    fontColour_->showColour(colour);
    setFontColour(editor_, toColour(colour));
}

void PropertyWindow::chooseTextBackground(QColor colour)
{
    textBackground_->showColour(colour);
    setTextBackground(editor_, toColour(colour));
}

void PropertyWindow::chooseBackgroundColour(QColor colour)
{
    // The picker has to hold the new colour from here on, because noColourClicked reads it from
    // there when "无色" is unticked later.
    background_->showColour(colour);
    // "无色" applies only on a click, so unchecking it here applies nothing
    // and the picked colour is the one step.
    noColour_->setChecked(false);
    applyBackgroundColour(editor_, toColour(colour));
}

// Ticking applies no colour while the picker keeps its own. Pick red, tick and untick, and the
// untick applies red again.
void PropertyWindow::noColourClicked(bool checked)
{
    applyBackgroundColour(editor_, checked ? kNoColour : toColour(background_->colour()));
}

// Brings the window in line with the document without sending commands back. It also overwrites a
// canvas size that was typed but not yet confirmed with Enter.
void PropertyWindow::showDocument(const Document& doc)
{
    showCanvasSize(doc.canvas.width, doc.canvas.height);
    // After an undo the box shows the rate the document has again; a text
    // that already means that rate is left as the user typed it.
    if (frameDurationFromRate(frameRate_->currentText().toStdString()) != doc.frameDurationMs) {
        // Unblocked, the rounded text would go back through applyFrameRate as a new rate. A
        // duration of 300 ms shows as 3.33333, six significant digits, which no longer means
        // exactly 300 ms.
        const QSignalBlocker quiet(frameRate_);
        frameRate_->setCurrentText(QString::number(1000.0 / doc.frameDurationMs, 'g', 6));
    }
    showBackgroundColour(doc.backgroundColour);
    // An opened draft brings its own choices.
    {
        // Needed because toggled reports setChecked too: showing the stored choice would otherwise
        // run setShowToLastFrame again.
        const QSignalBlocker quietToLast(toLastFrame_);
        const QSignalBlocker quietLoop(loop_);
        toLastFrame_->setChecked(editor_.format().showToLastFrame);
        loop_->setChecked(editor_.format().loopPlayback);
    }
    // Undo and redo reach the selected element too.
    grid_->showSelection();
}

// Whether the rows are really rebuilt is up to the grid, which ignores the call while it is making
// a slider or colour change of its own.
void PropertyWindow::selectionChanged() { grid_->showSelection(); }

void PropertyWindow::clearPropertyGrid() { grid_->clearRows(); }

void PropertyWindow::showBackgroundColour(Colour colour)
{
    // Document changes that leave the background alone stop here, so the picker and the tick box
    // are touched only when the colour differs from the one last shown.
    if (colour == shownBackground_) return;
    shownBackground_ = colour;
    const QSignalBlocker quiet(noColour_);
    noColour_->setChecked(colour == kNoColour);
    // With no colour the picker keeps its own, which unchecking brings back.
    if (colour != kNoColour) background_->showColour(toQColor(colour));
}

void PropertyWindow::showCanvasSize(int width, int height)
{
    canvasWidth_->setText(QString::number(width));
    canvasHeight_->setText(QString::number(height));
}

bool PropertyWindow::showToLastFrame() const { return toLastFrame_->isChecked(); }

// An open editor would come back with the window, and a slider drag cut short by hiding would stay
// unrecorded, so both are ended here.
void PropertyWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    grid_->hideEditors();
}

// The close is refused and the window only hidden, so its controls and their contents survive for
// the next time it is shown. hide() runs hideEvent first, so a drag under way is already recorded
// when closedByUser goes out. The signal marks a close by way of the window and is not sent when
// other code calls hide().
void PropertyWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    hide();
    emit closedByUser();
}

}  // namespace tphcq
