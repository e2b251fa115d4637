// The draft form of a document, the way the editor opens and saves it: the
// background picture decoded or encoded beside the draft codec, the canvas
// and the frame count settled. Shared by the editor, autosave and the
// command-line program.
#pragma once

#include "document/document.h"
#include "document/draft.h"

#include <optional>
#include <string>

namespace tphcq {

// The document a decoded draft describes, the way the editor opens it: the
// background picture decoded (the canvas takes its size), and the default
// frame count or more when elements reach further. backgroundFailed tells
// that a stored background did not decode (the canvas then keeps
// `fallbackCanvas`).
Document documentFromDraft(DraftDecodeResult&& draft, int defaultFrames, Canvas fallbackCanvas,
                           bool* backgroundFailed = nullptr);
// The draft bytes of a document and the work's format choices. The
// background keeps the bytes of the file it came from while it is
// unchanged; otherwise it is encoded as PNG when any pixel is transparent,
// as JPEG (quality 90) when none is. defaultFrames: see encodeDraft.
DraftEncodeResult draftBytes(const Document& doc, const DraftWork& work = {}, int defaultFrames = 1);

// The main window's caption: the program's name alone for new, untouched
// work; otherwise the draft's file name (or "未命名"), "*" while unsaved.
std::string windowCaption(const std::string& draftPath, bool modified);

}  // namespace tphcq
