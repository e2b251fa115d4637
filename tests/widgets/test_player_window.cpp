// The self-playing animation's window: the frames on screen at the canvas
// size in their order and again from the start, the sound track started
// with each loop, Esc ending it.
#include "export/player_package.h"
#include "export/widgets/player_window.h"
#include "platform/sound.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

namespace tphcq {
namespace {

bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

std::vector<std::uint8_t> jpegOf(int width, int height, cv::Scalar bgr)
{
    const cv::Mat picture(height, width, CV_8UC3, bgr);
    std::vector<std::uint8_t> jpeg;
    EXPECT_TRUE(cv::imencode(".jpg", picture, jpeg));
    return jpeg;
}

// What the window asked of the sound port: the machine's own sound system
// cannot say when a sound was started again.
class RecordingSound : public SoundPlayer {
public:
    std::vector<std::string> plays;
    int stops = 0;
    Result play(const std::string& path) override
    {
        plays.push_back(path);
        playing_ = true;
        return Result::success();
    }
    void stop() override
    {
        ++stops;
        playing_ = false;
    }
    bool playing() const override { return playing_; }
    Result outcome() const override { return Result::success(); }

private:
    bool playing_ = false;
};

// Red, green, blue as the window paints them (QRgb), for frames 1, 2, 3.
const QRgb kColours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};

PlayerPackage redGreenBlue(int width, int height, double frameMs)
{
    PlayerPackage p;
    p.width = width;
    p.height = height;
    p.frameDurationMs = frameMs;
    p.frames = {jpegOf(width, height, {0, 0, 255}), jpegOf(width, height, {0, 255, 0}),
                jpegOf(width, height, {255, 0, 0})};
    return p;
}

bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 12 && std::abs(qGreen(a) - qGreen(b)) <= 12 &&
           std::abs(qBlue(a) - qBlue(b)) <= 12;
}

TEST(PlayerWindow, ShowsEachFrameAtTheCanvasSizeInALoop)
{
    PlayerWindow w(redGreenBlue(40, 30, 30.0), nullptr, "");
    w.show();
    w.start();
    EXPECT_EQ(w.size(), QSize(40, 30));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("朔岚动画播放器"));

    std::vector<int> order;
    w.onFrameShown = [&order](int frame) { order.push_back(frame); };
    for (int expected : {1, 2, 3, 1}) {
        ASSERT_TRUE(waitFor([&] { return w.frame() == expected; })) << "frame " << expected << " never came";
        // No event runs between these two lines, so the frame cannot change.
        const QImage shown = w.grab().toImage();
        const int frame = w.frame();
        ASSERT_EQ(shown.size(), QSize(40, 30));
        for (const QPoint at : {QPoint(0, 0), QPoint(20, 15), QPoint(39, 29)})
            EXPECT_TRUE(near(shown.pixel(at), kColours[frame - 1]))
                << "frame " << frame << " at " << at.x() << "," << at.y() << ": " << std::hex << shown.pixel(at);
    }
    ASSERT_GE(order.size(), 3u);
    // Frame 1 shows once it is decoded, after start() returned: the
    // listener set then hears it too.
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], static_cast<int>(i % 3) + 1) << i;
}

TEST(PlayerWindow, SoundStartsWithTheAnimationAndAgainWithEachLoop)
{
    RecordingSound sound;
    PlayerWindow w(redGreenBlue(8, 8, 10.0), &sound, "/run/user/1/tphcq-player-x/sound.wav");
    // For every frame shown: its number and how often the sound was started
    // by then.
    std::vector<std::pair<int, std::size_t>> shown;
    w.onFrameShown = [&](int frame) { shown.emplace_back(frame, sound.plays.size()); };
    w.show();
    w.start();
    ASSERT_TRUE(waitFor([&] { return shown.size() >= 7; }));
    std::size_t loops = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].first, static_cast<int>(i % 3) + 1) << i;
        if (shown[i].first == 1) ++loops;
        EXPECT_EQ(shown[i].second, loops) << "frame " << i + 1 << " shown";
    }
    for (const std::string& path : sound.plays) EXPECT_EQ(path, "/run/user/1/tphcq-player-x/sound.wav");

    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(sound.playing());
}

