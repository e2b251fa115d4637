// The grid surface "画板_属性" of the "属性" tab: paints the rows the grid
// logic laid out, opens the in-place editor of a clicked value and hands what
// the user typed, picked or dragged to the property commands.
#pragma once

#include "properties/property_grid.h"

#include <QColor>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QSlider>
#include <QToolButton>
#include <QWidget>

namespace tphcq {

class Editor;
class ColourPicker;

// A drop-down combo that says when its list is about to open, so the list
// can be filled just then.
class DropDownCombo : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;

signals:
    void aboutToDropDown();
};

class PropertyGridWidget : public QWidget {
    Q_OBJECT
public:
    explicit PropertyGridWidget(Editor& editor, QWidget* parent = nullptr);

    // The format tab's font box, whose list the font row offers.
    void setFontNameBox(QComboBox* box) { fontNames_ = box; }

    // Rows for the selected element in the current frame. With nothing
    // selected the rows stay as they are (edits then change only the grid).
    // Skipped while the grid's own slider or colour change is being made,
    // so the editor in use stays open.
    void showSelection();
    // No rows at all.
    void clearRows();
    // Hides every in-place editor; a slider drag under way is recorded.
    void hideEditors();

    // The colour picker's choice: written to the current row.
    void chooseColour(QColor colour);

    const PropertyGrid& grid() const { return grid_; }
    // What the surface shows.
    const QImage& backBuffer() const { return buffer_; }
    QLineEdit* editBox() const { return edit_; }
    ColourPicker* colourPicker() const { return picker_; }
    QComboBox* comboBox() const { return combo_; }
    QToolButton* button() const { return button_; }
    QSlider* slider() const { return slider_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void drawGrid();
    void openEditor(int n);
    void hideEditor(EditorKind kind);
    QWidget* editorWidget(EditorKind kind) const;
    bool elementSelected() const;
    void enterPressed();
    void comboChosen();
    void fillFontList();
    void sliderMoved(int position);
    void finishSliderDrag();

    Editor& editor_;
    PropertyGrid grid_;
    QImage buffer_;
    QLineEdit* edit_;
    ColourPicker* picker_;
    DropDownCombo* combo_;
    QToolButton* button_;
    QSlider* slider_;
    QComboBox* fontNames_ = nullptr;
    // Changes the grid itself is making: the rebuild they cause would close
    // the slider or picker the user is still working with.
    int ownChanges_ = 0;
    bool dragging_ = false;
};

}  // namespace tphcq
