/*
 * Takes a video import from the choice of a file to one change of the document. VideoImport::start
 * checks the path, opens the loader, notes the current frame once playback has stopped, and sets
 * the loading going. The caller may then poll or cancel, and finish waits for the loader and
 * places what it gathered. importVideo runs the same sequence in one blocking call.
 */
#include "import/video_commands.h"

#include "animation/playback_commands.h"
#include "editor/editor.h"
#include "platform/file_operations.h"
#include "platform/files.h"
#include "platform/ui.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace tphcq {

namespace {

const char* const kLabel = "打开视频";
const char* const kBadName = "指定文件名错误";
const char* const kOpenFailed = "打开视频文件失败";
const char* const kWriteFailed = "写入视频帧失败：";

}  // namespace

std::string browseVideo(Editor& editor)
{
    FileDialogRequest request;
    request.filter = "视频文件(avi;mp4)|*.avi;*.mp4|avi文件|*.avi|mp4文件|*.mp4";
    request.folder = readSetting(editor.settings(), "记录", "视频目录", userStartFolder(UserFileKind::Videos));
    const std::string path = editor.ui().openFile(request);
    if (path.empty()) return {};
    std::string folder = folderOf(path);
    // "/videos/" is stored as "/videos"; the size check keeps the root "/" from becoming empty.
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    writeSetting(editor.settings(), "记录", "视频目录", folder);
    return path;
}

std::unique_ptr<VideoImport> VideoImport::start(Editor& editor, const VideoImportOptions& options)
{
    if (options.path.empty() || !fileExists(options.path)) {
        editor.ui().showMessage(kBadName);
        return nullptr;
    }
    // The constructor is private, out of reach for std::make_unique, hence the plain new.
    std::unique_ptr<VideoImport> import(new VideoImport(editor, options));
    if (!import->loader_.open(options.path)) {
        editor.ui().showMessage(kOpenFailed);
        return nullptr;
    }
    // Playback would move the current frame under the import.
    editor.stopPlaybackBeforeChange();
    import->firstFrame_ = editor.editing().currentFrame;
    VideoLoadSettings settings;
    settings.storage = editor.editing().storageMode;
    settings.tempImageFolder = editor.folders().tempImageFolder;
    // The starting frame counts too: with a limit of 100 and a start on frame 91, 10 pictures fit.
    settings.maxFrames = std::max(kMaxFrames - import->firstFrame_ + 1, 0);
    import->loader_.start(settings);
    return import;
}

bool VideoImport::finish()
{
    // takeFrames moves the pictures out, so a second call would have nothing left to place.
    if (finishedOnce_) return false;
    finishedOnce_ = true;
    // Joins the loading thread; decodedSize and failedPath are read below without a lock and must
    // no longer change.
    std::vector<ImageSource> frames = loader_.takeFrames();
    const VideoInfo& info = loader_.info();
    bool recorded = false;
    if (!frames.empty()) {
        VideoPlacement placement;
        placement.firstFrame = firstFrame_;
        placement.scale = options_.scale;
        // A video that does not say its size is placed at the size of its
        // pictures.
        placement.own = info.size.w > 0 && info.size.h > 0 ? info.size : loader_.decodedSize();
        placement.frameDurationMs = videoFrameDuration(info.fps);
        placement.adjustFrames = options_.adjustFrames;
        placement.clearExisting = options_.clearExisting;
        recorded = editor_.change(kLabel, [&](Document& doc) { placeVideoFrames(doc, placement, frames); });
    }
    // Comes after the placing, so a failure midway keeps the pictures loaded before it and still
    // names the file. A cancelled import without pictures ends silently.
    if (!loader_.failedPath().empty())
        editor_.ui().showMessage(kWriteFailed + loader_.failedPath());
    else if (frames.empty() && !loader_.cancelled())
        // Opened, but not one picture came out of it: it is no video the
        // editor can read.
        editor_.ui().showMessage(kOpenFailed);
    return recorded;
}

bool importVideo(Editor& editor, const VideoImportOptions& options, const std::function<bool(int loaded)>& keepGoing)
{
    std::unique_ptr<VideoImport> import = VideoImport::start(editor, options);
    if (!import) return false;
    // Without a callback there is nothing to poll for: finish blocks until the loading ends.
    if (keepGoing) {
        while (!import->finished()) {
            if (!keepGoing(import->loaded())) {
                import->cancel();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return import->finish();
}

}  // namespace tphcq
