// The three canvas-size handles "控柄右", "控柄右下1" and "控柄下" beside the
// canvas control: shown and hidden by a click on the free area around the
// canvas, dragged to resize the control live.
#pragma once

#include "document/document.h"

#include <QLabel>
#include <QObject>

#include <array>

namespace tphcq {

class CanvasWidget;

class CanvasSizeGrips : public QObject {
    Q_OBJECT
public:
    // The labels are children of `area` (the view the canvas sits in).
    CanvasSizeGrips(QWidget* area, CanvasWidget* canvas);

    bool shown() const;
    // A click on the free area: hide them, or place and show them.
    void toggle();
    // Puts the labels at the canvas control's edges and shows them.
    void place();
    QLabel* grip(int index) const { return grips_[static_cast<std::size_t>(index)]; }

signals:
    // The control's size during a drag and at its end.
    void dragged(int width, int height);
    void released(int width, int height);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* area_;
    CanvasWidget* canvas_;
    std::array<QLabel*, 3> grips_{};
    int mode_ = 0;
    Point grabOffset_;
};

}  // namespace tphcq
