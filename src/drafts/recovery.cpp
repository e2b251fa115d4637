/*
 * Builds and parses recovery file bytes, and sorts out by kernel locks which files in one folder
 * belong to living runs. A text header precedes the draft, and its stored length lets decoding
 * refuse a cut-off file. open() comes first and takes this run's lock; orphans() then claims each
 * file whose lock is free, and adopt() or moveAside() renames such a file within the folder.
 * Claimed locks stay open until the store is destroyed. Without removeOwn(), this run's file
 * remains as an orphan.
 */
#include "drafts/recovery.h"

#include "document/document.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tphcq {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMagic = "TPHCQ-RECOVERY 1\n";
constexpr const char* kRecoverySuffix = ".autosave";
constexpr const char* kLockSuffix = ".lock";
constexpr const char* kAsideSuffix = ".aside";

bool endsWith(const std::string& s, std::string_view tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string lockPathOf(const std::string& recoveryPath)
{
    // The path must end in the recovery suffix, which is cut off unchecked: session-12.autosave
    // gives session-12.lock.
    return recoveryPath.substr(0, recoveryPath.size() - std::strlen(kRecoverySuffix)) + kLockSuffix;
}

// The lock stays taken for as long as the descriptor is open; -1 when another
// living run holds it.
int takeLock(const std::string& path)
{
    // O_CREAT lets an orphan whose lock file is gone still be claimed; O_CLOEXEC keeps a program
    // started from this one from inheriting the descriptor, and the lock with it.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::optional<long long> parseNumber(std::string_view text)
{
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number: 12x is refused, as is an empty value.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::vector<std::uint8_t> encodeRecovery(const RecoveryInfo& info, const std::vector<std::uint8_t>& draft)
{
    std::string header(kMagic);
    header += "frames=" + std::to_string(info.frameCount) + "\n";
    header += "draft=" + info.draftPath + "\n";
    header += "length=" + std::to_string(draft.size()) + "\n\n";
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), draft.begin(), draft.end());
    return bytes;
}

DecodedRecovery decodeRecovery(const std::vector<std::uint8_t>& bytes)
{
    DecodedRecovery out;
    const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!all.starts_with(kMagic)) return out;
    // The search starts on the magic line's own newline, so a header without lines is found too.
    // The cut below keeps the last line's newline, so each line in the loop has one.
    const std::size_t end = all.find("\n\n", kMagic.size() - 1);
    if (end == std::string_view::npos) return out;
    std::string_view header = all.substr(kMagic.size(), end + 1 - kMagic.size());
    std::optional<long long> frames, length;
    bool draftSeen = false;
    while (!header.empty()) {
        const std::size_t nl = header.find('\n');
        const std::string_view line = header.substr(0, nl);
        header.remove_prefix(nl + 1);
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) return out;
        const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "frames") frames = parseNumber(value);
        else if (key == "length") length = parseNumber(value);
        else if (key == "draft") {
            out.info.draftPath = std::string(value);
            draftSeen = true;
        }
    }
    const std::size_t bodyStart = end + 2;
    // A body shorter or longer than the stored length means a damaged file. On refusal info may
    // already hold the draft path, so callers must look at ok first.
    if (!frames || !length || !draftSeen || *frames < 1 || *frames > kMaxFrames || *length < 0 ||
        static_cast<unsigned long long>(*length) != bytes.size() - bodyStart)
        return out;
    out.info.frameCount = static_cast<int>(*frames);
    out.draft.assign(bytes.begin() + static_cast<std::ptrdiff_t>(bodyStart), bytes.end());
    out.ok = true;
    return out;
}

RecoveryStore::RecoveryStore(std::string folder) : folder_(std::move(folder))
{
    if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
}

RecoveryStore::~RecoveryStore()
{
    for (int fd : orphanLocks_) ::close(fd);
    if (lockFd_ >= 0) ::close(lockFd_);
}

bool RecoveryStore::open()
{
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (!fs::is_directory(folder_, ec)) return false;
    // Recovery files hold the user's work: nobody else reads them.
    ::chmod(folder_.c_str(), 0700);
    for (const auto& entry : fs::directory_iterator(folder_, ec)) {
        const std::string name = entry.path().string();
        if (endsWith(name, kAsideSuffix)) fs::remove(entry.path(), ec);
    }
    lockFd_ = takeLock(lockPathOf(ownPath()));
    // Also false when the folder exists but the lock cannot be taken.
    return lockFd_ >= 0;
}

std::string RecoveryStore::ownPath() const
{
    return folder_ + "session-" + std::to_string(::getpid()) + kRecoverySuffix;
}

std::vector<std::string> RecoveryStore::orphans()
{
    std::vector<std::pair<fs::file_time_type, std::string>> found;
    std::error_code ec;
    const std::string own = ownPath();
    for (const auto& entry : fs::directory_iterator(folder_, ec)) {
        const std::string path = entry.path().string();
        if (!endsWith(path, kRecoverySuffix) || path == own || !entry.is_regular_file(ec)) continue;
        // A lock taken by an earlier call counts as held even within this process, so calling
        // again leaves out orphans already returned.
        const int fd = takeLock(lockPathOf(path));
        if (fd < 0) continue;  // its run is alive
        orphanLocks_.push_back(fd);
        found.emplace_back(entry.last_write_time(ec), path);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> paths;
    for (auto& f : found) paths.push_back(std::move(f.second));
    return paths;
}

bool RecoveryStore::adopt(const std::string& orphanPath)
{
    // The rename replaces any recovery file this run already has.
    const bool moved = std::rename(orphanPath.c_str(), ownPath().c_str()) == 0;
    if (moved) ::unlink(lockPathOf(orphanPath).c_str());
    return moved;
}

bool RecoveryStore::moveAside(const std::string& orphanPath)
{
    // The new name ends in .autosave.aside, so orphans() passes over it and the next open()
    // deletes it.
    const bool moved = std::rename(orphanPath.c_str(), (orphanPath + kAsideSuffix).c_str()) == 0;
    if (moved) ::unlink(lockPathOf(orphanPath).c_str());
    return moved;
}

void RecoveryStore::removeOwn()
{
    ::unlink(ownPath().c_str());
    // The recovery file goes before the lock, so no other run can find it unlocked. The -1 keeps
    // the destructor from closing the descriptor again.
    if (lockFd_ >= 0) {
        ::unlink(lockPathOf(ownPath()).c_str());
        ::close(lockFd_);
        lockFd_ = -1;
    }
}

}  // namespace tphcq
