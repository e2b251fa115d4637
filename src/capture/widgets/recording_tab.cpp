/*
 * Builds the recording and camera controls and connects them to two controllers, a Recorder and a
 * CameraController, which share the editor, the clock and one connection object. Button clicks go
 * to the controllers. The recorder also holds a reference to the tab, which supplies the chosen
 * options, shows the recording state, minimizes or restores the main window and displays previews.
 * Camera state takes the other way: the tab reads it again after each camera button press.
 * Choosing a region runs in delayed steps, from minimizing the main window through the overlay to
 * a first capture and its preview.
 */
#include "capture/widgets/recording_tab.h"

#include "editor/editor.h"
#include "capture/widgets/region_select_window.h"
#include "imaging/image_library.h"
#include "platform/widgets/window_placement.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tphcq {

namespace {

// Hands the widget back with its own type, so it can be created, named and stored in one
// expression.
template <class W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromUtf8(name));
    return widget;
}

// The overlay's colours as the recorder hands them over (0x00BBGGRR).
constexpr unsigned kFrameRed = 255;
constexpr unsigned kInfoFrameBlack = 0;
// 65280 is 0x00FF00, full green in the middle byte; in this byte order 255 is full red, not blue.
constexpr unsigned kInfoTextGreen = 65280;
constexpr int kMinimizeWaitMs = 200;
constexpr int kRegionPreviewWaitMs = 100;

}  // namespace

// The clock and the screen have to be settled before the controllers are built, because both
// controllers keep to the clock given here and the recorder also takes the screen. A clock passed
// in stays the caller's; only the fallback is owned by the tab. The recorder receives the tab
// before its widgets exist, so it must not call back from its constructor. showCameraState comes
// last because it needs both the camera controller and its buttons.
RecordingTab::RecordingTab(Editor& editor, std::function<QString()> frameRateText, QWidget* parent,
                           std::unique_ptr<ScreenAccess> screen, SoundRecorderFactory makeSound, Clock* clock)
    : QWidget(parent), editor_(editor), frameRateText_(std::move(frameRateText)), screen_(std::move(screen))
{
    setObjectName(QStringLiteral("RecordingTab"));
    if (!clock) {
        ownClock_ = std::make_unique<QtClock>();
        clock = ownClock_.get();
    }
    clock_ = clock;
    if (!screen_) screen_ = makeX11Screen();
    recorder_ = std::make_unique<Recorder>(editor_, *clock_, *screen_, connection_, *this, std::move(makeSound));
    camera_ = std::make_unique<CameraController>(editor_, *clock_, connection_);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(4);
    column->addWidget(buildRecorderGroup());
    column->addWidget(buildCameraGroup());
    column->addStretch(1);
    showCameraState();
}

RecordingTab::~RecordingTab()
{
    // The timers go before the objects their ticks reach.
    camera_.reset();
    recorder_.reset();
}

