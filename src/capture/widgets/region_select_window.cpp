/*
 * Runs the region overlay as a modal dialog. Mouse, key and close events go to selector_, which
 * keeps the rectangle and answers with a reaction; apply() then sets the pointer, refreshes the
 * help panel, repaints, and closes the overlay or opens the size window if asked. Two coordinate
 * systems meet here: widget geometry and lastMouse_ are logical, while the selector and
 * paintScene() work in picture pixels, with toPicture() leading from the first to the second.
 * Closing goes through finish(), and runRegionOverlay() reads the rectangle once exec() has
 * returned.
 */
#include "capture/widgets/region_select_window.h"

#include "capture/widgets/region_size_window.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tphcq {

namespace {

// The texts of both boxes are sized for a 12-pixel line.
QFont smallFont(const QFont& base, int pixels)
{
    // A pixel size instead of a point size keeps the text in step with rows whose height is fixed
    // in pixels, whatever size base had.
    QFont font = base;
    font.setPixelSize(pixels);
    return font;
}

// A dark slate card with a thin light rim: white text reads well on it and
// it stands apart from whatever the screen showed.
QPixmap helpPanelPicture()
{
    // A new QImage holds undefined pixels, so it is cleared first; the corners outside the rounded
    // card then stay transparent.
    QImage picture(kHelpPanelWidth, kHelpPanelHeight, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, kHelpPanelHeight);
    fill.setColorAt(0.0, QColor(58, 72, 92));
    fill.setColorAt(0.45, QColor(34, 42, 56));
    fill.setColorAt(1.0, QColor(18, 22, 30));
    QPainterPath card;
    // The half-pixel inset puts the one-pixel rim on pixel centres. Without it the antialiased
    // line would spread over two rows and look blurred.
    card.addRoundedRect(QRectF(0.5, 0.5, kHelpPanelWidth - 1, kHelpPanelHeight - 1), 6, 6);
    painter.fillPath(card, fill);
    painter.setPen(QPen(QColor(120, 150, 190), 1));
    painter.drawPath(card);
    // A title band above the texts, which start at y 30.
    QLinearGradient band(0, 0, kHelpPanelWidth, 0);
    band.setColorAt(0.0, QColor(90, 140, 210, 200));
    band.setColorAt(1.0, QColor(90, 140, 210, 0));
    painter.fillRect(QRectF(6, 20, kHelpPanelWidth - 12, 2), band);
    painter.setPen(QColor(200, 215, 235));
    painter.setFont(smallFont(QGuiApplication::font(), 12));
    painter.drawText(QRect(8, 4, kHelpPanelWidth - 16, 14), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("圈选"));
    painter.end();
    return QPixmap::fromImage(picture);
}

// The overlay's own pointer: a thin cross-hair with a gap at its centre so
// the pixel under it stays visible, white-edged to show on dark screens.
QCursor makeOverlayCursor()
{
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    const QRgb black = qRgba(0, 0, 0, 255);
    const QRgb white = qRgba(255, 255, 255, 255);
    // With the centre at 15 the arms cover 1 to 12 and 18 to 29 on each axis, which leaves 13, 14,
    // 16 and 17 clear around the centre pixel.
    const int c = 15;
    auto arm = [&](int from, int to, bool horizontal) {
        for (int i = from; i <= to; ++i) {
            const int x = horizontal ? i : c;
            const int y = horizontal ? c : i;
            picture.setPixel(x, y, black);
            for (int d : {-1, 1}) {
                const int ox = horizontal ? x : x + d;
                const int oy = horizontal ? y + d : y;
                // The white edge runs one pixel to either side of the arm and must not paint over
                // black that is already there.
                if (picture.pixel(ox, oy) != black) picture.setPixel(ox, oy, white);
            }
        }
    };
    arm(1, c - 3, true);
    arm(c + 3, 29, true);
    arm(1, c - 3, false);
    arm(c + 3, 29, false);
    picture.setPixel(c, c, black);
    // The hot spot is the crossing point, so the reported position is the centre pixel and not the
    // picture's corner.
    return QCursor(QPixmap::fromImage(picture), c, c);
}

}  // namespace

