// The self-playing animation's window "朔岚动画播放器": the frames at the
// canvas size, each for the frame duration, looping until the window closes
// (Esc closes it), with the sound track starting again with every loop.
#pragma once

#include "export/player.h"
#include "export/player_package.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace tphcq {

class SoundPlayer;

class PlayerWindow : public QWidget {
    Q_OBJECT
public:
    // sound may be null and soundPath empty: the animation plays silently.
    PlayerWindow(PlayerPackage package, SoundPlayer* sound, std::string soundPath, QWidget* parent = nullptr);
    ~PlayerWindow() override;

    // Shows frame 1 and starts the clock and the sound.
    void start();
    // Called each time a frame has become the one on screen, with its
    // 1-based number; it may end the program.
    std::function<void(int frame)> onFrameShown;

    int frame() const { return clock_.frame(); }
    // Null while the frame shown did not decode or was refused (black).
    const QImage& image() const { return image_; }
    const PlayerFrames& frames() const { return frames_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void showNextFrame();
    void armTimer();
    void startSound();
    std::int64_t nowUs() const;

    PlayerPackage package_;
    // Reads package_: declared after it.
    PlayerFrames frames_;
    SoundPlayer* sound_;
    std::string soundPath_;
    FrameClock clock_;
    QElapsedTimer elapsed_;
    QTimer timer_;
    QImage image_;
    // The frame after the one shown, decoded while the current one shows.
    QImage next_;
    bool soundFailed_ = false;
};

}  // namespace tphcq
