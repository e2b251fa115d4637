// The threads of the export and of autosave, run while the user-interface
// thread keeps changing the document: the export job's drawing threads, the
// GIF encoder's workers and its writer (a plain file, one made to fit a size,
// one cancelled half way), the frame pipe into ffmpeg with the shell's
// reader, and the autosave writer. Small canvases and few frames: what is
// checked is that ThreadSanitizer finds no race, and that each job still
// ends the way it should.
#include "app/autosave.h"
#include "drafts/recovery.h"
#include "editor/editor.h"
#include "export/export_job.h"
#include "platform/fake_timer.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "platform/ui.h"
#include "silent_ui.h"

#include <opencv2/imgcodecs.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace {

using namespace tphcq;

using tsan::SilentUi;

int failures = 0;

void check(bool holds, const std::string& what)
{
    if (holds) return;
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    ++failures;
}

std::vector<std::uint8_t> png(int w, int h, cv::Scalar colour)
{
    std::vector<std::uint8_t> bytes;
    cv::Mat img(h, w, CV_8UC4, colour);
    cv::circle(img, {w / 2, h / 2}, h / 3, cv::Scalar(255, 255, 255, 255), -1);
    cv::imencode(".png", img, bytes);
    return bytes;
}

Element movingRectangle(int frames, int x)
{
    Element e = newElement();
    e.kind = ElementKind::Rectangle;
    e.firstFrame = 1;
    e.lastFrame = frames;
    e.filled = 1;
    FrameState first = e.frames.front();
    first.size = {12, 9};
    first.foreColour = 0x0000FF;
    e.frames.assign(static_cast<std::size_t>(frames), first);
    for (int f = 0; f < frames; ++f) e.frames[static_cast<std::size_t>(f)].position = {x + f * 4, 3 + f * 2};
    return e;
}

// The user-interface thread's part while a job runs: changes through the
// change path and autosave ticks, whose writes run on the writer's thread.
void editWhile(Editor& editor, FakeClock& clock, Autosave& autosave, const std::function<bool()>& running)
{
    int round = 0;
    do {
        editor.change("移动", [&](Document& d) {
            for (int i = 1; i <= d.elementCount(); ++i) d.editElement(i).frames.front().position.x = round % 30;
        });
        if (round % 3 == 0) editor.undo();
        clock.advance(1000);
        autosave.deliverResults();
        ++round;
        std::this_thread::yield();
    } while (running());
}

bool hasPartial(const std::string& folder)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().string().find(".partial.") != std::string::npos) return true;
    return false;
}

}  // namespace

int main()
{
    std::string folder = (std::filesystem::temp_directory_path() / "tphcq-tsan-jobs-XXXXXX").string();
    if (!::mkdtemp(folder.data())) return 4;
    const std::string dir = folder;
    const WorkingFolders folders = resolveWorkingFolders(dir, dir);

    SilentUi ui;
    EditorView view;
    Editor editor(ui, view);
    editor.replaceDocument(Document{});
    constexpr int kFrames = 6;
    editor.change("准备", [&](Document& d) {
        d.canvas = {48, 32};
        while (d.frameCount() < kFrames) d.appendFrame();
        createImageElement(d, ImageSource{Bytes(png(20, 14, {0, 200, 0, 255})), {}}, {2, 2}, {20, 14}, std::nullopt,
                           1);
        Element& picture = d.editElement(d.elementCount());
        picture.lastFrame = kFrames;
        picture.frames.assign(kFrames, picture.frames.front());
        d.appendElement(movingRectangle(kFrames, 10));
    });

    FakeClock clock;
    RecoveryStore store(dir + "/autosave");
    check(store.open(), "the autosave folder opens");
    Autosave autosave(editor, store, clock);
    autosave.setInterval(1);
    PictureCache& cache = editor.cache();

    // GIF: drawing threads, the encoder's workers and its writer.
    {
        ExportJob job(editor.snapshot(), cache);
        job.start(exportSettings(folders, ExportFormat::Gif, dir + "/plain.gif"));
        editWhile(editor, clock, autosave, [&] { return !job.finished(); });
        job.wait();
        check(job.result().ok(), "the GIF export succeeds: " + job.result().detail());
        check(std::filesystem::file_size(dir + "/plain.gif") > 0, "the GIF has bytes");
    }
    // GIF made to fit a size: passes run again with fewer colours or a
    // smaller scale.
    {
        ExportJob job(editor.snapshot(), cache);
        ExportSettings s = exportSettings(folders, ExportFormat::Gif, dir + "/fit.gif");
        s.gif.maxMegabytes = 0.002;
        job.start(s);
        editWhile(editor, clock, autosave, [&] { return !job.finished(); });
        job.wait();
        check(job.result().ok() ? std::filesystem::file_size(dir + "/fit.gif") <= 2000
                                : !std::filesystem::exists(dir + "/fit.gif"),
              "the fitted GIF is within its size or not there: " + job.result().message());
    }
    // GIF cancelled while it encodes.
    {
        Document longer = *editor.snapshot();
        while (longer.frameCount() < 120) longer.appendFrame();
        for (int i = 1; i <= longer.elementCount(); ++i) {
            Element& e = longer.editElement(i);
            e.lastFrame = 120;
            e.frames.resize(120, e.frames.back());
        }
        ExportJob job(std::make_shared<const Document>(std::move(longer)), cache);
        job.start(exportSettings(folders, ExportFormat::Gif, dir + "/cancelled.gif"));
        editWhile(editor, clock, autosave, [&] { return job.stage() != ExportStage::Encoding && !job.finished(); });
        job.cancel();
        job.wait();
        // Its end may have come first; otherwise the cancel leaves nothing.
        check(job.finished(), "the cancelled GIF export ends");
        if (!job.result().ok())
            check(job.result().message().empty() && !std::filesystem::exists(dir + "/cancelled.gif") &&
                      !hasPartial(dir),
                  "the cancelled GIF left nothing");
    }
    // Video: frames drawn on both cores go through the pipe into ffmpeg, run
    // by the shell, whose reader thread relays its output.
    {
        auto relay = std::make_shared<ShellOutputRelay>();
        ShellRunner shell;
        std::shared_ptr<ShellOutputRelay> target = relay;
        check(shell.start([target](const std::string& chunk) { (*target)(chunk); }), "the shell starts");
        for (const ExportFormat format : {ExportFormat::Avi, ExportFormat::Mp4}) {
            const std::string out = dir + (format == ExportFormat::Avi ? "/a.avi" : "/a.mp4");
            ExportJob job(editor.snapshot(), cache, &shell, relay);
            job.start(exportSettings(folders, format, out));
            editWhile(editor, clock, autosave, [&] { return !job.finished(); });
            job.wait();
            check(job.result().ok(), "the video export succeeds: " + job.result().detail());
            check(std::filesystem::exists(out) && std::filesystem::file_size(out) > 0, "the video has bytes: " + out);
        }
        shell.kill();
    }
    // The last autosave, written and waited for, as a termination does.
    editor.change("最后", [&](Document& d) { d.editElement(1).frames.front().position.y = 7; });
    autosave.saveNow();
    check(std::filesystem::exists(store.ownPath()) && std::filesystem::file_size(store.ownPath()) > 0,
          "the recovery file is written");

    std::filesystem::remove_all(dir);
    if (failures == 0) std::printf("export, GIF, video pipe and autosave threads ran without a race\n");
    return failures == 0 ? 0 : 5;
}
