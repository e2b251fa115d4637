// Playback's state: whether it runs, the time it wants per frame and the
// frame it ends on. The commands that drive it are in playback_commands.h.
#pragma once

namespace tphcq {

enum class PlaybackMode { Stopped = 0, Playing = 1, Paused = 2 };

struct PlaybackState {
    PlaybackMode mode = PlaybackMode::Stopped;
    // From start until stop, pause included: canvas editing waits for it.
    bool playing = false;
    int intervalMs = 0;
    int endFrame = 0;
};

// Whole milliseconds per frame for the document's frame duration, at least
// 1 (a rate above 1000 frames per second would give 0).
int playbackInterval(double frameDurationMs);

// Which of the play, stop and pause buttons can be pressed in a mode.
struct PlaybackButtons {
    bool play = true;
    bool stop = false;
    bool pause = false;
};
PlaybackButtons playbackButtons(PlaybackMode mode);

}  // namespace tphcq
