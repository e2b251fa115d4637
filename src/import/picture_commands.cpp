#include "import/picture_commands.h"

#include "editor/editor.h"
#include "imaging/image_library.h"
#include "imaging/picture.h"
#include "platform/file_operations.h"
#include "platform/files.h"
#include "platform/ui.h"

namespace tphcq {

namespace {

const char* const kOpenPictureFailed = "打开图像失败";

}  // namespace

bool setBackgroundFromBytes(Editor& editor, const Bytes& bytes)
{
    const cv::Mat picture = toBgra(decodeImage(bytes.data(), bytes.size()));
    if (picture.empty()) {
        editor.ui().showMessage(kOpenPictureFailed);
        return false;
    }
    // The elements stay where they were and show over the new background.
    editor.change("打开背景", [&](Document& doc) {
        doc.background.present = 1;
        doc.background.picture = picture;
        doc.background.file = bytes;
        doc.canvas = boundedCanvas(picture.cols, picture.rows);
    });
    return true;
}

void openBackground(Editor& editor)
{
    // No start folder: the dialog opens where its last use left it (the
    // user's pictures the first time).
    FileDialogRequest request;
    request.filter = kPictureFilter;
    const std::string path = editor.ui().openFile(request);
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

    const int firstFrame = editor.editing().currentFrame;
    const bool toLastFrame = editor.format().showToLastFrame;
    editor.change("添加图片", [&](Document& doc) {
        const int index = createImageElement(doc, ImageSource{bytes, {}}, Point{0, 0},
                                             Size{picture.cols, picture.rows}, std::nullopt, firstFrame);
        // The picture was decoded to learn its size; the first render
        // reuses it.
        editor.cache().insert(pictureSourceKey(doc.element(index), 1), picture, bytes.owner(), bytes.size());
        if (toLastFrame) extendToLastFrame(doc, index);
    });
    return true;
}

void addPicture(Editor& editor)
{
    const std::string folder = editor.settings().read("记录", "图片目录", userStartFolder(UserFileKind::Pictures));
    FileDialogRequest request;
    request.filter = kPictureFilter;
    request.folder = folder;
    const std::string path = editor.ui().openFile(request);
    if (path.empty()) return;
    editor.settings().write("记录", "图片目录", folderOf(path));
    if (!addPictureFile(editor, path)) editor.ui().showMessage(kOpenPictureFailed);
}

}  // namespace tphcq
