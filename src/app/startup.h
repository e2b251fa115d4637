// Bringing the editor up and down, and the document every session (and the
// command-line program) starts from.
#pragma once

#include "document/document.h"
#include "document/history.h"

#include <string>

namespace tphcq {

class Editor;
class Settings;

// "设定"/"默认帧数", within 1..kMaxFrames: the timeline always has a frame 1
// to select, and a huge value cannot make start-up run for ever.
int defaultFrameCount(const Settings& settings);
// An empty document: the default canvas, no background colour, and the
// default number of frames.
Document initialDocument(const Settings& settings);
// "设置"/"撤销步数" (default 100) and "设置"/"撤销内存" in MiB (default 256).
HistoryLimits historyLimits(const Settings& settings);

// Fixes the folders and settings, makes the empty document and canvas, fills
// the timeline. home (the --home option) redirects settings and working
// folders.
void startUp(Editor& editor, const std::string& runDir, const std::string& home = {});
// Releases what start-up made and empties the temporary picture folder.
void shutDown(Editor& editor);

}  // namespace tphcq
