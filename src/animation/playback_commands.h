// Playback on the canvas: the play and pause buttons and the play timer's
// tick, which starting playback gives the editor. Each frame is rendered on the user-interface thread and the
// timer is re-armed with what is left of the frame's time, so frames start a
// whole interval apart as long as rendering is quicker than that.
#pragma once

namespace tphcq {

class Editor;

// The play button: resumes when paused, otherwise starts from frame 1.
void playButton(Editor& editor);
void startPlayback(Editor& editor);
void pausePlayback(Editor& editor);
void resumePlayback(Editor& editor);
// The stop button is the editor's own stopPlayback: every change that
// must not meet a running animation stops it too.
void playbackTick(Editor& editor);

}  // namespace tphcq