// Widgets are created without a parent and get one when their layout is installed or the group is
// added to the tab's column, so Qt's parent-child ownership deletes them.
QWidget* RecordingTab::buildRecorderGroup()
{
    auto* box = new QGroupBox(QStringLiteral("录像"));
    auto* column = new QVBoxLayout(box);

    auto* targets = new QGroupBox(QStringLiteral("录制对象"));
    auto* grid = new QGridLayout(targets);
    fullScreen_ = named(new QRadioButton(QStringLiteral("全屏")), "单选框_全屏");
    window_ = named(new QRadioButton(QStringLiteral("指定窗口")), "单选框_指定窗口");
    region_ = named(new QRadioButton(QStringLiteral("圈选区域")), "单选框_圈选区域");
    cameraTarget_ = named(new QRadioButton(QStringLiteral("摄像头")), "单选框_摄像头");
    // One group, so exactly one target is chosen.
    auto* group = new QButtonGroup(targets);
    for (QRadioButton* b : {fullScreen_, window_, region_, cameraTarget_}) group->addButton(b);
    fullScreen_->setChecked(true);
    grid->addWidget(fullScreen_, 0, 0);
    grid->addWidget(window_, 0, 1);
    grid->addWidget(region_, 1, 0);
    grid->addWidget(cameraTarget_, 1, 1);
    column->addWidget(targets);

    clientArea_ = named(new QCheckBox(QStringLiteral("录客户区")), "选择框_客户区");
    previewWhileRecording_ = named(new QCheckBox(QStringLiteral("录制时预览")), "选择框_录制时预览");
    recordSound_ = named(new QCheckBox(QStringLiteral("录制声音")), "选择框_录音");
    minimize_ = named(new QCheckBox(QStringLiteral("最小化")), "选择框_最小化");
    auto* checks = new QGridLayout;
    checks->addWidget(clientArea_, 0, 0);
    checks->addWidget(previewWhileRecording_, 0, 1);
    checks->addWidget(recordSound_, 1, 0);
    checks->addWidget(minimize_, 1, 1);
    column->addLayout(checks);

    // The property window is narrow: a label too long for its row puts its
    // box below it.
    auto* form = new QFormLayout;
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    format_ = named(new QComboBox, "组合框_图片格式");
    // The order matters: recorderOptions takes index 1 as JPEG.
    format_->addItems({QStringLiteral("bmp"), QStringLiteral("jpg")});
    // JPEG keeps a long recording of a large screen within memory.
    format_->setCurrentIndex(1);
    form->addRow(QStringLiteral("格式："), format_);
    frameDelay_ = named(new QLineEdit(QStringLiteral("300")), "编辑框_每帧延迟");
    form->addRow(QStringLiteral("每帧延迟：          毫秒"), frameDelay_);
    // 0 stands for no limit.
    frameLimit_ = named(new QLineEdit(QStringLiteral("0")), "编辑框_录帧数");
    form->addRow(QStringLiteral("录制帧数："), frameLimit_);
    column->addLayout(form);

    regionButton_ = named(new QPushButton(QStringLiteral("圈选")), "按钮35");
    pickButton_ = named(new QPushButton(QStringLiteral("选择窗口")), "按钮22");
    recordButton_ = named(new QPushButton(QStringLiteral("录制")), "按钮_录制");
    auto* buttons = new QGridLayout;
    buttons->addWidget(regionButton_, 0, 0);
    buttons->addWidget(pickButton_, 0, 1);
    buttons->addWidget(recordButton_, 1, 0, 1, 2);
    column->addLayout(buttons);

    connect(recordButton_, &QPushButton::clicked, this, [this] { recorder_->toggleRecording(); });
    connect(pickButton_, &QPushButton::clicked, this, [this] { recorder_->togglePicker(); });
    connect(regionButton_, &QPushButton::clicked, this, [this] { selectRegion(); });
    return box;
}

QWidget* RecordingTab::buildCameraGroup()
{
    auto* box = new QGroupBox(QStringLiteral("摄像头拍照"));
    auto* column = new QVBoxLayout(box);
    openCamera_ = named(new QPushButton(QStringLiteral("打开")), "按钮_打开摄像头");
    pauseCamera_ = named(new QPushButton(QStringLiteral("暂停")), "按钮_暂停摄像头");
    closeCamera_ = named(new QPushButton(QStringLiteral("关闭")), "按钮_关闭摄像头");
    auto* buttons = new QHBoxLayout;
    // Three buttons side by side in the narrow property window.
    for (QPushButton* b : {openCamera_, pauseCamera_, closeCamera_}) b->setMinimumWidth(40);
    buttons->addWidget(openCamera_);
    buttons->addWidget(pauseCamera_);
    buttons->addWidget(closeCamera_);
    column->addLayout(buttons);
    auto* form = new QFormLayout;
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    refreshInterval_ = named(new QLineEdit(QStringLiteral("50")), "编辑框1");
    form->addRow(QStringLiteral("刷新间隔："), refreshInterval_);
    column->addLayout(form);
    autoRefresh_ = named(new QCheckBox(QStringLiteral("自动刷新")), "选择框_自动刷新");
    // A live picture is what the group is for.
    autoRefresh_->setChecked(true);
    column->addWidget(autoRefresh_);

    connect(openCamera_, &QPushButton::clicked, this, [this] {
        // Interval and check box are read at the press, so a later edit of the interval reaches
        // the camera with the next press of this button.
        camera_->openCamera(refreshInterval_->text().toStdString(), autoRefresh_->isChecked());
        showCameraState();
    });
    connect(pauseCamera_, &QPushButton::clicked, this, [this] {
        camera_->pauseCamera();
        showCameraState();
    });
    connect(closeCamera_, &QPushButton::clicked, this, [this] {
        camera_->closeCamera();
        showCameraState();
    });
    // clicked is emitted for the user's clicks but not for setChecked, so checking the box from
    // code does not reach the controller.
    connect(autoRefresh_, &QCheckBox::clicked, this, [this](bool on) { camera_->setAutoRefresh(on); });
    return box;
}

