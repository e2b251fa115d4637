// What the frame commands do to a document: frames added, inserted and
// deleted with the elements following them, and an element's states fitted
// to its frame range. Pure functions over document values.
#pragma once

#include "document/document.h"

#include <string>

namespace tphcq {

// Appends up to `count` frames (none for count <= 0), never going beyond
// kMaxFrames; returns how many were added.
int appendFrames(Document& doc, int count);

// One more frame at the end; elements that start at or after frame `at`
// move one frame later, an element spanning `at` grows by one frame at its
// end (where it shows its last state).
void insertFrame(Document& doc, int at);

// A copy of frame `at` right after it: the frame's attributes, and for every
// element shown there a state equal to its state at `at` (an element that
// ends at `at` grows by one frame); later elements move one frame later.
// Nothing happens for a frame the document does not have or at kMaxFrames.
void duplicateFrame(Document& doc, int at);

// Frames a .. a + count - 1 are gone: elements after them move down, an
// element starting inside them is removed when it fits inside, otherwise it
// starts at a and loses `count` frames. Elements starting before a are kept
// as they are, even when they reach into the range.
void shiftElementsForDeletion(Document& doc, int a, int count);

// Deletes frames first .. last (clamped to the document's frames) with their
// attributes, and shifts the elements. A document always keeps one frame:
// deleting them all leaves a single empty frame.
void deleteFrameRange(Document& doc, int first, int last);

// Makes the element's state list as long as its frame range: extra states
// are dropped, missing ones are copies of the last state, or, for a picture
// sequence, of the state its timing shows at that frame.
void fitStatesToRange(Element& e, double frameDurationMs);

// Tweens over the selected frames selectionStart .. selectionEnd of the
// element. They fill the states strictly between both ends and return the
// message that refuses them, empty when they ran.
std::string motionTween(Element& e, int selectionStart, int selectionEnd);
std::string sizeTween(Element& e, int selectionStart, int selectionEnd);

}  // namespace tphcq
