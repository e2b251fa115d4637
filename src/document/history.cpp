/*
 * Keeps a row of immutable documents with a cursor on the current one, and publishes the one that
 * readers see. A change edits a copy, which push adds after dropping the undone states; undo and
 * redo only move the cursor and publish again. An open preview stands in front of the cursor's
 * state until commitPreview or reset ends it. Memory is counted by references keyed on addresses,
 * so every state needs one account on entry and one unaccount before it leaves. The mutex guards
 * only the published pointer and the revision; everything else belongs to the changing thread.
 */
#include "document/history.h"

namespace tphcq {

namespace {

// Capacities are used instead of sizes because they are what the strings and vectors have
// allocated.
std::size_t stateBytes(const FrameState& s)
{
    return sizeof(FrameState) + s.text.capacity() + s.fontName.capacity() +
           (s.points.capacity() + s.basePoints.capacity()) * sizeof(Point);
}

// Elements count here only as pointers, since documents share them; account adds each element's
// own memory once.
std::size_t documentBytes(const Document& doc)
{
    return sizeof(Document) + doc.frames.capacity() * sizeof(FrameAttributes) +
           static_cast<std::size_t>(doc.elementCount()) * sizeof(std::shared_ptr<Element>);
}

}  // namespace

std::size_t elementBytes(const Element& e)
{
    std::size_t n = sizeof(Element) + e.name.capacity() + e.sourcePath.capacity();
    for (const FrameState& s : e.frames) n += stateBytes(s);
    for (const ImageSlot& slot : e.images) n += sizeof(ImageSlot) + slot.path.capacity();
    return n;
}

DocumentHistory::DocumentHistory(Document initial)
{
    // Serials start at 1, so the 0 that markUnsaved stores matches no state.
    states_.push_back(State{std::make_shared<const Document>(std::move(initial)), {}, nextSerial_++});
    savedSerial_ = states_.front().serial;
    account(*states_.front().doc);
    publish();
}

std::shared_ptr<const Document> DocumentHistory::snapshot() const
{
    // The lock covers only the copying of the pointer. The copy keeps its document alive even
    // after trim drops that state.
    std::lock_guard lock(publishMutex_);
    return published_;
}

std::uint64_t DocumentHistory::revision() const
{
    std::lock_guard lock(publishMutex_);
    return revision_;
}

void DocumentHistory::publish()
{
    std::shared_ptr<const Document> doc = preview_ ? preview_ : states_[cursor_].doc;
    std::lock_guard lock(publishMutex_);
    published_ = std::move(doc);
    ++revision_;
}

void DocumentHistory::preview(const std::string& label, const std::function<void(Document&)>& change)
{
    // Starts from the open preview if there is one, so changes add up: three calls that each move
    // by 2 move by 6. Previews are not part of bytesHeld until they are pushed.
    auto next = std::make_shared<Document>(current());
    change(*next);
    preview_ = std::move(next);
    previewLabel_ = label;
    publish();
}

bool DocumentHistory::commitPreview()
{
    if (!preview_) return false;
    const std::string label = previewLabel_;
    std::shared_ptr<const Document> done = std::move(preview_);
    // Cleared before anything is published, because publish and current prefer a preview to the
    // cursor's state.
    preview_.reset();
    // A drag that ends where it began records no step, but readers must still be brought back to
    // the recorded document.
    if (*done == *states_[cursor_].doc) {
        publish();
        return false;
    }
    push(std::move(done), label);
    return true;
}

bool DocumentHistory::replaceCurrent(const std::function<void(Document&)>& change)
{
    if (preview_) return false;
    auto next = std::make_shared<Document>(*states_[cursor_].doc);
    change(*next);
    // The old document must be unaccounted while the state still holds it, as the assignment may
    // free it. The state's serial and label stay, so modified() answers as before.
    unaccount(*states_[cursor_].doc);
    states_[cursor_].doc = std::move(next);
    account(*states_[cursor_].doc);
    publish();
    return true;
}

bool DocumentHistory::apply(const std::string& label, const std::function<void(Document&)>& change)
{
    commitPreview();
    auto next = std::make_shared<Document>(current());
    change(*next);
    if (*next == current()) return false;
    push(std::move(next), label);
    return true;
}

void DocumentHistory::reset(Document doc)
{
    preview_.reset();
    for (const State& s : states_) unaccount(*s.doc);
    states_.clear();
    cursor_ = 0;
    // Serials run on across a reset, so the new state cannot be taken for an earlier one.
    states_.push_back(State{std::make_shared<const Document>(std::move(doc)), {}, nextSerial_++});
    savedSerial_ = states_.front().serial;
    account(*states_.front().doc);
    publish();
}

void DocumentHistory::push(std::shared_ptr<const Document> doc, std::string label)
{
    // A new step makes the undone ones unreachable.
    while (canRedo()) {
        unaccount(*states_.back().doc);
        states_.pop_back();
    }
    // Has to come before the next line, which moves doc away.
    account(*doc);
    states_.push_back(State{std::move(doc), std::move(label), nextSerial_++});
    cursor_ = states_.size() - 1;
    trim();
    publish();
}

void DocumentHistory::trim()
{
    // The published document always stays, whatever it costs.
    while (cursor_ > 0 &&
           (static_cast<int>(cursor_) > limits_.maxSteps || bytes_ > limits_.byteBudget)) {
        // Moving the cursor along with the front keeps it on the same document. With maxSteps 2
        // and the cursor at 3, one state goes and the cursor becomes 2.
        unaccount(*states_.front().doc);
        states_.pop_front();
        --cursor_;
    }
}

void DocumentHistory::setLimits(const HistoryLimits& limits)
{
    limits_ = limits;
    // A limit of 0 keeps the current document but no undo steps.
    if (limits_.maxSteps < 0) limits_.maxSteps = 0;
    trim();
}

// A label sits on the state its step led to, so undo names the cursor's state and redo the one
// after it.
std::string DocumentHistory::undoLabel() const { return canUndo() ? states_[cursor_].label : std::string(); }

std::string DocumentHistory::redoLabel() const { return canRedo() ? states_[cursor_ + 1].label : std::string(); }

bool DocumentHistory::undo()
{
    if (!canUndo() || preview_) return false;
    --cursor_;
    publish();
    return true;
}

bool DocumentHistory::redo()
{
    if (!canRedo() || preview_) return false;
    ++cursor_;
    publish();
    return true;
}

// The first call for a key fixes its bytes and later ones only add a reference, so release takes
// off exactly what was added.
void DocumentHistory::acquire(const void* key, std::size_t bytes)
{
    if (!key) return;
    auto [it, added] = usage_.try_emplace(key, Usage{bytes, 0});
    if (added) bytes_ += bytes;
    ++it->second.refs;
}

// Returns true only when the last reference goes, which unaccount relies on.
bool DocumentHistory::release(const void* key)
{
    if (!key) return false;
    auto it = usage_.find(key);
    if (it == usage_.end()) return false;
    if (--it->second.refs > 0) return false;
    bytes_ -= it->second.bytes;
    usage_.erase(it);
    return true;
}

void DocumentHistory::account(const Document& doc)
{
    bytes_ += documentBytes(doc);
    if (doc.background.present == 1 && !doc.background.picture.empty())
        acquire(doc.background.picture.datastart, doc.background.picture.total() * doc.background.picture.elemSize());
    acquire(doc.background.file.identity(), doc.background.file.size());
    for (int i = 1; i <= doc.elementCount(); ++i) {
        const void* key = doc.elementIdentity(i);
        // Must be looked up before acquire adds the key. An element in five states has five
        // references but takes its pictures only once.
        const bool first = usage_.find(key) == usage_.end();
        const Element& e = doc.element(i);
        acquire(key, elementBytes(e));
        if (!first) continue;
        // An element's pictures are counted by buffer: a picture shared by
        // many element versions costs once.
        for (const ImageSlot& slot : e.images) acquire(slot.bytes.identity(), slot.bytes.size());
        acquire(e.sourcePicture.identity(), e.sourcePicture.size());
    }
}

void DocumentHistory::unaccount(const Document& doc)
{
    bytes_ -= documentBytes(doc);
    if (doc.background.present == 1 && !doc.background.picture.empty()) release(doc.background.picture.datastart);
    release(doc.background.file.identity());
    for (int i = 1; i <= doc.elementCount(); ++i) {
        // Mirrors account: the pictures are released only with the element's last reference.
        if (!release(doc.elementIdentity(i))) continue;
        const Element& e = doc.element(i);
        for (const ImageSlot& slot : e.images) release(slot.bytes.identity());
        release(e.sourcePicture.identity());
    }
}

}  // namespace tphcq
