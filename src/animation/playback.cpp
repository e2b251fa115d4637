/*
 * Turns a frame duration into a timer interval and a mode into button states.
 */
#include "animation/playback.h"

#include <cmath>

namespace tphcq {

int playbackInterval(double frameDurationMs)
{
    // Written as a negation so that NaN also gives 1; the cap below keeps the cast within int.
    if (!(frameDurationMs >= 1.0)) return 1;
    if (frameDurationMs > 1e9) return 1000000000;
    return static_cast<int>(std::trunc(frameDurationMs));
}

PlaybackButtons playbackButtons(PlaybackMode mode)
{
    switch (mode) {
    case PlaybackMode::Playing: return {false, true, true};
    case PlaybackMode::Paused: return {true, true, false};
    case PlaybackMode::Stopped: break;
    }
    return {true, false, false};
}

}  // namespace tphcq