// 图片框_帮助信息: the panel's picture with the state's hints over it. It
// lets the mouse through, as the help is no control of its own.
class RegionHelpPanel : public QWidget {
public:
    explicit RegionHelpPanel(QWidget* parent) : QWidget(parent), picture_(helpPanelPicture())
    {
        setObjectName(QStringLiteral("图片框_帮助信息"));
        setFixedSize(kHelpPanelWidth, kHelpPanelHeight);
        // Mouse events over the panel therefore reach the overlay, which finds out by position in
        // mouseOverPanel() whether the panel is under the mouse.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setLines(std::vector<HelpLine> lines)
    {
        // refreshPanel() calls this for every reaction, mouse moves included, so unchanged lines
        // must not cause a repaint. The sizes are compared first because std::equal reads lines_
        // as far as the new list is long.
        const bool same = lines.size() == lines_.size() &&
                          std::equal(lines.begin(), lines.end(), lines_.begin(), [](const auto& a, const auto& b) {
                              return a.text == b.text && a.top == b.top && a.height == b.height;
                          });
        if (same) return;
        lines_ = std::move(lines);
        update();
    }

    QStringList texts() const
    {
        QStringList texts;
        for (const HelpLine& line : lines_) texts << QString::fromStdString(line.text);
        return texts;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawPixmap(0, 0, picture_);
        painter.setPen(Qt::white);
        painter.setFont(smallFont(font(), 11));
        for (const HelpLine& line : lines_)
            painter.drawText(QRect(5, line.top, width() - 10, line.height),
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextDontClip,
                             QString::fromStdString(line.text));
    }

private:
    QPixmap picture_;
    std::vector<HelpLine> lines_;
};

// The lowest byte is red and the top byte is ignored; the result is opaque. 0x00FF8000 becomes red
// 0, green 128, blue 255.
QRgb fromColorRef(unsigned colorRef)
{
    return qRgb(static_cast<int>(colorRef & 0xFF), static_cast<int>((colorRef >> 8) & 0xFF),
                static_cast<int>((colorRef >> 16) & 0xFF));
}

// Without a screen the image is null, which runRegionOverlay() answers with a result that is not
// accepted. Otherwise the image carries the screen's device pixel ratio, from which the overlay
// derives its scale.
QImage grabWholeScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    return screen->grabWindow(0).toImage();
}

RegionOverlayResult runRegionOverlay(const QImage& frozenScreen, QRgb frameColour, QRgb infoFrameColour,
                                     QRgb infoTextColour, QWidget* parent)
{
    // Nothing was grabbed (no screen): there is nothing to choose from.
    if (frozenScreen.isNull()) return {};
    // The overlay lives only for this call. Its result is taken from the selector's state, not
    // from exec()'s return value.
    RegionSelectWindow overlay(frozenScreen, frameColour, infoFrameColour, infoTextColour, parent);
    overlay.exec();
    return overlay.result();
}

// The selector gets the picture's size in real pixels, while the window gets the logical size. A
// 2880 x 1800 picture with ratio 2 gives a selector of 2880 x 1800 and a window of 1440 x 900. A
// ratio that is not positive counts as 1, since scale_ is divided by later.
RegionSelectWindow::RegionSelectWindow(const QImage& frozenScreen, QRgb frameColour, QRgb infoFrameColour,
                                       QRgb infoTextColour, QWidget* parent)
    : QDialog(parent),
      frozenScreen_(frozenScreen.convertToFormat(QImage::Format_RGB32)),
      scale_(frozenScreen.devicePixelRatio() > 0 ? frozenScreen.devicePixelRatio() : 1.0),
      frameColour_(frameColour),
      infoFrameColour_(infoFrameColour),
      infoTextColour_(infoTextColour),
      selector_(frozenScreen.width(), frozenScreen.height()),
      overlayCursor_(makeOverlayCursor())
{
    // Has to come before deviceIndependentSize() below, which divides by this ratio.
    frozenScreen_.setDevicePixelRatio(scale_);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setModal(true);
    // Without tracking, moves would arrive only while a button is held, and the pointer shape and
    // the help texts would not follow a hovering mouse.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent() covers the whole window with the picture, so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    const QSize logical = frozenScreen_.deviceIndependentSize().toSize();
    setGeometry(QRect(QPoint(0, 0), logical));
    setFixedSize(logical);
    setCursor(overlayCursor_);

    // Created after the size is fixed, because its place is measured from the right edge. The
    // overlay owns it as its parent.
    panel_ = new RegionHelpPanel(this);
    panel_->move(width() - panel_->width() - 8, kHelpPanelStartTop);
    refreshPanel();

    slideTimer_.setInterval(8);
    connect(&slideTimer_, &QTimer::timeout, this, &RegionSelectWindow::slideStep);
}

