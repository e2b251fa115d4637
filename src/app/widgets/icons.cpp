/*
 * Turns an icon id into a QIcon by drawing it with QPainter. commandIcon() gets a drawing function
 * from painting() and hands it to render() once per size, so both pixmaps come from the same
 * strokes in grid coordinates. Small helpers draw reusable parts, such as the little picture that
 * two icons share. Pen and brush stay on the painter between shapes, so a drawing must set them
 * before the shapes that need them, and later shapes cover earlier ones.
 */
#include "app/widgets/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include <functional>

namespace tphcq {

namespace {

// Every pictogram is drawn on a 24 x 24 grid and rendered at two sizes.
constexpr int kGrid = 24;

const QColor kInk(40, 40, 48);
const QColor kBlue(45, 110, 200);
const QColor kGreen(40, 150, 70);
const QColor kRed(200, 50, 45);
const QColor kPaper(250, 250, 245);
const QColor kGold(230, 180, 40);

using Painting = std::function<void(QPainter&)>;

QPixmap render(const Painting& paint, int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(double(size) / kGrid, double(size) / kGrid);
    paint(p);
    return pm;
}

// The width is in grid units. Round caps reach half of it past a line's ends, so strokes need that
// much room at the grid's edge.
QPen pen(const QColor& c, double w = 1.6)
{
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The points follow from r, so the scene fits frames of different sizes. For QRectF(7, 11, 12, 9)
// the hill peaks at x = 7 + 12 * 0.4 = 11.8 and y = 11 + 9 * 0.45 = 15.05, and the sun sits at
// (16, 13.52) with radius 1.2. The painter is left with no pen and a gold brush.
void picture(QPainter& p, const QRectF& r)
{
    p.setPen(pen(kInk, 1.2));
    p.setBrush(kPaper);
    p.drawRect(r);
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    QPolygonF hill{{r.left() + 1, r.bottom() - 1}, {r.left() + r.width() * 0.4, r.top() + r.height() * 0.45},
                   {r.left() + r.width() * 0.65, r.bottom() - r.height() * 0.3}, {r.right() - 1, r.bottom() - 1}};
    p.drawPolygon(hill);
    p.setBrush(kGold);
    p.drawEllipse(QPointF(r.right() - r.width() * 0.25, r.top() + r.height() * 0.28), r.width() * 0.1,
                  r.width() * 0.1);
}

// The arms reach 3 units from c and their round caps add 1, so the white cross ends 4 units out,
// inside the disc of radius 5.
void plusSign(QPainter& p, QPointF c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawEllipse(c, 5, 5);
    p.setPen(pen(Qt::white, 2));
    p.drawLine(c + QPointF(-3, 0), c + QPointF(3, 0));
    p.drawLine(c + QPointF(0, -3), c + QPointF(0, 3));
}

// Both directions share the same two sheets, the blue one drawn last so that it lies on top; only
// the arrow differs. As y grows downwards, the raising arrow runs from 21 to its tip at 10, and
// the lowering one from 9 to its tip at 21.
void layers(QPainter& p, bool raise)
{
    p.setPen(pen(kInk, 1.2));
    p.setBrush(QColor(190, 190, 200));
    p.drawRect(QRectF(3, 10, 11, 9));
    p.setBrush(QColor(120, 170, 230));
    p.drawRect(QRectF(7, 5, 11, 9));
    p.setPen(pen(raise ? kGreen : kRed, 2.2));
    const double x = 20;
    if (raise) {
        p.drawLine(QPointF(x, 21), QPointF(x, 11));
        p.drawPolyline(QPolygonF{{x - 3, 14}, {x, 10}, {x + 3, 14}});
    } else {
        p.drawLine(QPointF(x, 9), QPointF(x, 20));
        p.drawPolyline(QPolygonF{{x - 3, 17}, {x, 21}, {x + 3, 17}});
    }
}

// Returns the drawing instead of running it, so that render() can repeat it at another scale.
Painting painting(IconId id)
{
    switch (id) {
    case IconId::OpenBackground:
        return [](QPainter& p) {
            p.setPen(pen(kInk, 1.2));
            p.setBrush(kGold);
            p.drawPolygon(QPolygonF{{2, 6}, {9, 6}, {11, 8}, {21, 8}, {21, 19}, {2, 19}});
            picture(p, QRectF(7, 11, 12, 9));
        };
    case IconId::SaveComposite:
        return [](QPainter& p) {
            p.setPen(pen(kInk, 1.2));
            p.setBrush(kBlue);
            p.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
            p.setBrush(kPaper);
            p.drawRect(QRectF(7, 3, 10, 7));
            p.setBrush(QColor(210, 210, 215));
            p.drawRect(QRectF(6, 13, 12, 8));
        };
    case IconId::MakeAnimation:
        return [](QPainter& p) {
            p.setPen(pen(kInk, 1.2));
            p.setBrush(QColor(60, 60, 70));
            p.drawRect(QRectF(2, 4, 20, 16));
            p.setPen(Qt::NoPen);
            p.setBrush(kPaper);
            // The film's holes start at x = 3.5, 7.5, 11.5, 15.5 and 19.5; the last ends at 21.5,
            // just inside the right edge at 22.
            for (int i = 0; i < 5; ++i) {
                p.drawRect(QRectF(3.5 + i * 4, 5.5, 2, 2));
                p.drawRect(QRectF(3.5 + i * 4, 16.5, 2, 2));
            }
            p.setBrush(kGold);
            p.drawPolygon(QPolygonF{{9, 9}, {16, 12}, {9, 15}});
        };
    case IconId::AddPicture:
        return [](QPainter& p) {
            picture(p, QRectF(2, 4, 16, 13));
            // Drawn after the picture, because the disc covers its lower right corner: it spans 12
            // to 22 both ways, and the picture ends at (18, 17).
            plusSign(p, QPointF(17, 17));
        };
    case IconId::RaiseLayer: return [](QPainter& p) { layers(p, true); };
    case IconId::LowerLayer: return [](QPainter& p) { layers(p, false); };
    case IconId::Play:
        return [](QPainter& p) {
            p.setPen(pen(kInk, 1.2));
            p.setBrush(kGreen);
            p.drawPolygon(QPolygonF{{6, 4}, {20, 12}, {6, 20}});
        };
    case IconId::Stop:
        return [](QPainter& p) {
            p.setPen(pen(kInk, 1.2));
            p.setBrush(kRed);
            p.drawRect(QRectF(5, 5, 14, 14));
        };
    case IconId::Pause:
        return [](QPainter& p) {
            p.setPen(pen(kInk, 1.2));
            p.setBrush(kBlue);
            p.drawRect(QRectF(5, 4, 5, 16));
            p.drawRect(QRectF(14, 4, 5, 16));
        };
    case IconId::Select:
        return [](QPainter& p) {
            p.setPen(pen(kInk, 1.2));
            p.setBrush(Qt::white);
            p.drawPolygon(QPolygonF{{6, 3}, {6, 19}, {10, 15}, {13, 21}, {15.5, 20}, {12.5, 14}, {18, 14}});
        };
    case IconId::Text:
        return [](QPainter& p) {
            p.setPen(pen(kInk, 2.4));
            p.drawLine(QPointF(5, 20), QPointF(12, 4));
            p.drawLine(QPointF(12, 4), QPointF(19, 20));
            p.drawLine(QPointF(8, 14), QPointF(16, 14));
        };
    case IconId::FreeLine:
        return [](QPainter& p) {
            QPainterPath path(QPointF(3, 17));
            // The control points on either side of (15, 10) lie nearly in line with it, so the two
            // curves join without a visible corner.
            path.cubicTo(QPointF(7, 3), QPointF(11, 23), QPointF(15, 10));
            path.cubicTo(QPointF(17, 5), QPointF(20, 7), QPointF(21, 9));
            p.setPen(pen(kBlue, 2));
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
        };
    case IconId::Line:
        return [](QPainter& p) {
            p.setPen(pen(kBlue, 2.2));
            p.drawLine(QPointF(4, 20), QPointF(20, 4));
        };
    case IconId::Rectangle:
        return [](QPainter& p) {
            p.setPen(pen(kBlue, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(3, 6, 18, 12));
        };
    case IconId::Ellipse:
        return [](QPainter& p) {
            p.setPen(pen(kBlue, 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(3, 5, 18, 14));
        };
    case IconId::Polygon:
        return [](QPainter& p) {
            p.setPen(pen(kInk, 1.2));
            p.setBrush(kBlue);
            p.drawPolygon(QPolygonF{{12, 3}, {21, 10}, {17, 21}, {6, 21}, {3, 10}});
        };
    case IconId::Arrow:
        return [](QPainter& p) {
            p.setPen(pen(kRed, 2.2));
            p.drawLine(QPointF(4, 20), QPointF(19, 5));
            p.drawPolyline(QPolygonF{{11, 5}, {19, 5}, {19, 13}});
        };
    case IconId::Crop:
        return [](QPainter& p) {
            p.setPen(pen(kInk, 2.2));
            // Two open corners cross at (7, 7) and (17, 17), which leaves a square frame with ends
            // sticking out. Polylines are not filled, so no brush is set.
            p.drawPolyline(QPolygonF{{7, 2}, {7, 17}, {22, 17}});
            p.drawPolyline(QPolygonF{{2, 7}, {17, 7}, {17, 22}});
        };
    case IconId::Clear:
        return [](QPainter& p) {
            p.setPen(pen(kInk, 1.2));
            p.setBrush(kPaper);
            p.drawRect(QRectF(3, 3, 18, 18));
            p.setPen(pen(kGold, 3));
            p.drawLine(QPointF(7, 17), QPointF(17, 7));
            p.setPen(pen(QColor(150, 100, 50), 2));
            p.drawLine(QPointF(5, 21), QPointF(9, 15));
        };
    case IconId::Delete:
        return [](QPainter& p) {
            p.setPen(pen(kRed, 3));
            p.drawLine(QPointF(6, 6), QPointF(18, 18));
            p.drawLine(QPointF(18, 6), QPointF(6, 18));
        };
    }
    // Reached only by a value outside the enumerators, since each has its case above. An empty
    // std::function would throw when called; this one draws nothing and leaves the icon
    // transparent.
    return [](QPainter&) {};
}

}  // namespace

QIcon commandIcon(IconId id)
{
    const Painting paint = painting(id);
    QIcon icon;
    // The larger pixmap is drawn anew rather than enlarged, so its edges stay sharp.
    icon.addPixmap(render(paint, 24));
    icon.addPixmap(render(paint, 48));
    return icon;
}

}  // namespace tphcq
