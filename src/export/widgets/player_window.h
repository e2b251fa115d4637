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

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tphcq {

class SoundPlayer;

class PlayerWindow : public QWidget {
    Q_OBJECT
public:
    // sound may be null and soundPath empty: the animation plays silently.
    PlayerWindow(PlayerPackage package, SoundPlayer* sound, std::string soundPath, QWidget* parent = nullptr);
    ~PlayerWindow() override;

    // Asks for frame 1; once it is decoded it shows, and the clock and the
    // sound start.
    void start();
    // Called each time a frame has become the one on screen, with its
    // 1-based number; it may end the program.
    std::function<void(int frame)> onFrameShown;
    // Called on the decoding thread each time a frame has been decoded,
    // before the window hears of it.
    std::function<void(int frame)> onFrameDecoded;

    // The frame on screen (1-based); 0 before the first has shown.
    int frame() const { return shown_; }
    // Null while the frame shown did not decode or was refused (black).
    const QImage& image() const { return image_; }
    // What the decoding thread found and keeps (PlayerFrames).
    bool frameRefused(int n);
    std::uint64_t cachedFrameBytes();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void frameDue();
    void frameDecoded(int n, const QImage& image);
    void showNext();
    // Frames are decoded on a thread of their own, one asked for at a time:
    // a frame that takes long to decode delays the animation, never the
    // window.
    void requestFrame(int n);
    void decodeLoop();
    int frameAfter(int n) const;
    void armTimer();
    void startSound();
    std::int64_t nowUs() const;

    PlayerPackage package_;
    // Reads package_: declared after it. Used by the decoding thread, and
    // by others only under framesMutex_.
    PlayerFrames frames_;
    std::mutex framesMutex_;
    SoundPlayer* sound_;
    std::string soundPath_;
    FrameClock clock_;
    QElapsedTimer elapsed_;
    QTimer timer_;
    QImage image_;
    int shown_ = 0;
    // The frame after the one shown, decoded while the current one shows;
    // nextFrame_ 0 while it is still being decoded.
    QImage next_;
    int nextFrame_ = 0;
    // The next frame was due before it was decoded: it shows when it is.
    bool overdue_ = false;
    bool closed_ = false;
    bool soundFailed_ = false;

    std::mutex requestMutex_;
    std::condition_variable requestChanged_;
    int requested_ = 0;  // 0: none waiting
    bool quit_ = false;
    // Last: started once everything it reads is made, joined first.
    std::thread decoder_;
};

}  // namespace tphcq
