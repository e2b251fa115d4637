/*
 * Puts the steps that protect unsaved work in order for one run. start() opens the recovery store,
 * offers what it holds and only then creates the autosaver that writes to it. end() takes the two
 * down in reverse order, and ended_ makes the destructor's call do nothing after an explicit one.
 */
#include "app/session.h"

#include "app/autosave.h"
#include "app/startup.h"
#include "drafts/draft_commands.h"
#include "drafts/recovery.h"
#include "editor/editor.h"
#include "editor/user_settings.h"

#include <QMetaObject>

namespace tphcq {

Session::Session(Editor& editor) : editor_(editor) {}

Session::~Session() { end(false); }

void Session::readSettings()
{
    if (autosave_) autosave_->setInterval(autosaveSeconds(readUserSettings(editor_.settings()).autosaveSeconds));
}

void Session::start(const std::string& draftPath)
{
    if (recovery_ || ended_) return;
    recovery_ = std::make_unique<RecoveryStore>(folderOf(editor_.folders().settingsFile) + "autosave");
    if (!recovery_->open()) {
        recovery_.reset();
        if (!draftPath.empty()) openDraftFile(editor_, draftPath);
        // Said after the draft is open: opening clears what part 2 said of
        // the work before it.
        editor_.view().showStatus(2, "无法建立自动保存文件夹，自动保存已关闭");
        return;
    }
    const bool recovered = offerRecovery(editor_, *recovery_);
    autosave_ = std::make_unique<Autosave>(editor_, *recovery_, editor_.clock());
    // This callback only queues the delivery on the thread of context_. end() may have dropped the
    // autosaver before the queued call runs, hence the second test of autosave_.
    autosave_->resultReady = [this] {
        QMetaObject::invokeMethod(&context_, [this] { if (autosave_) autosave_->deliverResults(); },
                                  Qt::QueuedConnection);
    };
    readSettings();
    if (recovered) {
        if (!draftPath.empty()) editor_.view().showStatus(2, "已恢复未保存的工作，未打开 " + draftPath);
        return;
    }
    if (!draftPath.empty()) openDraftFile(editor_, draftPath);
}

void Session::end(bool terminated)
{
    if (ended_) return;
    ended_ = true;
    // A drag render still running would post to a window being torn down.
    editor_.waitForBackgroundRender();
    const bool keepRecovery = terminated && editor_.modified();
    if (autosave_) {
        if (keepRecovery) autosave_->saveNow();
        autosave_.reset();
    }
    // The autosaver was built on this store, so it is gone before the store removes the file or is
    // destroyed.
    if (recovery_ && !keepRecovery) recovery_->removeOwn();
    recovery_.reset();
    shutDown(editor_);
}

}  // namespace tphcq
