// Autosave: changed work written to this run's recovery file (see
// drafts/recovery.h), always whole to a temporary name and renamed, so a run
// killed while writing leaves the previous complete file.
#pragma once

#include "document/document.h"
#include "document/draft.h"
#include "drafts/recovery.h"
#include "platform/job_thread.h"
#include "platform/timer.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tphcq {

class Editor;

// Writes recovery files on a thread of its own, so that editing never waits
// for the encoding or the disk. Only the newest request waits: one queued
// behind a write replaces an older queued one.
class AutosaveWriter {
public:
    struct Job {
        std::shared_ptr<const Document> doc;  // null: delete the file
        RecoveryInfo info;
        std::string path;
        DraftWork work;  // the format choices the draft carries
    };
    // Called on the writer's thread after each job; an empty text is success.
    using Done = std::function<void(const std::string& error)>;

    explicit AutosaveWriter(Done done);
    void submit(Job job) { thread_.submit(std::move(job)); }
    // Waits until every submitted job is done.
    void flush() { thread_.waitIdle(); }

private:
    Done done_;
    // Last: the thread ends (writing what it took) before done_ goes.
    JobThread<Job> thread_;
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
