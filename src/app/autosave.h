// Autosave and crash recovery. Every editor run keeps its own recovery file
// beside the settings file and holds a lock on a companion lock file for as
// long as it lives; the kernel drops that lock however the run ends, so a
// recovery file whose lock can be taken was left by a run that did not end
// normally. The file is the document's draft bytes behind a short header
// (drafts keep no frame count, and the draft the work belongs to must be
// known again), always written whole to a temporary name and renamed, so a
// run killed while writing leaves the previous complete file.
#pragma once

#include "document/document.h"
#include "platform/timer.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tphcq {

class Editor;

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

// Writes recovery files on a thread of its own, so that editing never waits
// for the encoding or the disk. Only the newest request waits: one queued
// behind a write replaces an older queued one.
class AutosaveWriter {
public:
    struct Job {
        std::shared_ptr<const Document> doc;  // null: delete the file
        RecoveryInfo info;
        std::string path;
    };
    // Called on the writer's thread after each job; an empty text is success.
    using Done = std::function<void(const std::string& error)>;

    explicit AutosaveWriter(Done done);
    ~AutosaveWriter();
    void submit(Job job);
    // Waits until every submitted job is done.
    void flush();

private:
    void run();

    Done done_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<Job> pending_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

// Writes one recovery file synchronously; the error text, empty on success.
std::string writeRecoveryFile(const AutosaveWriter::Job& job);

// Decides when to autosave: every `intervalSeconds` while the published
// document differs from the last one written, and drops the recovery file
// while the document is what its draft holds. Runs on the user-interface
// thread; a failure to write is told once until a write succeeds again.
class Autosave {
public:
    Autosave(Editor& editor, RecoveryStore& store, Clock& clock);
    ~Autosave();

    // "设置"/"自动保存秒数"; 0 switches autosave off.
    void setInterval(int seconds);
    int interval() const { return intervalSeconds_; }
    // One autosave decision now (the timer's tick).
    void tick();
    // Writes the current state at once and waits for it (termination).
    void saveNow();
    // Waits for writes in flight.
    void flush() { writer_.flush(); }
    // Results of finished writes, told on this thread; the program runs it
    // from its event loop, tests call it themselves.
    void deliverResults();
    // Runs on the writer's thread when a result is ready, so that the
    // program can have deliverResults called on its own thread.
    std::function<void()> resultReady;

private:
    void submitCurrent();

    Editor& editor_;
    RecoveryStore& store_;
    std::unique_ptr<Timer> timer_;
    int intervalSeconds_ = 0;
    std::uint64_t writtenRevision_ = 0;
    bool writtenModified_ = false;
    bool fileWritten_ = false;
    bool failureTold_ = false;
    std::mutex resultsMutex_;
    std::deque<std::string> results_;
    AutosaveWriter writer_;
};

// "设置"/"自动保存秒数", default 60, never negative.
int autosaveSeconds(const std::string& settingValue);

}  // namespace tphcq
