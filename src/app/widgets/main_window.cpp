#include "app/widgets/main_window.h"

#include "animation/frame_commands.h"
#include "animation/frame_list.h"
#include "animation/playback_commands.h"
#include "animation/widgets/timeline_area.h"
#include "app/help.h"
#include "app/widgets/about_dialog.h"
#include "app/widgets/settings_dialog.h"
#include "drafts/draft_commands.h"
#include "drafts/draft_document.h"
#include "editing/editing_commands.h"
#include "editing/element_commands.h"
#include "editing/select_commands.h"
#include "editing/tool_commands.h"
#include "editing/widgets/canvas_size_grips.h"
#include "editing/widgets/canvas_widget.h"
#include "export/composite_commands.h"
#include "export/export_commands.h"
#include "export/widgets/export_window.h"
#include "import/picture_commands.h"
#include "import/widgets/new_element_window.h"
#include "imaging/image_drawing.h"
#include "import/widgets/open_video_window.h"
#include "platform/widgets/qt_values.h"
#include "platform/widgets/window_placement.h"
#include "properties/widgets/property_window.h"
#include "tools/background_removal_commands.h"
#include "tools/widgets/background_removal_window.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QStatusBar>
#include <QThread>

namespace tphcq {

namespace {

constexpr int kDesignLeft = 50;
constexpr int kDesignTop = 50;
constexpr int kDesignWidth = 992;
constexpr int kDesignHeight = 741;

}  // namespace

MainWindow::MainWindow(Editor& editor, QWidget* parent) : QMainWindow(parent), editor_(editor)
{
    setObjectName(QStringLiteral("MainWindow"));
    menus_ = buildMainMenus(*this);
    // The property window comes first: making the canvas writes its size
    // into the window's boxes.
    propertyWindow_ = new PropertyWindow(editor_, this);
    buildClientArea();
    buildStatusBar();
    connectCommands();

    resize(kDesignWidth, kDesignHeight);
    int left = kDesignLeft;
    // Keep the property window, which sits to the left, on the screen.
    if (const QScreen* s = screen()) {
        const QRect avail = s->availableGeometry();
        const int room = propertyWindow_->frameGeometry().width();
        if (left - room < avail.left() && avail.left() + room + kDesignWidth <= avail.right() + 1)
            left = avail.left() + room;
    }
    move(left, kDesignTop);

    // From here on the editor shows itself here; what it holds already is
    // shown once.
    editor_.attachView(*this);
    menus_.onionSkin->setChecked(editor_.editing().onionSkin);
    documentChanged();
    selectionChanged();
    editor_.refresh();
    playbackChanged();
    savedStateChanged();
}

void MainWindow::terminate()
{
    terminating_ = true;
    close();
}

void MainWindow::savedStateChanged()
{
    setWindowTitle(QString::fromStdString(windowCaption(editor_.draftPath(), editor_.modified())));
}

MainWindow::~MainWindow() { finish(); }

void MainWindow::finish()
{
    if (finished_) return;
    finished_ = true;
    emit finished(terminating_);
}

void MainWindow::buildClientArea()
{
    client_ = new QWidget(this);
    setCentralWidget(client_);
    canvasView_ = new QScrollArea(client_);
    canvasView_->setObjectName(QStringLiteral("画板视图"));
    canvasView_->setWidgetResizable(false);
    canvasView_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    canvasView_->setFrameShape(QFrame::NoFrame);
    canvas_ = new CanvasWidget;
    canvasView_->setWidget(canvas_);
    sizeGrips_ = new CanvasSizeGrips(canvasView_->viewport(), canvas_);
    canvasView_->viewport()->installEventFilter(this);
    connect(sizeGrips_, &CanvasSizeGrips::dragged, this,
            [this](int width, int height) { propertyWindow_->showCanvasSize(width, height); });
    connect(sizeGrips_, &CanvasSizeGrips::released, this,
            [this](int width, int height) { releaseCanvasGrips(editor_, width, height); });
    timeline_ = new TimelineArea(editor_, client_);
    client_->installEventFilter(this);

    connect(canvas_, &CanvasWidget::rightReleased, this,
            [this](const QPoint& at) { menus_.editMenu->popup(at); });
    auto point = [](const QPoint& at) { return Point{at.x(), at.y()}; };
    connect(canvas_, &CanvasWidget::leftPressed, this, [this, point](const QPoint& at) {
        canvas_->setCursorShape(canvasPress(editor_, point(at)));
        // A picked colour shows on the background removal tool's sliders.
        if (editor_.interaction().pickingColour && removalWindow_) removalWindow_->showPickedRange();
    });
    connect(canvas_, &CanvasWidget::pointerMoved, this, [this, point](const QPoint& at, bool shift) {
        canvas_->setCursorShape(canvasMove(editor_, point(at), shift));
    });
    connect(canvas_, &CanvasWidget::deletePressed, this, [this] { deleteSelected(editor_); });
    connect(canvas_, &CanvasWidget::textCommitted, this,
            [this](const QString& text) { commitText(editor_, text.toStdString()); });
    connect(canvas_, &CanvasWidget::leftReleased, this,
            [this, point](const QPoint& at) { canvas_->setCursorShape(canvasRelease(editor_, point(at))); });
    connect(timeline_->strip(), &StripSurface::rightReleased, this,
            [this](const QPoint& at) { menus_.animationMenu->popup(at); });
}

void MainWindow::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("状态条1"));
    bar->setSizeGripEnabled(true);
    static const char* const designTexts[3] = {"当前帧：", "选中帧：", ""};
    for (int i = 0; i < 3; ++i) {
        auto* part = new QLabel(QString::fromUtf8(designTexts[i]));
        part->setMinimumWidth(i == 2 ? 200 : 120);
        bar->addWidget(part, i == 2 ? 1 : 0);
        statusParts_[static_cast<std::size_t>(i)] = part;
    }
}

