// The published document and its undo history. Every change is applied to a
// copy which is then published whole as an immutable snapshot, so a reader on
// another thread (a render, an export, an autosave) keeps a consistent
// document for as long as it holds its snapshot, and undo is a matter of
// publishing an earlier one.
#pragma once

#include "document/document.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tphcq {

struct HistoryLimits {
    int maxSteps = 100;
    std::size_t byteBudget = std::size_t(256) << 20;
};

class DocumentHistory {
public:
    explicit DocumentHistory(Document initial = Document{});
    DocumentHistory(const DocumentHistory&) = delete;
    DocumentHistory& operator=(const DocumentHistory&) = delete;

    // The published document. Safe from any thread; the snapshot never
    // changes.
    std::shared_ptr<const Document> snapshot() const;
    // Counts publications; safe from any thread.
    std::uint64_t revision() const;
    // The published document, for the thread that makes the changes.
    const Document& current() const { return preview_ ? *preview_ : *states_[cursor_].doc; }

    // Applies the change to a copy and publishes it as one step named label.
    // A change that leaves the document as it was records nothing and
    // returns false.
    bool apply(const std::string& label, const std::function<void(Document&)>& change);
    // Publishes the document as the start of a new history (opening a draft).
    void reset(Document doc);

    // A gesture (a drag) publishes a document at every pointer step, so that
    // renders follow it, but is one step of the history: previews publish
    // without recording, and commitPreview records the whole gesture.
    // A change made while a gesture is open records the gesture first.
    void preview(const std::string& label, const std::function<void(Document&)>& change);
    bool previewing() const { return preview_ != nullptr; }
    // Records the gesture as one step named by its last preview; false (and
    // nothing recorded) when it changed nothing or there was none.
    bool commitPreview();

    // Changes the published state in place: no step, no unsaved mark. For
    // what the user did not make, like the camera's live picture, which
    // must neither fill the history nor keep undo waiting on an open
    // gesture. Refused (false) while a gesture is open.
    bool replaceCurrent(const std::function<void(Document&)>& change);

    bool canUndo() const { return cursor_ > 0; }
    bool canRedo() const { return cursor_ + 1 < states_.size(); }
    // Name of the step undo or redo would take back or do again; empty
    // when there is none.
    std::string undoLabel() const;
    std::string redoLabel() const;
    bool undo();
    bool redo();

    void setLimits(const HistoryLimits& limits);
    const HistoryLimits& limits() const { return limits_; }
    int undoSteps() const { return static_cast<int>(cursor_); }
    // Memory held by every kept document, each element and picture counted
    // once however many steps share it.
    std::size_t bytesHeld() const { return bytes_; }

    // Whether the published document differs from the one last marked
    // saved (or the one the history started from).
    bool modified() const { return states_[cursor_].serial != savedSerial_; }
    void markSaved() { savedSerial_ = states_[cursor_].serial; }
    // No state of the history is what the draft holds.
    void markUnsaved() { savedSerial_ = 0; }

private:
    struct State {
        std::shared_ptr<const Document> doc;
        std::string label;  // the step that led here
        std::uint64_t serial;
    };
    struct Usage {
        std::size_t bytes;
        int refs;
    };

    void push(std::shared_ptr<const Document> doc, std::string label);
    void publish();
    void trim();
    void account(const Document& doc);
    void unaccount(const Document& doc);
    void acquire(const void* key, std::size_t bytes);
    bool release(const void* key);

    std::shared_ptr<const Document> preview_;
    std::string previewLabel_;
    std::deque<State> states_;
    std::size_t cursor_ = 0;
    std::uint64_t nextSerial_ = 1;
    std::uint64_t savedSerial_ = 0;
    HistoryLimits limits_;
    std::unordered_map<const void*, Usage> usage_;
    std::size_t bytes_ = 0;

    mutable std::mutex publishMutex_;
    std::shared_ptr<const Document> published_;
    std::uint64_t revision_ = 0;
};

// Rough memory of one element apart from its shared picture buffers.
std::size_t elementBytes(const Element& e);

}  // namespace tphcq
