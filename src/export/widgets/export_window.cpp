/*
 * Lets the user pick a format and its options, then runs one export at a time on the snapshot
 * taken at construction. saveClicked gathers the choices and starts a job; a timer then drives
 * poll, which shows stage and progress until the job has finished and finishExport reports the
 * result. The frames one job composed are handed to the next, which fits because the snapshot
 * stays the same for the window's life. Cancelling goes through reject, which stops a running job
 * before the dialog closes.
 */
#include "export/widgets/export_window.h"

#include "editor/editor.h"
#include "export/export_commands.h"
#include "export/export_encoding.h"
#include "platform/files.h"
#include "platform/ui.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tphcq {

namespace {

// The five formats of old, then the animated pictures users ask for next.
constexpr std::size_t kFormatCount = std::size(kExportFormats);
// Captions run parallel to kExportFormats: index i picks the caption, the button in formats_ and
// the format, so the two lists must keep the same order.
const char* const kFormatCaptions[kFormatCount] = {"GIF格式", "SWF格式",  "AVI格式", "MP4格式",
                                                   "EXE格式", "WEBP格式", "APNG格式"};
constexpr int kPollMs = 100;

}  // namespace

ExportWindow::ExportWindow(Editor& editor, ExportChoices& choices, QWidget* parent)
    : QDialog(parent), editor_(editor), choices_(choices), snapshot_(editor.snapshot())
{
    setObjectName(QStringLiteral("ExportWindow"));
    setWindowTitle(QStringLiteral("生成动画"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("选择文件格式"), this);
    auto* groupLayout = new QHBoxLayout(group);
    for (std::size_t i = 0; i < kFormatCount; ++i) {
        QRadioButton* b = new QRadioButton(QString::fromUtf8(kFormatCaptions[i]), group);
        groupLayout->addWidget(b);
        formats_[i] = b;
        // The animated pictures carry no sound; every other format may.
        connect(b, &QRadioButton::toggled, this, [this, i](bool on) {
            // A change of format toggles two buttons, one off and one on; only the one switched on
            // sets the state of the sound box and the GIF options.
            if (!on) return;
            sound_->setEnabled(formatHasSound(kExportFormats[i]));
            gifGroup_->setVisible(kExportFormats[i] == ExportFormat::Gif);
        });
    }
    layout->addWidget(group);

    const GifOptions gifDefaults;
    gifGroup_ = new QGroupBox(QStringLiteral("GIF选项"), this);
    auto* gifLayout = new QGridLayout(gifGroup_);
    gifColours_ = new QSpinBox(gifGroup_);
    gifColours_->setRange(kGifMinColours, kGifMaxColours);
    gifColours_->setValue(gifDefaults.colours);
    gifColours_->setSuffix(QStringLiteral(" 色"));
    gifColours_->setAccessibleName(QStringLiteral("颜色数"));
    gifDither_ = new QCheckBox(QStringLiteral("抖动"), gifGroup_);
    gifDither_->setChecked(gifDefaults.dither);
    gifDither_->setToolTip(QStringLiteral("用相邻像素混出调色板里没有的颜色：渐变更平滑，文件略大"));
    // Radio buttons exclude each other within one parent, so this pair in gifGroup_ does not
    // disturb the chosen format, whose buttons belong to the other group.
    gifForever_ = new QRadioButton(QStringLiteral("一直循环"), gifGroup_);
    gifTimes_ = new QRadioButton(QStringLiteral("播放"), gifGroup_);
    gifPlays_ = new QSpinBox(gifGroup_);
    gifPlays_->setRange(1, kGifMaxPlays);
    gifPlays_->setValue(1);
    gifPlays_->setSuffix(QStringLiteral(" 次"));
    gifPlays_->setAccessibleName(QStringLiteral("播放次数"));
    gifForever_->setChecked(true);
    // gifTimes_ has not been toggled yet, so no signal has set this state and it is set by hand.
    // Later changes go through the connection below.
    gifPlays_->setEnabled(false);
    connect(gifTimes_, &QRadioButton::toggled, gifPlays_, &QSpinBox::setEnabled);
    gifLimit_ = new QCheckBox(QStringLiteral("不超过"), gifGroup_);
    gifMegabytes_ = new QDoubleSpinBox(gifGroup_);
    // The range starts above 0 because gifOptions uses 0 for "no limit"; a ticked limit can then
    // not be mistaken for none.
    gifMegabytes_->setRange(0.01, kGifMaxMegabytes);
    gifMegabytes_->setDecimals(2);
    gifMegabytes_->setValue(5);
    gifMegabytes_->setSuffix(QStringLiteral(" MB"));
    gifMegabytes_->setAccessibleName(QStringLiteral("大小上限"));
    gifMegabytes_->setEnabled(false);
    gifLimit_->setToolTip(QStringLiteral("文件太大时先减少颜色，再缩小尺寸，直到不超过这个大小（1 MB = 1000000 字节）"));
    connect(gifLimit_, &QCheckBox::toggled, gifMegabytes_, &QDoubleSpinBox::setEnabled);
    gifLayout->addWidget(new QLabel(QStringLiteral("颜色数："), gifGroup_), 0, 0);
    gifLayout->addWidget(gifColours_, 0, 1);
    gifLayout->addWidget(gifDither_, 0, 2);
    gifLayout->addWidget(gifForever_, 1, 0);
    gifLayout->addWidget(gifTimes_, 1, 1);
    gifLayout->addWidget(gifPlays_, 1, 2);
    gifLayout->addWidget(gifLimit_, 2, 0);
    gifLayout->addWidget(gifMegabytes_, 2, 1);
    // Faster animations lose frames in a GIF; said before the save.
    if (gifMergesFrames(snapshot_->frameDurationMs)) {
        auto* rate = new QLabel(QString::fromUtf8(kGifRateNotice), gifGroup_);
        rate->setObjectName(QStringLiteral("gifRateNotice"));
        gifLayout->addWidget(rate, 3, 0, 1, 3);
    }
    layout->addWidget(gifGroup_);
    sound_ = new QCheckBox(QStringLiteral("添加新配音"), this);
    layout->addWidget(sound_);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    layout->addWidget(progress_);
    auto* buttons = new QHBoxLayout;
    save_ = new QPushButton(QStringLiteral("保存(&S)"), this);
    cancel_ = new QPushButton(QStringLiteral("取消(&Q)"), this);
    buttons->addStretch(1);
    buttons->addWidget(save_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    // Checking a button runs the toggled handler, which uses sound_ and gifGroup_, so this must
    // come after both are made. showChoices then moves to the remembered format, and the handler
    // runs again if that is a different one.
    formats_[0]->setChecked(true);
    sound_->setEnabled(false);
    showChoices(choices_);
    connect(save_, &QPushButton::clicked, this, &ExportWindow::saveClicked);
    connect(cancel_, &QPushButton::clicked, this, &ExportWindow::cancelClicked);
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, &ExportWindow::poll);

    // Pictures of an earlier export are not this document's.
    makeFolders(editor_.folders().exportFolder);
    deleteFilesIn(editor_.folders().exportFolder);
}

ExportWindow::~ExportWindow()
{
    // The job must have ended before the folder is emptied, or it could still be working with the
    // files being deleted.
    stopExport();
    composed_.clear();
    deleteFilesIn(editor_.folders().exportFolder);
}

void ExportWindow::showChoices(const ExportChoices& choices)
{
    // A format without a button leaves the first one checked.
    if (QRadioButton* b = formatButton(choices.format)) b->setChecked(true);
    const GifOptions gif = boundedGifOptions(choices.gif);
    gifColours_->setValue(gif.colours);
    gifDither_->setChecked(gif.dither);
    (gif.plays == 0 ? gifForever_ : gifTimes_)->setChecked(true);
    // 0 means forever and lies outside the box's range, which would turn it into 1. The box keeps
    // its number instead, ready for when the user picks a count.
    if (gif.plays > 0) gifPlays_->setValue(gif.plays);
    gifLimit_->setChecked(gif.maxMegabytes > 0);
    // Likewise 0, no limit, would be raised to 0.01; skipping it leaves the suggested 5 MB in the
    // disabled box.
    if (gif.maxMegabytes > 0) gifMegabytes_->setValue(gif.maxMegabytes);
}

QRadioButton* ExportWindow::formatButton(ExportFormat format) const
{
    for (std::size_t i = 0; i < kFormatCount; ++i)
        if (kExportFormats[i] == format) return formats_[i];
    return nullptr;
}

// Reads the controls back into the form showChoices accepts: 0 plays for an endless loop, 0
// megabytes for no limit. The numbers in disabled boxes are ignored, so "5 MB" with the limit
// unticked gives 0.
GifOptions ExportWindow::gifOptions() const
{
    GifOptions o;
    o.colours = gifColours_->value();
    o.dither = gifDither_->isChecked();
    o.plays = gifForever_->isChecked() ? 0 : gifPlays_->value();
    o.maxMegabytes = gifLimit_->isChecked() ? gifMegabytes_->value() : 0;
    return o;
}

ExportFormat ExportWindow::chosenFormat() const
{
    for (std::size_t i = 0; i < kFormatCount; ++i)
        if (formats_[i]->isChecked()) return kExportFormats[i];
    return ExportFormat::Gif;
}

// A finished job counts as idle but stays in job_, so its result can still be read until the next
// save replaces it.
bool ExportWindow::exporting() const { return job_ && !job_->finished(); }

void ExportWindow::saveClicked()
{
    if (exporting()) return;
    Ui& ui = editor_.ui();
    // A single frame does not make an animation, so the user is told before any file dialog opens.
    if (snapshot_->frameCount() <= 1) {
        ui.showMessage("没有可保存的动画", "错误：", MessageIcon::Error);
        return;
    }
    const ExportFormat format = chosenFormat();
    FileDialogRequest request;
    request.filter = formatFilter(format);
    request.defaultExtension = formatExtension(format);
    request.title = "保存";
    if (!choices_.folder.empty()) request.folder = choices_.folder;
    request.fileName = proposedExportName(editor_.draftPath(), format);
    const std::string chosen = ui.saveFile(request);
    if (chosen.empty()) return;
    // The data must match the name: a name ending in another format's
    // extension takes this one's, as the filter promised.
    const std::string output = withFormatExtension(chosen, format);
    // The save dialog dealt with the chosen name. When the extension was changed, say from a.gif
    // to a.mp4, the new name may belong to another file and needs a question of its own.
    if (output != chosen && fileExists(output) &&
        !ui.askYesNo(fileNameOf(output) + " 已存在。\n要替换它吗？", "生成动画"))
        return;
    // Stored only once the output is settled, so a cancelled dialog or a refused replacement
    // leaves the session's choices as they were. choices_ belongs to the caller and outlives this
    // window.
    choices_.format = format;
    choices_.gif = gifOptions();
    choices_.folder = folderOf(output);
    std::string soundPath;
    if (formatHasSound(format) && sound_->isChecked()) {
        FileDialogRequest soundRequest;
        if (format == ExportFormat::Exe) {
            soundRequest.title = "选择声音文件";
            soundRequest.filter = "声音文件(*.mp3;*.wav)|*.mp3;*.wav";
        } else {
            soundRequest.title = "选择声音文件：";
            soundRequest.filter =
                "声音文件(wav;mp3;flv)|*.wav;*.mp3;*.flv|wav文件|*.wav|mp3文件|*.mp3|flv文件|*.flv";
            soundRequest.defaultExtension = "wav";
        }
        // Cancelled: the animation is made without sound.
        soundPath = ui.openFile(soundRequest);
    }
    // Kept in a member because finishExport needs it when it runs from a timer tick, long after
    // this method's locals are gone.
    outputPath_ = output;
    // This destroys the previous job; composed_ is the window's own copy of its frame list and
    // survives.
    job_ = std::make_unique<ExportJob>(snapshot_, editor_.cache(), editor_.shell(), editor_.shellRelay());
    ExportSettings settings = exportSettings(editor_.folders(), format, output, soundPath);
    settings.gif = gifOptions();
    job_->start(std::move(settings), composed_);
    // The options of a GIF under way stay as they were given.
    gifGroup_->setEnabled(false);
    // Off until finishExport; meanwhile poll uses its text to show the stage.
    save_->setEnabled(false);
    progress_->setValue(0);
    poll();
    poll_.start();
}

// Runs on the window's thread and only reads the job's state. Stages other than the two named
// leave the button's text alone, and the end is checked last, so finishExport has the final word
// on text and bar.
void ExportWindow::poll()
{
    if (!job_) return;
    switch (job_->stage()) {
    case ExportStage::Composing: save_->setText(QStringLiteral("合成中……")); break;
    case ExportStage::Encoding: save_->setText(QStringLiteral("保存中……")); break;
    default: break;
    }
    progress_->setValue(job_->progress());
    if (job_->finished()) finishExport();
}

void ExportWindow::finishExport()
{
    // Stopped before any message opens: a dialog runs its own event loop, in which a tick would
    // find the job still finished and enter this method again.
    poll_.stop();
    job_->wait();
    // Taken before the result is looked at, so a save that failed also passes on the frames it
    // reports as composed.
    composed_ = job_->composedFrames();
    save_->setText(QStringLiteral("保存(&S)"));
    save_->setEnabled(true);
    gifGroup_->setEnabled(true);
    const Result& result = job_->result();
    if (!result.ok()) {
        progress_->setValue(0);
        reportExportFailure(editor_, result);
        return;
    }
    // The bar is full while the question says the animation is made.
    progress_->setValue(100);
    // A GIF made smaller to fit its limit says what it gave up.
    const std::string question =
        job_->notice().empty() ? "动画已生成，是否打开？" : job_->notice() + "\n动画已生成，是否打开？";
    const bool open = editor_.ui().askYesNo(question, "生成动画");
    progress_->setValue(0);
    if (open) openWithAssociatedProgram(outputPath_);
}

// Ends the job without reporting a result: with the timer stopped, no tick reaches finishExport.
// It may run twice, from reject and then from the destructor, and does nothing when no save was
// ever started.
void ExportWindow::stopExport()
{
    if (!job_) return;
    poll_.stop();
    // Cancel comes first, since wait alone would hold the window until the whole export was done.
    job_->cancel();
    job_->wait();
}

// Takes the same way out as Esc, which QDialog also sends to reject, so both stop a running
// export.
void ExportWindow::cancelClicked() { reject(); }

void ExportWindow::reject()
{
    // Closing the window while an export runs stops it first; the encoder's
    // partial file goes with it.
    stopExport();
    QDialog::reject();
}

}  // namespace tphcq
