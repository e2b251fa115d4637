#include "export/export_job.h"

#include "export/player_package.h"
#include "imaging/compositor.h"
#include "imaging/image_library.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/shell.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <csignal>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <opencv2/imgproc.hpp>

namespace tphcq {

namespace {

const char* const kEncodeFailed = "生成失败！";

// "生成失败！" with the reason on the next line.
Result failedWith(const std::string& reason, std::string detail)
{
    return Result::failure(std::string(kEncodeFailed) + "\n" + reason, std::move(detail));
}

// What the encoder said last, which names what failed; else its status.
std::string encoderFailure(const std::string& output, int status)
{
    const std::size_t end = output.find_last_not_of(" \r\n\t");
    if (end == std::string::npos) return "ffmpeg 失败，退出码 " + std::to_string(status);
    const std::size_t newline = output.find_last_of('\n', end);
    const std::size_t start = newline == std::string::npos ? 0 : newline + 1;
    return "ffmpeg：" + output.substr(start, end - start + 1);
}

void removeFile(const std::string& path)
{
    if (!path.empty()) std::remove(path.c_str());
}

bool writeFrame(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

bool nonEmptyFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

}  // namespace

ExportSettings exportSettings(const WorkingFolders& folders, ExportFormat format, const std::string& outputPath,
                              const std::string& soundPath)
{
    ExportSettings s;
    s.format = format;
    s.outputPath = outputPath;
    // The animated pictures (GIF, WebP, APNG) have no sound track.
    if (formatHasSound(format)) s.soundPath = soundPath;
    s.frameFolder = folders.exportFolder;
    s.ffmpegPath = findProgram("ffmpeg", folders.runDir + "/ffmpeg");
    s.playerPath = findProgram("tphcq-player", folders.runDir);
    return s;
}

ExportJob::ExportJob(std::shared_ptr<const Document> doc, PictureCache& cache, ShellRunner* shell,
                     std::shared_ptr<ShellOutputRelay> relay)
    : doc_(std::move(doc)), cache_(cache), shell_(shell), relay_(std::move(relay))
{
}

ExportJob::~ExportJob()
{
    cancel();
    wait();
}

void ExportJob::start(ExportSettings settings, std::vector<std::string> composed)
{
    wait();
    settings_ = std::move(settings);
    composed_ = std::move(composed);
    // Only the self-playing file takes frame files (JPEG); frames of another
    // kind are written again. GIF and the ffmpeg formats take the frames as
    // they are drawn and hand the files on untouched.
    for (std::size_t i = 0; settings_.format == ExportFormat::Exe && i < composed_.size(); ++i) {
        const std::string wanted = "/" + frameFileName(static_cast<int>(i + 1));
        const std::string& path = composed_[i];
        if (path.size() < wanted.size() || path.compare(path.size() - wanted.size(), wanted.size(), wanted) != 0) {
            composed_.clear();
            break;
        }
    }
    cancelled_.store(false);
    progress_.store(0);
    result_ = Result::success();
    notice_.clear();
    stage_.store(settings_.format == ExportFormat::Gif ? ExportStage::Encoding : ExportStage::Composing);
    thread_ = std::thread([this] { run(); });
}

void ExportJob::wait()
{
    if (thread_.joinable()) thread_.join();
}

void ExportJob::run()
{
    const int frames = doc_->frameCount();
    if (settings_.format == ExportFormat::Exe && static_cast<int>(composed_.size()) != frames) {
        composed_.clear();
        if (!compose()) {
            composed_.clear();
            result_ = cancelled_.load() ? Result::failure({}) : Result::failure(kEncodeFailed, "writing the frames failed");
            stage_.store(ExportStage::Finished);
            return;
        }
    }
    // The ffmpeg formats draw their frames while the encoder runs.
    if (settings_.format == ExportFormat::Exe || settings_.format == ExportFormat::Gif) {
        progress_.store(0);
        stage_.store(ExportStage::Encoding);
    }
    // The encoders write beside the target under a name of their own, so a
    // failed or cancelled export leaves whatever the target held before.
    const std::string target = settings_.outputPath;
    const std::string name = fileNameOf(target);
    workPath_ = folderOf(target) + "." + name + ".partial." + formatExtension(settings_.format);
    // A folder that takes no file is said before any frame is drawn, with
    // the reason the user can do something about.
    if (const std::string problem = creationProblem(workPath_); !problem.empty()) {
        result_ = failedWith(name + "：" + problem, "cannot write in " + folderOf(target));
        progress_.store(0);
        stage_.store(ExportStage::Finished);
        return;
    }
    switch (settings_.format) {
    case ExportFormat::Gif: result_ = encodeGif(); break;
    case ExportFormat::Exe: result_ = writeExe(); break;
    default: result_ = encodeVideo(); break;
    }
    if (result_.ok() && std::rename(workPath_.c_str(), target.c_str()) != 0)
        result_ = failedWith(name + "：" + writeProblem(errno), "cannot move the result to " + target);
    if (!result_.ok()) removeFile(workPath_);
    progress_.store(0);
    stage_.store(ExportStage::Finished);
}

bool ExportJob::compose()
{
    const int frames = doc_->frameCount();
    if (!makeFolders(settings_.frameFolder)) return false;
    std::vector<std::string> paths(static_cast<std::size_t>(frames));
    for (int i = 1; i <= frames; ++i)
        paths[static_cast<std::size_t>(i - 1)] = settings_.frameFolder + "/" + frameFileName(i);
    std::atomic<int> done{0};
    std::atomic<int> next{1};
    std::atomic<bool> failed{false};
    // Both threads take the next frame to write: rendering and encoding
    // keep both cores busy.
    auto work = [&](const std::function<void()>& afterFirstRender) {
        cv::Mat image;
        RenderOptions options;
        options.outputMode = true;
        bool first = true;
        for (int i = next++; i <= frames && !cancelled_.load() && !failed.load(); i = next++) {
            options.frame = i;
            renderFrameInto(image, *doc_, options, cv::Mat(), cache_);
            if (first && afterFirstRender) afterFirstRender();
            first = false;
            const std::string& path = paths[static_cast<std::size_t>(i - 1)];
            // The image library's JPEG at 90, which the player decodes. No
            // flush to disk: the frames live only as long as the window.
            const std::vector<std::uint8_t> bytes = encodeImage(image, "jpg", kJpegQuality, 90);
            if (bytes.empty() || !writeFrame(path, bytes)) {
                failed.store(true);
                return;
            }
            const int n = ++done;
            progress_.store(static_cast<int>(static_cast<long long>(n) * 100 / frames));
        }
    };
    // The first render decodes the pictures (on both cores); the second
    // thread starts once they are in the cache, so no picture is decoded
    // twice.
    std::thread second;
    work([&] { second = std::thread(work, std::function<void()>{}); });
    if (second.joinable()) second.join();
    if (cancelled_.load() || failed.load()) {
        for (const std::string& p : paths) removeFile(p);
        return false;
    }
    composed_ = std::move(paths);
    return true;
}

GifPassOutcome ExportJob::gifPass(int colours, double scale, std::uint64_t byteLimit)
{
    const int canvasW = doc_->canvas.width, canvasH = doc_->canvas.height;
    GifPassRequest request;
    const bool full = scale >= 1;
    request.width = full ? canvasW : std::max(1, static_cast<int>(std::lround(canvasW * scale)));
    request.height = full ? canvasH : std::max(1, static_cast<int>(std::lround(canvasH * scale)));
    // Above 50 frames a second some frames are left out (gifTimings).
    const std::vector<GifFrameTiming> timings = gifTimings(doc_->frameCount(), doc_->frameDurationMs);
    request.frameCount = static_cast<int>(timings.size());
    for (const GifFrameTiming& t : timings) request.delays.push_back(t.delay);
    request.colours = colours;
    request.dither = settings_.gif.dither;
    request.plays = settings_.gif.plays;
    request.byteLimit = byteLimit;
    const cv::Size size(request.width, request.height);
    request.render = [this, size, full, timings](int frame, cv::Mat& out) {
        RenderOptions options;
        options.outputMode = true;
        options.frame = timings[static_cast<std::size_t>(frame - 1)].frame;
        if (full) {
            renderFrameInto(out, *doc_, options, cv::Mat(), cache_);
            return true;
        }
        thread_local cv::Mat full;
        renderFrameInto(full, *doc_, options, cv::Mat(), cache_);
        cv::resize(full, out, size, 0, 0, cv::INTER_AREA);
        return true;
    };
    request.cancelled = [this] { return cancelled_.load(); };
    const int frames = request.frameCount;
    request.progress = [this, frames](int written) {
        progress_.store(static_cast<int>(static_cast<long long>(written) * 100 / frames));
    };
    return writeGifPass(workPath_, request);
}

Result ExportJob::encodeGif()
{
    const GifOptions options = boundedGifOptions(settings_.gif);
    settings_.gif = options;
    const std::uint64_t limit = options.maxMegabytes > 0 ? static_cast<std::uint64_t>(options.maxMegabytes * 1e6) : 0;
    // Beyond this, fewer colours spoil a picture more than a smaller one.
    constexpr int kFewestColours = 16;
    constexpr int kSmallestSide = 16;
    int colours = options.colours;
    double scale = 1.0;
    while (true) {
        progress_.store(0);
        // While fewer colours are still to try, a pass stops as soon as it
        // grows past the limit. With the fewest, it runs to the end: its
        // whole size tells how much smaller the picture must be.
        const bool lastColours = colours <= kFewestColours;
        const GifPassOutcome pass = gifPass(colours, scale, lastColours ? 0 : limit);
        using Status = GifPassOutcome::Status;
        if (pass.status == Status::Cancelled || cancelled_.load()) return Result::failure({});
        if (pass.status == Status::Failed) return Result::failure(kEncodeFailed, pass.detail);
        if (pass.status == Status::Written && (limit == 0 || pass.bytes <= limit)) {
            if (colours != options.colours || scale < 1) {
                char text[200];
                std::snprintf(text, sizeof text, "为不超过 %g MB，已改为 %d 色、原尺寸的 %d%%，文件 %.2f MB",
                              options.maxMegabytes, colours, static_cast<int>(std::lround(scale * 100)),
                              pass.bytes / 1e6);
                notice_ = text;
            }
            if (gifMergesFrames(doc_->frameDurationMs)) {
                std::string said = kGifRateNotice;
                if (!notice_.empty()) said += '\n' + notice_;
                notice_ = std::move(said);
            }
            return Result::success();
        }
        if (!lastColours) {
            colours = std::max(kFewestColours, colours / 2);
            continue;
        }
        // A file's size follows its pixel count: the side shrinks with the
        // square root, a little more to leave room.
        scale *= std::clamp(std::sqrt(double(limit) / double(pass.bytes)) * 0.97, 0.25, 0.97);
        if (std::min(doc_->canvas.width, doc_->canvas.height) * scale < kSmallestSide) {
            char text[120];
            std::snprintf(text, sizeof text, "无法生成不超过 %g MB 的GIF", options.maxMegabytes);
            return Result::failure(text, "even at " + std::to_string(colours) + " colours and " +
                                             std::to_string(kSmallestSide) + " pixels a side it is larger");
        }
    }
}

bool ExportJob::streamFrames(const std::function<int()>& openPipe, const std::function<bool()>& stopped)
{
    const int frames = doc_->frameCount();
    std::mutex mutex;
    std::condition_variable changed;
    std::map<int, cv::Mat> ready;
    int next = 1;
    int sent = 0;
    bool stop = false;
    // Two threads draw the frames; this one hands them to the encoder in
    // order. A few frames ahead at most: each is a whole canvas.
    constexpr int kAhead = 3;
    // Frames already sent are drawn into again: a fresh canvas-sized buffer
    // for each would cost the kernel's page clearing every frame.
    std::vector<cv::Mat> spare;
    auto work = [&](const std::function<void()>& afterFirstRender) {
        cv::Mat image;
        RenderOptions options;
        options.outputMode = true;
        bool first = true;
        while (true) {
            int i = 0;
            cv::Mat opaque;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stop || next - sent <= kAhead; });
                if (stop || next > frames) return;
                i = next++;
                if (!spare.empty()) {
                    opaque = std::move(spare.back());
                    spare.pop_back();
                }
            }
            options.frame = i;
            renderFrameInto(image, *doc_, options, cv::Mat(), cache_);
            if (first && afterFirstRender) afterFirstRender();
            first = false;
            cv::cvtColor(image, opaque, cv::COLOR_BGRA2BGR);
            std::lock_guard lock(mutex);
            ready.emplace(i, std::move(opaque));
            changed.notify_all();
        }
    };
    std::thread second;
    std::thread firstThread(work, [&] { second = std::thread(work, std::function<void()>{}); });

    const int fd = openPipe();
    // Writes as much as the pipe takes and waits only when it is full, so
    // a cancel or the encoder's end is noticed within a tenth of a second.
    auto writeAll = [&](const std::uint8_t* data, std::size_t size) {
        while (size > 0) {
            const ssize_t w = ::write(fd, data, size);
            if (w > 0) {
                data += w;
                size -= static_cast<std::size_t>(w);
                continue;
            }
            if (w < 0 && errno != EAGAIN && errno != EINTR) return false;  // the encoder has gone
            if (stopped()) return false;
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 100) < 0 && errno != EINTR) return false;
        }
        return true;
    };
    bool ok = fd >= 0;
    for (int w = 1; w <= frames && ok; ++w) {
        cv::Mat frame;
        {
            std::unique_lock lock(mutex);
            while (ready.count(w) == 0 && !stopped()) changed.wait_for(lock, std::chrono::milliseconds(50));
            if (ready.count(w) == 0 || stopped()) {
                ok = false;
                break;
            }
            frame = std::move(ready[w]);
            ready.erase(w);
        }
        if (frame.isContinuous())
            ok = writeAll(frame.ptr(), frame.total() * frame.elemSize());
        else
            for (int y = 0; y < frame.rows && ok; ++y) ok = writeAll(frame.ptr(y), frame.cols * frame.elemSize());
        {
            std::lock_guard lock(mutex);
            sent = w;
            spare.push_back(std::move(frame));
            changed.notify_all();
        }
        progress_.store(static_cast<int>(static_cast<long long>(w) * 100 / frames));
    }
    {
        std::lock_guard lock(mutex);
        stop = true;
        changed.notify_all();
    }
    firstThread.join();
    if (second.joinable()) second.join();
    if (fd >= 0) ::close(fd);
    return ok;
}

