#include "app/file_commands.h"

#include "app/editor.h"
#include "app/session_commands.h"
#include "app/startup.h"
#include "imaging/composite_save.h"
#include "imaging/compositor.h"
#include "imaging/image_library.h"
#include "imaging/picture.h"
#include "platform/files.h"
#include "platform/ui.h"

namespace tphcq {

namespace {

const char* const kOpenPictureFailed = "打开图像失败";
const char* const kWriteFailed = "写出文件失败";

}  // namespace

// ---------------------------------------------------------------- pictures

bool setBackgroundFromBytes(Editor& editor, const Bytes& bytes)
{
    const cv::Mat picture = toBgra(decodeImage(bytes.data(), bytes.size()));
    if (picture.empty()) {
        editor.ui->showMessage(kOpenPictureFailed);
        return false;
    }
    // The elements stay where they were and show over the new background.
    editor.change("打开背景", [&](Document& doc) {
        doc.background.present = 1;
        doc.background.picture = picture;
        doc.canvas = boundedCanvas(picture.cols, picture.rows);
    });
    return true;
}

void openBackground(Editor& editor)
{
    // No start folder: the dialog opens where its last use left it.
    FileDialogRequest request;
    request.filter = kPictureFilter;
    const std::string path = editor.ui->openFile(request);
    if (path.empty()) return;
    auto data = readFileUpTo(path, kMaxPictureFileBytes).bytes;
    setBackgroundFromBytes(editor, data ? Bytes(std::move(*data)) : Bytes());
}

bool addPictureFile(Editor& editor, const std::string& path)
{
    auto data = readFileUpTo(path, kMaxPictureFileBytes).bytes;
    if (!data || data->empty()) return false;
    const Bytes bytes(std::move(*data));
    const cv::Mat picture = toBgra(decodeImage(bytes.data(), bytes.size()));
    if (picture.empty()) return false;

    const int firstFrame = editor.editing.currentFrame;
    const bool toLastFrame = editor.format.showToLastFrame;
    editor.change("添加图片", [&](Document& doc) {
        const int index = createImageElement(doc, ImageSource{bytes, {}}, Point{0, 0},
                                             Size{picture.cols, picture.rows}, std::nullopt, firstFrame);
        // The picture was decoded to learn its size; the first render
        // reuses it.
        editor.cache.insert(pictureSourceKey(doc.element(index), 1), picture, bytes.owner(), bytes.size());
        if (toLastFrame) extendToLastFrame(doc, index);
    });
    return true;
}

void addPicture(Editor& editor)
{
    const std::string folder = editor.settings.read("记录", "图片目录", editor.folders.runDir);
    FileDialogRequest request;
    request.filter = kPictureFilter;
    request.folder = folder;
    const std::string path = editor.ui->openFile(request);
    if (path.empty()) return;
    editor.settings.write("记录", "图片目录", folderOf(path));
    if (!addPictureFile(editor, path)) editor.ui->showMessage(kOpenPictureFailed);
}

// ---------------------------------------------------------------- composite

Result saveCompositeFile(Editor& editor, const std::string& path)
{
    if (!isCompositeFormat(path)) return Result::failure("保存失败：" + path, "unsupported picture type");
    // The output render goes into its own image: the canvas keeps what it
    // shows, and the composite never carries the selection outline.
    cv::Mat composite;
    RenderOptions options;
    options.outputMode = true;
    options.frame = editor.editing.currentFrame;
    const RenderResult result = renderFrameInto(composite, editor.document(), options, cv::Mat(), editor.cache);
    editor.reportRenderProblems(result);
    const std::vector<std::uint8_t> bytes = encodeComposite(composite, path);
    if (bytes.empty()) return Result::failure("保存失败：" + path, "the picture could not be encoded");
    // Written beside the target and renamed over it, so a failed save never
    // leaves a half-written picture in place of an earlier one.
    if (!writeFileAtomically(path, bytes)) return Result::failure("保存失败：" + path, "the file could not be written");
    return Result::success();
}

void saveComposite(Editor& editor)
{
    FileDialogRequest request;
    request.filter = kPictureFilter;
    const std::string path = editor.ui->saveFile(request);
    if (path.empty()) return;
    const Result saved = saveCompositeFile(editor, path);
    if (saved)
        editor.ui->showMessage("保存完毕！", {}, MessageIcon::Information);
    else
        editor.ui->showMessage(saved.message(), "错误：", MessageIcon::Error);
}

// ---------------------------------------------------------------- drafts

DraftEncodeResult draftBytes(const Document& doc)
{
    std::vector<std::uint8_t> background;
    if (doc.background.present == 1 && !doc.background.picture.empty())
        background = encodeImage(doc.background.picture, "jpg", kJpegQuality, 90);
    return encodeDraft(doc, background);
}

Result saveDraftFile(Editor& editor, const std::string& path)
{
    // The whole draft is made in memory first and then replaces the old file
    // in one rename, so a failure never leaves a half-written draft behind.
    const DraftEncodeResult encoded = draftBytes(editor.document());
    Result result = Result::success();
    if (!encoded.error.empty())
        result = Result::failure(kWriteFailed, encoded.error);
    else if (!writeFileAtomically(path, encoded.bytes))
        result = Result::failure(kWriteFailed, "cannot write " + path);
    if (result)
        editor.markSaved(path);
    else
        editor.ui->showMessage(result.message());
    return result;
}

void saveDraft(Editor& editor)
{
    const std::string& runDir = editor.folders.runDir;
    std::string folder = editor.settings.read("记录", "草稿目录", runDir);
    if (!folderExists(folder)) folder = runDir;
    const std::string path = editor.ui->saveFile({kDraftFilter, folder, "hccg", {}});
    if (path.empty()) return;
    if (!saveDraftFile(editor, path)) return;
    editor.settings.write("记录", "草稿目录", folderOf(path));
    editor.ui->showMessage("保存完毕！");
}

Document documentFromDraft(DraftDecodeResult&& draft, int defaultFrames, Canvas fallbackCanvas,
                           bool* backgroundFailed)
{
    Document doc = std::move(draft.document);
    if (backgroundFailed) *backgroundFailed = false;
    if (!draft.backgroundFile.empty()) {
        cv::Mat picture = toBgra(decodeImage(draft.backgroundFile.data(), draft.backgroundFile.size()));
        if (picture.empty()) {
            // As when opening a background that does not decode: the canvas
            // keeps the size it had.
            if (backgroundFailed) *backgroundFailed = true;
            doc.canvas = fallbackCanvas;
        } else {
            doc.background.present = 1;
            doc.background.picture = picture;
            doc.canvas = boundedCanvas(picture.cols, picture.rows);
        }
    }
    setDraftFrames(doc, defaultFrames, draft.largestLastFrame);
    return doc;
}

Result openDraftFile(Editor& editor, const std::string& path)
{
    auto fail = [&](const std::string& reason) {
        Result r = Result::failure("打开草稿失败：" + path, reason);
        editor.ui->showMessage(r.message());
        return r;
    };
    const FileRead file = readFileUpTo(path, kMaxDraftFileBytes);
    if (!file) return fail(file.error);
    DraftDecodeResult draft = decodeDraft(*file.bytes);
    if (!draft.ok) return fail(draft.error);

    // Only now, with the draft parsed, is the old document let go.
    bool backgroundFailed = false;
    Document doc = documentFromDraft(std::move(draft), defaultFrameCount(editor.settings), editor.document().canvas,
                                     &backgroundFailed);
    if (backgroundFailed) editor.ui->showMessage(kOpenPictureFailed);
    editor.replaceDocument(std::move(doc));
    editor.markSaved(path);
    return Result::success();
}

void openDraft(Editor& editor)
{
    // The opened draft replaces the work and its history.
    if (!settleUnsavedWork(editor)) return;
    const std::string folder = editor.settings.read("记录", "草稿目录", editor.folders.runDir);
    const std::string path = editor.ui->openFile({kDraftFilter, folder, "hccg", {}});
    if (path.empty()) return;
    openDraftFile(editor, path);
}

}  // namespace tphcq
