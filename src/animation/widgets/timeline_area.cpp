/*
 * Shows the timeline strip with its hover label and scroll bar, and passes mouse and scroll input
 * to the frame commands. The strip is painted into an image by redrawStrip, and paint events only
 * copy that image, so a change of the strip's state becomes visible only after redrawStrip has
 * run. TimelineArea does this after a resize, a change of frames or a scroll that moved the strip.
 */
#include "animation/widgets/timeline_area.h"

#include "animation/frame_commands.h"
#include "editor/editor.h"

#include <QCursor>
#include <QSignalBlocker>
#include <QMouseEvent>
#include <QPainter>

namespace tphcq {

namespace {

constexpr int kScrollBarHeight = 17;
const QColor kUnusedCell(0xFF, 0xFF, 0xFF);
const QColor kSelectedCell(0x00, 0x00, 0x00);
const QColor kUsedCell(0xEC, 0xEC, 0xEC);

// A rectangle given by its edges, drawn the way the cells are laid out:
// right and bottom are exclusive, so neighbouring cells share one column.
void cellRect(QPainter& p, int left, int top, int right, int bottom, const QColor& fill)
{
    p.setBrush(fill);
    // The outline pen adds one pixel to the rectangle's width and height. A cell from 0 to 10 is
    // drawn on columns 0 to 9, and the next one starts on column 9.
    p.drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
}

}  // namespace

StripSurface::StripSurface(Editor& editor, QWidget* parent) : QWidget(parent), editor_(editor)
{
    setObjectName(QStringLiteral("画板_时间轴"));
    // Qt does not clear the background first, so paintEvent has to cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves arrive only while a button is held, and the hover label needs them
    // at other times too.
    setMouseTracking(true);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("标签_格指示"));
    label_->setAutoFillBackground(true);
    QPalette palette = label_->palette();
    palette.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xE1));
    label_->setPalette(palette);
    // The label lies on top of the strip; mouse events pass through it to the strip below.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    label_->hide();
    watchdog_.setInterval(kWatchdogMs);
    connect(&watchdog_, &QTimer::timeout, this, &StripSurface::watchdogTick);
}

void StripSurface::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    stripPress(editor_, at.x(), at.y());
}

void StripSurface::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const int cell = stripMove(editor_, at.x(), at.y());
    // A negative result means the label stays as it is, unlike 0, which hides it.
    if (cell < 0) return;
    if (cell == 0) {
        label_->hide();
        return;
    }
    showLabel(cell, at.x());
}

void StripSurface::showLabel(int cell, int x)
{
    const QString text = QString::number(cell);
    label_->setText(text);
    const int textWidth = label_->fontMetrics().horizontalAdvance(text);
    label_->adjustSize();
    label_->move(hoverLabelLeft(editor_.strip(), x, textWidth, width()), 2);
    label_->show();
    label_->raise();
    // Runs while the label is shown; watchdogTick stops it once the label is hidden or the pointer
    // has left.
    watchdog_.start();
}

void StripSurface::watchdogTick()
{
    if (!label_->isVisible()) {
        watchdog_.stop();
        return;
    }
    // The pointer's position is polled, so the label goes away even when no further move event
    // reaches the strip.
    const QPoint at = mapFromGlobal(QCursor::pos());
    if (at.x() < 0 || at.x() > width() || at.y() < 0 || at.y() > height()) {
        watchdog_.stop();
        label_->hide();
    }
}

void StripSurface::redrawStrip()
{
    if (buffer_.size() != size()) buffer_ = QImage(size(), QImage::Format_RGB32);
    // A widget with no width or height gives a null image, which cannot be painted on.
    if (buffer_.isNull()) return;
    buffer_.fill(Qt::white);
    QPainter p(&buffer_);
    p.setPen(QPen(Qt::black, 0));
    const int stripWidth = width();
    const TimelineStrip& strip = editor_.strip();
    const int frames = editor_.frameCount();
    const int cellWidth = strip.cellWidth;
    const int offset = strip.scrollOffset;
    int lastX = 0;
    // Only the cells that fall on the strip are drawn, however many frames
    // there are.
    const int step = std::max(cellWidth - 1, 1);
    // With a step of 9 and an offset of -90, drawing starts at cell 11, whose left edge falls on x
    // = 0.
    const int first = std::max(1, (-offset) / step + 1);
    for (int n = first; n <= strip.cellsMade; ++n) {
        const CellRect cell = strip.cellRect(n);
        const int x = offset + cell.left;
        if (x < 0) continue;
        if (x > stripWidth) break;
        lastX = x;
        // The frame count is tested first, so a cell past the last frame is drawn as unused even
        // if it is still marked selected.
        const QColor fill = n > frames ? kUnusedCell : strip.cellSelected(n) ? kSelectedCell : kUsedCell;
        cellRect(p, offset + cell.left, cell.top, offset + cell.right, cell.bottom, fill);
    }
    // The rest of the strip shows empty cells, so it reads as a ruler.
    if (cellWidth > 1 && lastX + cellWidth < stripWidth) {
        const int bottom = strip.stripHeight - 1;
        // Starts one step after the last drawn cell: five cells of width 10 leave lastX at 36, so
        // the ruler goes on at 45, where cell 6 would start.
        for (int x = lastX + cellWidth - 1; x <= stripWidth; x += cellWidth - 1)
            cellRect(p, x, 0, x + cellWidth, bottom, kUnusedCell);
    }
    p.end();
    update();
}