QString MainWindow::statusText(int part) const
{
    if (part < 0 || part >= 3) return {};
    return statusParts_[static_cast<std::size_t>(part)]->text();
}

void MainWindow::setStatusText(int part, const QString& text)
{
    if (part < 0 || part >= 3) return;
    statusParts_[static_cast<std::size_t>(part)]->setText(text);
}

void MainWindow::connectCommands()
{
    const MainMenus& m = menus_;
    connect(m.openBackground, &QAction::triggered, this, [this] { openBackground(editor_); });
    connect(m.addPicture, &QAction::triggered, this, [this] { addPicture(editor_); });
    connect(m.saveComposite, &QAction::triggered, this, [this] { saveComposite(editor_); });
    connect(m.makeAnimation, &QAction::triggered, this, &MainWindow::makeAnimation);
    connect(m.addPictures, &QAction::triggered, this, &MainWindow::addPictures);
    connect(m.openVideo, &QAction::triggered, this, &MainWindow::openVideo);
    connect(m.removeBackground, &QAction::triggered, this, &MainWindow::openBackgroundRemoval);
    connect(m.saveDraft, &QAction::triggered, this, [this] { saveDraft(editor_); });
    connect(m.openDraft, &QAction::triggered, this, [this] { openDraft(editor_); });
    connect(m.quit, &QAction::triggered, this, &QWidget::close);
    connect(m.systemSettings, &QAction::triggered, this, &MainWindow::openSettings);
    connect(m.propertyPanel, &QAction::triggered, this, &MainWindow::togglePropertyWindow);
    connect(m.about, &QAction::triggered, this, &MainWindow::openAbout);
    connect(m.helpDocument, &QAction::triggered, this, [this] { openHelp(editor_); });
    connect(m.toolGroup, &QActionGroup::triggered, this,
            [this](QAction* a) { canvas_->setCursorShape(chooseTool(editor_, a->data().toInt())); });
    connect(m.undo, &QAction::triggered, this, &MainWindow::undo);
    connect(m.deleteElement, &QAction::triggered, this, [this] { deleteSelected(editor_); });
    connect(m.deleteButton, &QAction::triggered, this, [this] { deleteSelected(editor_); });
    connect(m.raiseLayer, &QAction::triggered, this, [this] { raiseSelected(editor_); });
    connect(m.lowerLayer, &QAction::triggered, this, [this] { lowerSelected(editor_); });
    connect(m.clearDocument, &QAction::triggered, this, [this] { clearDocument(editor_); });
    connect(m.clearButton, &QAction::triggered, this, [this] { clearDocument(editor_); });
    connect(m.redo, &QAction::triggered, this, &MainWindow::redo);
    connect(m.addFrame, &QAction::triggered, this, [this] { addFrame(editor_); });
    connect(m.addFrames, &QAction::triggered, this, [this] { addFrames(editor_); });
    connect(m.insertFrame, &QAction::triggered, this, [this] { insertFrameAtCurrent(editor_); });
    connect(m.duplicateFrame, &QAction::triggered, this, [this] { duplicateCurrentFrame(editor_); });
    connect(m.deleteFrames, &QAction::triggered, this, [this] { deleteSelectedFrames(editor_); });
    connect(m.deleteAllFrames, &QAction::triggered, this, [this] { deleteAllFrames(editor_); });
    connect(m.motionTween, &QAction::triggered, this, [this] { createMotionTween(editor_); });
    connect(m.sizeTween, &QAction::triggered, this, [this] { createSizeTween(editor_); });
    connect(m.onionSkin, &QAction::toggled, this, [this](bool on) { editor_.setOnionSkin(on); });
    connect(m.playButton, &QAction::triggered, this, [this] { playButton(editor_); });
    connect(m.stopButton, &QAction::triggered, this, [this] { editor_.stopPlayback(); });
    connect(m.pauseButton, &QAction::triggered, this, [this] { pausePlayback(editor_); });
    // A window closed by its own button is hidden; the menu item follows, so
    // one click brings it back.
    connect(propertyWindow_, &PropertyWindow::closedByUser, this,
            [this] { menus_.propertyPanel->setChecked(false); });
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == client_ && event->type() == QEvent::Resize) layoutClient();
    // A click on the free area around the canvas shows or hides the handles.
    if (watched == canvasView_->viewport() && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        sizeGrips_->toggle();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::layoutClient()
{
    const int width = client_->width();
    const int height = client_->height();
    const int stripHeight = timeline_->areaHeight();
    // The timeline stays at the bottom; the canvas keeps its size and place
    // at the top-left and scrolls when the window is smaller than it.
    canvasView_->setGeometry(0, 0, width, std::max(height - stripHeight, 0));
    timeline_->move(1, std::max(height - stripHeight, 0));
    timeline_->fitToClientWidth(width);
}

void MainWindow::placePropertyWindow()
{
    const QRect main = frameGeometry();
    const int width = propertyWindow_->frameGeometry().width();
    // As tall as the main window, so the format tab shows whole beside it;
    // on a small screen it still fits the screen and scrolls.
    const int decoration = propertyWindow_->frameGeometry().height() - propertyWindow_->height();
    int height = main.height() - decoration;
    const QScreen* s = screen();
    if (s) height = std::min(height, s->availableGeometry().height() - decoration);
    height = std::max(height, 100);
    propertyWindow_->resize(propertyWindow_->width(), height);
    if (!s) {
        propertyWindow_->move(main.left() - width, main.top());
        return;
    }
    // Beside the main window, to the left as the design has it, or to the
    // right where the left has no room; a main window that fills the screen
    // leaves neither, and the window then lies over its right edge rather
    // than off the screen where nobody could reach it.
    const QRect area = s->availableGeometry();
    const QSize frame(width, height + decoration);
    const std::optional<QPoint> beside = besideWithRoom(main, frame, area, Side::Left);
    propertyWindow_->move(beside ? *beside
                                 : keptInside(QPoint(main.left() + main.width() - width, main.top()), frame, area));
}

void MainWindow::togglePropertyWindow()
{
    // The action checks itself when triggered: its state before the click
    // decides.
    QAction* item = menus_.propertyPanel;
    const bool wasChecked = !item->isChecked();
    if (wasChecked) {
        propertyWindow_->hide();
        item->setChecked(false);
        return;
    }
    item->setChecked(true);
    // Shown first: only a window on screen knows the width of its frame.
    propertyWindow_->show();
    placePropertyWindow();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    propertyWindow_->show();
    placePropertyWindow();
    menus_.propertyPanel->setChecked(true);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!terminating_ && !finished_ && !settleUnsavedWork(editor_)) {
        event->ignore();
        return;
    }
    propertyWindow_->hide();
    finish();
    event->accept();
}