Result ExportJob::encodeVideo()
{
    if (settings_.ffmpegPath.empty()) return failedWith("找不到 ffmpeg", "ffmpeg was not found");
    if (!shell_) return Result::failure(kEncodeFailed, "no shell");
    VideoCommand command;
    command.ffmpeg = settings_.ffmpegPath;
    // The animated pictures keep each frame's time to the millisecond.
    const bool animatedPicture = settings_.format == ExportFormat::Webp || settings_.format == ExportFormat::Apng;
    command.rateText =
        animatedPicture ? exactRateTextFor(doc_->frameDurationMs) : rateTextFor(doc_->frameDurationMs);
    command.soundPath = settings_.soundPath;
    // ffmpeg would wait forever on a FIFO and read a device without end.
    if (!command.soundPath.empty())
        if (const std::string why = regularFileProblem(command.soundPath, kMaxSoundFileBytes); !why.empty())
            return Result::failure(kEncodeFailed, why + "：" + command.soundPath);
    command.totalMs = encoderTotalMs(doc_->frameCount(), doc_->frameDurationMs);
    command.outputPath = workPath_;
    command.format = settings_.format;
    command.width = doc_->canvas.width;
    command.height = doc_->canvas.height;
    // The frames go to the encoder through a pipe of this process's own.
    if (!makeFolders(settings_.frameFolder)) return Result::failure(kEncodeFailed, "cannot make " + settings_.frameFolder);
    command.framePipe = settings_.frameFolder + "/frames." + std::to_string(::getpid()) + ".bgr";
    ::unlink(command.framePipe.c_str());
    if (::mkfifo(command.framePipe.c_str(), 0600) != 0)
        return Result::failure(kEncodeFailed, "cannot make the frame pipe " + command.framePipe);
    struct PipeRemoved {
        std::string path;
        ~PipeRemoved() { ::unlink(path.c_str()); }
    } pipeRemoved{command.framePipe};

    struct Done {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
        int status = -1;
        std::string output;
    };
    auto done = std::make_shared<Done>();
    const long long total = command.totalMs;
    if (relay_) {
        relay_->listen([this, total, done](const std::string& chunk) {
            if (const std::optional<int> p = progressFromOutput(chunk, total))
                if (stage_.load() == ExportStage::Encoding) progress_.store(*p);
            std::lock_guard lock(done->mutex);
            // Only the end is kept: it holds the reason of a failure.
            done->output += chunk;
            if (done->output.size() > 8192) done->output.erase(0, done->output.size() - 8192);
        });
    }
    const bool sent = shell_->sendCommand(videoCommandLine(command), [done](int status) {
        std::lock_guard lock(done->mutex);
        done->done = true;
        done->status = status;
        done->changed.notify_all();
    });
    if (!sent) {
        if (relay_) relay_->stopListening();
        return Result::failure(kEncodeFailed, "the shell is not running");
    }
    const auto start = std::chrono::steady_clock::now();
    auto timedOut = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                   .count() > settings_.timeoutMs;
    };
    auto encoderEnded = [&] {
        std::lock_guard lock(done->mutex);
        return done->done;
    };
    auto stopped = [&] { return cancelled_.load() || timedOut() || encoderEnded(); };

    // A write to a pipe whose reader has gone raises SIGPIPE in the writing
    // thread; blocked here, the write fails with EPIPE instead, and the
    // signal is taken back before the thread's mask is restored.
    sigset_t pipeSignal, before;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    auto openPipe = [&] {
        // Opened once ffmpeg opens it to read; until then an open without
        // waiting fails with ENXIO.
        int fd = -1;
        while (!stopped()) {
            fd = ::open(command.framePipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0 || (errno != ENXIO && errno != EINTR)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // A larger pipe hands the encoder a good part of a frame at once
        // instead of waking it for every 64 KB; the system may allow less.
        if (fd >= 0)
            for (int size = 1 << 22; size >= 1 << 16 && ::fcntl(fd, F_SETPIPE_SZ, size) < 0; size /= 2) {
            }
        return fd;
    };
    const bool streamed = streamFrames(openPipe, stopped);
    timespec none{};
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE)) sigtimedwait(&pipeSignal, nullptr, &none);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (streamed) {
        progress_.store(0);
        stage_.store(ExportStage::Encoding);
    }

    // The encoder ends on its own once it has read every frame, or when it
    // fails; cancel and the time-out interrupt it.
    Result result = Result::success();
    std::unique_lock lock(done->mutex);
    while (!done->done) {
        if (cancelled_.load() || timedOut()) {
            const bool wasCancel = cancelled_.load();
            lock.unlock();
            shell_->interrupt();
            lock.lock();
            // The interrupted command still reports its end.
            done->changed.wait_for(lock, std::chrono::seconds(10), [&] { return done->done; });
            result = wasCancel ? Result::failure({}) : Result::failure("等待超时");
            break;
        }
        done->changed.wait_for(lock, std::chrono::milliseconds(100));
    }
    const int status = done->status;
    const std::string output = done->output;
    lock.unlock();
    if (relay_) relay_->stopListening();
    if (!result.ok()) return result;
    if (!streamed || status != 0 || !nonEmptyFile(workPath_))
        return failedWith(encoderFailure(output, status), "ffmpeg exit status " + std::to_string(status) + ": " + output);
    return Result::success();
}

