// Commands of "打开视频": the checks before anything is decoded, the loading
// started and finished, and the whole import recorded as one undoable step.
#pragma once

#include "import/video_import.h"

#include <functional>
#include <memory>
#include <string>

namespace tphcq {

class Editor;

struct VideoImportOptions {
    std::string path;  // "编辑框_文件名"
    VideoScaleMode scale = VideoScaleMode::Keep;
    bool adjustFrames = false;   // "调整帧数"
    bool clearExisting = false;  // "清理原有"
};

// "浏览": the open dialog in the folder last used for videos; the chosen
// folder is kept for the next time. Empty when cancelled.
std::string browseVideo(Editor& editor);

// One import under way. The loading runs on threads of its own; the
// document is changed only by finish(), on the user-interface thread.
class VideoImport {
public:
    // Checks the path ("指定文件名错误") and opens the video ("打开视频文件失败")
    // before anything else; playback stops, so the current frame the
    // pictures start on stays put. Null when a message was shown.
    static std::unique_ptr<VideoImport> start(Editor& editor, const VideoImportOptions& options);

    int loaded() const { return loader_.loaded(); }
    // T as the video reports it.
    long long total() const { return loader_.info().frameCount; }
    bool finished() const { return loader_.finished(); }
    // Stops after the frame being encoded; finish() keeps what was loaded.
    void cancel() { loader_.cancel(); }

    // Waits for the loading and records every loaded picture, the frame
    // rate and the canvas size as one step "打开视频"; says so when a frame
    // could not be written or the video gave no picture at all. True when
    // the step was recorded. Only once.
    bool finish();

private:
    VideoImport(Editor& editor, const VideoImportOptions& options) : editor_(editor), options_(options) {}

    Editor& editor_;
    VideoImportOptions options_;
    VideoLoader loader_;
    int firstFrame_ = 1;
    bool finishedOnce_ = false;
};

// The whole import, waited for (the command line and tests). keepGoing is
// asked after each poll with the frames loaded so far; false cancels and
// keeps them. True when a step was recorded.
bool importVideo(Editor& editor, const VideoImportOptions& options,
                 const std::function<bool(int loaded)>& keepGoing = {});

}  // namespace tphcq
