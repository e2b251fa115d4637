#include "imaging/composite_save.h"

#include "app/editor.h"
#include "imaging/compositor.h"
#include "imaging/image_library.h"
#include "imaging/picture.h"
#include "platform/files.h"
#include "platform/ui.h"

#include <algorithm>
#include <cctype>

namespace tphcq {

namespace {

std::string lowerAscii(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

bool isCompositeFormat(const std::string& path)
{
    const std::string extension = lowerAscii(extensionOf(path));
    return extension == "png" || extension == "jpg" || extension == "bmp";
}

bool saveCompositeFile(Editor& editor, const std::string& path)
{
    if (!isCompositeFormat(path)) return false;
    const std::string extension = lowerAscii(extensionOf(path));

    // The output render goes into its own image: the canvas keeps what it
    // shows, and the composite never carries the selection outline.
    cv::Mat composite;
    RenderResult result;
    RenderOptions outputOptions;
    outputOptions.outputMode = true;
    {
        Compositor& c = editor.compositor;
        std::lock_guard lock(c.renderLock);
        result = renderFrameInto(composite, editor.document, c.backgroundLayer, c.cache,
                                 outputOptions);
    }
    reportRenderProblems(editor, result);

    std::vector<std::uint8_t> bytes;
    if (extension == "png")
        bytes = encodeImage(composite, "png", kPngCompression, 9);
    else if (extension == "jpg")
        bytes = encodeImage(composite, "jpg", kJpegQuality, 100);
    else
        bytes = matToBmp(composite);
    // Written beside the target and renamed over it, so a failed save never
    // leaves a half-written picture in place of an earlier one.
    return !bytes.empty() && writeFileAtomically(path, bytes);
}

void saveComposite(Editor& editor)
{
    FileDialogRequest request;
    request.filter = kPictureFilter;
    const std::string path = editor.ui->saveFile(request);
    if (path.empty()) return;
    if (saveCompositeFile(editor, path))
        editor.ui->showMessage("保存完毕！", {}, MessageIcon::Information);
    else
        editor.ui->showMessage("保存失败：" + path, "错误：", MessageIcon::Error);
}

}  // namespace tphcq