RegionSelectWindow::~RegionSelectWindow() = default;

// The edges are put in order, since a drag may run up or to the left. Right and bottom are
// inclusive: left 10 and right 19 mean ten pixels. The edges are filled in even when accepted is
// false, so callers must check that flag first.
RegionOverlayResult RegionSelectWindow::result() const
{
    const RegionSelection& state = selector_.selection();
    const RegionRect r = normalizeRect(state.selectionRect);
    return {state.accepted, r.left, r.top, r.right, r.bottom};
}

QWidget* RegionSelectWindow::helpPanel() const
{
    return panel_;
}

QStringList RegionSelectWindow::helpTexts() const
{
    return panel_->texts();
}

// Uses the same condition and the same line builder as paintScene(), so the texts match what is
// painted.
QStringList RegionSelectWindow::infoTexts() const
{
    QStringList texts;
    if (!showsInfoBox()) return texts;
    const Point m = selector_.mouse();
    for (const std::string& line : infoBoxLines(selector_.selection().selectionRect, m.x, m.y))
        texts << QString::fromStdString(line);
    return texts;
}

QPoint RegionSelectWindow::infoBoxOrigin() const
{
    const Point m = selector_.mouse();
    // The qualification is needed: inside the class the member of the same name hides the free
    // function.
    const Point origin = tphcq::infoBoxOrigin(m.x, m.y, selector_.screenWidth());
    return {origin.x, origin.y};
}

QImage RegionSelectWindow::composed() const
{
    QImage picture = frozenScreen_.copy();
    // With the ratio at 1 the painter's units are picture pixels, as paintScene() expects. The
    // change is made on a copy, so frozenScreen_ keeps its own ratio.
    picture.setDevicePixelRatio(1.0);
    QPainter painter(&picture);
    paintScene(painter);
    painter.end();
    return picture;
}

// Rounds down rather than towards zero. At scale 1.5, 10.5 becomes 15.75 and then pixel 15, and
// -0.4 becomes -0.6 and then -1; a plain cast would turn that into 0, a position inside the
// picture.
QPoint RegionSelectWindow::toPicture(const QPointF& logical) const
{
    return {static_cast<int>(std::floor(logical.x() * scale_)), static_cast<int>(std::floor(logical.y() * scale_))};
}

// Relies on the mouse handlers storing lastMouse_ before they do anything else. Both sides are
// logical, and the initial (-1, -1) lies outside the overlay.
bool RegionSelectWindow::mouseOverPanel() const
{
    return panel_->isVisible() && panel_->geometry().contains(lastMouse_.toPoint());
}

bool RegionSelectWindow::showsInfoBox() const
{
    // The panel is a window of its own above the overlay: with the mouse
    // over it, the overlay is not what the mouse points at.
    return selector_.selection().buttonHeld && !mouseOverPanel();
}

void RegionSelectWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The slide runs once. While it runs, steps are left; afterwards the panel's y differs from
    // the start, and mouse moves change only its x. A later show event therefore returns here.
    if (slideStepsLeft_ > 0 || panel_->y() != kHelpPanelStartTop) return;
    panel_->show();
    slideStepsLeft_ = kHelpPanelSlideSteps;
    slideTimer_.start();
}

void RegionSelectWindow::slideStep()
{
    // x is read anew at each step, so a panel that has dodged the mouse sideways keeps its new
    // place while it slides on.
    panel_->move(panel_->x(), panel_->y() + kHelpPanelSlideStep);
    if (--slideStepsLeft_ <= 0) slideTimer_.stop();
}

void RegionSelectWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The picture is drawn before the painter is scaled, because its own ratio already maps it to
    // logical size. Only the scene needs the factor: at scale 2, picture x 200 lands on logical
    // 100.
    painter.drawImage(QPointF(0, 0), frozenScreen_);
    painter.scale(1.0 / scale_, 1.0 / scale_);
    paintScene(painter);
}

