// What the draft writer and reader share: the block text's separators, the
// keys a draft carries beyond the classic ones, and the small text helpers
// both use. Private to the draft codec.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tphcq::draft_text {

constexpr std::string_view kSeparator = "^#@%$";
constexpr std::string_view kCrLf = "\r\n";

// Keys a draft carries beyond the ones every reader knows (see encodeDraft).
// Canvas block, as INI lines after "背景色":
constexpr std::string_view kRateKey = "帧率";           // frames per second
constexpr std::string_view kLoopKey = "循环播放";       // 真: playback loops
constexpr std::string_view kToLastFrameKey = "显示到最后帧";  // 真
constexpr std::string_view kFrameCountKey = "帧数";     // the document's frame count
constexpr std::string_view kTransparentKey = "透明";    // "f," per transparent frame
constexpr std::string_view kRedrawKey = "重画方式";     // "f,method," per frame with one
// Element block, as key lines after "当前帧":
constexpr std::string_view kFilledKey = "实心";         // 1: a filled rectangle or ellipse
constexpr std::string_view kAngleKey = "角度";          // rotation in degrees
constexpr std::string_view kSequenceKey = "序列";       // 1: a picture sequence
constexpr std::string_view kPictureDelayKey = "图片延时";   // ms per sequence picture
constexpr std::string_view kSequenceLengthKey = "序列时长";  // ms of the whole sequence
constexpr std::string_view kScaledKey = "缩放";         // the element's scaled flag
constexpr std::string_view kBoundsKey = "边界";         // x,y,w,h of the drawn bounds
// State text, as key lines after "半径":
constexpr std::string_view kDelayKey = "延时";          // the state's picture delay in ms
constexpr std::string_view kBasePointsKey = "原点集";   // the points before any resize
constexpr std::string_view kDragKey = "拖动";           // x,y,x,y of the drawing drag

inline std::string intText(long long v) { return std::to_string(v); }

inline const char* boolWord(bool b) { return b ? "真" : "假"; }

inline std::vector<std::string> splitAt(std::string_view text, std::string_view sep)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(sep, start);
        if (at == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, at - start));
        start = at + sep.size();
    }
}

}  // namespace tphcq::draft_text
