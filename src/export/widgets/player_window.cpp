#include "export/widgets/player_window.h"

#include "platform/sound.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <utility>

namespace tphcq {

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
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A coarse timer may fire up to 5% late, which a 40 ms frame notices.
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &PlayerWindow::showNextFrame);
}

PlayerWindow::~PlayerWindow()
{
    if (sound_) sound_->stop();
}

void PlayerWindow::start()
{
    elapsed_.start();
    image_ = frames_.frame(1);
    clock_.start(nowUs());
    update();
    startSound();
    armTimer();
    if (onFrameShown) onFrameShown(clock_.frame());
}

void PlayerWindow::showNextFrame()
{
    const bool loops = clock_.advance(nowUs());
    image_ = next_.isNull() ? frames_.frame(clock_.frame()) : std::exchange(next_, QImage());
    update();
    if (loops) startSound();
    armTimer();
    // The next frame is decoded in the time this one shows, not when it is
    // already due.
    next_ = frames_.frame(clock_.frame() % static_cast<int>(package_.frames.size()) + 1);
    if (onFrameShown) onFrameShown(clock_.frame());
}

void PlayerWindow::armTimer()
{
    const std::int64_t us = clock_.remainingUs(nowUs());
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
    timer_.stop();
    if (sound_) sound_->stop();
    QWidget::closeEvent(event);
}

}  // namespace tphcq
