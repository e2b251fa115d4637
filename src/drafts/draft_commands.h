// Drafts saved and opened, and the work guarded across the ends of a
// session: the question before unsaved work is let go, and the offer of work
// an abnormally ended run left behind. Each asks through the Ui port,
// changes the document through the editor's change path and reports.
#pragma once

#include "platform/result.h"

#include <string>

namespace tphcq {

class Editor;
class RecoveryStore;

// "保存草稿" and "打开草稿" with the shared file dialog.
void saveDraft(Editor& editor);
void openDraft(Editor& editor);
// Writes the draft of the published document; the message is shown on
// failure. The previous file of that name stays intact unless the new draft
// was written completely.
Result saveDraftFile(Editor& editor, const std::string& path);
// Replaces the document by the draft and starts a new history; the document
// is left as it was when the file cannot be read or is no draft, and a
// message says so.
Result openDraftFile(Editor& editor, const std::string& path);

// Asks "是否保存对当前作品的修改？" when the work is not saved to a draft.
// 保存 saves to the work's draft (or asks for one, as "保存草稿" does);
// true when the work may be let go: nothing unsaved, saved, or 不保存.
bool settleUnsavedWork(Editor& editor);

// Offers the newest recovery file of an abnormally ended run ("发现未保存
//的工作，是否恢复？"). Yes opens it, with its frame count, as unsaved work
// that belongs to its draft; no keeps it aside until the next start. A file
// that does not read is put aside with a message. Older recovery files are
// put aside too. True when work was recovered.
bool offerRecovery(Editor& editor, RecoveryStore& store);

}  // namespace tphcq
