// The canvas control "画板1": shows the composite pixel for pixel at the
// canvas size and reports the mouse in canvas pixels; what the mouse does is
// the editing commands' business.
#pragma once

#include "editing/canvas_interaction.h"

#include <opencv2/core.hpp>

#include <QCursor>
#include <QPlainTextEdit>

#include <QImage>
#include <QWidget>

namespace tphcq {

class CanvasWidget : public QWidget {
    Q_OBJECT
public:
    explicit CanvasWidget(QWidget* parent = nullptr);

    // The widget keeps its own copy of the pixels.
    void setImage(const QImage& image);
    const QImage& image() const { return image_; }
    // Fixes the control's size to the canvas size.
    void setCanvasSize(int width, int height);
    // The pointer over the canvas.
    void setCursorShape(CursorShape shape);
    // The text box "文字框" over the canvas (multi-line).
    QPlainTextEdit* textBox() const { return textBox_; }

signals:
    void rightReleased(const QPoint& globalPos);
    void leftPressed(const QPoint& at);
    // Every move over the canvas, button held or not.
    void pointerMoved(const QPoint& at, bool shift);
    void leftReleased(const QPoint& at);
    // The Delete key on the canvas; the key goes no further.
    void deletePressed();
    // Ctrl+Enter in the text box, with what it holds.
    void textCommitted(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QImage image_;
    QPlainTextEdit* textBox_;
};

// The program's own pencil: 32 x 32, pointing to the top-left, hot spot (4, 4).
QCursor pencilCursor();

}  // namespace tphcq
