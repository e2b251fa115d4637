/*
 * Takes the user from a silent question to the server through to the restart. UpdateLauncher asks
 * on a worker thread and, when something is found, opens an UpdateWindow, whose button runs the
 * download on a second worker. Each worker leaves its result in a member that the dialog thread
 * reads only after waiting for that worker; cancel flags and the progress counters are what both
 * sides touch meanwhile. Once the replacement script is running, quitRequested travels from the
 * window through the launcher.
 */
#include "update/widgets/update_window.h"

#include "platform/files.h"
#include "platform/ui.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>

namespace tphcq {

namespace {

// A worker still running is told to give up, no longer heard from, and
// waited for; nothing is left behind for the receiver to handle.
void stopWorker(QThread*& worker, CancelFlag& cancel, QObject* receiver)
{
    if (!worker) return;
    // The flag has to be set before waiting, or the wait would last as long as the whole transfer.
    // It blocks the calling thread until the worker notices.
    cancel = true;
    QObject::disconnect(worker, nullptr, receiver, nullptr);
    // A QThread must not be destroyed while it runs, so the wait comes before the delete.
    worker->wait();
    delete worker;
    worker = nullptr;
}

}  // namespace

UpdateWindow::UpdateWindow(UpdateInfo info, UpdaterConfig config, const Ed25519PublicKey& key, Ui& ui,
                           const Settings& settings, QWidget* parent)
    : QDialog(parent), info_(std::move(info)), updater_(std::move(config), key), ui_(ui), settings_(settings)
{
    setObjectName(QStringLiteral("UpdateWindow"));
    setWindowTitle(QString::fromStdString(updater_.config().executableName) + QStringLiteral("--自动更新"));
    setFixedSize(363, 256);

    auto* versionCaption = new QLabel(QStringLiteral("检测到最新版本："), this);
    versionCaption->setGeometry(12, 12, 110, 20);
    version_ = new QLabel(QString::fromStdString(info_.latestVersion), this);
    version_->setObjectName(QStringLiteral("标签_版本"));
    version_->setGeometry(124, 12, 227, 20);
    auto* notesCaption = new QLabel(QStringLiteral("更新内容："), this);
    notesCaption->setGeometry(12, 38, 110, 20);
    notes_ = new QPlainTextEdit(this);
    notes_->setObjectName(QStringLiteral("超级编辑框1"));
    notes_->setReadOnly(true);
    notes_->setGeometry(12, 60, 339, 120);
    notes_->setPlainText(info_.notes.empty() ? QStringLiteral("无说明")
                                             : QString::fromStdString(notesForDisplay(info_.notes)));
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setGeometry(12, 188, 339, 18);
    bar_->hide();

    updateButton_ = new QPushButton(QStringLiteral("更新"), this);
    updateButton_->setObjectName(QStringLiteral("按钮_更新"));
    updateButton_->setGeometry(12, 216, 105, 28);
    auto* notNow = new QPushButton(QStringLiteral("暂不更新"), this);
    notNow->setGeometry(129, 216, 105, 28);
    auto* never = new QPushButton(QStringLiteral("不再提醒"), this);
    never->setGeometry(246, 216, 105, 28);

    progressTimer_ = new QTimer(this);
    progressTimer_->setObjectName(QStringLiteral("时钟1"));
    progressTimer_->setInterval(1000);
    connect(progressTimer_, &QTimer::timeout, this, &UpdateWindow::showProgress);

    connect(updateButton_, &QPushButton::clicked, this, &UpdateWindow::startUpdate);
    // close() leads to closeEvent, so this button and the next also give up a running download.
    connect(notNow, &QPushButton::clicked, this, [this] {
        choice_ = UpdateChoice::NotNow;
        close();
    });
    connect(never, &QPushButton::clicked, this, [this] {
        choice_ = UpdateChoice::NeverRemind;
        rememberUpdateChoice(settings_, choice_);
        close();
    });
}

// The worker uses the updater, counters and flag of this object, so it must have ended before they
// are destroyed.
UpdateWindow::~UpdateWindow() { stopDownload(); }

void UpdateWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window can be shown more than once; the automatic start belongs to the first time only.
    if (shownOnce_) return;
    shownOnce_ = true;
    // Zero delay puts the start into the event loop, after this event is done, so a message box
    // does not open in the middle of showing the window.
    if (info_.autoStart == "1") QTimer::singleShot(0, this, &UpdateWindow::startUpdate);
}

void UpdateWindow::closeEvent(QCloseEvent* event)
{
    // Closing gives up a download under way; what it fetched goes.
    stopDownload();
    QDialog::closeEvent(event);
}