// Copies the controller's view into the three buttons. Nothing here calls it when the camera state
// changes by itself, so code that changes that state has to call it afterwards, as the button
// handlers do.
void RecordingTab::showCameraState()
{
    const CameraView& v = camera_->view();
    openCamera_->setEnabled(v.openEnabled);
    pauseCamera_->setEnabled(v.pauseEnabled);
    closeCamera_->setEnabled(v.closeEnabled);
    pauseCamera_->setText(v.pauseShowsContinue ? QStringLiteral("继续") : QStringLiteral("暂停"));
}

// Reads the widgets afresh on every call, so the result holds the values of that moment. The texts
// are passed on unparsed; turning them into numbers is left to the receiver.
RecorderOptions RecordingTab::recorderOptions()
{
    RecorderOptions o;
    if (window_->isChecked()) o.target = CaptureTarget::Window;
    else if (region_->isChecked()) o.target = CaptureTarget::Region;
    else if (cameraTarget_->isChecked()) o.target = CaptureTarget::Camera;
    else o.target = CaptureTarget::FullScreen;
    o.clientArea = clientArea_->isChecked();
    o.jpeg = format_->currentIndex() == 1;
    o.previewWhileRecording = previewWhileRecording_->isChecked();
    o.recordSound = recordSound_->isChecked();
    o.minimize = minimize_->isChecked();
    o.frameLimitText = frameLimit_->text().toStdString();
    // Without a source for the rate text, "3" is used, which as a rate means a period of 1000 / 3,
    // about 333 ms.
    o.frameRateText = frameRateText_ ? frameRateText_().toStdString() : std::string("3");
    return o;
}

// The caption is set here rather than in the click handler, so it follows the reported state and
// not the press.
void RecordingTab::recordingChanged(bool recording)
{
    recordButton_->setText(recording ? QStringLiteral("停止") : QStringLiteral("录制"));
}

// Checking one button unchecks the others through their exclusive group, so the next
// recorderOptions call reports this target.
void RecordingTab::targetChosen(CaptureTarget target)
{
    switch (target) {
    case CaptureTarget::FullScreen: fullScreen_->setChecked(true); break;
    case CaptureTarget::Window: window_->setChecked(true); break;
    case CaptureTarget::Region: region_->setChecked(true); break;
    case CaptureTarget::Camera: cameraTarget_->setChecked(true); break;
    }
}

QWidget* RecordingTab::mainWindow()
{
    // The tab sits in the property window, a tool window the main window
    // owns.
    QWidget* top = window();
    // The owner may itself be a child widget, hence the second window() call. Without an owner,
    // the tab's own window is taken as the main window.
    if (QWidget* owner = top->parentWidget()) return owner->window();
    return top;
}

void RecordingTab::minimizeMainWindow() { mainWindow()->showMinimized(); }

void RecordingTab::restoreMainWindow()
{
    QWidget* main = mainWindow();
    // showNormal would also end a maximized state, so a window that is not minimized is left as it
    // is.
    if (main->isMinimized()) main->showNormal();
}

