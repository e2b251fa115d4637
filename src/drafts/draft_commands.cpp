#include "drafts/draft_commands.h"

#include "drafts/draft_document.h"
#include "drafts/recovery.h"
#include "editor/document_defaults.h"
#include "editor/editor.h"
#include "imaging/picture_problem.h"
#include "platform/file_operations.h"
#include "platform/files.h"
#include "platform/ui.h"

namespace tphcq {

namespace {

const char* const kWriteFailed = "写出文件失败";
// The draft opens without its background, which is said.
std::string backgroundFailedText(const std::string& draftPath)
{
    return openPictureFailedText({}, "草稿 " + fileNameOf(draftPath) + " 的背景图片不完整或已损坏，打开时没有背景");
}

}  // namespace

Result saveDraftFile(Editor& editor, const std::string& path)
{
    // The whole draft is made in memory first and then replaces the old file
    // in one rename, so a failure never leaves a half-written draft behind.
    const DraftEncodeResult encoded =
        draftBytes(editor.document(), draftWork(editor.format()), defaultFrameCount(editor.settings()));
    Result result = Result::success();
    if (!encoded.error.empty())
        result = Result::failure(kWriteFailed, encoded.error);
    else if (!writeFileAtomically(path, encoded.bytes))
        result = Result::failure(kWriteFailed, "cannot write " + path);
    if (result)
        editor.markSaved(path);
    else
        editor.ui().showMessage(result.message());
    return result;
}

void saveDraft(Editor& editor)
{
    const std::string start = userStartFolder(UserFileKind::Documents);
    std::string folder = editor.settings().read("记录", "草稿目录", start);
    if (!folderExists(folder)) folder = start;
    const std::string path = editor.ui().saveFile({kDraftFilter, folder, "hccg", {}});
    if (path.empty()) return;
    if (!saveDraftFile(editor, path)) return;
    editor.settings().write("记录", "草稿目录", folderOf(path));
    editor.ui().showMessage("保存完毕！");
}

Result openDraftFile(Editor& editor, const std::string& path)
{
    // The message says why: the file is no draft, cannot be read, ...
    auto fail = [&](const std::string& reason) {
        Result r = Result::failure("打开草稿失败：" + path, reason);
        editor.ui().showMessage(r.message() + "\n" + reason);
        return r;
    };
    const FileRead file = readFileUpTo(path, kMaxDraftFileBytes);
    if (!file) return fail(file.error);
    DraftDecodeResult draft = decodeDraft(*file.bytes);
    if (!draft.ok) return fail(draft.error);

    // Only now, with the draft parsed, is the old document let go.
    bool backgroundFailed = false;
    const DraftWork work = draft.work;
    const bool truncated = draft.truncated;
    Document doc = documentFromDraft(std::move(draft), defaultFrameCount(editor.settings()), editor.document().canvas,
                                     &backgroundFailed);
    if (backgroundFailed) editor.ui().showMessage(backgroundFailedText(path));
    // The format choices first, so the windows the new document redraws
    // show them too.
    takeDraftWork(editor.editFormat(), work);
    editor.replaceDocument(std::move(doc));
    editor.markSaved(path);
    // What was read is open; what the file lost is said.
    if (truncated)
        editor.ui().showMessage("草稿文件提前结束：" + path + "\n已打开其中完整的部分", {}, MessageIcon::Warning);
    return Result::success();
}

void openDraft(Editor& editor)
{
    // The opened draft replaces the work and its history.
    if (!settleUnsavedWork(editor)) return;
    const std::string folder = editor.settings().read("记录", "草稿目录", userStartFolder(UserFileKind::Documents));
    const std::string path = editor.ui().openFile({kDraftFilter, folder, "hccg", {}});
    if (path.empty()) return;
    openDraftFile(editor, path);
}

bool settleUnsavedWork(Editor& editor)
{
    if (!editor.modified()) return true;
    switch (editor.ui().askSaveChanges("是否保存对当前作品的修改？")) {
    case SaveChoice::Discard: return true;
    case SaveChoice::Cancel: return false;
    case SaveChoice::Save: break;
    }
    if (!editor.draftPath().empty()) return static_cast<bool>(saveDraftFile(editor, editor.draftPath()));
    saveDraft(editor);
    return !editor.modified();
}

bool offerRecovery(Editor& editor, RecoveryStore& store)
{
    bool recovered = false;
    bool asked = false;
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
            editor.ui().showMessage("自动保存的工作无法读取，已移到一边：" + path + ".aside", {},
                                   MessageIcon::Warning);
            continue;
        }
        asked = true;
        if (!editor.ui().askYesNo("发现未保存的工作，是否恢复？")) {
            store.moveAside(path);
            continue;
        }
        bool backgroundFailed = false;
        const DraftWork work = draft.work;
        Document doc = documentFromDraft(std::move(draft), recovery.info.frameCount, editor.document().canvas,
                                         &backgroundFailed);
        if (backgroundFailed) editor.ui().showMessage(backgroundFailedText(recovery.info.draftPath));
        takeDraftWork(editor.editFormat(), work);
        editor.replaceDocument(std::move(doc));
        editor.markUnsaved(recovery.info.draftPath);
        // Until this run's first autosave the recovered file is the only
        // copy of the work.
        store.adopt(path);
        recovered = true;
    }
    return recovered;
}

}  // namespace tphcq