void UpdateWindow::startUpdate()
{
    // Two tests for two phases: worker_ is set during the download, while during the install it is
    // already null and only the disabled button keeps a second start out.
    if (worker_ || !updateButton_->isEnabled()) return;
    choice_ = UpdateChoice::Update;
    if (updater_.leftToPackageManager()) {
        ui_.showMessage(packageManagerUpdateMessage(info_.latestVersion, updater_.config().programFolder));
        return;
    }
    updateButton_->setEnabled(false);
    bar_->setValue(0);
    bar_->show();
    progress_.done = 0;
    progress_.total = -1;
    // A download stopped earlier left the flag set, which would end the new one at once.
    cancel_ = false;
    progressTimer_->start();
    const std::vector<std::string> files = info_.files;
    // The worker gets its own copy of the list. Its result goes to downloaded_, which is not read
    // here before the worker has been waited for.
    worker_ = QThread::create([this, files] { downloaded_ = updater_.download(files, progress_, &cancel_); });
    // The signal comes from the worker's thread and this object lives in the dialog thread, so the
    // call is queued and the install with its questions runs there.
    connect(worker_, &QThread::finished, this, &UpdateWindow::downloadFinished);
    worker_->start();
}

void UpdateWindow::showProgress()
{
    const std::int64_t total = progress_.total;
    const std::int64_t done = progress_.done;
    // Nothing is drawn while the size is unknown (-1); this also keeps zero out of the division.
    if (total <= 0) return;
    const double percent = static_cast<double>(done) / static_cast<double>(total) * 100.0;
    // Adding 0.5 rounds to the nearest percent: 50 of 400 bytes is 12.5, shown as 13. The clamp
    // holds the bar at 100 if more arrives than was announced.
    bar_->setValue(std::clamp(static_cast<int>(percent + 0.5), 0, 100));
}

void UpdateWindow::downloadFinished()
{
    if (!worker_) return;
    // finished is emitted shortly before the thread really ends, so the wait closes that gap.
    worker_->wait();
    worker_->deleteLater();
    worker_ = nullptr;
    progressTimer_->stop();
    if (cancel_) return;
    // The timer ticks once a second, so the last bytes, or a whole short download, may not have
    // been drawn yet.
    showProgress();
    if (reportUpdateStep(ui_, downloaded_) && finishUpdate(updater_, ui_, info_.files)) {
        emit quitRequested();
        return;
    }
    // The program goes on as it was; the user may try again or close.
    updateButton_->setEnabled(true);
}

// Closing and then destroying the window calls this twice; the second call finds no worker and
// does nothing.
void UpdateWindow::stopDownload()
{
    if (!worker_) return;
    stopWorker(worker_, cancel_, this);
    progressTimer_->stop();
    updateButton_->setEnabled(true);
}

UpdateLauncher::UpdateLauncher(Ui& ui, const Settings& settings, UpdaterConfig config, const Ed25519PublicKey& key,
                               QWidget* windowParent)
    : ui_(ui), settings_(settings), config_(std::move(config)), key_(key), windowParent_(windowParent)
{
}

UpdateLauncher::~UpdateLauncher()
{
    // The worker writes into this object, so it is stopped first. window_ turns null by itself
    // when the window has been deleted, and deleting null is harmless.
    cancel();
    delete window_.data();
}

void UpdateLauncher::cancel() { stopWorker(worker_, cancel_, this); }

void UpdateLauncher::start()
{
    if (worker_) return;
    const UpdateSettings s = readUpdateSettings(settings_);
    if (!s.shouldCheck()) return;
    config_.server = s.server;
    // Server and limits are copied for the worker, so it does not read config_ while this thread
    // may use it.
    const std::string server = s.server;
    const NetLimits limits = config_.limits;
    worker_ = QThread::create([this, server, limits] {
        found_ = checkForUpdate(server, programVersion(), limits, &cancel_, &checkFailure_);
    });
    connect(worker_, &QThread::finished, this, &UpdateLauncher::checked);
    worker_->start();
}

void UpdateLauncher::checked()
{
    worker_->wait();
    worker_->deleteLater();
    worker_ = nullptr;
    // The user is told nothing here; the reason stays in checkFailure_.
    if (!found_) return;
    window_ = new UpdateWindow(*found_, config_, key_, ui_, settings_, windowParent_);
    // The window deletes itself when closed, after which window() returns null.
    window_->setAttribute(Qt::WA_DeleteOnClose);
    connect(window_, &UpdateWindow::quitRequested, this, &UpdateLauncher::quitRequested);
    window_->show();
}

}  // namespace tphcq
