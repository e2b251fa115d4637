/*
 * Lets the user choose a video and how to scale it, then loads its frames into the editor while
 * the dialog keeps painting. okClicked() turns the controls into options, starts a VideoImport and
 * the timer poll_; each tick refreshes the count and, once the import has finished, records it and
 * accepts the dialog. import_ doubles as the "loading now" flag: okClicked() sets it,
 * finishImport() empties it, and the handlers test it before acting. Closing during a load goes
 * through reject(), which cancels first and then shares finishImport() with the normal end.
 */
#include "import/widgets/open_video_window.h"

#include "editor/editor.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <initializer_list>

namespace tphcq {

namespace {

// Often enough for the count to run smoothly, rarely enough to cost nothing.
constexpr int kPollMs = 50;

}  // namespace

OpenVideoWindow::OpenVideoWindow(Editor& editor, QWidget* parent) : QDialog(parent), editor_(editor)
{
    setObjectName(QStringLiteral("OpenVideoWindow"));
    setWindowTitle(QStringLiteral("打开视频"));
    // Nothing else of the editor takes input while the window is open, so
    // the canvas and the frames stay as the import found them.
    setModal(true);
    auto* layout = new QVBoxLayout(this);

    auto* pathLine = new QHBoxLayout;
    auto* pathLabel = new QLabel(QStringLiteral("视频路径："), this);
    path_ = new QLineEdit(this);
    path_->setObjectName(QStringLiteral("编辑框_文件名"));
    path_->setMinimumWidth(280);
    pathLabel->setBuddy(path_);
    browse_ = new QPushButton(QStringLiteral("浏览"), this);
    // QDialog clicks an auto-default button on Enter. With this off here and for the two buttons
    // below, Enter in the path box starts nothing.
    browse_->setAutoDefault(false);
    pathLine->addWidget(pathLabel);
    pathLine->addWidget(path_, 1);
    pathLine->addWidget(browse_);
    layout->addLayout(pathLine);

    // Radio buttons with the same parent exclude one another, so the group box keeps exactly one
    // scale mode checked.
    auto* group = new QGroupBox(QStringLiteral("缩放方式"), this);
    auto* groupLayout = new QHBoxLayout(group);
    keep_ = new QRadioButton(QStringLiteral("不缩放"), group);
    fitCanvas_ = new QRadioButton(QStringLiteral("适应画板"), group);
    fitVideo_ = new QRadioButton(QStringLiteral("适应视频"), group);
    groupLayout->addWidget(keep_);
    groupLayout->addWidget(fitCanvas_);
    groupLayout->addWidget(fitVideo_);
    keep_->setChecked(true);
    layout->addWidget(group);

    auto* boxes = new QHBoxLayout;
    adjustFrames_ = new QCheckBox(QStringLiteral("调整帧数"), this);
    clearExisting_ = new QCheckBox(QStringLiteral("清理原有"), this);
    boxes->addWidget(adjustFrames_);
    boxes->addWidget(clearExisting_);
    boxes->addStretch(1);
    layout->addLayout(boxes);

    auto* bottom = new QHBoxLayout;
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("标签2"));
    status_->setMinimumWidth(160);
    ok_ = new QPushButton(QStringLiteral("确定"), this);
    cancel_ = new QPushButton(QStringLiteral("取消"), this);
    ok_->setAutoDefault(false);
    cancel_->setAutoDefault(false);
    bottom->addWidget(status_, 1);
    bottom->addWidget(ok_);
    bottom->addWidget(cancel_);
    layout->addLayout(bottom);

    connect(browse_, &QPushButton::clicked, this, &OpenVideoWindow::browseClicked);
    connect(ok_, &QPushButton::clicked, this, &OpenVideoWindow::okClicked);
    connect(cancel_, &QPushButton::clicked, this, &OpenVideoWindow::cancelClicked);
    // Only the interval is set here; okClicked() starts the timer, so an idle window has no ticks.
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, &OpenVideoWindow::poll);
}

OpenVideoWindow::~OpenVideoWindow()
{
    poll_.stop();
    // Torn down without "取消": the loading stops and nothing is recorded.
    if (import_) import_->cancel();
}

QRadioButton* OpenVideoWindow::scaleButton(VideoScaleMode mode) const
{
    switch (mode) {
    case VideoScaleMode::Keep: return keep_;
    case VideoScaleMode::FitCanvas: return fitCanvas_;
    case VideoScaleMode::FitVideo: return fitVideo_;
    }
    // Only a value outside the three modes gets here; the answer is then the button that is
    // checked at first.
    return keep_;
}

VideoImportOptions OpenVideoWindow::chosenOptions() const
{
    VideoImportOptions options;
    options.path = path_->text().toStdString();
    options.scale = fitVideo_->isChecked()    ? VideoScaleMode::FitVideo
                    : fitCanvas_->isChecked() ? VideoScaleMode::FitCanvas
                                              : VideoScaleMode::Keep;
    options.adjustFrames = adjustFrames_->isChecked();
    options.clearExisting = clearExisting_->isChecked();
    return options;
}

void OpenVideoWindow::browseClicked()
{
    if (import_) return;
    const std::string path = browseVideo(editor_);
    // An empty path leaves the text in the box as it was.
    if (!path.empty()) path_->setText(QString::fromStdString(path));
}

void OpenVideoWindow::okClicked()
{
    if (import_) return;
    import_ = VideoImport::start(editor_, chosenOptions());
    // No import means that loading did not start: the window stays open with its options enabled,
    // so another path can be tried.
    if (!import_) return;
    // cancel_ is left enabled, since it is the way to stop a running load.
    ok_->setEnabled(false);
    ok_->setText(QStringLiteral("处理中……"));
    setOptionsEnabled(false);
    // Shows the count at once instead of after the first tick.
    showLoaded();
    poll_.start();
}

void OpenVideoWindow::setOptionsEnabled(bool enabled)
{
    for (QWidget* w : std::initializer_list<QWidget*>{path_, browse_, keep_, fitCanvas_, fitVideo_, adjustFrames_,
                                                      clearExisting_})
        w->setEnabled(enabled);
}

void OpenVideoWindow::showLoaded()
{
    if (import_) status_->setText(QString::fromStdString(loadedFramesText(import_->loaded(), import_->total())));
}

void OpenVideoWindow::poll()
{
    if (!import_) return;
    showLoaded();
    if (import_->finished()) {
        // import_ is emptied before accept() ends the dialog, so whoever reacts to that finds
        // importing() false.
        finishImport();
        accept();
    }
}

// Serves the finished and the cancelled import alike. Closing is left to the callers: poll()
// accepts, reject() goes on to QDialog::reject().
void OpenVideoWindow::finishImport()
{
    poll_.stop();
    // Taken out of import_ first, so a poll() or reject() reached while finish() runs finds no
    // import and can't finish it twice. The local keeps the object alive for the last count below
    // and destroys it on return.
    std::unique_ptr<VideoImport> import = std::move(import_);
    import->finish();
    status_->setText(QString::fromStdString(loadedFramesText(import->loaded(), import->total())));
    ok_->setText(QStringLiteral("确定"));
    ok_->setEnabled(true);
    setOptionsEnabled(true);
}

// Escape and the window's close button reach reject() through QDialog, so all these ways out stop
// a load alike.
void OpenVideoWindow::cancelClicked() { reject(); }

void OpenVideoWindow::reject()
{
    // Closing while frames load stops the loading; what was loaded stays,
    // as one step.
    if (import_) {
        // Must come before finishImport(), which leaves import_ empty.
        import_->cancel();
        finishImport();
    }
    QDialog::reject();
}

}  // namespace tphcq
