#include "export/composite_commands.h"

#include "editor/editor.h"
#include "imaging/composite_save.h"
#include "imaging/compositor.h"
#include "imaging/picture.h"
#include "platform/files.h"
#include "platform/ui.h"

namespace tphcq {

Result saveCompositeFile(Editor& editor, const std::string& path)
{
    if (!isCompositeFormat(path)) return Result::failure("保存失败：" + path, "unsupported picture type");
    // The output render goes into its own image: the canvas keeps what it
    // shows, and the composite never carries the selection outline.
    cv::Mat composite;
    RenderOptions options;
    options.outputMode = true;
    options.frame = editor.editing().currentFrame;
    const RenderResult result = renderFrameInto(composite, editor.document(), options, cv::Mat(), editor.cache());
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
    const std::string path = editor.ui().saveFile(request);
    if (path.empty()) return;
    const Result saved = saveCompositeFile(editor, path);
    if (saved)
        editor.ui().showMessage("保存完毕！", {}, MessageIcon::Information);
    else
        editor.ui().showMessage(saved.message(), "错误：", MessageIcon::Error);
}

}  // namespace tphcq
