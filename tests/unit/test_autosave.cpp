// Autosave, recovery after an abnormal end, the unsaved-work question and
// the caption.
#include "test_support.h"

#include "animation/frame_commands.h"
#include "app/autosave.h"
#include "app/session.h"
#include "editor/editor.h"
#include "drafts/draft_commands.h"
#include "drafts/draft_document.h"
#include "export/composite_commands.h"
#include "import/picture_commands.h"
#include "document/draft.h"
#include "editor/document_defaults.h"
#include "platform/fake_timer.h"
#include "properties/format_commands.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace tphcq;
using namespace tphcq::test;
namespace fs = std::filesystem;

namespace {

// The iterator range copies the whole string, so a NUL inside it survives. The recovery tests rely
// on that when they pass binary contents.
std::vector<std::uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// An editor with a picture element and frames added: work worth keeping.
void makeWork(EditorFixture& f, int frames)
{
    // The argument frames is the total to reach, not the number to add: the loop below stops once
    // frameCount() is there, and an editor already at or above it gets none.
    const std::string picture =
        writePicture(f.dir.file("work.png"), solidPicture(6, 4, cv::Scalar(10, 20, 200, 255)));
    // An ASSERT in a void helper returns from the helper alone. The calling test runs on, so a
    // failure here can be followed by others that merely result from it.
    ASSERT_TRUE(addPictureFile(f.editor, picture));
    while (f.editor.frameCount() < frames) addFrame(f.editor);
}

// A recovery file as a run that was killed would have left it: written, its
// lock file present and held by nobody.
std::string leaveOrphan(const std::string& folder, int pid, const Document& doc, const RecoveryInfo& info)
{
    // No store has opened the folder yet when the tests plant a file, so it may not exist. An
    // existing folder is no error, which lets one test plant several orphans side by side.
    fs::create_directories(folder);
    // The recovery file and its lock share the stem session-<pid>. Tests that need several orphans
    // in one folder must pass different numbers, or the later one overwrites the earlier.
    const std::string path = folder + "/session-" + std::to_string(pid) + ".autosave";
    writeBytes(folder + "/session-" + std::to_string(pid) + ".lock", {});
    // The job owns its own const copy of the document, so the caller's editor is not tied to what
    // gets written.
    AutosaveWriter::Job job{std::make_shared<const Document>(doc), info, path};
    // The writer reports failure as text, and an empty string means success. EXPECT is used
    // because ASSERT cannot return from a function that yields a value.
    EXPECT_EQ(writeRecoveryFile(job), "");
    return path;
}

}  // namespace

TEST(RecoveryFile, RoundTripsAndRefusesDamagedFiles)
{
    // The explicit length of 14 keeps the NUL and the "!" after it, where a plain literal would
    // end at the NUL. The payload also holds a blank line, the same mark that ends the header, so
    // decoding must stop at the first one and leave later ones to the draft.
    const std::vector<std::uint8_t> draft = bytesOf(std::string("draft\n\nbytes\0!", 14));
    const auto good = encodeRecovery({12, "/home/a/动画.hccg"}, draft);
    const DecodedRecovery back = decodeRecovery(good);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.info.frameCount, 12);
    EXPECT_EQ(back.info.draftPath, "/home/a/动画.hccg");
    EXPECT_EQ(back.draft, draft);

    // The header promises five payload bytes: "12345" fits, while four or six bytes are refused.
    // The "another file" row swaps the first six characters for six others, so the rest of the
    // header stays well formed and the signature alone is wrong.
    const std::string header = "TPHCQ-RECOVERY 1\nframes=3\ndraft=\nlength=5\n\n";
    struct Case {
        const char* what;
        std::string bytes;
        bool ok;
    } cases[] = {
        {"complete", header + "12345", true},
        {"cut short", header + "1234", false},
        {"longer than told", header + "123456", false},
        {"no header end", "TPHCQ-RECOVERY 1\nframes=3\ndraft=\nlength=5\n", false},
        {"another file", "GIF89a" + header.substr(6) + "12345", false},
        {"no frames", "TPHCQ-RECOVERY 1\ndraft=\nlength=5\n\n12345", false},
        {"zero frames", "TPHCQ-RECOVERY 1\nframes=0\ndraft=\nlength=5\n\n12345", false},
        {"frames not a number", "TPHCQ-RECOVERY 1\nframes=3x\ndraft=\nlength=5\n\n12345", false},
        {"no draft line", "TPHCQ-RECOVERY 1\nframes=3\nlength=5\n\n12345", false},
        {"empty", "", false},
    };
    // The result's ok flag is compared and the row's text is printed on failure, since all rows
    // fail at this same line.
    for (const Case& c : cases) EXPECT_EQ(decodeRecovery(bytesOf(c.bytes)).ok, c.ok) << c.what;
}

