#include "animation/frame_operations.h"

#include <algorithm>
#include <cmath>

namespace tphcq {

namespace {

// A state moved and resized by a tween keeps its region (what hit tests and
// the selection frame use) on the picture it now shows, as a drag would.
void setPlace(FrameState& s, Point position, Size size)
{
    s.position = position;
    s.size = size;
    s.region.pointA = position;
    s.region.pointB = Point{position.x + size.w - 1, position.y + size.h - 1};
}

struct TweenRange {
    int steps = 0;  // frames between the selection's ends
    int start = 0;  // state indices
    int end = 0;
};

// The selection's ends as state indices of the element; nullopt-like
// start 0 when the selection does not start on one of its states.
TweenRange tweenRange(const Element& e, int selectionStart, int selectionEnd)
{
    TweenRange r;
    r.steps = selectionEnd - selectionStart;
    const int states = static_cast<int>(e.frames.size());
    r.start = selectionStart - e.firstFrame + 1;
    r.end = std::min(selectionEnd - e.firstFrame + 1, states);
    if (r.start < 1 || r.start > states) r.start = 0;
    return r;
}

}  // namespace

int appendFrames(Document& doc, int count)
{
    const int room = kMaxFrames - doc.frameCount();
    const int added = std::clamp(count, 0, std::max(room, 0));
    doc.frames.insert(doc.frames.end(), static_cast<std::size_t>(added), FrameAttributes{});
    return added;
}

void insertFrame(Document& doc, int at)
{
    if (at < 1 || doc.frameCount() >= kMaxFrames) return;
    doc.appendFrame();
    for (int i = 1; i <= doc.elementCount(); ++i) {
        const Element& e = doc.element(i);
        if (e.firstFrame >= at) {
            Element& w = doc.editElement(i);
            ++w.firstFrame;
            ++w.lastFrame;
        } else if (at <= e.lastFrame) {
            ++doc.editElement(i).lastFrame;
        }
    }
}

void duplicateFrame(Document& doc, int at)
{
    if (at < 1 || at > doc.frameCount() || doc.frameCount() >= kMaxFrames) return;
    const FrameAttributes attributes = at1(doc.frames, at);
    doc.frames.insert(doc.frames.begin() + at, attributes);
    for (int i = 1; i <= doc.elementCount(); ++i) {
        const Element& e = doc.element(i);
        if (e.firstFrame > at) {
            Element& w = doc.editElement(i);
            ++w.firstFrame;
            ++w.lastFrame;
        } else if (at <= e.lastFrame) {
            Element& w = doc.editElement(i);
            // Frames past the last state show the last state: those need no
            // copy to look the same.
            const int k = stateIndexFor(w, at);
            if (k >= 1 && k <= static_cast<int>(w.frames.size()))
                w.frames.insert(w.frames.begin() + k, w.frames[static_cast<std::size_t>(k - 1)]);
            ++w.lastFrame;
        }
    }
}

void shiftElementsForDeletion(Document& doc, int a, int count)
{
    if (count < 1) return;
    const int last = a + count - 1;
    for (int i = doc.elementCount(); i >= 1; --i) {
        const Element& e = doc.element(i);
        if (e.firstFrame < a) continue;
        if (e.firstFrame > last) {
            Element& w = doc.editElement(i);
            w.firstFrame -= count;
            w.lastFrame -= count;
            continue;
        }
        const long long length = static_cast<long long>(e.lastFrame) - e.firstFrame + 1;
        if (length <= count) {
            doc.removeElement(i);
            continue;
        }
        Element& w = doc.editElement(i);
        w.firstFrame = a;
        w.lastFrame -= count;
    }
}

void deleteFrameRange(Document& doc, int first, int last)
{
    first = std::max(first, 1);
    last = std::min(last, doc.frameCount());
    if (first > last) return;
    // Each frame's attributes leave with it, so the frames that move down
    // keep their own.
    doc.frames.erase(doc.frames.begin() + (first - 1), doc.frames.begin() + last);
    if (doc.frames.empty()) doc.frames.push_back(FrameAttributes{});
    shiftElementsForDeletion(doc, first, last - first + 1);
}

void fitStatesToRange(Element& e, double frameDurationMs)
{
    const long long wanted = static_cast<long long>(e.lastFrame) - e.firstFrame + 1;
    if (wanted < 1) return;
    const int n = static_cast<int>(std::min<long long>(wanted, kMaxFrames));
    const int old = static_cast<int>(e.frames.size());
    if (n <= old) {
        e.frames.resize(static_cast<std::size_t>(n));
        return;
    }
    if (old == 0) {
        e.frames.resize(static_cast<std::size_t>(n), newFrameState());
        return;
    }
    e.frames.reserve(static_cast<std::size_t>(n));
    // A sequence keeps cycling through its pictures at their own pace; its
    // timing is only usable when both durations are positive.
    const bool timed = e.isSequence == 1 && e.pictureDelayMs > 0 && e.sequenceDurationMs > 0;
    for (int i = old + 1; i <= n; ++i) {
        int source = old;
        if (timed) {
            long long t = static_cast<long long>(std::trunc(i * frameDurationMs));
            if (t > e.sequenceDurationMs) {
                t %= e.sequenceDurationMs;
                if (t < frameDurationMs) t = e.sequenceDurationMs;
            }
            const long long k = t / e.pictureDelayMs;
            source = static_cast<int>(std::clamp<long long>(k, 1, old));
        }
        // Copies are values: no later edit of one frame reaches another.
        e.frames.push_back(at1(e.frames, source));
    }
}

namespace {

// The value k of b steps from v1 to v2, spread evenly and rounded, so the
// steps between neighbouring frames differ by one pixel at most and the last
// step lands where the user put the end.
int spread(double v1, double v2, int k, int b)
{
    return static_cast<int>(std::lround(v1 + (v2 - v1) * k / b));
}

}  // namespace

std::string motionTween(Element& e, int selectionStart, int selectionEnd)
{
    static const std::string refused = "最少选择三帧才能创建补间动画";
    const TweenRange r = tweenRange(e, selectionStart, selectionEnd);
    if (r.steps < 2 || r.start == 0) return refused;
    const Point p1 = at1(e.frames, r.start).position;
    const Point p2 = r.end >= 1 ? at1(e.frames, r.end).position : p1;
    for (int i = r.start + 1; i <= r.end - 1; ++i) {
        const int k = i - r.start;
        FrameState& s = at1(e.frames, i);
        setPlace(s, Point{spread(p1.x, p2.x, k, r.steps), spread(p1.y, p2.y, k, r.steps)}, s.size);
    }
    return {};
}

std::string sizeTween(Element& e, int selectionStart, int selectionEnd)
{
    static const std::string refused = "最少经过三帧的图形才能创建补间动画";
    const TweenRange r = tweenRange(e, selectionStart, selectionEnd);
    if (r.steps < 2 || r.start == 0) return refused;
    const FrameState& first = at1(e.frames, r.start);
    const FrameState& last = r.end >= 1 ? at1(e.frames, r.end) : first;
    const Size s1 = first.size;
    const Size s2 = last.size;
    // The centre travels with the size: an end resized from a corner moved
    // its centre too, and keeping the start's centre would jump there on the
    // last frame. Ends resized about the centre keep it where it was.
    const double shiftX = (last.position.x + s2.w / 2.0) - (first.position.x + s1.w / 2.0);
    const double shiftY = (last.position.y + s2.h / 2.0) - (first.position.y + s1.h / 2.0);
    for (int i = r.start + 1; i <= r.end - 1; ++i) {
        const int k = i - r.start;
        const Size size{spread(s1.w, s2.w, k, r.steps), spread(s1.h, s2.h, k, r.steps)};
        // Half the growth goes to each side of the travelling centre.
        const double ow = size.w - s1.w, oh = size.h - s1.h;
        const Point to{static_cast<int>(std::trunc(first.position.x + shiftX * k / r.steps - ow / 2.0)),
                       static_cast<int>(std::trunc(first.position.y + shiftY * k / r.steps - oh / 2.0))};
        setPlace(at1(e.frames, i), to, size);
    }
    return {};
}

}  // namespace tphcq
