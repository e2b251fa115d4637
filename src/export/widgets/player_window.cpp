/*
 * Plays a package's frames in a loop with two threads: one decodes, the window's thread shows.
 * requestFrame leaves a number for decodeLoop, whose image comes back as a queued call to
 * frameDecoded and waits in next_ until the timer calls frameDue. showNext then puts it on screen,
 * rearms the timer and requests the following frame, which keeps the cycle going. Two mutexes
 * guard what the threads share, one for the request and quit flag, one for frames_.
 */
#include "export/widgets/player_window.h"

#include "platform/sound.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>

#include <QMetaObject>

#include <cmath>
#include <cstdio>
#include <utility>

namespace tphcq {

// The clock reads package_, not the parameter, which has been moved from by then. It counts whole
// microseconds: 33.333 ms becomes 33333.
PlayerWindow::PlayerWindow(PlayerPackage package, SoundPlayer* sound, std::string soundPath, QWidget* parent)
    : QWidget(parent),
      package_(std::move(package)),
      frames_(package_),
      sound_(sound),
      soundPath_(std::move(soundPath)),
      clock_(static_cast<int>(package_.frames.size()), std::llround(package_.frameDurationMs * 1000.0))
{
    setWindowTitle(QString::fromUtf8(kPlayerCaption));
    setFixedSize(package_.width, package_.height);
    // Qt does not clear the window before painting, so paintEvent has to fill all of it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A coarse timer may fire up to 5% late, which a 40 ms frame notices.
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &PlayerWindow::frameDue);
    decoder_ = std::thread([this] { decodeLoop(); });
}

PlayerWindow::~PlayerWindow()
{
    {
        std::lock_guard lock(requestMutex_);
        quit_ = true;
        requestChanged_.notify_all();
    }
    // Waits for a decode in progress to end; the thread uses this object's members, so they must
    // not go before it.
    decoder_.join();
    if (sound_) sound_->stop();
}

void PlayerWindow::decodeLoop()
{
    while (true) {
        int n = 0;
        {
            std::unique_lock lock(requestMutex_);
            // The condition also catches a request made before the wait began, and a wake-up
            // without cause.
            requestChanged_.wait(lock, [this] { return quit_ || requested_ != 0; });
            if (quit_) return;
            n = std::exchange(requested_, 0);
        }
        QImage image;
        {
            std::lock_guard lock(framesMutex_);
            image = frames_.frame(n);
        }
        // Called with framesMutex_ released, so the callback may use frameRefused or
        // cachedFrameBytes without blocking itself.
        if (onFrameDecoded) onFrameDecoded(n);
        // Delivered on the window's thread; dropped if the window is gone.
        QMetaObject::invokeMethod(this, [this, n, image] { frameDecoded(n, image); }, Qt::QueuedConnection);
    }
}

void PlayerWindow::requestFrame(int n)
{
    std::lock_guard lock(requestMutex_);
    requested_ = n;
    requestChanged_.notify_all();
}

// Numbers are 1-based and wrap: of 3 frames, 1 gives 2 and 3 gives 1. The package must hold at
// least one frame.
int PlayerWindow::frameAfter(int n) const { return n % static_cast<int>(package_.frames.size()) + 1; }

bool PlayerWindow::frameRefused(int n)
{
    std::lock_guard lock(framesMutex_);
    return frames_.refused(n);
}

std::uint64_t PlayerWindow::cachedFrameBytes()
{
    std::lock_guard lock(framesMutex_);
    return frames_.cachedBytes();
}

void PlayerWindow::start()
{
    elapsed_.start();
    overdue_ = false;
    nextFrame_ = 0;
    requestFrame(1);
}

void PlayerWindow::frameDecoded(int n, const QImage& image)
{
    if (closed_) return;
    if (shown_ == 0) {
        // The first frame: the animation and its sound start now.
        image_ = image;
        shown_ = n;
        clock_.start(nowUs());
        update();
        startSound();
        armTimer();
        requestFrame(frameAfter(n));
        if (onFrameShown) onFrameShown(shown_);
        return;
    }
    next_ = image;
    nextFrame_ = n;
    if (overdue_) showNext();
}

void PlayerWindow::frameDue()
{
    // Tests the number, not the image: a frame that failed to decode has a null image but still
    // takes its turn, as black.
    if (nextFrame_ == 0) {
        overdue_ = true;
        return;
    }
    showNext();
}

// Needs a decoded frame waiting, which both callers check. Clearing nextFrame_ marks the one after
// as not ready.
void PlayerWindow::showNext()
{
    overdue_ = false;
    const bool loops = clock_.advance(nowUs());
    image_ = std::exchange(next_, QImage());
    shown_ = std::exchange(nextFrame_, 0);
    update();
    if (loops) startSound();
    armTimer();
    // The next frame is decoded in the time this one shows, not when it is
    // already due.
    requestFrame(frameAfter(shown_));
    if (onFrameShown) onFrameShown(shown_);
}

void PlayerWindow::armTimer()
{
    const std::int64_t us = clock_.remainingUs(nowUs());
    // Rounds to the nearest millisecond: 39600 us gives 40, 39400 gives 39.
    timer_.start(static_cast<int>(std::min<std::int64_t>((us + 500) / 1000, std::numeric_limits<int>::max())));
}

void PlayerWindow::startSound()
{
    if (!sound_ || soundPath_.empty() || soundFailed_) return;
    const Result played = sound_->play(soundPath_);
    if (!played) {
        // Once is enough: the animation goes on without its sound.
        soundFailed_ = true;
        std::fprintf(stderr, "tphcq-player: %s (%s)\n", played.message().c_str(), played.detail().c_str());
    }
}

std::int64_t PlayerWindow::nowUs() const { return elapsed_.nsecsElapsed() / 1000; }

void PlayerWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!image_.isNull()) p.drawImage(rect(), image_);
}

void PlayerWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PlayerWindow::closeEvent(QCloseEvent* event)
{
    // A decoded frame may still be queued; without this flag it would restart the timer after
    // closing.
    closed_ = true;
    timer_.stop();
    if (sound_) sound_->stop();
    QWidget::closeEvent(event);
}

}  // namespace tphcq
