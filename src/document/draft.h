// Draft files ("草稿文件", *.hccg): a whole document, pictures included.
#pragma once

#include "document/document.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tphcq {

struct Editor;

extern const char* const kDraftFilter;  // "草稿文件(*.hccg)|*.hccg"

// A draft does not store its frame count; opening one extends the timeline to
// the last frame any element reaches, but never beyond this many frames, so a
// damaged "末现帧" cannot make the timeline swallow the memory.
constexpr int kMaxDraftFrames = 10000;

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
    // The file ended inside a block: what came before it was read.
    bool truncated = false;
};
// Parses draft bytes into a fresh document; never throws. The canvas size is
// clamped to 1..kMaxCanvasSide per side.
DraftDecodeResult decodeDraft(const std::uint8_t* data, std::size_t size);
inline DraftDecodeResult decodeDraft(const std::vector<std::uint8_t>& bytes)
{
    return decodeDraft(bytes.data(), bytes.size());
}

// Shortest decimal text that reads back as the same double ("1.5", "0", "1").
std::string decimalText(double value);
// Leading decimal number of a text, 0 when there is none (or it is not finite).
double parseDecimal(const std::string& text);

// "保存草稿" and "打开草稿" with the shared file dialog.
void saveDraft(Editor& editor);
void openDraft(Editor& editor);
// Writes the draft; false with a message shown on failure. The previous file
// of that name stays intact unless the new draft was written completely.
bool saveDraftFile(Editor& editor, const std::string& path);
// Replaces the document by the draft; the document is left as it was when the
// file cannot be read or is no draft, and a message says so.
bool openDraftFile(Editor& editor, const std::string& path, std::string* error = nullptr);

}  // namespace tphcq
