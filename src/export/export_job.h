// One animation export, run off the user-interface thread, from a published
// snapshot whose frames are drawn on both cores. A GIF is written
// in-process, the frames going straight into the encoder. The ffmpeg formats
// get the raw frames through a pipe while ffmpeg (run in the shell) encodes
// them. The self-playing file gets every frame written as a JPEG picture
// (frame0001.jpg ...), then the player package. The window and the command
// line poll its stage and progress and may cancel it; a cancelled or failed
// export leaves no partial output file behind.
#pragma once

#include "document/document.h"
#include "export/export_encoding.h"
#include "export/gif_encoder.h"
#include "imaging/picture_cache.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "platform/result.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tphcq {

class ShellRunner;

struct ExportSettings {
    ExportFormat format = ExportFormat::Gif;
    std::string outputPath;
    std::string soundPath;    // empty: no sound track
    std::string frameFolder;  // where frame0001.jpg ... and the frame pipe go
    std::string ffmpegPath;
    std::string playerPath;   // the self-playing player to copy
    int timeoutMs = 600000;   // the video encoder's limit
    GifOptions gif;           // GIF only
};

// The export of one format to one file: the frames go to the export folder,
// ffmpeg is found in "ffmpeg/" beside the program first, then on PATH, and
// the player beside the program.
ExportSettings exportSettings(const WorkingFolders& folders, ExportFormat format, const std::string& outputPath,
                              const std::string& soundPath = {});

enum class ExportStage { Idle, Composing, Encoding, Finished };

class ExportJob {
public:
    // The shell and its relay are needed for video formats only.
    ExportJob(std::shared_ptr<const Document> doc, PictureCache& cache, ShellRunner* shell = nullptr,
              std::shared_ptr<ShellOutputRelay> relay = nullptr);
    // Cancels and waits.
    ~ExportJob();
    ExportJob(const ExportJob&) = delete;
    ExportJob& operator=(const ExportJob&) = delete;

    // composed: the frames already written for this same snapshot, reused
    // as they are by the self-playing file (and handed on untouched by the
    // formats that take none); empty to write them.
    void start(ExportSettings settings, std::vector<std::string> composed = {});
    ExportStage stage() const { return stage_.load(); }
    // Percent of the stage under way.
    int progress() const { return progress_.load(); }
    bool finished() const { return stage_.load() == ExportStage::Finished; }
    // Stops writing frames, or the encoder; the partial output is removed.
    void cancel() { cancelled_.store(true); }
    void wait();

    // After finished(): success, or the message to show. A cancelled export
    // fails with an empty message.
    const Result& result() const { return result_; }
    bool cancelled() const { return cancelled_.load(); }
    // The frame files written (or reused); empty when they were not all
    // written.
    const std::vector<std::string>& composedFrames() const { return composed_; }
    // After a GIF made to fit "不超过 N MB": what it gave up to fit (colours,
    // scale) and the size reached; empty when nothing was given up.
    const std::string& notice() const { return notice_; }

private:
    void run();
    bool compose();
    Result encodeGif();
    GifPassOutcome gifPass(int colours, double scale, std::uint64_t byteLimit);
    Result encodeVideo();
    // Draws every frame on both cores and writes them in order to the pipe
    // openPipe() gives (-1: none), until stopped() says to give up; false
    // when not every frame went out. Drawing starts before the pipe is
    // there, while the encoder is still starting.
    bool streamFrames(const std::function<int()>& openPipe, const std::function<bool()>& stopped);
    Result writeExe();

    std::shared_ptr<const Document> doc_;
    PictureCache& cache_;
    ShellRunner* shell_;
    std::shared_ptr<ShellOutputRelay> relay_;
    ExportSettings settings_;
    std::string workPath_;
    std::vector<std::string> composed_;
    std::string notice_;
    std::atomic<ExportStage> stage_{ExportStage::Idle};
    std::atomic<int> progress_{0};
    std::atomic<bool> cancelled_{false};
    Result result_ = Result::success();
    std::thread thread_;
};

}  // namespace tphcq