// Expects a painter whose units are picture pixels; paintEvent() gets there by scaling and
// composed() by a ratio of 1.
void RegionSelectWindow::paintScene(QPainter& painter) const
{
    const RegionSelection& state = selector_.selection();
    if (selector_.showsFrame()) {
        const RegionRect r = normalizeRect(state.selectionRect);
        // Both edges belong to the rectangle, hence the + 1: left 10 and right 19 give a width of
        // 10.
        const int w = r.right - r.left + 1;
        const int h = r.bottom - r.top + 1;
        painter.fillRect(QRect(r.left, r.top, w, 1), frameColour_);
        painter.fillRect(QRect(r.left, r.bottom, w, 1), frameColour_);
        painter.fillRect(QRect(r.left, r.top, 1, h), frameColour_);
        painter.fillRect(QRect(r.right, r.top, 1, h), frameColour_);
        for (const RegionRect& box : state.handleBoxes)
            painter.fillRect(QRect(QPoint(box.left, box.top), QPoint(box.right, box.bottom)), frameColour_);
    }
    if (!showsInfoBox()) return;
    const Point m = selector_.mouse();
    const Point origin = tphcq::infoBoxOrigin(m.x, m.y, selector_.screenWidth());
    const auto lines = infoBoxLines(state.selectionRect, m.x, m.y);
    painter.setFont(smallFont(font(), 12));
    painter.setPen(infoTextColour_);
    // The row height equals the font's pixel size, so the third line (k = 2) starts 24 pixels
    // below the origin.
    for (std::size_t k = 0; k < lines.size(); ++k)
        painter.drawText(QRect(origin.x, origin.y + 12 * static_cast<int>(k), 200, 12),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, QString::fromStdString(lines[k]));
    // Right and bottom exclusive.
    const RegionRect f = infoBoxFrame(origin);
    // No + 1 here, unlike the selection's frame. A box from 10 to 20 covers pixels 10 to 19, so
    // the far strips are drawn at bottom - 1 and right - 1.
    const int w = f.right - f.left;
    const int h = f.bottom - f.top;
    painter.fillRect(QRect(f.left, f.top, w, 1), infoFrameColour_);
    painter.fillRect(QRect(f.left, f.bottom - 1, w, 1), infoFrameColour_);
    painter.fillRect(QRect(f.left, f.top, 1, h), infoFrameColour_);
    painter.fillRect(QRect(f.right - 1, f.top, 1, h), infoFrameColour_);
}

void RegionSelectWindow::refreshPanel()
{
    // The colour stays black when the mouse position is outside the picture, where pixel() has no
    // defined result.
    const Point m = selector_.mouse();
    QRgb pixel = qRgb(0, 0, 0);
    // The overlay covers the screen, so the pixel under the mouse is the
    // frozen picture's.
    if (frozenScreen_.valid(m.x, m.y)) pixel = frozenScreen_.pixel(m.x, m.y);
    panel_->setLines(helpPanelLines(selector_.selection(), qRed(pixel), qGreen(pixel), qBlue(pixel)));
}

// Carries out what the selector left behind after an event, so the selector must have handled the
// event before this is called. Closing returns early, which keeps the size window from opening
// over an overlay that is finished.
void RegionSelectWindow::apply(const RegionReaction& reaction)
{
    switch (selector_.pointer()) {
    case RegionPointer::Overlay: setCursor(overlayCursor_); break;
    case RegionPointer::DiagonalNwSe: setCursor(Qt::SizeFDiagCursor); break;
    case RegionPointer::DiagonalNeSw: setCursor(Qt::SizeBDiagCursor); break;
    case RegionPointer::NorthSouth: setCursor(Qt::SizeVerCursor); break;
    case RegionPointer::WestEast: setCursor(Qt::SizeHorCursor); break;
    case RegionPointer::Move: setCursor(Qt::SizeAllCursor); break;
    }
    refreshPanel();
    if (reaction.redraw) update();
    if (reaction.close == RegionClose::Accepted) {
        const RegionOverlayResult r = result();
        // Cut from the frozen picture and not from composed(), so the frame and handles are not in
        // it. The rectangle is inclusive, hence the + 1, and the ratio of 1 makes the clipboard
        // image count in plain pixels.
        QImage part = frozenScreen_.copy(QRect(r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1));
        part.setDevicePixelRatio(1.0);
        QGuiApplication::clipboard()->setImage(part);
        finish(true);
        return;
    }
    if (reaction.close == RegionClose::NotAccepted) {
        finish(false);
        return;
    }
    // Comes last because it blocks in the dialog's own event loop and may call apply() again with
    // the typed size.
    if (reaction.showSizeWindow) askSize();
}

