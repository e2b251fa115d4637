// Renders published snapshots on a worker thread in a loop while the
// user-interface thread changes the document through every kind of change
// the editor makes. Built with ThreadSanitizer: any data race between the
// readers and the change path makes the run fail.
#include "editor/editor.h"
#include "drafts/draft_commands.h"
#include "editing/editing_commands.h"
#include "editing/select_commands.h"
#include "platform/fake_timer.h"
#include "imaging/compositor.h"
#include "imaging/image_library.h"
#include "platform/ui.h"
#include "silent_ui.h"
#include "properties/format_commands.h"

#include <opencv2/imgcodecs.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

using namespace tphcq;

using tsan::SilentUi;

// The latest snapshot handed from the user-interface thread to the worker,
// the way a drag refresh hands it over: the worker never sees the Editor.
class Mailbox {
public:
    void post(std::shared_ptr<const Document> doc)
    {
        std::lock_guard lock(mutex_);
        latest_ = std::move(doc);
        ready_.notify_one();
    }
    std::shared_ptr<const Document> take(const std::atomic<bool>& stop)
    {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return latest_ || stop.load(); });
        return std::exchange(latest_, nullptr);
    }
    void wake()
    {
        std::lock_guard lock(mutex_);
        ready_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::shared_ptr<const Document> latest_;
};

std::vector<std::uint8_t> png(int w, int h, cv::Scalar colour)
{
    std::vector<std::uint8_t> bytes;
    cv::imencode(".png", cv::Mat(h, w, CV_8UC4, colour), bytes);
    return bytes;
}

Element rectangle(int x)
{
    Element e = newElement();
    e.kind = ElementKind::Rectangle;
    e.firstFrame = 1;
    e.lastFrame = 1;
    e.filled = 1;
    e.frames.front().position = {x, 5};
    e.frames.front().size = {20, 15};
    e.frames.front().foreColour = 0x0000FF;
    return e;
}

}  // namespace

int main()
{
    // A folder of this run's own: runs side by side must not delete each
    // other's draft.
    std::string folder = (std::filesystem::temp_directory_path() / "tphcq-tsan-XXXXXX").string();
    if (!::mkdtemp(folder.data())) return 4;
    const std::filesystem::path dir = folder;
    SilentUi ui;
    EditorView view;
    Editor editor(ui, view);
    editor.replaceDocument(Document{});

    // A draft to open while the worker renders.
    editor.change("准备", [&](Document& d) {
        createImageElement(d, ImageSource{Bytes(png(30, 20, {0, 255, 0, 200})), {}}, {3, 4}, {30, 20}, std::nullopt,
                           1);
        d.appendElement(rectangle(40));
    });
    const std::string draft = (dir / "race.hccg").string();
    if (!saveDraftFile(editor, draft)) return 2;

    Mailbox mailbox;
    std::atomic<bool> stop{false};
    std::atomic<int> renders{0};
    PictureCache& cache = editor.cache();
    std::thread worker([&] {
        cv::Mat out;
        while (!stop) {
            const std::shared_ptr<const Document> doc = mailbox.take(stop);
            if (!doc) continue;
            RenderOptions options;
            options.outputMode = renders % 2 == 0;
            renderFrameInto(out, *doc, options, cv::Mat(), cache);
            ++renders;
        }
    });

    for (int round = 0; round < 60; ++round) {
        mailbox.post(editor.snapshot());
        editor.change("添加", [&](Document& d) { d.appendElement(rectangle(round * 3 % 200)); });
        mailbox.post(editor.snapshot());
        editor.change("添加图片", [&](Document& d) {
            createImageElement(d, ImageSource{Bytes(png(16 + round % 7, 12, {255, 0, round * 4.0, 255})), {}},
                               {round, round}, {40, 30}, std::nullopt, 1);
        });
        mailbox.post(editor.snapshot());
        editor.change("移动", [&](Document& d) {
            for (int i = 1; i <= d.elementCount(); i += 2) d.editElement(i).frames.front().position.x += 1;
        });
        mailbox.post(editor.snapshot());
        if (editor.document().elementCount() > 6)
            editor.change("删除", [](Document& d) { d.removeElement(2); });
        mailbox.post(editor.snapshot());
        resizeCanvas(editor, 100 + round * 5, 80 + round * 3);
        setFrameRate(editor, std::to_string(1 + round % 12));
        mailbox.post(editor.snapshot());
        if (round % 10 == 9) {
            if (!openDraftFile(editor, draft)) return 3;
            mailbox.post(editor.snapshot());
        }
        if (round % 4 == 0) editor.undo();
        if (round % 8 == 0) editor.redo();
        editor.refresh();
    }
    mailbox.post(editor.snapshot());
    stop = true;
    mailbox.wake();
    worker.join();

    // Drags with the select tool: every pointer step is rendered on the
    // editor's own background worker while the user-interface thread keeps
    // changing the document, deletes the dragged element mid-drag, and
    // undoes.
    FakeClock clock;
    editor.setClock(clock);
    for (int round = 0; round < 20; ++round) {
        editor.change("添加", [&](Document& d) {
            d.appendElement(rectangle(10));
            createImageElement(d, ImageSource{Bytes(png(30, 30, {0, 128, 255, 180})), {}}, {12, 8}, {30, 30},
                               std::nullopt, 1);
        });
        const int top = editor.document().elementCount();
        selectToolMove(editor, {20, 15}, false);
        selectToolPress(editor, {20, 15});
        for (int step = 1; step <= 40; ++step) {
            selectToolMove(editor, {20 + step, 15 + step % 5}, step % 7 == 0);
            if (step == 20 && round % 2 == 0)
                editor.change("删除", [&](Document& d) {
                    if (d.hasElement(top)) d.removeElement(top);
                });
            if (step % 10 == 0) clock.advance(100);
        }
        selectToolRelease(editor, {60, 20});
        if (round % 3 == 0) editor.undo();
    }
    editor.waitForBackgroundRender();
    std::filesystem::remove_all(dir);
    std::printf("%d renders on the worker\n", renders.load());
    return renders > 0 ? 0 : 4;
}
