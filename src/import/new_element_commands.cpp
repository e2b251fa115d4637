/*
 * Fills the picture list from chosen files and turns a finished list into elements of the
 * document. addPicturesToList reads and checks the files, and from then on the list carries their
 * bytes, so createNewElements does not go back to the originals. Creation runs preparePictures
 * first and opens an editor change only once that has succeeded. Settings, messages and the
 * document are all reached through the Editor.
 */
#include "import/new_element_commands.h"

#include "editor/editor.h"
#include "imaging/image_library.h"
#include "platform/file_operations.h"
#include "platform/files.h"
#include "platform/ui.h"

namespace tphcq {

namespace {

constexpr int kPictureTypes = 2;  // "图片文件(*.jpg;*.gif;*.bmp;*.png)"

std::vector<std::string> splitPaths(const std::string& joined)
{
    std::vector<std::string> paths;
    std::size_t start = 0;
    // Empty parts are dropped, so "a;;b" gives two paths and an empty text gives none.
    while (start <= joined.size()) {
        const auto end = joined.find(';', start);
        const std::string part = joined.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!part.empty()) paths.push_back(part);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return paths;
}

std::string nameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int addPicturesToList(Editor& editor, PictureList& list, const std::string& delayText)
{
    FileChooserRequest request;
    // The first time, nothing remembered, the user's pictures are where a
    // newcomer looks, not the program's own folder.
    request.initialFolder = editor.settings().read("记录", "导入图片目录", userFolders().pictures);
    request.typeIndex = kPictureTypes;
    const std::vector<std::string> paths = splitPaths(editor.ui().chooseFiles(request));
    if (paths.empty()) return 0;

    int added = 0;
    std::string refused;
    for (const std::string& path : paths) {
        // The test below must keep its order: data is checked for being there and not empty before
        // it is dereferenced, and decodeImage runs only when probePicture does not recognise the
        // header.
        auto data = readFileUpTo(path, kMaxPictureFileBytes).bytes;
        // Only the header is read here: the list may take hundreds of
        // pictures, and each is decoded when it is previewed or placed.
        if (!data || data->empty() || (!probePicture(*data) && decodeImage(*data).empty())) {
            refused += "\n" + nameOf(path);
            continue;
        }
        // The bytes are moved into the row, so data must not be used after this call.
        list.add(nameOf(path), Bytes(std::move(*data)), delayText);
        ++added;
    }
    // paths is not empty here, so front is valid. The folder is remembered even when every file in
    // it was refused.
    std::string folder = folderOf(paths.front());
    // The length test keeps the root folder "/" from becoming an empty text.
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    editor.settings().write("记录", "导入图片目录", folder);
    if (!refused.empty()) editor.ui().showMessage("打开图像失败：" + refused, {}, MessageIcon::Warning);
    return added;
}

bool createNewElements(Editor& editor, const PictureList& list, const NewElementOptions& options)
{
    if (list.empty()) {
        editor.ui().showMessage("没有添加图片", {}, MessageIcon::Information);
        return false;
    }
    const ImageStorage storage = editor.editing().storageMode;
    PreparedPictures prepared;
    // Preparing outside editor.change means a picture that fails leaves the document as it was,
    // with no step to undo.
    const Result ready = preparePictures(list, options, editor.document().canvas, storage,
                                         editor.folders().tempImageFolder, prepared);
    if (!ready) {
        editor.ui().showMessage(ready.message(), {}, MessageIcon::Error);
        return false;
    }
    const int firstFrame = editor.editing().currentFrame;
    const bool toLastFrame = editor.format().showToLastFrame;
    editor.change("新建动画元素", [&](Document& doc) {
        applyNewElements(doc, prepared, options, firstFrame, storage, toLastFrame);
    });
    // applyNewElements may append or delete frames, so the strip is told once the change is
    // complete.
    editor.view().stripChanged();
    return true;
}

}  // namespace tphcq