void MainWindow::makeAnimation()
{
    editor_.stopPlaybackBeforeChange();
    if (!openExport(editor_)) return;
    ExportWindow window(editor_, exportChoices_, this);
    window.exec();
}

void MainWindow::addPictures()
{
    // The elements go into the frames as they are now.
    editor_.stopPlaybackBeforeChange();
    NewElementWindow window(editor_, this);
    window.exec();
}

void MainWindow::openVideo()
{
    editor_.stopPlaybackBeforeChange();
    OpenVideoWindow window(editor_, this);
    window.exec();
}

void MainWindow::openBackgroundRemoval()
{
    if (!tphcq::openBackgroundRemoval(editor_)) return;
    // One tool window, kept for the next time with its values.
    if (!removalWindow_) removalWindow_ = new BackgroundRemovalWindow(editor_, canvas_, this);
    removalWindow_->show();
    removalWindow_->raise();
    removalWindow_->activateWindow();
}

void MainWindow::undo()
{
    const std::string label = editor_.history().undoLabel();
    if (editor_.undo()) setStatusText(2, QString::fromStdString("撤销：" + label));
}

void MainWindow::redo()
{
    const std::string label = editor_.history().redoLabel();
    if (editor_.redo()) setStatusText(2, QString::fromStdString("重做：" + label));
}

