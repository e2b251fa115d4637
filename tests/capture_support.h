// Stand-ins of the recorder's outside world for tests: a screen that shows
// what the test tells it, the tab's options and a sound recorder with or
// without a device.
#pragma once

#include "capture/recorder_commands.h"
#include "platform/screen.h"
#include "platform/sound.h"
#include "test_support.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tphcq::test {

// A screen that shows what the test tells it.
class ScriptedScreen : public ScreenAccess {
public:
    // Every grab shows a new picture when changing, else the same one.
    bool changing = true;
    // When set, grab n (from 1) shows picture script[n - 1], the last one
    // after the script ends: a screen that changes at chosen ticks.
    std::vector<int> script;
    int grabs = 0;
    int width = 32;
    int height = 24;
    WindowId pointerWindow = 0;
    bool buttonDown = false;
    bool wayland = false;
    std::map<WindowId, std::string> titles;
    std::map<WindowId, ScreenRect> clients;
    std::set<WindowId> minimized;

    cv::Mat picture(int n) const
    {
        cv::Mat m(height, width, CV_8UC4, cv::Scalar(n * 7 % 256, n * 13 % 256, n * 29 % 256, 255));
        m.at<cv::Vec4b>(0, 0) = cv::Vec4b(static_cast<uchar>(n), static_cast<uchar>(n >> 8), 0, 255);
        return m;
    }
    cv::Mat grabScreen() override
    {
        ++grabs;
        if (!script.empty()) return picture(script[std::min<std::size_t>(grabs, script.size()) - 1]);
        return picture(changing ? grabs : 0);
    }
    cv::Mat grabWindow(WindowId window) override
    {
        if (!isWindow(window)) return {};
        ++grabs;
        return picture(changing ? grabs : 0)(cv::Rect(0, 0, 10, 8)).clone();
    }
    bool isWindow(WindowId window) override { return titles.count(window) > 0; }
    WindowId windowUnderPointer() override { return pointerWindow; }
    std::optional<ScreenRect> clientRect(WindowId window) override
    {
        auto it = clients.find(window);
        if (it == clients.end()) return std::nullopt;
        return it->second;
    }
    bool isMinimized(WindowId window) override { return minimized.count(window) > 0; }
    std::string windowTitle(WindowId window) override
    {
        auto it = titles.find(window);
        return it == titles.end() ? std::string() : it->second;
    }
    bool leftButtonDown() override { return buttonDown; }
    bool waylandSession() override { return wayland; }
};

class ScriptedHost : public RecorderHost {
public:
    RecorderOptions options;
    std::vector<bool> recordingCaptions;  // true = "停止"
    int minimized = 0;
    int restored = 0;
    int previews = 0;
    RecorderOptions recorderOptions() override { return options; }
    void recordingChanged(bool recording) override { recordingCaptions.push_back(recording); }
    void targetChosen(CaptureTarget target) override { options.target = target; }
    void minimizeMainWindow() override { ++minimized; }
    void restoreMainWindow() override { ++restored; }
    void showPreview(const Bytes& picture) override
    {
        if (!picture.empty()) ++previews;
    }
    std::string caption() const
    {
        return recordingCaptions.empty() || !recordingCaptions.back() ? "录制" : "停止";
    }
};

// A sound recorder without a device, or one that writes a file as the real
// one does.
class ScriptedSound : public SoundRecorder {
public:
    explicit ScriptedSound(bool device) : device_(device) {}
    Result start(const std::string& path) override
    {
        if (!device_) return Result::failure("无法录音：没有录音设备");
        path_ = path;
        running_ = true;
        return Result::success();
    }
    Result stop() override
    {
        if (!running_) return Result::failure("无法录音：没有在录音");
        running_ = false;
        writeBytes(path_, {'R', 'I', 'F', 'F'});
        return Result::success();
    }
    bool recording() const override { return running_; }

private:
    bool device_;
    bool running_ = false;
    std::string path_;
};

}  // namespace tphcq::test
