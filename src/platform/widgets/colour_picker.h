// A colour picker: a button that shows its colour and opens the colour
// dialog; the format tab, the property grid and the import dialogs use it.
#pragma once

#include <QColor>
#include <QToolButton>

namespace tphcq {

class ColourPicker : public QToolButton {
    Q_OBJECT
public:
    ColourPicker(const QString& dialogTitle, QColor initial, QWidget* parent = nullptr);

    QColor colour() const { return colour_; }
    // Shows the colour without telling anyone (the document changed).
    void showColour(QColor colour);

signals:
    // The user chose a colour in the dialog (possibly the one shown).
    void picked(QColor colour);

private:
    void pick();

    QString dialogTitle_;
    QColor colour_;
};

}  // namespace tphcq