void MainWindow::updateUndoItems()
{
    const DocumentHistory& history = editor_.history();
    menus_.undo->setEnabled(history.canUndo());
    menus_.redo->setEnabled(history.canRedo());
    // The item keeps its caption; what it would take back shows as its tip.
    menus_.undo->setStatusTip(history.canUndo() ? QString::fromStdString("撤销：" + history.undoLabel()) : QString());
    menus_.redo->setStatusTip(history.canRedo() ? QString::fromStdString("重做：" + history.redoLabel()) : QString());
}

void MainWindow::openSettings()
{
    SettingsDialog dialog(editor_, this);
    if (dialog.exec() == QDialog::Accepted) emit settingsChanged();
}

void MainWindow::openAbout()
{
    AboutDialog dialog(this);
    dialog.exec();
}

void MainWindow::showCanvas(const cv::Mat& canvasImage, std::uint64_t sequence)
{
    QImage image = toQImage(canvasImage);
    auto show = [this, image, sequence] {
        // A background render that finishes after a later one is stale.
        if (sequence != 0 && sequence < shownSequence_) return;
        shownSequence_ = std::max(shownSequence_, sequence);
        canvas_->setImage(image);
    };
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, show, Qt::QueuedConnection);
        return;
    }
    show();
}

void MainWindow::showTextBox(int left, int top, int width, int height)
{
    QPlainTextEdit* box = canvas_->textBox();
    textStyleChanged();
    box->setGeometry(left, top, std::max(width, 1), std::max(height, 1));
    box->show();
    box->setFocus();
}

void MainWindow::textStyleChanged()
{
    const FormatSettings& f = editor_.format();
    QPlainTextEdit* box = canvas_->textBox();
    QFont font = box->font();
    // A size of 0 is drawn at 14, as the element will be.
    font.setPixelSize(f.fontSize > 0 ? f.fontSize : 14);
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    box->setFont(font);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Text, toQColor(f.fontColour));
    box->setPalette(palette);
}

void MainWindow::hideTextBox(bool clear)
{
    QPlainTextEdit* box = canvas_->textBox();
    box->hide();
    if (clear) box->clear();
}

void MainWindow::selectionChanged() { propertyWindow_->selectionChanged(); }

void MainWindow::showStatus(int part, const std::string& text) { setStatusText(part, QString::fromStdString(text)); }

// The frame parts of the status bar say what is true now: after every
// change, undo, redo and strip selection. While playback runs part 0 follows
// the frame shown and part 1 is playback's progress, which stays when it
// ends until the next change; a recording writes its count into part 0
// after each picture it adds.
void MainWindow::showFrameStatus()
{
    setStatusText(0, QString::fromStdString(currentFrameText(editor_.editing().currentFrame, editor_.frameCount())));
    if (editor_.playing()) return;
    setStatusText(1, QString::fromStdString(selectedFramesText(editor_.strip(), editor_.frameCount())));
}

void MainWindow::stripChanged()
{
    showFrameStatus();
    timeline_->strip()->redrawStrip();
    // The grid shows the current frame's values.
    if (!editor_.playing()) propertyWindow_->selectionChanged();
}

void MainWindow::playbackChanged()
{
    const PlaybackButtons b = playbackButtons(editor_.playback().mode);
    menus_.playButton->setEnabled(b.play);
    menus_.stopButton->setEnabled(b.stop);
    menus_.pauseButton->setEnabled(b.pause);
    // The strip and its menu wait while the animation plays.
    timeline_->strip()->setEnabled(!editor_.playing());
}

void MainWindow::documentChanged()
{
    const Document& doc = editor_.document();
    canvas_->setCanvasSize(doc.canvas.width, doc.canvas.height);
    if (sizeGrips_->shown()) sizeGrips_->place();
    propertyWindow_->showDocument(doc);
    timeline_->framesChanged();
    showFrameStatus();
    updateUndoItems();
    savedStateChanged();
}

}  // namespace tphcq
