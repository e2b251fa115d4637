// Draft files ("草稿文件", *.hccg): a whole document, pictures included.
#pragma once

#include "document/document.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tphcq {

struct Editor;

extern const char* const kDraftFilter;  // "草稿文件(*.hccg)|*.hccg"

struct DraftEncodeResult {
    std::vector<std::uint8_t> bytes;
    std::string error;  // empty on success
};
// The draft bytes of a document; fails when a picture kept on disk cannot
// be read.
DraftEncodeResult encodeDraft(const Document& doc);

struct DraftDecodeResult {
    bool ok = false;
    std::string error;         // a message a user can read when !ok
    Document document;         // elements, canvas, background colour and picture
    bool backgroundFailed = false;  // stored background did not decode
    int largestLastFrame = 0;
};
// Parses draft bytes into a fresh document; never throws.
DraftDecodeResult decodeDraft(const std::uint8_t* data, std::size_t size);

// "保存草稿" and "打开草稿" with the shared file dialog.
void saveDraft(Editor& editor);
void openDraft(Editor& editor);
// Writes the draft; false with a message shown on failure.
bool saveDraftFile(Editor& editor, const std::string& path);
// Replaces the document by the draft; the document is left as it was when the
// file cannot be read or is no draft.
bool openDraftFile(Editor& editor, const std::string& path, std::string* error = nullptr);

}  // namespace tphcq