void RegionSelectWindow::askSize()
{
    // The size window has to come up above an overlay that stays on top of
    // everything.
    QWindow* window = windowHandle();
    // The flag is changed on the native window, because QWidget::setWindowFlags() would hide the
    // overlay. There is no window handle before the widget has a native window, hence the check.
    if (window) window->setFlags(window->flags() & ~Qt::WindowStaysOnTopHint);
    RegionSizeWindow dialog(this);
    // The dialog is on the stack, so sizeWindow() may point to it only while exec() runs.
    sizeWindow_ = &dialog;
    const int answer = dialog.exec();
    sizeWindow_ = nullptr;
    if (window) window->setFlags(window->flags() | Qt::WindowStaysOnTopHint);
    raise();
    activateWindow();
    // The texts go to the selector as typed, and its reaction takes the same path as that of a
    // mouse or key event.
    if (answer == QDialog::Accepted)
        apply(selector_.applyManualSize(dialog.widthBox()->text().toStdString(),
                                        dialog.heightBox()->text().toStdString()));
}

void RegionSelectWindow::finish(bool accepted)
{
    // Makes a second call harmless. The flag is set before done(), so a close event arriving from
    // then on is accepted by closeEvent() without asking the selector again.
    if (finishing_) return;
    finishing_ = true;
    slideTimer_.stop();
    done(accepted ? QDialog::Accepted : QDialog::Rejected);
}

void RegionSelectWindow::mousePressEvent(QMouseEvent* event)
{
    // Stored for every button, before the early return, so that mouseOverPanel() stays current.
    lastMouse_ = event->position();
    if (event->button() != Qt::LeftButton) return;
    const QPoint p = toPicture(event->position());
    apply(selector_.leftDown(p.x(), p.y()));
}

void RegionSelectWindow::mouseMoveEvent(QMouseEvent* event)
{
    lastMouse_ = event->position();
    const QPoint p = toPicture(event->position());
    const RegionReaction reaction = selector_.mouseMoved(p.x(), p.y());
    // The panel dodges before apply() repaints, so showsInfoBox() is judged by its new place. Only
    // x changes, which leaves a running slide undisturbed; all values here are logical.
    if (mouseOverPanel())
        panel_->move(helpPanelLeft(static_cast<int>(lastMouse_.x()), width(), panel_->width()), panel_->y());
    apply(reaction);
}

void RegionSelectWindow::mouseReleaseEvent(QMouseEvent* event)
{
    lastMouse_ = event->position();
    const QPoint p = toPicture(event->position());
    if (event->button() == Qt::LeftButton)
        apply(selector_.leftUp(p.x(), p.y()));
    else if (event->button() == Qt::RightButton)
        apply(selector_.rightUp());
}

// Qt sends this in place of the second press, so the selector sees leftDown, leftUp, doubleClick
// and leftUp for a double click.
void RegionSelectWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    lastMouse_ = event->position();
    if (event->button() != Qt::LeftButton) return;
    const QPoint p = toPicture(event->position());
    apply(selector_.doubleClick(p.x(), p.y()));
}

void RegionSelectWindow::keyPressEvent(QKeyEvent* event)
{
    RegionKey key = RegionKey::Other;
    switch (event->key()) {
    case Qt::Key_Escape: key = RegionKey::Escape; break;
    case Qt::Key_Delete: key = RegionKey::Delete; break;
    case Qt::Key_Return:
    case Qt::Key_Enter: key = RegionKey::Enter; break;
    case Qt::Key_Space: key = RegionKey::Space; break;
    case Qt::Key_Left: key = RegionKey::Left; break;
    case Qt::Key_Up: key = RegionKey::Up; break;
    case Qt::Key_Right: key = RegionKey::Right; break;
    case Qt::Key_Down: key = RegionKey::Down; break;
    default:
        // Not QDialog's: its Enter and Esc would close the overlay behind
        // the selection's back.
        QWidget::keyPressEvent(event);
        return;
    }
    // The keypad modifier is left out on purpose of the test: Enter and the arrows on the number
    // pad carry it and still count as unmodified.
    const bool anyModifier =
        (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
    apply(selector_.keyPressed(key, anyModifier));
}

void RegionSelectWindow::closeEvent(QCloseEvent* event)
{
    if (finishing_) {
        event->accept();
        return;
    }
    // The selector may refuse the close; then the event is ignored and the reaction is applied as
    // for other events. Otherwise the overlay ends as rejected.
    const RegionReaction reaction = selector_.closeRequested();
    if (reaction.closeRefused) {
        event->ignore();
        apply(reaction);
        return;
    }
    finish(false);
    event->accept();
}

}  // namespace tphcq
