#include "platform/qt_sound.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioOutput>
#include <QAudioSource>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QObject>
#include <QUrl>

#include <algorithm>
#include <optional>

namespace tphcq {
namespace {

const std::string kPlayFailed = "无法播放声音：";
const std::string kRecordFailed = "无法录音：";

std::string errorReason(QMediaPlayer::Error error)
{
    switch (error) {
    case QMediaPlayer::FormatError: return "不支持的声音格式";
    case QMediaPlayer::ResourceError: return "无法读取声音文件";
    case QMediaPlayer::AccessDeniedError: return "没有读取声音文件的权限";
    default: return "声音系统出错";
    }
}

// A sound track for an animation needs no more than one channel at CD rate;
// a device that refuses it still records in its own rate and layout, as
// long as the samples come as 16-bit PCM.
std::optional<QAudioFormat> recordingFormat(const QAudioDevice& device)
{
    QAudioFormat format;
    format.setSampleRate(44100);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (device.isFormatSupported(format)) return format;
    format = device.preferredFormat();
    format.setSampleFormat(QAudioFormat::Int16);
    format.setChannelCount(std::clamp(format.channelCount(), 1, 2));
    if (device.isFormatSupported(format)) return format;
    return std::nullopt;
}

}  // namespace

std::unique_ptr<SoundPlayer> makeSoundPlayer() { return std::make_unique<QtSoundPlayer>(); }

std::unique_ptr<SoundRecorder> makeSoundRecorder() { return std::make_unique<QtSoundRecorder>(); }

QtSoundPlayer::QtSoundPlayer() = default;

QtSoundPlayer::~QtSoundPlayer() { release(); }

Result QtSoundPlayer::play(const std::string& path)
{
    stop();
    outcome_ = Result::success();
    // The backend reports a missing file only later, from its event loop;
    // checking here lets the caller tell the user at once.
    if (path.empty()) return Result::failure(kPlayFailed + "没有声音文件", "empty path");
    const QString name = QString::fromStdString(path);
    const QFileInfo info(name);
    if (!info.exists()) return Result::failure(kPlayFailed + "找不到文件 " + path, "no such file");
    if (!info.isFile()) return Result::failure(kPlayFailed + "无法读取文件 " + path, "not a regular file");
    QFile probe(name);
    if (!probe.open(QIODevice::ReadOnly))
        return Result::failure(kPlayFailed + "无法读取文件 " + path, probe.errorString().toStdString());
    probe.close();

    // A fresh player for every sound: no signal of an earlier sound can
    // reach this one, and its error state starts clean.
    output_ = std::make_unique<QAudioOutput>();
    player_ = std::make_unique<QMediaPlayer>();
    player_->setAudioOutput(output_.get());
    QMediaPlayer* player = player_.get();
    QObject::connect(player, &QMediaPlayer::playbackStateChanged, player,
                     [this](QMediaPlayer::PlaybackState state) {
                         if (state == QMediaPlayer::StoppedState) playing_ = false;
                     });
    // After an error the backend may go on reporting the playing state, so
    // the error alone ends the playback here.
    QObject::connect(player, &QMediaPlayer::errorOccurred, player,
                     [this](QMediaPlayer::Error error, const QString& text) {
                         failAsynchronously(errorReason(error), text.toStdString());
                     });
    QObject::connect(player, &QMediaPlayer::mediaStatusChanged, player, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::InvalidMedia) failAsynchronously("不支持的声音格式", "invalid media");
    });

    playing_ = true;
    player->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
    if (playing_) player->play();
    // Some backends fail inside the calls themselves rather than later.
    if (!playing_) {
        release();
        return outcome_.ok() ? Result::failure(kPlayFailed + "声音系统出错", "the player stopped at once") : outcome_;
    }
    return Result::success();
}

void QtSoundPlayer::stop()
{
    playing_ = false;
    release();
}

void QtSoundPlayer::failAsynchronously(const std::string& reason, const std::string& detail)
{
    // Only the first report of a failing sound says why; the backend tends
    // to follow it with generic ones.
    if (!playing_) return;
    playing_ = false;
    outcome_ = Result::failure(kPlayFailed + reason, detail);
}

void QtSoundPlayer::release()
{
    // Destroying a playing QMediaPlayer tears its pipeline down at once; the
    // output goes after the player that still refers to it.
    player_.reset();
    output_.reset();
}

QtSoundRecorder::QtSoundRecorder() = default;

QtSoundRecorder::~QtSoundRecorder()
{
    release();
    writer_.discard();
}

Result QtSoundRecorder::start(const std::string& wavPath)
{
    if (source_) return Result::failure(kRecordFailed + "已经在录音", "a recording is running");
    // With no input device Qt hands out a null device, and a source on it
    // fails only when started; asking first keeps a silent machine from
    // even creating the file.
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) return Result::failure(kRecordFailed + "没有录音设备", "no audio input device");
    const auto format = recordingFormat(device);
    if (!format)
        return Result::failure(kRecordFailed + "录音设备不支持16位PCM格式", device.description().toStdString());

    const WavFormat wav{format->sampleRate(), format->channelCount(), 16};
    Result opened = writer_.open(wavPath, wav);
    if (!opened) return Result::failure(kRecordFailed + opened.message(), opened.detail());

    source_ = std::make_unique<QAudioSource>(device, *format);
    input_ = source_->start();
    if (!input_ || source_->error() != QAudio::NoError) {
        const std::string detail = "QAudioSource error " + std::to_string(static_cast<int>(source_->error()));
        release();
        writer_.discard();
        return Result::failure(kRecordFailed + "无法打开录音设备", detail);
    }
    // Push mode: the samples are read and written on this thread, so the
    // writer never sees a second thread. The receiver lives here too, which
    // makes the connection queued should the source signal from elsewhere.
    receiver_ = std::make_unique<QObject>();
    QObject::connect(input_, &QIODevice::readyRead, receiver_.get(), [this] { drain(); });
    return Result::success();
}

Result QtSoundRecorder::stop()
{
    if (!source_) return Result::failure(kRecordFailed + "没有在录音", "no recording is running");
    drain();
    release();
    Result saved = writer_.finish();
    if (!saved) return Result::failure(kRecordFailed + saved.message(), saved.detail());
    return Result::success();
}

void QtSoundRecorder::drain()
{
    if (!input_) return;
    const QByteArray bytes = input_->readAll();
    if (!bytes.isEmpty()) writer_.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void QtSoundRecorder::release()
{
    receiver_.reset();
    if (source_) source_->stop();
    input_ = nullptr;
    source_.reset();
}

}  // namespace tphcq
