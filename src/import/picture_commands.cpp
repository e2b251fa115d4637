/*
 * Decodes pictures and puts them into the document, either as the background or as a new image
 * element. The decode comes first and its outcome is checked before editor.change is called, so a
 * picture that fails leaves no step behind. Both background commands end in one helper that takes
 * the opened picture and shows the failure message itself. Adding an element hands the reason back
 * as text instead, and addPicture turns it into a message.
 */
#include "import/picture_commands.h"

#include "editor/editor.h"
#include "imaging/image_library.h"
#include "imaging/picture.h"
#include "imaging/picture_problem.h"
#include "platform/file_operations.h"
#include "platform/files.h"
#include "platform/ui.h"

namespace tphcq {

namespace {

bool setBackground(Editor& editor, const OpenedPicture& opened, const std::string& path)
{
    if (!opened.ok()) {
        editor.ui().showMessage(openPictureFailedText(path, opened.problem));
        return false;
    }
    const cv::Mat& picture = opened.picture;
    // The elements stay where they were and show over the new background.
    editor.change("打开背景", [&](Document& doc) {
        // The pixels and the encoded bytes they came from are set together with the canvas size,
        // so one step covers all three.
        doc.background.present = 1;
        doc.background.picture = picture;
        doc.background.file = opened.bytes;
        doc.canvas = boundedCanvas(picture.cols, picture.rows);
    });
    return true;
}

}  // namespace

bool setBackgroundFromBytes(Editor& editor, const Bytes& bytes, const std::string& path)
{
    return setBackground(editor, decodePictureBytes(bytes), path);
}

void openBackground(Editor& editor)
{
    // No start folder: the dialog opens where its last use left it (the
    // user's pictures the first time).
    FileDialogRequest request;
    request.filter = kPictureFilter;
    const std::string path = editor.ui().openFile(request);
    if (path.empty()) return;
    setBackground(editor, openPictureFile(path), path);
}

bool addPictureFile(Editor& editor, const std::string& path, std::string* why)
{
    const OpenedPicture opened = openPictureFile(path);
    if (!opened.ok()) {
        if (why) *why = opened.problem;
        return false;
    }
    const Bytes& bytes = opened.bytes;
    const cv::Mat& picture = opened.picture;

    const int firstFrame = editor.editing().currentFrame;
    const bool toLastFrame = editor.format().showToLastFrame;
    editor.change("添加图片", [&](Document& doc) {
        // The element has to exist first: the cache key below is built from it, and its index is
        // what extendToLastFrame works on.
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
    // Stored before the file is decoded, so the folder is remembered even when the picture turns
    // out to be unreadable.
    editor.settings().write("记录", "图片目录", folderOf(path));
    std::string why;
    if (!addPictureFile(editor, path, &why)) editor.ui().showMessage(openPictureFailedText(path, why));
}

}  // namespace tphcq
