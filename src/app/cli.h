// tphcq-cli: drafts rendered and described without a window, over the same
// document, draft and compositor code as the editor.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace tphcq {

class Document;
struct DraftWork;
struct Size;

// Exit codes scripts rely on.
constexpr int kCliOk = 0;
constexpr int kCliUsage = 2;           // bad arguments
constexpr int kCliBadDraft = 3;        // the draft cannot be read or is no draft
constexpr int kCliOutputFailed = 4;    // the output cannot be written, or its type is unknown
constexpr int kCliFrameOutOfRange = 5;

std::string cliUsage();

// Runs one command line (without the program name). Needs a QGuiApplication
// for text drawing. Writes no settings and makes no working folders.
int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The canvas, the frame count and rate, the work's format choices and every
// element with its first state, as an aligned table. backgroundSize is the
// stored background picture's size as its header gives it (absent when there
// is none or it is unreadable).
std::string describeDocument(const Document& doc, const DraftWork& work, const std::optional<Size>& backgroundSize);

// Columns a terminal gives the UTF-8 text (East Asian wide characters count
// two).
int displayWidth(const std::string& utf8);

}  // namespace tphcq
