// Draft files ("草稿文件", *.hccg): a whole document, pictures included.
#pragma once

#include "document/document.h"
#include "document/text_values.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tphcq {

extern const char* const kDraftFilter;  // "草稿文件(*.hccg)|*.hccg"

// A draft does not store its frame count; opening one extends the timeline to
// the last frame any element reaches, but never beyond kMaxFrames, so a
// damaged "末现帧" cannot make the timeline swallow the memory.
constexpr int kMaxDraftFrames = kMaxFrames;

// The format tab's choices that belong to the work and travel with its
// draft.
struct DraftWork {
    bool loopPlayback = false;     // "循环播放"
    bool showToLastFrame = false;  // "显示到最后帧"
    friend bool operator==(const DraftWork&, const DraftWork&) = default;
};

struct DraftEncodeResult {
    std::vector<std::uint8_t> bytes;
    std::string error;  // empty on success
};
// The draft bytes of a document. backgroundFile holds the background
// picture's file bytes as the draft stores them, empty when the document has
// none. Fails when a picture kept on disk cannot be read.
//
// Beyond the keys every reader knows, the draft carries keys for what the
// document holds besides them (frame rate, frame count and attributes, the
// work's format choices, filled shapes, angles, sequences, delays, ...). Each
// is written only where its value differs from what a reader without it
// gives back, so a document that needs none is written exactly as before.
// defaultFrames is the frame count such a reader starts with.
DraftEncodeResult encodeDraft(const Document& doc, const Bytes& backgroundFile, const DraftWork& work = {},
                              int defaultFrames = 1);

struct DraftDecodeResult {
    bool ok = false;
    std::string error;         // a message a user can read when !ok
    // Elements (with new ids), canvas and background colour; the background
    // picture is left to the caller, which decodes backgroundFile.
    Document document;
    Bytes backgroundFile;      // the stored background picture, undecoded
    int largestLastFrame = 0;
    // The canvas size the draft stores, when both sides are above 0: it
    // stands even beside a background picture of another size.
    bool canvasStored = false;
    // The draft's own frame count ("帧数" of the canvas block, within
    // 1..kMaxDraftFrames), 0 when it has none; and the attributes of its
    // frames, by frame number from 1, as far as any is stored.
    int frameCount = 0;
    std::vector<FrameAttributes> frameAttributes;
    DraftWork work;
    // The file ended inside a block: what came before it was read.
    bool truncated = false;
    // Each value beyond the editor's bounds that was brought within them,
    // one line each ("element 2, state 1: position 2147483647,0 bounded to
    // 1048576,0"); at most kMaxBoundedNotes, then one line for the rest.
    std::vector<std::string> bounded;
};
constexpr std::size_t kMaxBoundedNotes = 100;
// Parses draft bytes into a fresh document; never throws and decodes no
// picture. The canvas is bounded by boundedCanvas, frame numbers by
// kMaxFrames and every state by boundState.
DraftDecodeResult decodeDraft(const std::uint8_t* data, std::size_t size);
inline DraftDecodeResult decodeDraft(const std::vector<std::uint8_t>& bytes)
{
    return decodeDraft(bytes.data(), bytes.size());
}

// The number of frames a document read from a draft gets: its own count, or
// else the default count; more when an element reaches further; within
// 1..kMaxDraftFrames.
int draftFrameCount(int defaultFrames, int largestLastFrame, int storedFrames = 0);
// Gives the decoded document that many frames, with the attributes the draft
// stores.
void setDraftFrames(DraftDecodeResult& draft, int defaultFrames);

}  // namespace tphcq
