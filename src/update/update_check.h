// Asking the update server for the newest version and reading its answer.
#pragma once

#include "platform/net.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tphcq {

struct UpdateInfo {
    std::string latestVersion;
    std::vector<std::string> files;  // in the server's order
    std::string notes;               // as sent: "\n" still two characters
    std::string autoStart;           // "1": start downloading when the window shows
};

// The longest version text taken seriously; an answer with more is no
// answer.
constexpr std::size_t kMaxVersionLength = 64;
// The longest answer read at all.
constexpr std::int64_t kMaxAnswerBytes = 64 * 1024;

// Path and query of the version question, and the folder the files sit in.
std::string updateQueryUrl(const std::string& server);
std::string updateFileUrl(const std::string& server, const std::string& name);

// Why a listed file name is refused (empty when it is a plain file name):
// the files land in the program folder, so a name may not reach anywhere
// else.
std::string unsafeUpdateFileName(const std::string& name);

// The answer's raw bytes (GBK). nullopt when there is nothing to offer: an
// empty answer, an error page, too few fields, the running version, no
// files, or an answer that cannot be trusted (an unusable version text or
// a file name that leaves the program folder).
std::optional<UpdateInfo> parseUpdateAnswer(std::string_view answer, const std::string& currentVersion);

// The notes as shown: every "\n" pair a line break.
std::string notesForDisplay(const std::string& notes);

// The whole question; nullopt on every failure (none is reported to the
// user). Why there is nothing goes to failure when given: the transfer's
// error ("cancelled" when cancel stopped it), or that the answer offered
// nothing.
std::optional<UpdateInfo> checkForUpdate(const std::string& server, const std::string& currentVersion,
                                         const NetLimits& limits, const CancelFlag* cancel = nullptr,
                                         std::string* failure = nullptr);

}  // namespace tphcq
