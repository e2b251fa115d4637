/*
 * Decides what happens to unsaved work when it is about to be let go and when a new run finds some
 * left behind, and words the window caption. The two questions go through the editor's Ui and
 * answer with a bool that the caller acts on, so neither closes anything itself.
 */
#include "app/session_commands.h"

#include "app/autosave.h"
#include "app/editor.h"
#include "app/file_commands.h"
#include "app/startup.h"
#include "document/draft.h"
#include "platform/files.h"
#include "platform/ui.h"

namespace tphcq {

namespace {

constexpr const char* kProgramName = "朔岚图像合成";

}  // namespace

bool settleUnsavedWork(Editor& editor)
{
    if (!editor.modified()) return true;
    switch (editor.ui->askSaveChanges("是否保存对当前作品的修改？")) {
    case SaveChoice::Discard: return true;
    case SaveChoice::Cancel: return false;
    case SaveChoice::Save: break;
    }
    // With a known draft path the save reports its own result. Without one the user may still give
    // up choosing a file, so the modified flag afterwards tells whether the work was saved.
    if (!editor.draftPath.empty()) return static_cast<bool>(saveDraftFile(editor, editor.draftPath));
    saveDraft(editor);
    return !editor.modified();
}

bool offerRecovery(Editor& editor, RecoveryStore& store)
{
    bool recovered = false;
    bool asked = false;
    // The order of orphans() decides which file is offered. If the first of three cannot be
    // decoded, it is put aside with a message, the second is offered, and the third is put aside
    // without a word, whatever the answer was.
    for (const std::string& path : store.orphans()) {
        // Only the newest readable file is offered: older ones are earlier
        // states of crashes the user already passed by.
        if (asked) {
            store.moveAside(path);
            continue;
        }
        const auto bytes = readFileBytes(path);
        DecodedRecovery recovery = bytes ? decodeRecovery(*bytes) : DecodedRecovery{};
        DraftDecodeResult draft;
        if (recovery.ok) draft = decodeDraft(recovery.draft);
        if (!recovery.ok || !draft.ok) {
            store.moveAside(path);
            editor.ui->showMessage("自动保存的工作无法读取，已移到一边：" + path + ".aside", {},
                                   MessageIcon::Warning);
            continue;
        }
        asked = true;
        if (!editor.ui->askYesNo("发现未保存的工作，是否恢复？")) {
            store.moveAside(path);
            continue;
        }
        bool backgroundFailed = false;
        Document doc = documentFromDraft(std::move(draft), recovery.info.frameCount, editor.document().canvas,
                                         &backgroundFailed);
        if (backgroundFailed) editor.ui->showMessage("打开图像失败");
        editor.replaceDocument(std::move(doc));
        editor.draftPath = recovery.info.draftPath;
        editor.markUnsaved();
        // Until this run's first autosave the recovered file is the only
        // copy of the work.
        store.adopt(path);
        recovered = true;
    }
    return recovered;
}

// Modified work from "/tmp/a.hccg" gives "a.hccg* - 朔岚图像合成"; new work with changes gives "未命名* -
// 朔岚图像合成".
std::string windowCaption(const std::string& draftPath, bool modified)
{
    if (draftPath.empty() && !modified) return kProgramName;
    std::string name = "未命名";
    if (!draftPath.empty()) {
        const std::size_t slash = draftPath.find_last_of('/');
        name = slash == std::string::npos ? draftPath : draftPath.substr(slash + 1);
    }
    return name + (modified ? "*" : "") + " - " + kProgramName;
}

}  // namespace tphcq
