/*
 * Shows a colour as a framed swatch on a button and opens a colour dialog on a click. A choice is
 * only announced through picked(); colour_ and the swatch stay as they are until showColour() is
 * called.
 */
#include "platform/widgets/colour_picker.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

namespace tphcq {

ColourPicker::ColourPicker(const QString& dialogTitle, QColor initial, QWidget* parent)
    : QToolButton(parent), dialogTitle_(dialogTitle)
{
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(48, 14));
    showColour(initial);
    connect(this, &QToolButton::clicked, this, &ColourPicker::pick);
}

void ColourPicker::showColour(QColor colour)
{
    colour_ = colour;
    QPixmap swatch(iconSize());
    swatch.fill(colour);
    QPainter frame(&swatch);
    frame.setPen(palette().color(QPalette::Mid));
    // drawRect() outlines one pixel beyond the given size, so the right and bottom edges would
    // otherwise fall outside the pixmap.
    frame.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    frame.end();
    setIcon(QIcon(swatch));
    setToolTip(colour.name(QColor::HexRgb).toUpper());
}

void ColourPicker::pick()
{
    // Qt's own dialog everywhere, so that it looks the same on every desktop
    // and the tests can answer it.
    const QColor chosen = QColorDialog::getColor(colour_, this, dialogTitle_, QColorDialog::DontUseNativeDialog);
    if (!chosen.isValid()) return;
    emit picked(QColor(chosen.red(), chosen.green(), chosen.blue()));
}

}  // namespace tphcq
