/*
 * Lets the user set or pick an HSV range and start either kind of removal. Values flow one way,
 * from slider to box, and the range removal reads the boxes, so a typed value counts although its
 * slider does not move. Picked colours are kept in the editor, and showPickedRange has to run
 * after a pick for the controls to follow. The top-left removal also shows its masks in preview
 * windows, which are kept by title and reused until this window is destroyed.
 */
#include "tools/widgets/background_removal_window.h"

#include "editor/editor.h"
#include "editing/widgets/canvas_widget.h"
#include "tools/background_removal_commands.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHideEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace tphcq {

namespace {

// The order must match kSliderMaxima, because the constructor uses one index for the names, the
// maxima and the control arrays.
const std::array<const char*, 6> kSliderNames = {"滑块条_H", "滑块条_S", "滑块条_V", "滑块条_H1", "滑块条_S1", "滑块条_V1"};
const std::array<const char*, 6> kBoxNames = {"编辑框_最小H", "编辑框_最小S", "编辑框_最小V",
                                              "编辑框_最大H", "编辑框_最大S", "编辑框_最大V"};
const std::array<const char*, 3> kLabels = {"H值(色调)：", "S值(饱和度)：", "V值(亮度)："};

}  // namespace

// The controls are owned by their Qt parents, so the raw pointers kept here are not deleted by
// hand. The canvas may be null.
BackgroundRemovalWindow::BackgroundRemovalWindow(Editor& editor, CanvasWidget* canvas, QWidget* parent)
    : QDialog(parent), editor_(editor), canvas_(canvas)
{
    setWindowTitle(QStringLiteral("背景去除工具"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    for (int group = 0; group < 2; ++group) {
        auto* box = new QGroupBox(group == 0 ? QStringLiteral("最小HSV色") : QStringLiteral("最大HSV色"), this);
        auto* grid = new QGridLayout(box);
        for (int row = 0; row < 3; ++row) {
            // Group 1, row 2 gives 5: the maximum V slider.
            const auto i = static_cast<std::size_t>(group * 3 + row);
            auto* slider = new QSlider(Qt::Horizontal, box);
            slider->setObjectName(QString::fromUtf8(kSliderNames[i]));
            slider->setRange(0, kSliderMaxima[i]);
            slider->setPageStep(5);
            slider->setSingleStep(1);
            // The text is set here because a new slider already stands at 0 and setRange then
            // sends no valueChanged.
            auto* edit = new QLineEdit(QStringLiteral("0"), box);
            edit->setObjectName(QString::fromUtf8(kBoxNames[i]));
            edit->setFixedWidth(48);
            grid->addWidget(new QLabel(QString::fromUtf8(kLabels[static_cast<std::size_t>(row)]), box), row, 0);
            grid->addWidget(slider, row, 1);
            grid->addWidget(edit, row, 2);
            // Only the slider writes its box; a typed value stays as typed.
            connect(slider, &QSlider::valueChanged, edit, [edit](int v) { edit->setText(QString::number(v)); });
            sliders_[i] = slider;
            boxes_[i] = edit;
        }
        layout->addWidget(box);
    }
    auto* buttons = new QHBoxLayout;
    pickBox_ = new QCheckBox(QStringLiteral("提取背景色"), this);
    pickBox_->setObjectName(QStringLiteral("选择框_提取背景色"));
    topLeftButton_ = new QPushButton(QStringLiteral("以左上角色去除"), this);
    rangeButton_ = new QPushButton(QStringLiteral("以设置色去除"), this);
    // Buttons in a QDialog are auto-default unless told otherwise, so Enter in one of the boxes
    // could start a removal.
    for (QPushButton* b : {topLeftButton_, rangeButton_}) b->setAutoDefault(false);
    buttons->addWidget(pickBox_);
    buttons->addStretch();
    buttons->addWidget(topLeftButton_);
    buttons->addWidget(rangeButton_);
    layout->addLayout(buttons);

    connect(pickBox_, &QCheckBox::toggled, this, &BackgroundRemovalWindow::pickToggled);
    connect(topLeftButton_, &QPushButton::clicked, this, &BackgroundRemovalWindow::removeTopLeft);
    connect(rangeButton_, &QPushButton::clicked, this, &BackgroundRemovalWindow::removeRange);
}

void BackgroundRemovalWindow::boxesFromSliders()
{
    for (std::size_t i = 0; i < sliders_.size(); ++i) boxes_[i]->setText(QString::number(sliders_[i]->value()));
}

void BackgroundRemovalWindow::showPickedRange()
{
    // A range without picks (lower 255, upper 0) shows as 180, 255, 255 and 0, 0, 0, which matches
    // no colour until the first pick.
    const std::array<int, 6> values = {editor_.interaction().pickedRange.lower.h, editor_.interaction().pickedRange.lower.s,
                                       editor_.interaction().pickedRange.lower.v, editor_.interaction().pickedRange.upper.h,
                                       editor_.interaction().pickedRange.upper.s, editor_.interaction().pickedRange.upper.v};
    // Each slider limits the value to its own range; the boxes then say
    // what the sliders show.
    for (std::size_t i = 0; i < sliders_.size(); ++i) sliders_[i]->setValue(values[i]);
    // Needed besides the signal: setValue with an unchanged value sends no valueChanged, so a box
    // with typed text would keep it.
    boxesFromSliders();
}

void BackgroundRemovalWindow::pickToggled(bool on)
{
    if (!on) {
        stopPicking(editor_);
        return;
    }
    // startPicking empties the range, so it must run before the sliders are set from it.
    const CursorShape shape = startPicking(editor_);
    showPickedRange();
    if (canvas_) canvas_->setCursorShape(shape);
}

void BackgroundRemovalWindow::hideEvent(QHideEvent* event)
{
    // Closing the window ends picking; the check box says so when it opens
    // again.
    pickBox_->setChecked(false);
    // Unchecking sends toggled, and so stops picking, only if the box was checked. This call
    // covers the other case; a second call just clears the same flag again.
    stopPicking(editor_);
    // The masks belong to the tool: they go with it, and come back with
    // the next removal. Minimising (a hide the system sends) keeps them.
    if (!event->spontaneous())
        for (const auto& [title, window] : previews_) window->close();
    QDialog::hideEvent(event);
}

QLabel* BackgroundRemovalWindow::previewWindow(const QString& title) const
{
    // Looked up with find, because operator[] would add a null entry, and hideEvent calls close on
    // each entry.
    const auto it = previews_.find(title);
    return it == previews_.end() ? nullptr : it->second;
}

bool BackgroundRemovalWindow::showPreview(const QString& title, const cv::Mat& mask)
{
    // A title seen for the first time gets a null entry here, and the reference fills it in below.
    QLabel*& window = previews_[title];
    const bool made = !window;
    if (made) {
        // Qt::Window makes the label a window of its own, while the parent still deletes it with
        // this dialog. Closing it only hides it, so the pointer in previews_ stays valid for the
        // next removal.
        window = new QLabel(this, Qt::Window);
        window->setWindowTitle(title);
    }
    // The QImage only wraps the mask's memory, which must be 8-bit with one channel. The step is
    // passed because QImage otherwise assumes rows padded to four bytes.
    const QImage image(mask.data, mask.cols, mask.rows, static_cast<int>(mask.step), QImage::Format_Grayscale8);
    window->setPixmap(QPixmap::fromImage(image.copy()));
    window->adjustSize();
    window->show();
    window->raise();
    return made;
}

// Side by side in a row beside this window (right of it, or left when the
// row does not fit there), each inside the screen; never stacked over the
// property window at the screen's corner.
void BackgroundRemovalWindow::placePreviews(const std::vector<QLabel*>& windows)
{
    const QRect anchor = frameGeometry();
    const QScreen* s = screen();
    const QRect area = s ? s->availableGeometry() : QRect(anchor.topLeft(), QSize(4096, 4096));
    constexpr int kGap = 8;
    int rowWidth = 0;
    // Three windows 200 wide need 3 * 208 = 624. With this window at 700 to 1099 on a screen 1366
    // wide, x starts at 1108, and 1108 + 624 passes the edge, so the row moves to 700 - 624 = 76.
    // The windows stand at 76, 284 and 492, and the last ends 8 before this one.
    for (const QLabel* w : windows) rowWidth += w->frameGeometry().width() + kGap;
    int x = anchor.right() + 1 + kGap;
    if (x + rowWidth > area.right() + 1) x = anchor.left() - rowWidth;
    if (x < area.left()) x = area.left();
    for (QLabel* w : windows) {
        const QSize size = w->frameGeometry().size();
        // The inner max keeps the upper limit from falling below the lower one when a window is
        // wider than the screen; std::clamp is undefined for that.
        const int left = std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - size.width()));
        const int top = std::clamp(anchor.top(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));
        w->move(left, top);
        x += size.width() + kGap;
    }
}

