#include "app/autosave.h"

#include "editor/editor.h"
#include "drafts/draft_document.h"
#include "editor/document_defaults.h"
#include "platform/files.h"
#include "platform/ui.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace tphcq {

std::string writeRecoveryFile(const AutosaveWriter::Job& job)
{
    if (!job.doc) {
        if (::unlink(job.path.c_str()) != 0 && errno != ENOENT) return std::strerror(errno);
        return {};
    }
    // The recovery file's header keeps the frame count, which the draft's
    // reader is then given as its default.
    const DraftEncodeResult draft = draftBytes(*job.doc, job.work, job.info.frameCount);
    if (!draft.error.empty()) return draft.error;
    // A full disk fails here, before the rename: the previous file stays.
    // Work the user has not saved is theirs alone, like the folder it is in.
    if (!writeFileAtomically(job.path, encodeRecovery(job.info, draft.bytes), Durability::Flushed, Readers::OwnerOnly))
        return std::strerror(errno);
    return {};
}

AutosaveWriter::AutosaveWriter(Done done)
    : done_(std::move(done)), thread_([this](Job& job) {
          const std::string error = writeRecoveryFile(job);
          job.doc.reset();
          if (done_) done_(error);
      })
{
}

int autosaveSeconds(const std::string& settingValue)
{
    return std::max(0, parseLeadingInt(settingValue));
}

Autosave::Autosave(Editor& editor, RecoveryStore& store, Clock& clock)
    : editor_(editor), store_(store), writer_([this](const std::string& error) {
          {
              std::lock_guard lock(resultsMutex_);
              results_.push_back(error);
          }
          if (resultReady) resultReady();
      })
{
    timer_ = clock.makeTimer([this] { tick(); });
}

Autosave::~Autosave()
{
    timer_.reset();
    writer_.flush();
}

void Autosave::setInterval(int seconds)
{
    intervalSeconds_ = std::max(0, seconds);
    if (intervalSeconds_ == 0) timer_->stop();
    else timer_->start(intervalSeconds_ * 1000, TimerMode::Repeating);
}

void Autosave::submitCurrent()
{
    AutosaveWriter::Job job;
    job.path = store_.ownPath();
    writtenRevision_ = editor_.history().revision();
    writtenModified_ = editor_.history().modified();
    if (writtenModified_) {
        job.doc = editor_.snapshot();
        job.info.frameCount = job.doc->frameCount();
        job.info.draftPath = editor_.draftPath();
        job.work = draftWork(editor_.format());
        fileWritten_ = true;
    } else {
        // Nothing the draft does not hold: nothing to recover.
        if (!fileWritten_) return;
        fileWritten_ = false;
    }
    writer_.submit(std::move(job));
}

void Autosave::tick()
{
    deliverResults();
    // Saving to a draft publishes nothing but makes the file needless.
    if (editor_.history().revision() == writtenRevision_ && editor_.history().modified() == writtenModified_) return;
    submitCurrent();
}

void Autosave::saveNow()
{
    writtenRevision_ = 0;
    submitCurrent();
    writer_.flush();
    deliverResults();
}

void Autosave::deliverResults()
{
    std::deque<std::string> results;
    {
        std::lock_guard lock(resultsMutex_);
        results.swap(results_);
    }
    for (const std::string& error : results) {
        if (error.empty()) {
            failureTold_ = false;
        } else if (!failureTold_) {
            failureTold_ = true;
            editor_.ui().showMessage("自动保存失败：" + error + "\n上一次自动保存的内容仍然保留。", {},
                                    MessageIcon::Warning);
        }
    }
}

}  // namespace tphcq
