// Shared helpers of the tests: a scripted dialog port, an editor started on a
// temporary home folder, and small picture fixtures.
#pragma once

#include "editor/editor.h"
#include "platform/ui.h"

#include <opencv2/core.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <deque>
#include <mutex>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tphcq::test {

struct ShownMessage {
    std::string text;
    std::string title;
    MessageIcon icon;
};

// Answers dialogs from queues and records every message shown. A file
// dialog with no queued answer is cancelled.
class ScriptedUi : public Ui {
public:
    std::vector<ShownMessage> messages;
    std::deque<std::string> fileAnswers;
    std::deque<bool> yesNoAnswers;
    std::vector<std::string> questions;  // every yes/no question asked
    // Runs while a yes/no question is shown, to see what the windows show
    // behind it.
    std::function<void()> whileAsking;
    std::deque<SaveChoice> saveAnswers;  // Discard when none is left
    std::vector<std::string> saveQuestions;
    std::deque<std::optional<int>> integerAnswers;
    std::vector<FileDialogSettings> fileDialogsShown;
    std::vector<bool> fileDialogWasSave;
    std::deque<std::string> chooserAnswers;  // "a;b;c" as the chooser returns
    std::vector<FileChooserRequest> choosersShown;

    void showMessage(const std::string& text, const std::string& title, MessageIcon icon) override;
    bool askYesNo(const std::string& text, const std::string& title) override;
    SaveChoice askSaveChanges(const std::string& text, const std::string& title) override;
    std::optional<int> inputInteger(const std::string& prompt, const std::string& title, int value) override;
    std::string chooseFolder(const std::string& title, const std::string& start) override;
    std::string chooseFiles(const FileChooserRequest& request) override;

    // Texts of the messages shown, in order.
    std::vector<std::string> texts() const;
    bool shown(const std::string& text) const;

protected:
    std::string fileDialog(bool save, const FileDialogSettings& settings) override;
};

// Records what the logic asks of the windows.
class RecordingView : public EditorView {
public:
    int shows = 0;
    cv::Mat lastShown;
    int documentChanges = 0;
    int selectionChanges = 0;

    // Worker renders arrive on the worker's thread.
    void showCanvas(const cv::Mat& img, std::uint64_t sequence) override
    {
        std::lock_guard lock(mutex);
        ++shows;
        if (sequence != 0 && sequence < lastSequence) return;
        lastSequence = sequence;
        lastShown = img.clone();
    }
    std::mutex mutex;
    std::uint64_t lastSequence = 0;
    void documentChanged() override { ++documentChanges; }
    void selectionChanged() override { ++selectionChanges; }
    std::string status[3];
    int stripChanges = 0;
    int playbackChanges = 0;
    void showStatus(int part, const std::string& text) override
    {
        if (part >= 0 && part < 3) status[part] = text;
    }
    void stripChanged() override { ++stripChanges; }
    void playbackChanged() override { ++playbackChanges; }
};

// A fresh temporary folder, removed when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Sets an environment variable for one test and puts it back even when the
// test stops early.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// An editor started up on a temporary home folder (and run directory).
struct EditorFixture {
    TempDir dir;
    ScriptedUi ui;
    RecordingView view;
    Editor editor{ui, view, standardEditorServices()};
    EditorFixture();
    ~EditorFixture();
};

// Polls the condition until it holds or the deadline passes, running step
// between two looks (a short sleep when none is given). The deadline only
// bounds a failing test; it is never what is being checked.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds deadline = std::chrono::seconds(20),
                const std::function<void()>& step = {});
// Gone, or a zombie nobody has reaped yet: either way no longer running.
bool processGone(int pid);

// A w x h B, G, R, A picture filled with one colour.
cv::Mat solidPicture(int w, int h, cv::Scalar bgra);
// Writes a picture file (format by extension) and returns its path.
std::string writePicture(const std::string& path, const cv::Mat& img);
std::vector<std::uint8_t> fileBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
void writeText(const std::string& path, const std::string& text);
// Hand-made PNG files: a big-endian 32-bit number, and a chunk (length,
// type, data and its CRC) appended to the bytes.
void appendBe32(std::vector<std::uint8_t>& bytes, std::uint32_t v);
void appendPngChunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data);

// Draft files written by hand, the way another program would: GBK bytes
// from a fixed table of the words drafts use (not the editor's codec), and
// 4-byte little-endian length blocks.
std::string handGbk(const std::string& utf8);
std::vector<std::uint8_t> le32(std::int32_t n);
// A length block holding the bytes.
std::vector<std::uint8_t> block(const std::string& bytes);
std::vector<std::uint8_t> block(const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t>& operator+=(std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

// A filled rectangle on frames first..last at the same place, one colour.
Element filledRectangle(Point at, Size size, Colour colour, int first, int last);

struct GifImage {
    cv::Rect rect;
    int delay = -1;
    int transparent = -1;
    int disposal = -1;
    int colours = 0;        // distinct opaque colours its pixels use
    cv::Mat shown;          // the whole screen after it, BGR
};

struct DecodedGif {
    int width = 0, height = 0;
    std::optional<int> loopCount;  // the NETSCAPE2.0 count; none: plays once
    std::vector<GifImage> images;
};

// Reads a GIF with giflib and composes its frames as a viewer shows them
// (every frame drawn over the last, its transparent pixels keeping what was
// there); nullopt when giflib cannot read it.
std::optional<DecodedGif> decodeGif(const std::string& path);

}  // namespace tphcq::test