void BackgroundRemovalWindow::removeTopLeft()
{
    const std::optional<RemovalResult> r = removeTopLeftColour(editor_);
    if (!r) return;
    // These point into r, which must outlive the loop.
    const std::pair<QString, const cv::Mat*> masks[] = {{QStringLiteral("阈值图像"), &r->threshold},
                                                        {QStringLiteral("反转图像"), &r->inverted},
                                                        {QStringLiteral("腐蚀图像"), &r->eroded}};
    bool made = false;
    std::vector<QLabel*> windows;
    for (const auto& [title, mask] : masks) {
        // showPreview stands first on purpose: behind the || it would be skipped once made is
        // true, and the later masks would not be shown. It also shows each window before
        // placement, since the frame size includes title bar and borders only then.
        made = showPreview(title, *mask) || made;
        windows.push_back(previews_[title]);
    }
    // Placed when they first appear; where the user moves them, they stay.
    if (made) placePreviews(windows);
}

void BackgroundRemovalWindow::removeRange()
{
    std::array<std::uint8_t, 6> v{};
    // Unreadable text becomes 0, so an emptied maximum box sets an upper bound of 0. A typed hue
    // is not held to the slider's 180; a maximum of 200 simply sets no upper limit, as no 8-bit
    // hue gets that high.
    for (std::size_t i = 0; i < boxes_.size(); ++i) v[i] = boxByte(boxes_[i]->text().toStdString());
    // The result is not needed, because the command reports failures itself. Previews from an
    // earlier top-left removal stay unchanged.
    removeColourRange(editor_, HsvRange{v[0], v[1], v[2]}, HsvRange{v[3], v[4], v[5]});
}

}  // namespace tphcq