// Decodes the stored file bytes and shows them in a separate window that is created on first use
// and then reused. Empty or undecodable bytes leave an earlier preview as it was.
void RecordingTab::showPreview(const Bytes& storedPicture)
{
    if (storedPicture.empty()) return;
    const cv::Mat decoded = toBgra(decodeImage(storedPicture.data(), storedPicture.size()));
    if (decoded.empty()) return;
    // The QImage borrows the pixels of decoded, which therefore has to outlive it. The step is
    // passed because rows may be longer than their visible pixels.
    const QImage image(decoded.data, decoded.cols, decoded.rows, static_cast<int>(decoded.step),
                       QImage::Format_ARGB32);
    if (!preview_) {
        preview_ = new QLabel(this, Qt::Window);
        preview_->setObjectName(QStringLiteral("预览图像"));
        preview_->setWindowTitle(QStringLiteral("预览图像"));
    }
    QPixmap picture = QPixmap::fromImage(image.copy());
    preview_->setPixmap(picture);
    // The whole picture, even when larger than adjustSize would allow.
    preview_->resize(image.size());
    // Shown before it is placed, because placePreview measures the window's frame, and a window
    // that was never shown has none to measure.
    preview_->show();
    placePreview(picture);
}

// Beside the window this tab is in, on the side with more room and inside
// the screen, never over the tab: the user is about to press "录制" there.
// A picture wider or taller than that room is shown smaller.
void RecordingTab::placePreview(const QPixmap& picture)
{
    const QScreen* s = window()->screen();
    if (!s) return;
    constexpr int kGap = 8;
    const QRect anchor = window()->frameGeometry();
    const QRect area = s->availableGeometry();
    // The title bar and borders, which the picture cannot use; they are subtracted from the room
    // and added again for the final position.
    const QSize decoration = preview_->frameGeometry().size() - preview_->size();
    const int leftRoom = roomBeside(anchor, area, Side::Left, kGap);
    const int rightRoom = roomBeside(anchor, area, Side::Right, kGap);
    // Equal room on both sides goes to the right.
    const Side side = rightRoom >= leftRoom ? Side::Right : Side::Left;
    const QSize room(std::max(side == Side::Right ? rightRoom : leftRoom, 1) - decoration.width(),
                     area.height() - decoration.height());
    // With a room of 390 x 1020, a picture of 1920 x 1080 is too wide and becomes 390 x 219.
    // Subtracting the decoration can leave a room of zero or less, so expandedTo keeps the scaling
    // target at 1 x 1 or more.
    if (picture.width() > room.width() || picture.height() > room.height()) {
        const QPixmap smaller =
            picture.scaled(room.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        preview_->setPixmap(smaller);
        preview_->resize(smaller.size());
    }
    // move sets the corner of the frame, so the size passed includes the decoration. It is read
    // here, after a possible resize to the smaller picture.
    preview_->move(besideOn(anchor, preview_->size() + decoration, area, side, kGap));
}

// Only starts the sequence: the wait returns to the event loop, which lets the minimizing take
// effect before the screen is grabbed. The timer is tied to the tab and does not fire once the tab
// is gone.
void RecordingTab::selectRegion()
{
    minimizeMainWindow();
    // The overlay freezes the screen once the main window is out of it.
    QTimer::singleShot(kMinimizeWaitMs, this, [this] { regionOverlay(); });
}

void RecordingTab::regionOverlay()
{
    // The screen is grabbed before the overlay opens, so the overlay itself is not in the picture
    // the user draws on.
    const RegionOverlayResult r = runRegionOverlay(grabWholeScreen(), fromColorRef(kFrameRed),
                                                   fromColorRef(kInfoFrameBlack), fromColorRef(kInfoTextGreen));
    if (!r.accepted) return;
    // Restored before the region is checked, so the main window comes back even when regionChosen
    // refuses the rectangle.
    restoreMainWindow();
    if (!recorder_->regionChosen(r.left, r.top, r.right, r.bottom)) return;
    QTimer::singleShot(kRegionPreviewWaitMs, this, [this] {
        // The capture has to come first, as the preview shows the stored picture from the
        // recorder's state; if that is empty, showPreview does nothing.
        recorder_->captureStep();
        showPreview(recorder_->state().storedPicture);
    });
}

}  // namespace tphcq
