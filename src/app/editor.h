// The editor object: owns everything that lives for the whole process (the
// document, the frame list, the compositor's images, the settings file, the
// working folders) and the two ports to the user interface. Tests make their
// own; nothing in the logic reaches a global.
#pragma once

#include "animation/frame_list.h"
#include "app/settings.h"
#include "document/document.h"
#include "imaging/compositor.h"
#include "platform/files.h"

#include <functional>
#include <mutex>

namespace tphcq {

class Ui;

// What the logic asks of the windows. Every call happens on the thread that
// runs the operation; windows that may be called from a worker post to the
// user-interface thread themselves.
class EditorView {
public:
    virtual ~EditorView() = default;
    // Puts the composite on the canvas control.
    virtual void showCanvas(const cv::Mat& canvasImage) {}
    // The canvas control takes the new size; the property window's boxes
    // "画板宽框" and "画板高框" show the numbers.
    virtual void canvasSizeChanged(int width, int height) {}
    // The timeline strip must be redrawn.
    virtual void framesChanged() {}
    // The selected element or its properties changed.
    virtual void selectionChanged() {}
    // Whether "显示到最后帧" is checked in the property window.
    virtual bool showToLastFrame() const { return false; }
};

struct Editor {
    WorkingFolders folders;
    Settings settings;
    Document document;
    FrameList frames;
    Compositor compositor;
    Ui* ui = nullptr;
    EditorView* view = nullptr;

    int penThickness = 1;
    int brushType = 0;

    Editor(Ui& ui, EditorView& view) : ui(&ui), view(&view) {}
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    int frameCount() const { return tphcq::frameCount(frames); }
};

// Empties the frame list and fills it with "设定"/"默认帧数" frames; frame 1
// becomes current and selected.
void resetTimeline(Editor& editor);

}  // namespace tphcq
