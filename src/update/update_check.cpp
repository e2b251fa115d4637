/*
 * Asks a server which version it offers and turns the reply into an UpdateInfo. checkForUpdate
 * fetches the reply under a size limit and hands it to parseUpdateAnswer, which takes it whole or
 * not at all: one unacceptable file name discards everything. Nothing is downloaded here beyond
 * that reply.
 */
#include "update/update_check.h"

#include "platform/gbk.h"

namespace tphcq {
namespace {

// Empty parts are kept: "a,,b" gives three parts and an empty text gives one, so the result has at
// least one entry.
std::vector<std::string> split(std::string_view text, char separator)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(separator, start);
        out.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return out;
}

std::string withoutTrailingSlash(std::string server)
{
    while (!server.empty() && server.back() == '/') server.pop_back();
    return server;
}

bool hasControlCharacter(const std::string& s)
{
    // Read as unsigned char, because the bytes of non-ASCII UTF-8 text could otherwise be negative
    // and count as control characters.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

// U+FFFD, which the GBK reader puts where bytes were not GBK.
bool hasReplacementCharacter(const std::string& s) { return s.find("\xEF\xBF\xBD") != std::string::npos; }

}  // namespace

std::string updateQueryUrl(const std::string& server) { return withoutTrailingSlash(server) + "/gxxt/Dgxsj.asp?id=1006"; }

std::string updateFileUrl(const std::string& server, const std::string& name)
{
    return withoutTrailingSlash(server) + "/xiaz/" + name;
}

// Returns the reason for refusing the name, or an empty string when it is accepted.
std::string unsafeUpdateFileName(const std::string& name)
{
    if (name.empty()) return "an empty file name";
    if (name == "." || name == "..") return "the file name " + name;
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
        return "a file name with a folder: " + name;
    if (name.find("..") != std::string::npos) return "a file name with \"..\": " + name;
    // Catches names such as "C:a.exe", which name a drive without any slash and so pass the folder
    // test.
    if (name.size() >= 2 && name[1] == ':') return "a drive path " + name;
    if (hasControlCharacter(name) || hasReplacementCharacter(name)) return "a file name with unreadable characters";
    // Counted in UTF-8 bytes: 86 Chinese characters of three bytes each make 258 and are too long.
    if (name.size() > 255) return "a file name longer than 255 bytes";
    return {};
}

std::optional<UpdateInfo> parseUpdateAnswer(std::string_view answer, const std::string& currentVersion)
{
    if (answer.empty() || answer.size() > static_cast<std::size_t>(kMaxAnswerBytes)) return std::nullopt;
    // Converted before splitting, because the second byte of a GBK character can have the value of
    // '|' and a split of the raw bytes would cut the character in two.
    const std::string text = gbkToUtf8(answer);
    // A '<' points to an HTML page, such as an error page, instead of an answer. Notes containing
    // one are refused as well.
    if (text.find('<') != std::string::npos) return std::nullopt;
    // "2.1|a.exe,,b.dll|Fixes" gives version 2.1, the files a.exe and b.dll, and the notes
    // "Fixes".
    const auto fields = split(text, '|');
    if (fields.size() < 2) return std::nullopt;
    UpdateInfo info;
    info.latestVersion = fields[0];
    // Compared only for equality, with no sense of newer or older: any different version counts as
    // an offer.
    if (info.latestVersion == currentVersion) return std::nullopt;
    // A version is shown to the user and compared; garbage is neither.
    if (info.latestVersion.empty() || info.latestVersion.size() > kMaxVersionLength ||
        hasControlCharacter(info.latestVersion) || hasReplacementCharacter(info.latestVersion))
        return std::nullopt;
    for (auto& name : split(fields[1], ',')) {
        if (name.empty()) continue;
        // One name that leaves the folder makes the whole list suspect.
        if (!unsafeUpdateFileName(name).empty()) return std::nullopt;
        info.files.push_back(std::move(name));
    }
    if (info.files.empty()) return std::nullopt;
    // Notes and autoStart are optional and keep their defaults when absent; fields after the
    // fourth are ignored.
    if (fields.size() > 2) info.notes = fields[2];
    if (fields.size() > 3) info.autoStart = fields[3];
    return info;
}

std::string notesForDisplay(const std::string& notes)
{
    std::string out;
    out.reserve(notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        // Only a backslash followed by n becomes a line break. Any other backslash, including one
        // at the very end, is copied as it stands.
        if (notes[i] == '\\' && i + 1 < notes.size() && notes[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += notes[i];
        }
    }
    return out;
}

std::optional<UpdateInfo> checkForUpdate(const std::string& server, const std::string& currentVersion,
                                         const NetLimits& limits, const CancelFlag* cancel,
                                         std::string* failure)
{
    auto fails = [failure](std::string why) -> std::optional<UpdateInfo> {
        if (failure) *failure = std::move(why);
        return std::nullopt;
    };
    if (server.empty()) return fails("no server");
    NetLimits answerLimits = limits;
    // The caller's limit can be lowered here but not raised.
    answerLimits.maxBytes = std::min<std::int64_t>(limits.maxBytes, kMaxAnswerBytes);
    const HttpOutcome got = httpGet(updateQueryUrl(server), answerLimits, cancel);
    if (!got.ok) return fails(got.error);
    auto info = parseUpdateAnswer(got.body, currentVersion);
    // The parser gives no reason, so an unchanged version and a malformed answer both end up here.
    if (!info) return fails("nothing to offer");
    // Cleared so that a string reused by the caller does not keep an earlier reason.
    if (failure) failure->clear();
    return info;
}

}  // namespace tphcq