TEST(Autosave, WritesChangedWorkOnItsPeriodAndDropsItOnceSaved)
{
    EditorFixture f;
    FakeClock clock;
    RecoveryStore store(f.dir.file("autosave"));
    ASSERT_TRUE(store.open());
    Autosave autosave(f.editor, store, clock);
    // The interval is given in seconds while the fake clock advances in milliseconds, so 60 here
    // matches the steps of 60'000 below.
    autosave.setInterval(60);

    // Untouched work is never written.
    clock.advance(60'000);
    // The file is looked at after flush() rather than straight after the clock moves, so the test
    // does not race the writing.
    autosave.flush();
    EXPECT_FALSE(fs::exists(store.ownPath()));

    makeWork(f, 7);
    // The first period ended at 60'000 with nothing to write. This step brings the clock to
    // 119'999, one millisecond before the second period ends, and the step of 1 below completes
    // it.
    clock.advance(59'999);
    autosave.flush();
    EXPECT_FALSE(fs::exists(store.ownPath())) << "written before its period";
    clock.advance(1);
    autosave.flush();
    ASSERT_TRUE(fs::exists(store.ownPath()));
    // Readable by its owner only, like its folder.
    EXPECT_EQ(fs::status(store.ownPath()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // The check goes through both layers: the recovery header first, then the payload as an
    // ordinary draft.
    const DecodedRecovery written = decodeRecovery(fileBytes(store.ownPath()));
    ASSERT_TRUE(written.ok);
    EXPECT_EQ(written.info.frameCount, 7);
    // An empty path says the work has never belonged to a draft. The later part of the test
    // expects a real path in the same field.
    EXPECT_EQ(written.info.draftPath, "");
    DraftDecodeResult draft = decodeDraft(written.draft);
    ASSERT_TRUE(draft.ok);
    ASSERT_EQ(draft.document.elementCount(), 1);
    // Elements are numbered from 1, so the sole element is element(1).
    EXPECT_EQ(draft.document.element(1).kind, ElementKind::Picture);

    // Nothing new: the file is not written again.
    const auto stamp = fs::last_write_time(store.ownPath());
    // Moving the time stamp back an hour makes a rewrite visible even where the file system's time
    // stamps are coarse. If the file were written again, its time would jump to the present and
    // the comparison below would fail.
    fs::last_write_time(store.ownPath(), stamp - std::chrono::hours(1));
    clock.advance(60'000);
    autosave.flush();
    EXPECT_EQ(fs::last_write_time(store.ownPath()), stamp - std::chrono::hours(1));

    // Saved to a draft, the work needs no recovery file.
    const std::string draftPath = f.dir.file("work.hccg");
    // Saving leaves nothing unsaved, so one period later the recovery file has to be gone. Left
    // behind, it could be offered at a later start although the draft already holds the work.
    ASSERT_TRUE(saveDraftFile(f.editor, draftPath));
    clock.advance(60'000);
    autosave.flush();
    EXPECT_FALSE(fs::exists(store.ownPath()));

    // Changed again, the file names the draft the work belongs to.
    addFrame(f.editor);
    clock.advance(60'000);
    autosave.flush();
    const DecodedRecovery again = decodeRecovery(fileBytes(store.ownPath()));
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.info.draftPath, draftPath);
    // Seven frames from makeWork plus the one added after the save.
    EXPECT_EQ(again.info.frameCount, 8);

    // Off: nothing more is written.
    autosave.setInterval(0);
    // An interval of 0 must leave no timer running, not merely one that fires without writing.
    EXPECT_EQ(clock.activeTimers(), 0);
    EXPECT_TRUE(f.ui.messages.empty());
}

TEST(Autosave, AFailedWriteKeepsThePreviousFileAndIsToldOnce)
{
    EditorFixture f;
    FakeClock clock;
    RecoveryStore store(f.dir.file("autosave"));
    ASSERT_TRUE(store.open());
    Autosave autosave(f.editor, store, clock);
    autosave.setInterval(1);
    makeWork(f, 2);
    clock.advance(1000);
    autosave.flush();
    // The bytes of a good file are kept to compare after the failures. They hold two frames, which
    // also tells them from the last write of the test.
    const auto previous = fileBytes(store.ownPath());
    ASSERT_TRUE(decodeRecovery(previous).ok);

    // A disk that takes no more bytes: files may not grow past 64 bytes.
    std::signal(SIGXFSZ, SIG_IGN);
    // Going past the limit raises SIGXFSZ, whose default action ends the process. With the signal
    // ignored, the write returns an error instead, which is the case wanted here. The old limit is
    // read first so that it can be put back.
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // Starting from the old values keeps the hard limit as it was. An unprivileged process may
    // raise its soft limit again up to the hard one, but cannot raise a hard limit it has lowered.
    rlimit small = old;
    small.rlim_cur = 64;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // A new frame in each round gives autosave something to write, so the write is tried and fails
    // three times in a row. The single message expected below shows that repeats stay quiet. The
    // limit holds for the whole process, so the checks wait until it is lifted.
    for (int i = 0; i < 3; ++i) {
        addFrame(f.editor);
        clock.advance(1000);
        autosave.flush();
        // Results are delivered in each round, so that a message for the second or third failure
        // would have reached the list before it is counted.
        autosave.deliverResults();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);

    // The file must be byte for byte the earlier one, so a failed write may not truncate it or
    // write into it.
    EXPECT_EQ(fileBytes(store.ownPath()), previous);
    ASSERT_EQ(f.ui.messages.size(), 1u);
    EXPECT_NE(f.ui.messages[0].text.find("自动保存失败"), std::string::npos);
    // No half-written file is left beside it.
    int files = 0;
    // The store's own lock file is expected in the folder and left out of the count. Of the rest
    // one entry may remain, the recovery file, so a leftover partial file would make it two.
    for (const auto& e : fs::directory_iterator(f.dir.file("autosave"))) files += e.path().extension() != ".lock";
    EXPECT_EQ(files, 1);

    // Writing works again: the next failure is told again.
    addFrame(f.editor);
    clock.advance(1000);
    autosave.flush();
    autosave.deliverResults();
    // Two frames at first, three added under the limit and one after it make six. A file still
    // holding the kept bytes would say two, so this shows that a new write took place.
    EXPECT_EQ(decodeRecovery(fileBytes(store.ownPath())).info.frameCount, f.editor.frameCount());
}

TEST(Recovery, OffersTheNewestOrphanAndReopensItWithItsFrames)
{
    EditorFixture work;
    makeWork(work, 9);
    const std::string folder = work.dir.file("home/autosave");
    // Both orphans hold the same document, so the document alone cannot show which one was opened.
    // The draft path in the header can: it is empty here and set in the newest.
    const std::string older = leaveOrphan(folder, 999991, work.editor.document(), {3, ""});
    // The files are written moments apart, so the age is set by hand to make the order certain.
    fs::last_write_time(older, fs::last_write_time(older) - std::chrono::minutes(5));
    const std::string newest = leaveOrphan(folder, 999992, work.editor.document(), {9, "/drafts/片头.hccg"});
    // A run that still lives keeps its file to itself.
    const std::string alive = leaveOrphan(folder, 999993, work.editor.document(), {9, ""});
    // flock() locks belong to the open file description. The store's own open of this file
    // therefore conflicts with the lock held here even within one process, which lets the test
    // play another living run. The descriptor must stay open until the checks on that file are
    // done.
    const int aliveLock = ::open((folder + "/session-999993.lock").c_str(), O_RDWR);
    ASSERT_EQ(::flock(aliveLock, LOCK_EX | LOCK_NB), 0);

    EditorFixture f;
    // The store is held by pointer so that the test can end this run with reset() before the next
    // store opens the same folder.
    auto store = std::make_unique<RecoveryStore>(folder);
    ASSERT_TRUE(store->open());
    f.ui.yesNoAnswers.push_back(true);
    EXPECT_TRUE(offerRecovery(f.editor, *store));
    // Two files are free to recover, yet one question is asked: accepting the newest ends the
    // search.
    EXPECT_EQ(f.ui.questions, std::vector<std::string>{"发现未保存的工作，是否恢复？"});
    EXPECT_EQ(f.editor.frameCount(), 9);
    ASSERT_EQ(f.editor.document().elementCount(), 1);
    EXPECT_EQ(f.editor.document().element(1).kind, ElementKind::Picture);
    EXPECT_EQ(f.editor.document().element(1).frames[0].size, work.editor.document().element(1).frames[0].size);
    // Recovered work counts as unsaved, because no draft holds it yet. The caption's star and the
    // unsaved-work question depend on this.
    EXPECT_TRUE(f.editor.modified());
    // The path comes from the recovery header. No draft is written at that place in this test, so
    // recovery must not depend on opening it.
    EXPECT_EQ(f.editor.draftPath(), "/drafts/片头.hccg");
    EXPECT_EQ(windowCaption(f.editor.draftPath(), f.editor.modified()), "片头.hccg* - 朔岚图像合成");
    // The recovered file is this run's own now; the older one waits aside.
    EXPECT_TRUE(fs::exists(store->ownPath()));
    EXPECT_FALSE(fs::exists(newest));
    // The older file loses its recovery name, so it is not found as an orphan again, but its
    // content is kept under the .aside name.
    EXPECT_FALSE(fs::exists(older));
    EXPECT_TRUE(fs::exists(older + ".aside"));
    EXPECT_TRUE(fs::exists(alive));
    ::close(aliveLock);

    // The next start clears what was put aside.
    store.reset();
    RecoveryStore next(folder);
    ASSERT_TRUE(next.open());
    EXPECT_FALSE(fs::exists(older + ".aside"));
}

TEST(Recovery, RecoveredWorkIsAsCompleteAsASavedDraft)
{
    EditorFixture f;
    makeWork(f, 5);
    // Angle and frames are moved off their initial values, so a recovery that dropped them could
    // not pass by matching a fresh document.
    f.editor.change("测试", [](Document& d) {
        d.editElement(1).angle = 45;
        d.frames[2] = {true, 2};
    });
    setFrameRate(f.editor, "12");
    setLoopPlayback(f.editor, true);
    const std::string folder = f.dir.file("autosave");
    {
        FakeClock clock;
        RecoveryStore store(folder);
        ASSERT_TRUE(store.open());
        Autosave autosave(f.editor, store, clock);
        // No interval is set and the clock never moves, so this call alone must produce the file,
        // and it must be there when the call returns.
        autosave.saveNow();
        ASSERT_TRUE(fs::exists(store.ownPath()));
        // What a run that crashed leaves: its file, and a lock nobody holds.
        fs::copy_file(store.ownPath(), folder + "/session-999994.autosave");
        writeBytes(folder + "/session-999994.lock", {});
        // The store's own file goes, leaving the copy as the one orphan. Its header and contents
        // are therefore what the next store offers.
        store.removeOwn();
    }

    EditorFixture g;
    RecoveryStore next(folder);
    ASSERT_TRUE(next.open());
    g.ui.yesNoAnswers.push_back(true);
    ASSERT_TRUE(offerRecovery(g.editor, next));
    EXPECT_EQ(g.editor.frameCount(), 5);
    EXPECT_EQ(g.editor.document().frames, f.editor.document().frames);
    EXPECT_EQ(g.editor.document().frameDurationMs, f.editor.document().frameDurationMs);
    ASSERT_EQ(g.editor.document().elementCount(), 1);
    EXPECT_EQ(g.editor.document().element(1).angle, 45);
    // The formats are compared through draftWork() and not as wholes, which limits the check to
    // the part that function yields.
    EXPECT_EQ(draftWork(g.editor.format()), draftWork(f.editor.format()));
    // Checked by value as well: equality alone would also hold if both editors had loop playback
    // off.
    EXPECT_TRUE(g.editor.format().loopPlayback);
}

TEST(Recovery, DeclinedOrDamagedFilesGoAsideAndTheStartGoesOn)
{
    EditorFixture work;
    makeWork(work, 2);
    EditorFixture f;
    const std::string folder = f.dir.file("autosave");
    const std::string declined = leaveOrphan(folder, 999981, work.editor.document(), {2, ""});
    // With the declined file at time t, the one that is no draft gets t + 1 s and the damaged one
    // t + 2 s. The newest is tried first, so both bad files come up before the good one and must
    // not end the search.
    fs::last_write_time(declined, fs::last_write_time(declined) - std::chrono::minutes(1));
    // Killed before its header was complete, and a draft that is no draft.
    const std::string damaged = folder + "/session-999982.autosave";
    writeBytes(damaged, bytesOf("TPHCQ-RECOVERY 1\nframes=2\n"));
    const std::string notADraft = folder + "/session-999983.autosave";
    // The header here is valid and its length fits, so the failure comes one stage later than with
    // the damaged file, when the payload is decoded as a draft.
    writeBytes(notADraft, encodeRecovery({2, ""}, bytesOf("not a draft")));
    fs::last_write_time(damaged, fs::last_write_time(declined) + std::chrono::seconds(2));
    fs::last_write_time(notADraft, fs::last_write_time(declined) + std::chrono::seconds(1));

    RecoveryStore store(folder);
    ASSERT_TRUE(store.open());
    const Document before = f.editor.document();
    // A single answer is queued because a file that cannot be read must not lead to a question.
    f.ui.yesNoAnswers.push_back(false);
    EXPECT_FALSE(offerRecovery(f.editor, store));
    // Both damaged files were told about and skipped; the good one was offered.
    ASSERT_EQ(f.ui.messages.size(), 2u);
    EXPECT_NE(f.ui.messages[0].text.find("无法读取"), std::string::npos);
    EXPECT_EQ(f.ui.questions.size(), 1u);
    EXPECT_EQ(f.editor.document(), before);
    EXPECT_FALSE(f.editor.modified());
    for (const std::string& p : {declined, damaged, notADraft}) {
        EXPECT_FALSE(fs::exists(p)) << p;
        EXPECT_TRUE(fs::exists(p + ".aside")) << p;
    }
    // Files put aside no longer count as orphans, so a declined recovery is not offered again from
    // this folder.
    EXPECT_TRUE(store.orphans().empty());
}

TEST(UnsavedWork, TheQuestionGuardsWorkNoDraftHolds)
{
    struct Case {
        const char* what;
        bool modified;
        bool hasDraft;
        // No value means that the question must not appear at all, which the count of questions
        // checks below.
        std::optional<SaveChoice> answer;
        std::string dialogAnswer;  // the save dialog, when it shows
        bool mayGo;
        // This tells whether the editor ends unmodified, so it is true for "nothing changed" as
        // well, where nothing is written.
        bool savedAfter;
    } cases[] = {
        {"nothing changed", false, false, std::nullopt, "", true, true},
        {"don't save", true, false, SaveChoice::Discard, "", true, false},
        {"cancel", true, true, SaveChoice::Cancel, "", false, false},
        {"save to its draft", true, true, SaveChoice::Save, "", true, true},
        {"save, new draft", true, false, SaveChoice::Save, "new.hccg", true, true},
        {"save, dialog cancelled", true, false, SaveChoice::Save, "", false, false},
    };
    for (const Case& c : cases) {
        EditorFixture f;
        const std::string draft = f.dir.file("old.hccg");
        if (c.hasDraft) {
            // The draft is saved before the change. The other order would clear the modified mark
            // that the row asks for.
            ASSERT_TRUE(saveDraftFile(f.editor, draft));
        }
        if (c.modified) addFrame(f.editor);
        if (c.answer) f.ui.saveAnswers.push_back(*c.answer);
        // An answer is queued in all rows, whether or not the dialog shows. An empty one acts as a
        // cancelled dialog, which must keep the work and stop the action, as the last row expects.
        f.ui.fileAnswers.push_back(c.dialogAnswer.empty() ? "" : f.dir.file(c.dialogAnswer));
        EXPECT_EQ(settleUnsavedWork(f.editor), c.mayGo) << c.what;
        EXPECT_EQ(f.ui.saveQuestions.size(), c.answer ? 1u : 0u) << c.what;
        if (c.answer) {
            EXPECT_EQ(f.ui.saveQuestions[0], "是否保存对当前作品的修改？");
        }
        EXPECT_EQ(!f.editor.modified(), c.savedAfter) << c.what;
        // The unchanged row is left out, since it ends unmodified without a file to read back.
        if (c.savedAfter && c.modified) {
            const std::string path = c.hasDraft ? draft : f.dir.file(c.dialogAnswer);
            EXPECT_EQ(f.editor.draftPath(), path) << c.what;
            auto bytes = readFileBytes(path);
            ASSERT_TRUE(bytes);
            EXPECT_TRUE(decodeDraft(*bytes).ok) << c.what;
        }
    }
}

TEST(UnsavedWork, OpeningADraftAsksFirstAndCancelKeepsTheWork)
{
    EditorFixture f;
    const std::string other = f.dir.file("other.hccg");
    // Saved while the editor is still empty, so the draft has no elements. That makes it
    // distinguishable from the work added next.
    ASSERT_TRUE(saveDraftFile(f.editor, other));
    makeWork(f, 3);
    const Document work = f.editor.document();

    f.ui.saveAnswers.push_back(SaveChoice::Cancel);
    // Cancel stops before the file dialog, so this answer is not used up. It serves the second
    // openDraft() below, which is why it is queued once.
    f.ui.fileAnswers.push_back(other);
    openDraft(f.editor);
    EXPECT_EQ(f.editor.document(), work);
    EXPECT_EQ(f.ui.fileDialogsShown.size(), 0u);

    f.ui.saveAnswers.push_back(SaveChoice::Discard);
    openDraft(f.editor);
    // The empty document proves that the draft was loaded. The path alone would not, as the editor
    // has carried it since the save above.
    EXPECT_TRUE(f.editor.document().elementCount() == 0);
    EXPECT_EQ(f.editor.draftPath(), other);
    EXPECT_FALSE(f.editor.modified());
}

TEST(WindowCaption, NamesTheDraftAndMarksUnsavedWork)
{
    // Without a draft and without changes the caption is the program's name alone. The word for an
    // unnamed work appears once there is something to save.
    EXPECT_EQ(windowCaption("", false), "朔岚图像合成");
    EXPECT_EQ(windowCaption("", true), "未命名* - 朔岚图像合成");
    EXPECT_EQ(windowCaption("/a/b/动画.hccg", false), "动画.hccg - 朔岚图像合成");
    EXPECT_EQ(windowCaption("/a/b/动画.hccg", true), "动画.hccg* - 朔岚图像合成");
}

// The session's start: where autosave cannot keep the work, it says so; a
// draft named at start never replaces work the user chose to recover.
TEST(SessionStart, AutosaveFolderThatCannotBeMadeSwitchesAutosaveOffAndSaysSo)
{
    EditorFixture draftMaker;
    // Three frames tell the opened draft from a fresh editor, which has one.
    makeWork(draftMaker, 3);
    const std::string draft = draftMaker.dir.file("named.hccg");
    ASSERT_TRUE(saveDraftFile(draftMaker.editor, draft));

    for (const bool withDraft : {false, true}) {
        SCOPED_TRACE(withDraft ? "a draft named at start" : "no draft named");
        EditorFixture f;
        // A file where the folder should go: no one, root included, can make it.
        const std::string autosaveFolder = folderOf(f.editor.folders().settingsFile) + "autosave";
        // The path is built without a separator, so folderOf() has to return the folder with its
        // trailing one.
        writeText(autosaveFolder, "in the way");
        Session session(f.editor);
        session.start(withDraft ? draft : std::string());
        EXPECT_EQ(session.autosave(), nullptr);
        EXPECT_EQ(f.view.status[2], "无法建立自动保存文件夹，自动保存已关闭");
        EXPECT_TRUE(f.ui.questions.empty());
        // The start goes on: the named draft still opens.
        EXPECT_EQ(f.editor.draftPath(), withDraft ? draft : std::string());
        EXPECT_EQ(f.editor.frameCount(), withDraft ? 3 : 1);
        // The file in the way must survive: the start may not delete or overwrite it to make room
        // for the folder.
        EXPECT_EQ(fileBytes(autosaveFolder), bytesOf("in the way"));
    }
}

TEST(SessionStart, RecoveredWorkKeepsTheDraftNamedAtStartClosedAndSaysSo)
{
    EditorFixture work;
    // The orphan has nine frames and the named draft two, so the frame count shows which of them
    // ended up in the editor.
    makeWork(work, 9);
    const std::string draft = work.dir.file("named.hccg");
    {
        EditorFixture other;
        makeWork(other, 2);
        ASSERT_TRUE(saveDraftFile(other.editor, draft));
    }
    struct Case {
        const char* what;
        bool recover;
    } cases[] = {{"recovered", true}, {"recovery declined", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditorFixture f;
        const std::string folder = folderOf(f.editor.folders().settingsFile) + "autosave";
        // The orphan must be in place before the session starts, because the offer is made during
        // start().
        leaveOrphan(folder, 999981, work.editor.document(), {9, ""});
        f.ui.yesNoAnswers.push_back(c.recover);
        Session session(f.editor);
        session.start(draft);
        EXPECT_EQ(f.ui.questions, std::vector<std::string>{"发现未保存的工作，是否恢复？"});
        // Unlike the case with the blocked folder, autosave runs here whichever way the question
        // is answered.
        EXPECT_NE(session.autosave(), nullptr);
        if (c.recover) {
            EXPECT_EQ(f.view.status[2], "已恢复未保存的工作，未打开 " + draft);
            EXPECT_EQ(f.editor.frameCount(), 9);
            // The recovered work keeps the empty path of its own header. Taking over the named
            // draft's path would make the next save overwrite that draft with other work.
            EXPECT_EQ(f.editor.draftPath(), "");
            EXPECT_TRUE(f.editor.modified());
        } else {
            EXPECT_EQ(f.view.status[2], "");
            EXPECT_EQ(f.editor.frameCount(), 2);
            EXPECT_EQ(f.editor.draftPath(), draft);
        }
        // The draft itself is untouched either way.
        EXPECT_TRUE(fs::exists(draft));
    }
}
