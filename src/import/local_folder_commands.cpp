#include "import/local_folder_commands.h"

#include "editor/editor.h"
#include "imaging/image_library.h"
#include "imaging/picture_problem.h"
#include "imaging/picture.h"
#include "platform/file_operations.h"
#include "platform/ui.h"

namespace tphcq {

namespace {

const char* const kWriteFailed = "写出文件失败";

// The picture becomes an element of the current frame. The bytes are read
// once and decoded to learn the size, so the element holds (or the copy
// receives) exactly the picture that was measured.
LocalOpenResult addLocalPicture(Editor& editor, const std::string& path, const std::string& name)
{
    const ImageStorage mode = editor.editing().storageMode;
    if (mode != ImageStorage::Memory && mode != ImageStorage::Disk) return LocalOpenResult::PictureNotAdded;

    // A picture that does not decode would become an element of no size that
    // fails at every render: nothing is added and the user is told.
    const OpenedPicture opened = openPictureFile(path);
    if (!opened.ok()) {
        editor.ui().showMessage(openPictureFailedText(name, opened.problem));
        return LocalOpenResult::PictureNotAdded;
    }
    const Bytes& bytes = opened.bytes;
    const cv::Mat& picture = opened.picture;

    ImageSource source;
    if (mode == ImageStorage::Memory) {
        source.bytes = bytes;
    } else {
        const std::string copy = uniqueFileName(editor.folders().tempImageFolder + "/tpys." + extensionOf(name));
        // An element pointing at a copy that is not there would fail at every
        // render: a failed copy adds nothing and is said.
        if (!writeFileAtomically(copy, bytes.vector())) {
            editor.ui().showMessage(kWriteFailed);
            return LocalOpenResult::PictureNotAdded;
        }
        source.path = copy;
    }

    const int firstFrame = editor.editing().currentFrame;
    const bool toLastFrame = editor.format().showToLastFrame;
    editor.change("添加图片", [&](Document& doc) {
        const int index = createImageElement(doc, source, Point{0, 0}, Size{picture.cols, picture.rows},
                                             std::nullopt, firstFrame);
        // The picture was decoded to learn its size; the first render
        // reuses it.
        editor.cache().insert(pictureSourceKey(doc.element(index), 1), picture, bytes.owner(), bytes.size());
        if (toLastFrame) extendToLastFrame(doc, index);
    });
    return LocalOpenResult::AddedPicture;
}

}  // namespace

std::vector<std::string> readFolderHistory(const Editor& editor)
{
    return splitFolderHistory(editor.settings().read("shuji", "本地目录", currentFolder()));
}

LocalFolderState startLocalFolder(const Editor& editor)
{
    LocalFolderState state;
    state.history = readFolderHistory(editor);
    showLocalFolder(state, state.history.empty() ? std::string() : state.history.front());
    return state;
}

void showLocalFolder(LocalFolderState& state, const std::string& folder)
{
    state.folder = folder;
    state.entries = refreshLocalList(folder);
}

void saveFolderHistory(Editor& editor, LocalFolderState& state)
{
    const FolderHistoryUpdate update = saveFolderHistory(state.folder, state.history);
    if (update.addCurrent) state.history.push_back(state.folder);
    editor.settings().write("shuji", "本地目录", update.text);
}

bool browseLocalFolder(Editor& editor, LocalFolderState& state)
{
    const std::string chosen = editor.ui().chooseFolder("选择本地目录", state.folder);
    if (chosen.empty()) return false;
    showLocalFolder(state, chosen);
    saveFolderHistory(editor, state);
    return true;
}

LocalOpenResult openLocalEntry(Editor& editor, LocalFolderState& state, const std::string& name,
                               const OpenWithProgram& open)
{
    const std::string path = localFolderPrefix(state.folder) + name;
    switch (localEntryKind(state.folder, name)) {
    case LocalEntryKind::Folder:
        // Entering a folder does not change the history; only "浏览" does.
        showLocalFolder(state, path);
        return LocalOpenResult::EnteredFolder;
    case LocalEntryKind::Picture:
        return addLocalPicture(editor, path, name);
    case LocalEntryKind::Other:
        break;
    }
    return open && open(path) ? LocalOpenResult::Opened : LocalOpenResult::NotOpened;
}

}  // namespace tphcq