Result ExportJob::writeExe()
{
    const char* const failed = "保存EXE文件失败！";
    const std::optional<std::vector<std::uint8_t>> player = readFileBytes(settings_.playerPath);
    if (!player || player->empty()) return Result::failure(failed, "the player was not found: " + settings_.playerPath);
    PlayerPackage package;
    package.width = doc_->canvas.width;
    package.height = doc_->canvas.height;
    package.frameDurationMs = doc_->frameDurationMs;
    if (!settings_.soundPath.empty()) {
        FileRead sound = readFileUpTo(settings_.soundPath, kMaxSoundFileBytes);
        if (!sound) return Result::failure(failed, sound.error + "：" + settings_.soundPath);
        package.soundTag = soundTagFor(settings_.soundPath);
        package.sound = std::move(*sound.bytes);
    }
    const std::size_t frames = composed_.size();
    for (std::size_t i = 0; i < frames; ++i) {
        if (cancelled_.load()) return Result::failure({});
        std::optional<std::vector<std::uint8_t>> jpeg = readFileBytes(composed_[i]);
        if (!jpeg) return Result::failure(failed, "a frame cannot be read: " + composed_[i]);
        package.frames.push_back(std::move(*jpeg));
        progress_.store(static_cast<int>((i + 1) * 90 / frames));
    }
    std::vector<std::uint8_t> bytes = *player;
    const std::vector<std::uint8_t> appended = encodePackage(package, player->size());
    bytes.insert(bytes.end(), appended.begin(), appended.end());
    if (!writeFileAtomically(workPath_, bytes)) return Result::failure(failed, "cannot write " + workPath_);
    // A self-playing file is started like any program.
    if (::chmod(workPath_.c_str(), 0755) != 0) return Result::failure(failed, "cannot make it executable");
    progress_.store(100);
    return Result::success();
}

}  // namespace tphcq
