// Sound: a sound file playing in the background while the animation plays,
// and the microphone recorded into a WAV file while the screen is recorded.
// Both objects belong to the user-interface thread and do their work while
// its event loop runs; none of their calls waits for a device.
#pragma once

#include "platform/result.h"

#include <memory>
#include <string>

namespace tphcq {

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;

    // Starts playing the file in the background, replacing whatever played
    // before. Fails at once when the file is missing or cannot be read; a
    // file the sound system cannot decode ends the playback shortly after
    // instead, with the reason in outcome(). Without an output device the
    // sound plays into nothing, so the animation's playback behaves the same
    // on a silent machine.
    virtual Result play(const std::string& path) = 0;
    // Ends the playback; harmless when nothing plays.
    virtual void stop() = 0;
    // True from a successful play() until stop(), the end of the sound or a
    // failure of the sound system.
    virtual bool playing() const = 0;
    // Why the last playback ended early; success while it plays, after it
    // played to its end or was stopped, and before anything was played.
    virtual Result outcome() const = 0;
};

class SoundRecorder {
public:
    virtual ~SoundRecorder() = default;

    // Starts recording the default input device as 16-bit PCM into wavPath.
    // The sound goes into a temporary file beside wavPath, readable by its
    // owner only, so no half-written WAV ever carries that name. Fails at
    // once, creating no file, when there is no input device or it cannot be
    // opened, or when a recording already runs.
    virtual Result start(const std::string& wavPath) = 0;
    // Completes the WAV header and moves the file over wavPath, replacing an
    // earlier file there. Fails when no recording runs or the file cannot be
    // completed; then nothing is left beside wavPath.
    virtual Result stop() = 0;
    // True from a successful start() until stop().
    virtual bool recording() const = 0;
};

// The Qt Multimedia implementations. Destroying a recorder that was not
// stopped throws its recording away.
std::unique_ptr<SoundPlayer> makeSoundPlayer();
std::unique_ptr<SoundRecorder> makeSoundRecorder();

}  // namespace tphcq
