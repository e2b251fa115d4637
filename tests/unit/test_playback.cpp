/*
 * Checks animation playback by running the editor on a clock that the tests move by hand, so no
 * test waits for real time. A test starts playback, advances the clock by multiples of the 333 ms
 * interval, then reads the current frame, the mode, the status bar and the number of active
 * timers. The later tests cover what playback touches elsewhere: the buttons, a replaced document,
 * editing commands and the sound track.
 */
#include "animation/frame_commands.h"
#include "animation/playback_commands.h"
#include "editing/element_commands.h"
#include "editing/tool_commands.h"
#include "platform/fake_timer.h"
#include "platform/sound.h"
#include "platform/wav_file.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace tphcq {
namespace {

// An editor on the fake clock with a document of the given number of frames. Its frame time of
// 1000/3 ms gives the interval of 333 ms that the tests count in.
struct Playing : test::EditorFixture {
    FakeClock clock;
    explicit Playing(int frames = 10)
    {
        // The clock goes in before playback starts, so the playback timer runs on it and fires
        // only through advance().
        editor.setClock(clock);
        editor.change("帧", [frames](Document& d) {
            d.frames.assign(static_cast<std::size_t>(frames), FrameAttributes{});
            d.frameDurationMs = static_cast<float>(1000.0 / 3);
        });
    }
    int frame() const { return editor.editing().currentFrame; }
    PlaybackMode mode() const { return editor.playback().mode; }
};

TEST(Playback, IntervalIsTheWholeMillisecondsOfAFrameAndAtLeastOne)
{
    // The fraction is cut off: 333.33 gives 333. 0.5 would be cut to 0, so it, zero and NaN are
    // raised to 1.
    EXPECT_EQ(playbackInterval(static_cast<float>(1000.0 / 3)), 333);
    EXPECT_EQ(playbackInterval(40), 40);
    EXPECT_EQ(playbackInterval(0.5), 1);
    EXPECT_EQ(playbackInterval(0), 1);
    EXPECT_EQ(playbackInterval(std::nan("")), 1);
}

TEST(Playback, PlaysFrameAfterFrameAtTheRateAndStopsAtTheEnd)
{
    Playing f;
    // Starting from frame 6 shows that the play button begins at frame 1 and not at the current
    // frame.
    f.editor.setCurrentFrame(6);
    playButton(f.editor);
    EXPECT_TRUE(f.editor.playback().playing);
    EXPECT_EQ(f.mode(), PlaybackMode::Playing);
    EXPECT_EQ(f.frame(), 1);
    EXPECT_EQ(f.editor.playback().endFrame, 10);
    EXPECT_EQ(selectedFrames(f.editor.strip(), 10), std::vector<int>{1});
    // One millisecond short of the interval nothing moves; the next millisecond completes 333 and
    // brings frame 2.
    f.clock.advance(332);
    EXPECT_EQ(f.frame(), 1);
    f.clock.advance(1);
    EXPECT_EQ(f.frame(), 2);
    f.clock.advance(333);
    EXPECT_EQ(f.frame(), 3);
    EXPECT_EQ(f.view.status[1], "播放到：3/10");
    EXPECT_EQ(selectedFrames(f.editor.strip(), 10), std::vector<int>{3});
    // Seven ticks lead from frame 3 to frame 10. Playback is still on there, so the last frame
    // gets its full time too.
    f.clock.advance(333 * 7);
    EXPECT_EQ(f.frame(), 10);
    EXPECT_TRUE(f.editor.playback().playing);
    // Without loop the tick after the last frame stops on it.
    f.clock.advance(333);
    EXPECT_EQ(f.mode(), PlaybackMode::Stopped);
    EXPECT_FALSE(f.editor.playback().playing);
    EXPECT_EQ(f.frame(), 10);
    EXPECT_EQ(f.clock.activeTimers(), 0);
}

TEST(Playback, OneFrameStopsAtOnceWithoutLoopAndRepeatsWithIt)
{
    Playing once(1);
    startPlayback(once.editor);
    once.clock.advance(333);
    EXPECT_EQ(once.mode(), PlaybackMode::Stopped);

    Playing looping(1);
    looping.editor.editFormat().loopPlayback = true;
    startPlayback(looping.editor);
    // Counted after the start, so the difference holds the three ticks alone: each shows the frame
    // again although its number stays 1.
    const int shows = looping.view.shows;
    looping.clock.advance(333 * 3);
    EXPECT_EQ(looping.mode(), PlaybackMode::Playing);
    EXPECT_EQ(looping.frame(), 1);
    EXPECT_EQ(looping.view.shows, shows + 3);
    EXPECT_EQ(looping.view.status[1], "播放到：1/1");
}

TEST(Playback, LoopGoesBackToFrameOne)
{
    Playing f(3);
    f.editor.editFormat().loopPlayback = true;
    startPlayback(f.editor);
    std::vector<int> seen;
    // Playback starts on frame 1, so the first value seen after a tick is 2, and the third tick
    // wraps from 3 to 1.
    for (int i = 0; i < 5; ++i) {
        f.clock.advance(333);
        seen.push_back(f.frame());
    }
    EXPECT_EQ(seen, (std::vector<int>{2, 3, 1, 2, 3}));
}

TEST(Playback, PauseHoldsTheFrameAndResumeGoesOn)
{
    Playing f;
    startPlayback(f.editor);
    f.clock.advance(333 * 3);
    ASSERT_EQ(f.frame(), 4);
    pausePlayback(f.editor);
    EXPECT_EQ(f.mode(), PlaybackMode::Paused);
    // The playing flag stays set during a pause; the mode is what tells Paused from Playing.
    EXPECT_TRUE(f.editor.playback().playing);
    f.clock.advance(5000);
    EXPECT_EQ(f.frame(), 4);
    // The play button resumes with the interval taken at the start, even
    // when the rate changed meanwhile.
    f.editor.change("帧率", [](Document& d) { d.frameDurationMs = 100; });
    playButton(f.editor);
    EXPECT_EQ(f.mode(), PlaybackMode::Playing);
    // With the new time of 100 ms, three ticks would fit in here and lead to frame 7 instead of 5.
    f.clock.advance(333);
    EXPECT_EQ(f.frame(), 5);
}

TEST(Playback, StopKeepsTheFrameAndPlayStartsOver)
{
    Playing f;
    startPlayback(f.editor);
    f.clock.advance(333 * 4);
    f.editor.stopPlayback();
    EXPECT_EQ(f.frame(), 5);
    EXPECT_FALSE(f.editor.playback().playing);
    f.clock.advance(1000);
    EXPECT_EQ(f.frame(), 5);
    // After a stop the button starts again from frame 1, unlike after a pause.
    playButton(f.editor);
    EXPECT_EQ(f.frame(), 1);
}

TEST(Playback, ANewDocumentStopsIt)
{
    Playing f;
    startPlayback(f.editor);
    f.clock.advance(333 * 2);
    f.editor.replaceDocument(Document{});
    EXPECT_EQ(f.mode(), PlaybackMode::Stopped);
    EXPECT_EQ(f.clock.activeTimers(), 0);
    EXPECT_EQ(f.frame(), 1);
}

TEST(Playback, ButtonsFollowTheMode)
{
    struct Case {
        PlaybackMode mode;
        PlaybackButtons buttons;
    };
    for (const Case& c : {Case{PlaybackMode::Stopped, {true, false, false}},
                          Case{PlaybackMode::Playing, {false, true, true}},
                          Case{PlaybackMode::Paused, {true, true, false}}}) {
        const PlaybackButtons b = playbackButtons(c.mode);
        EXPECT_EQ(b.play, c.buttons.play);
        EXPECT_EQ(b.stop, c.buttons.stop);
        EXPECT_EQ(b.pause, c.buttons.pause);
    }
}

TEST(Playback, EditingWaitsWhilePlaying)
{
    Playing f(3);
    // A rectangle over all three frames, covering the point 5,5 that is pressed below.
    Element e = newElement();
    e.kind = ElementKind::Rectangle;
    e.firstFrame = 1;
    e.lastFrame = 3;
    e.frames.assign(3, newFrameState());
    for (FrameState& s : e.frames) {
        s.size = {10, 10};
        s.region = {{0, 0}, {9, 9}};
    }
    f.editor.change("元素", [&](Document& d) { d.appendElement(e); });
    f.editor.select(1);
    startPlayback(f.editor);
    // Starting playback clears the selection.
    EXPECT_EQ(f.editor.selectedIndex(), 0);
    f.editor.select(1);
    // Taken once playback runs, so a step added by any of the following edits would show.
    const int steps = f.editor.history().undoSteps();
    deleteSelected(f.editor);
    canvasPress(f.editor, {5, 5});
    canvasRelease(f.editor, {5, 5});
    stripPress(f.editor, 20, 5);
    deleteAllFrames(f.editor);
    EXPECT_EQ(f.editor.history().undoSteps(), steps);
    EXPECT_EQ(f.editor.document().elementCount(), 1);
    pausePlayback(f.editor);
    // A pause still blocks editing: the three frames stay.
    deleteAllFrames(f.editor);
    EXPECT_EQ(f.editor.document().frameCount(), 3);
    f.editor.stopPlayback();
    // Nothing is selected anew here, so this also shows that the element is selected once playback
    // has stopped.
    deleteSelected(f.editor);
    EXPECT_EQ(f.editor.document().elementCount(), 0);
}

// The sound track runs with playback through the real player.
TEST(Playback, SoundTrackPlaysAlongAndStopsWithIt)
{
    Playing f(3);
    const std::string wav = f.dir.file("track.wav");
    // The header announces 44100 * 2 data bytes, and the resize appends just as many zeros, so the
    // file is complete and silent.
    std::vector<std::uint8_t> bytes = wavHeader(WavFormat{}, 44100 * 2);
    bytes.resize(bytes.size() + 44100 * 2, 0);
    test::writeBytes(wav, bytes);
    f.editor.setSoundTrackPath(wav);
    startPlayback(f.editor);
    EXPECT_TRUE(f.editor.soundPlayer().playing());
    f.editor.stopPlayback();
    EXPECT_FALSE(f.editor.soundPlayer().playing());

    // A track that is gone is said in the status bar; the frames still play.
    f.editor.setSoundTrackPath(f.dir.file("gone.wav"));
    startPlayback(f.editor);
    EXPECT_FALSE(f.view.status[2].empty());
    f.clock.advance(333);
    EXPECT_EQ(f.frame(), 2);
    f.editor.stopPlayback();
}

}  // namespace
}  // namespace tphcq
