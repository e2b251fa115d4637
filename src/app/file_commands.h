// The commands of the file menu: background and pictures in, the composite
// picture out, drafts saved and opened. Each asks through the Ui port,
// changes the document through the editor's change path and reports.
#pragma once

#include "document/document.h"
#include "document/draft.h"
#include "platform/result.h"

#include <string>

namespace tphcq {

class Editor;

// "打开背景": shared file dialog, then setBackgroundFromBytes.
void openBackground(Editor& editor);
// Decodes the bytes as the background picture and sizes the canvas to it, as
// one step; reports "打开图像失败" and changes nothing when they do not
// decode.
bool setBackgroundFromBytes(Editor& editor, const Bytes& bytes);
// "添加图片". A file that is no picture is reported and adds nothing.
void addPicture(Editor& editor);
// Adds the picture file as a new top element in the current frame; false
// (nothing added) when it does not decode.
bool addPictureFile(Editor& editor, const std::string& path);

// "合成保存": asks for the path in the shared file dialog, saves, and tells
// the user whether it worked.
void saveComposite(Editor& editor);
// Renders the current frame in output mode and writes it in the format named
// by the path's extension (png, jpg or bmp, any letter case).
Result saveCompositeFile(Editor& editor, const std::string& path);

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

// The document a decoded draft describes, the way the editor opens it: the
// background picture decoded (the canvas takes its size), and the default
// frame count or more when elements reach further. backgroundFailed tells
// that a stored background did not decode (the canvas then keeps
// `fallbackCanvas`).
Document documentFromDraft(DraftDecodeResult&& draft, int defaultFrames, Canvas fallbackCanvas,
                           bool* backgroundFailed = nullptr);

// The draft bytes of a document, background encoded as the draft keeps it.
DraftEncodeResult draftBytes(const Document& doc);

}  // namespace tphcq
