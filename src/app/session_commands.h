// Guarding the work across the ends of a session: the question before
// unsaved work is let go, the offer of work an abnormally ended run left
// behind, and the caption that tells whether the work is saved.
#pragma once

#include <string>

namespace tphcq {

class Editor;
class RecoveryStore;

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

// The main window's caption: the program's name alone for new, untouched
// work; otherwise the draft's file name (or "未命名"), "*" while unsaved.
std::string windowCaption(const std::string& draftPath, bool modified);

}  // namespace tphcq
