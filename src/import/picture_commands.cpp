#include "import/picture_commands.h"

#include "editor/editor.h"
#include "imaging/image_library.h"
#include "imaging/picture.h"
#include "imaging/picture_problem.h"
#include "platform/file_operations.h"
#include "platform/files.h"
#include "platform/ui.h"

namespace tphcq {

bool setBackgroundFromBytes(Editor& editor, const Bytes& bytes, const std::string& path)
{
    const cv::Mat picture = toBgra(decodeImage(bytes.data(), bytes.size()));
    if (picture.empty()) {
        editor.ui().showMessage(openPictureFailedText(path, pictureProblem(bytes.data(), bytes.size())));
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
    FileRead file = readFileUpTo(path, kMaxPictureFileBytes);
    if (!file) {
        editor.ui().showMessage(openPictureFailedText(path, file.error));
        return;
    }
    setBackgroundFromBytes(editor, Bytes(std::move(*file.bytes)), path);
}

bool addPictureFile(Editor& editor, const std::string& path, std::string* why)
{
    FileRead file = readFileUpTo(path, kMaxPictureFileBytes);
    if (!file) {
        if (why) *why = file.error;
        return false;
    }
    const Bytes bytes(std::move(*file.bytes));
    const cv::Mat picture = toBgra(decodeImage(bytes.data(), bytes.size()));
    if (picture.empty()) {
        if (why) *why = pictureProblem(bytes.data(), bytes.size());
        return false;
    }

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
    std::string why;
    if (!addPictureFile(editor, path, &why)) editor.ui().showMessage(openPictureFailedText(path, why));
}

}  // namespace tphcq
