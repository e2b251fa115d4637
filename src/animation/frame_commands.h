// The "动画(&D)" menu: frames added, inserted and deleted, the timeline reset,
// and the two tweens. Each change of the document is one undoable step.
#pragma once

namespace tphcq {

class Editor;

// "添加帧(&T)": one frame at the end, which becomes current.
void addFrame(Editor& editor);
// "添加指定帧数…": asks how many frames to add at the end.
void addFrames(Editor& editor);
// "插入帧(&C)": a frame before the current one.
void insertFrameAtCurrent(Editor& editor);
// "复制帧": a copy of the current frame after it, made current.
void duplicateCurrentFrame(Editor& editor);
// "删除帧(&S)": the selected frames (the current one when a single cell is
// selected).
void deleteSelectedFrames(Editor& editor);
// "全部删除(&Q)": back to the default number of empty frames, frame 1
// current; elements keep their frames. Not while playing.
void deleteAllFrames(Editor& editor);
// "创建位移补间(&Y)" and "创建大小补间(&D)" over the selected frames.
void createMotionTween(Editor& editor);
void createSizeTween(Editor& editor);

// The strip's mouse, in strip pixels. A press makes the cell under it
// current, a drag selects a range, the release shows the frame.
void stripPress(Editor& editor, int x, int y);
// Returns the cell the hover label names, 0 to hide it, -1 to leave it.
int stripMove(Editor& editor, int x, int y);
void stripRelease(Editor& editor);

// The strip's scroll bar moved to position (of maximum): the strip, wider
// than the visible width, slides by that share of what does not fit. False
// when nothing moved (the strip fits).
bool scrollStripBar(Editor& editor, int position, int maximum, int visibleWidth);
// After a change of the frames: the strip scrolls back within them. Returns
// the scroll bar's position for the new offset (of maximum), or -1 when the
// strip did not move.
int keepStripWithinFrames(Editor& editor, int maximum, int visibleWidth);

}  // namespace tphcq
