// The window "自动更新": the new version, its notes, and 更新 / 暂不更新 /
// 不再提醒. The download runs on a worker; the bar follows it once a
// second; installing runs here, where the questions can be asked.
#pragma once

#include "update/update_check.h"
#include "update/update_commands.h"
#include "update/update_install.h"

#include <QDialog>
#include <QPointer>

#include <atomic>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QThread;
class QTimer;

namespace tphcq {

class Settings;
class Ui;

class UpdateWindow : public QDialog {
    Q_OBJECT
public:
    UpdateWindow(UpdateInfo info, UpdaterConfig config, const Ed25519PublicKey& key, Ui& ui,
                 const Settings& settings, QWidget* parent = nullptr);
    ~UpdateWindow() override;

    UpdateChoice choice() const { return choice_; }
    bool downloading() const { return worker_ != nullptr; }

signals:
    // The replacement runs and waits for this program to end.
    void quitRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void startUpdate();
    void showProgress();
    void downloadFinished();
    void stopDownload();

    UpdateInfo info_;
    Updater updater_;
    Ui& ui_;
    const Settings& settings_;
    UpdateChoice choice_ = UpdateChoice::None;
    bool shownOnce_ = false;

    QLabel* version_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    QPushButton* updateButton_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QTimer* progressTimer_ = nullptr;

    QThread* worker_ = nullptr;
    TransferProgress progress_;
    CancelFlag cancel_{false};
    UpdateStep downloaded_;
};

// Starts the question to the server on a worker when the settings ask for
// it, and shows "自动更新" on this thread when there is something new.
class UpdateLauncher : public QObject {
    Q_OBJECT
public:
    // config holds everything but the server, which comes from the settings.
    UpdateLauncher(Ui& ui, const Settings& settings, UpdaterConfig config, const Ed25519PublicKey& key,
                   QWidget* windowParent);
    ~UpdateLauncher() override;

    // Does nothing unless "自动更新" is "真" and "更新地址" names a server.
    void start();
    // Gives up a question still out and waits for its worker (going away
    // does the same); no window shows for it.
    void cancel();
    UpdateWindow* window() const { return window_; }
    // Why the last question found nothing to show ("cancelled" after
    // cancel()); empty when it found a new version or none was asked.
    const std::string& checkFailure() const { return checkFailure_; }

signals:
    void quitRequested();

private:
    void checked();

    Ui& ui_;
    const Settings& settings_;
    UpdaterConfig config_;
    Ed25519PublicKey key_;
    QWidget* windowParent_;
    QThread* worker_ = nullptr;
    CancelFlag cancel_{false};
    std::optional<UpdateInfo> found_;
    std::string checkFailure_;
    QPointer<UpdateWindow> window_;
};

}  // namespace tphcq
