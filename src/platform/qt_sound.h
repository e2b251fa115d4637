// The sound port on Qt Multimedia: QMediaPlayer plays files through Qt's
// media backend (GStreamer on Linux), QAudioSource captures the default
// input device. Qt Core, Gui and Multimedia only, so the logic library can
// hold it.
#pragma once

#include "platform/sound.h"
#include "platform/wav_file.h"

#include <memory>
#include <string>

class QAudioOutput;
class QAudioSource;
class QIODevice;
class QMediaPlayer;
class QObject;

namespace tphcq {

class QtSoundPlayer final : public SoundPlayer {
public:
    QtSoundPlayer();
    ~QtSoundPlayer() override;
    QtSoundPlayer(const QtSoundPlayer&) = delete;
    QtSoundPlayer& operator=(const QtSoundPlayer&) = delete;

    Result play(const std::string& path) override;
    void stop() override;
    bool playing() const override { return playing_; }
    Result outcome() const override { return outcome_; }

private:
    void failAsynchronously(const std::string& reason, const std::string& detail);
    void release();

    std::unique_ptr<QMediaPlayer> player_;
    std::unique_ptr<QAudioOutput> output_;
    bool playing_ = false;
    Result outcome_ = Result::success();
};

class QtSoundRecorder final : public SoundRecorder {
public:
    QtSoundRecorder();
    ~QtSoundRecorder() override;
    QtSoundRecorder(const QtSoundRecorder&) = delete;
    QtSoundRecorder& operator=(const QtSoundRecorder&) = delete;

    Result start(const std::string& wavPath) override;
    Result stop() override;
    bool recording() const override { return source_ != nullptr; }

private:
    void drain();
    void release();

    std::unique_ptr<QObject> receiver_;
    std::unique_ptr<QAudioSource> source_;
    QIODevice* input_ = nullptr;  // owned by source_
    WavFileWriter writer_;
};

}  // namespace tphcq