void StripSurface::paintEvent(QPaintEvent*)
{
    // Catches a buffer that does not match the widget's present size.
    if (buffer_.size() != size()) redrawStrip();
    QPainter p(this);
    p.drawImage(QPoint(0, 0), buffer_);
}

void StripSurface::resizeEvent(QResizeEvent*) { redrawStrip(); }

void StripSurface::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) stripRelease(editor_);
    if (event->button() == Qt::RightButton) emit rightReleased(event->globalPosition().toPoint());
    QWidget::mouseReleaseEvent(event);
}

TimelineArea::TimelineArea(Editor& editor, QWidget* parent) : QFrame(parent), editor_(editor)
{
    setObjectName(QStringLiteral("外形框2"));
    setFrameShape(QFrame::NoFrame);
    pictureBox_ = new QFrame(this);
    pictureBox_->setObjectName(QStringLiteral("图片框1"));
    pictureBox_->setFrameShape(QFrame::NoFrame);
    strip_ = new StripSurface(editor, pictureBox_);
    scrollBar_ = new QScrollBar(Qt::Horizontal, pictureBox_);
    scrollBar_->setObjectName(QStringLiteral("多功能条1"));
    scrollBar_->setRange(0, 100);
    pictureBox_->move(1, 1);
    strip_->move(0, 0);
    scrollBar_->move(0, StripSurface::kHeight);
    scrollBar_->setEnabled(false);
    connect(scrollBar_, &QScrollBar::valueChanged, this, &TimelineArea::scrolled);
}

int TimelineArea::areaHeight() const { return 1 + StripSurface::kHeight + kScrollBarHeight + 1; }

void TimelineArea::fitToClientWidth(int clientWidth)
{
    // The widths nest: a client width of 800 gives a frame of 798, a box of 795 and a strip of
    // 794. Each is held at 0 or more for very narrow windows.
    const int frameWidth = std::max(clientWidth - 2, 0);
    const int boxWidth = std::max(frameWidth - 3, 0);
    const int stripWidth = std::max(boxWidth - 1, 0);
    resize(frameWidth, areaHeight());
    pictureBox_->resize(boxWidth, StripSurface::kHeight + kScrollBarHeight);
    strip_->resize(stripWidth, StripSurface::kHeight);
    scrollBar_->resize(stripWidth, kScrollBarHeight);
    // A new width can change whether the strip fits and how far it may be scrolled.
    framesChanged();
}

void TimelineArea::framesChanged()
{
    scrollBar_->setEnabled(editor_.strip().totalWidth - pictureBox_->width() >= 1);
    // May change the scroll offset, so it has to come before the redraw at the end. A result of -1
    // leaves the bar where it is.
    const int position = keepStripWithinFrames(editor_, scrollBar_->maximum(), pictureBox_->width());
    if (position >= 0) {
        // The strip has moved already: the bar only shows where.
        const QSignalBlocker quiet(scrollBar_);
        scrollBar_->setValue(position);
    }
    // A hover label may name a frame that is gone.
    const QString label = strip_->hoverLabel()->text();
    if (strip_->hoverLabel()->isVisible() && label.toInt() > editor_.frameCount()) strip_->hoverLabel()->hide();
    strip_->redrawStrip();
}

void TimelineArea::scrolled(int position)
{
    // When the strip did not move, the image is still right and no redraw is needed.
    if (!scrollStripBar(editor_, position, scrollBar_->maximum(), pictureBox_->width())) return;
    strip_->redrawStrip();
}

}  // namespace tphcq
