/*
 * Runs playback as a chain of single timer shots: starting shows frame 1 and arms the timer, and
 * each tick shows the next frame and arms it again. The mode in PlaybackState decides whether the
 * chain goes on, so pausing breaks it and resuming arms it from the current frame.
 */
#include "animation/playback_commands.h"

#include "editor/editor.h"

namespace tphcq {

namespace {

void showFrame(Editor& editor, int frame)
{
    editor.setCurrentFrame(frame);
    selectOnlyCell(editor.editStrip(), frame);
    editor.refresh(frame);
    editor.view().stripChanged();
}

}  // namespace

void playButton(Editor& editor)
{
    if (editor.playback().mode == PlaybackMode::Paused)
        resumePlayback(editor);
    else
        startPlayback(editor);
}

void startPlayback(Editor& editor)
{
    PlaybackState& pb = editor.editPlayback();
    if (pb.mode == PlaybackMode::Playing) return;
    pb.playing = true;
    editor.select(0);
    editor.editInteraction().handlesShown = false;
    editor.setPlaybackTick([&editor] { playbackTick(editor); });
    pb.intervalMs = playbackInterval(editor.document().frameDurationMs);
    // Fixed at the start: ticks compare with this number, not with the document's current frame
    // count.
    pb.endFrame = editor.frameCount();
    pb.mode = PlaybackMode::Playing;
    showFrame(editor, 1);
    editor.startSoundTrack();
    editor.playTimer().start(pb.intervalMs);
    editor.view().playbackChanged();
}

void playbackTick(Editor& editor)
{
    PlaybackState& pb = editor.editPlayback();
    editor.playTimer().stop();
    // A tick that arrives after a pause or stop ends here without moving the frame.
    if (pb.mode != PlaybackMode::Playing) return;
    int frame = editor.editing().currentFrame;
    if (frame < pb.endFrame) {
        ++frame;
    } else if (!editor.format().loopPlayback) {
        editor.stopPlayback();
        return;
    } else {
        frame = 1;
    }
    const std::int64_t t0 = editor.clock().nowMs();
    showFrame(editor, frame);
    const std::int64_t t1 = editor.clock().nowMs();
    editor.view().showStatus(1, "播放到：" + std::to_string(frame) + "/" + std::to_string(pb.endFrame));
    // The time spent showing the frame is handed to nextDelay. The mode is read again because a
    // change during that work must leave the timer stopped.
    if (pb.mode == PlaybackMode::Playing) editor.playTimer().start(nextDelay(pb.intervalMs, t1 - t0));
}

void pausePlayback(Editor& editor)
{
    PlaybackState& pb = editor.editPlayback();
    if (pb.mode != PlaybackMode::Playing) return;
    pb.mode = PlaybackMode::Paused;
    editor.playTimer().stop();
    editor.view().playbackChanged();
}

void resumePlayback(Editor& editor)
{
    PlaybackState& pb = editor.editPlayback();
    if (pb.mode != PlaybackMode::Paused) return;
    pb.mode = PlaybackMode::Playing;
    editor.playTimer().start(pb.intervalMs);
    editor.view().playbackChanged();
}

}  // namespace tphcq