TEST(PlayerWindow, FrameThatDoesNotDecodeShowsBlackAndKeepsItsTurn)
{
    PlayerPackage p = redGreenBlue(12, 10, 10.0);
    p.frames[1] = {0xFF, 0xD8, 0xFF, 0x00, 0x01};
    PlayerWindow w(std::move(p), nullptr, "");
    EXPECT_EQ(w.size(), QSize(12, 10));
    std::vector<int> order;
    w.onFrameShown = [&order](int frame) { order.push_back(frame); };
    w.show();
    w.start();
    ASSERT_TRUE(waitFor([&] { return w.frame() == 2; }));
    EXPECT_EQ(w.grab().toImage().pixel(5, 5) & 0xFFFFFF, 0u);
    ASSERT_TRUE(waitFor([&] { return w.frame() == 3; }));
    EXPECT_TRUE(near(w.grab().toImage().pixel(5, 5), kColours[2]));
    ASSERT_GE(order.size(), 3u);
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], static_cast<int>(i % 3) + 1) << i;
}

TEST(PlayerWindow, LargeFramesOnATinyCanvasAreNeitherDecodedNorKept)
{
    PlayerPackage bomb;
    bomb.width = 1;
    bomb.height = 1;
    bomb.frameDurationMs = 10;
    bomb.frames.assign(3, jpegOf(4096, 4096, {0, 0, 255}));
    PlayerWindow w(std::move(bomb), nullptr, "");
    w.show();
    w.start();
    ASSERT_TRUE(waitFor([&] { return w.frame() == 3; }));
    EXPECT_TRUE(w.image().isNull());
    for (int n = 1; n <= 3; ++n) EXPECT_TRUE(w.frameRefused(n)) << n;
    EXPECT_EQ(w.cachedFrameBytes(), 0u);
    // Shown black, at the canvas size.
    EXPECT_EQ(w.size(), QSize(1, 1));
    EXPECT_EQ(w.grab().toImage().pixel(0, 0) & 0xFFFFFF, 0u);
}

TEST(PlayerWindow, FramesAreDecodedOffTheWindowsThreadWhileItRuns)
{
    PlayerWindow w(redGreenBlue(16, 12, 10.0), nullptr, "");
    const std::thread::id windowThread = std::this_thread::get_id();
    // Frame 1's decoding does not end before the window's thread has run
    // an event of its own: were the frame decoded on that thread, it would
    // wait out the deadline and the event would come too late.
    std::mutex mutex;
    std::condition_variable changed;
    bool windowRan = false;
    bool decodedBeforeWindowRan = false;
    std::vector<std::thread::id> decodedOn;
    w.onFrameDecoded = [&](int frame) {
        std::unique_lock lock(mutex);
        decodedOn.push_back(std::this_thread::get_id());
        if (frame == 1 && decodedOn.size() == 1)
            decodedBeforeWindowRan = !changed.wait_for(lock, std::chrono::seconds(10), [&] { return windowRan; });
    };
    QTimer::singleShot(0, &w, [&] {
        std::lock_guard lock(mutex);
        windowRan = true;
        changed.notify_all();
    });
    w.show();
    w.start();
    // Asked for, not yet shown: start() itself decodes nothing.
    EXPECT_EQ(w.frame(), 0);
    EXPECT_TRUE(w.image().isNull());
    ASSERT_TRUE(waitFor([&] { return w.frame() == 3; }));
    const QImage shown = w.grab().toImage();
    const int frame = w.frame();
    EXPECT_TRUE(near(shown.pixel(8, 6), kColours[frame - 1])) << frame;
    std::lock_guard lock(mutex);
    EXPECT_FALSE(decodedBeforeWindowRan);
    ASSERT_GE(decodedOn.size(), 3u);
    for (const std::thread::id& id : decodedOn) EXPECT_NE(id, windowThread);
}

}  // namespace
}  // namespace tphcq
