// What a new document and its history start from, as the settings file
// says: the editor's start, "清空" and the command-line program share it.
#pragma once

#include "document/document.h"
#include "document/draft.h"
#include "document/history.h"

namespace tphcq {

class Settings;
struct FormatSettings;

// "设定"/"默认帧数", within 1..kMaxFrames: the timeline always has a frame 1
// to select, and a huge value cannot make start-up run for ever.
int defaultFrameCount(const Settings& settings);
// An empty document: the default canvas, no background colour, and the
// default number of frames.
Document initialDocument(const Settings& settings);
// "设置"/"撤销步数" (default 100) and "设置"/"撤销内存" in MiB (default 256).
HistoryLimits historyLimits(const Settings& settings);

// The format tab's choices a draft carries with the work, and back.
DraftWork draftWork(const FormatSettings& format);
void takeDraftWork(FormatSettings& format, const DraftWork& work);

}  // namespace tphcq
