#include "drafts/draft_document.h"

#include "imaging/image_library.h"
#include "imaging/picture.h"

namespace tphcq {

namespace {

constexpr const char* kProgramName = "朔岚图像合成";

// A background picture sizes the canvas, unless the draft stores a size of
// its own (the canvas was resized after the picture was set: doc.canvas
// holds it); one that does not read leaves the canvas as it was, as when
// opening a background that does not decode.
void takeBackgroundSize(Document& doc, std::optional<Size> picture, bool canvasStored, Canvas fallbackCanvas,
                        bool* failed)
{
    if (failed) *failed = !picture;
    if (!picture) doc.canvas = fallbackCanvas;
    else if (!canvasStored) doc.canvas = boundedCanvas(picture->w, picture->h);
}

}  // namespace

Document documentFromDraft(DraftDecodeResult&& draft, int defaultFrames, Canvas fallbackCanvas,
                           bool* backgroundFailed)
{
    setDraftFrames(draft, defaultFrames);
    Document doc = std::move(draft.document);
    if (backgroundFailed) *backgroundFailed = false;
    if (!draft.backgroundFile.empty()) {
        cv::Mat picture = toBgra(decodeImage(draft.backgroundFile.data(), draft.backgroundFile.size()));
        std::optional<Size> size;
        if (!picture.empty()) {
            doc.background.present = 1;
            doc.background.picture = picture;
            // Saved again unchanged, the picture keeps these very bytes.
            doc.background.file = draft.backgroundFile;
            size = Size{picture.cols, picture.rows};
        }
        takeBackgroundSize(doc, size, draft.canvasStored, fallbackCanvas, backgroundFailed);
    }
    return doc;
}

DraftEncodeResult draftBytes(const Document& doc, const DraftWork& work, int defaultFrames)
{
    Bytes background;
    const BackgroundPicture& bg = doc.background;
    if (bg.present == 1 && !bg.picture.empty()) {
        if (!bg.file.empty())
            background = bg.file;
        else if (hasTransparentPixel(bg.picture))
            // JPEG has no alpha: a picture with any transparent pixel keeps it.
            background = Bytes(encodeImage(bg.picture, "png"));
        else
            background = Bytes(encodeImage(bg.picture, "jpg", kJpegQuality, 90));
    }
    return encodeDraft(doc, background, work, defaultFrames);
}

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
