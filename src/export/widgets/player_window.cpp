#include "export/widgets/player_window.h"

#include "editing/widgets/canvas_widget.h"
#include "imaging/image_library.h"
#include "platform/sound.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <utility>

namespace tphcq {
namespace {

// Small animations are decoded once; larger ones are decoded a frame ahead
// as they play, so memory stays bounded by the frames' JPEG bytes.
constexpr std::uint64_t kDecodedBudgetBytes = 256ull << 20;

}  // namespace

PlayerWindow::PlayerWindow(PlayerPackage package, SoundPlayer* sound, std::string soundPath, QWidget* parent)
    : QWidget(parent),
      package_(std::move(package)),
      sound_(sound),
      soundPath_(std::move(soundPath)),
      clock_(static_cast<int>(package_.frames.size()), std::llround(package_.frameDurationMs * 1000.0))
{
    setWindowTitle(QString::fromUtf8(kPlayerCaption));
    setFixedSize(package_.width, package_.height);
    setAttribute(Qt::WA_OpaquePaintEvent);
    keepDecoded_ = std::uint64_t(package_.width) * std::uint64_t(package_.height) * 4 * package_.frames.size() <=
                   kDecodedBudgetBytes;
    if (keepDecoded_) decoded_.resize(package_.frames.size());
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
    image_ = decodeFrame(1);
    clock_.start(nowUs());
    update();
    startSound();
    armTimer();
    if (onFrameShown) onFrameShown(clock_.frame());
}

void PlayerWindow::showNextFrame()
{
    const bool loops = clock_.advance(nowUs());
    image_ = next_.isNull() ? decodeFrame(clock_.frame()) : std::exchange(next_, QImage());
    update();
    if (loops) startSound();
    armTimer();
    // The next frame is decoded in the time this one shows, not when it is
    // already due.
    next_ = decodeFrame(clock_.frame() % static_cast<int>(package_.frames.size()) + 1);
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

QImage PlayerWindow::decodeFrame(int frame)
{
    const std::size_t i = static_cast<std::size_t>(frame - 1);
    if (keepDecoded_ && !decoded_[i].isNull()) return decoded_[i];
    QImage image = toQImage(decodeImage(package_.frames[i]));
    if (image.isNull()) {
        // A frame that does not decode shows as black and keeps its time, so
        // the rest stays in step with the sound.
        image = QImage(package_.width, package_.height, QImage::Format_ARGB32);
        image.fill(Qt::black);
    }
    if (keepDecoded_) decoded_[i] = image;
    return image;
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
