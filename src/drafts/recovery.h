// Crash recovery files. Every editor run keeps its own recovery file in one
// folder and holds a lock on a companion lock file for as long as it lives;
// the kernel drops that lock however the run ends, so a recovery file whose
// lock can be taken was left by a run that did not end normally. The file is
// the document's draft bytes behind a short header (drafts keep no frame
// count, and the draft the work belongs to must be known again).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tphcq {

// What a recovery file holds besides the draft.
struct RecoveryInfo {
    int frameCount = 1;
    std::string draftPath;  // the draft the work was last saved to; empty for none
};

// The recovery file's bytes: header, then the draft.
std::vector<std::uint8_t> encodeRecovery(const RecoveryInfo& info, const std::vector<std::uint8_t>& draft);
struct DecodedRecovery {
    bool ok = false;
    RecoveryInfo info;
    std::vector<std::uint8_t> draft;
};
DecodedRecovery decodeRecovery(const std::vector<std::uint8_t>& bytes);

// The folder of recovery files and this run's place in it.
class RecoveryStore {
public:
    explicit RecoveryStore(std::string folder);
    ~RecoveryStore();
    RecoveryStore(const RecoveryStore&) = delete;
    RecoveryStore& operator=(const RecoveryStore&) = delete;

    // Creates the folder (owner only), deletes what an earlier start moved
    // aside, and takes this run's lock. False when the folder cannot be made.
    bool open();
    const std::string& folder() const { return folder_; }
    // This run's recovery file.
    std::string ownPath() const;
    // Recovery files of runs that ended abnormally, newest first. Their locks
    // are held from here on, so a second editor started meanwhile does not
    // offer them too.
    std::vector<std::string> orphans();
    // Makes an orphan this run's own recovery file (the work was recovered:
    // until the next autosave it is the only copy).
    bool adopt(const std::string& orphanPath);
    // Keeps an orphan until the next start, out of the way of the offer.
    bool moveAside(const std::string& orphanPath);
    // Removes this run's recovery file and lock (a normal end).
    void removeOwn();

private:
    std::string folder_;
    int lockFd_ = -1;
    std::vector<int> orphanLocks_;
};

}  // namespace tphcq
