// The property window "属性设置": a tool window beside the main window with
// the tabs "属性", "格式", "文件" and "录制". Closing it only hides it.
#pragma once

#include "document/document.h"
#include "platform/widgets/colour_picker.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QWidget>

namespace tphcq {

class Editor;
class PropertyGridWidget;

class PropertyWindow : public QWidget {
    Q_OBJECT
public:
    PropertyWindow(Editor& editor, QWidget* owner);

    // The boxes "画板宽框" and "画板高框".
    void showCanvasSize(int width, int height);
    // Shows what the document holds now (after a change, an undo or a new
    // draft): canvas size, frame rate and background colour.
    void showDocument(const Document& doc);
    // "显示到最后帧".
    bool showToLastFrame() const;

    // The canvas selected another element (or none), or another frame
    // became current: the property grid shows the selected element's values
    // in the current frame. With nothing selected it keeps its rows.
    void selectionChanged();
    // The property grid loses its rows (a drawing tool took the canvas).
    void clearPropertyGrid();
    PropertyGridWidget* propertyGrid() const { return grid_; }

    // What each picker does with a colour chosen in its dialog.
    void choosePenColour(QColor colour);
    void chooseFontColour(QColor colour);
    void chooseTextBackground(QColor colour);
    void chooseBackgroundColour(QColor colour);

    QTabWidget* tabs() const { return tabs_; }
    QLineEdit* canvasWidthBox() const { return canvasWidth_; }
    QLineEdit* canvasHeightBox() const { return canvasHeight_; }
    QComboBox* frameRateBox() const { return frameRate_; }
    ColourPicker* penColourPicker() const { return penColour_; }
    ColourPicker* fontColourPicker() const { return fontColour_; }
    ColourPicker* textBackgroundPicker() const { return textBackground_; }
    ColourPicker* backgroundPicker() const { return background_; }

signals:
    // The user closed the window; it is hidden, not destroyed.
    void closedByUser();

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildFormatTab();
    QWidget* buildDrawingGroup();
    QWidget* buildTextGroup();
    QWidget* buildCanvasGroup();
    QWidget* buildAnimationGroup();
    QWidget* buildFrameGroup();
    void applyFrameRate(const QString& text);
    void noColourClicked(bool checked);
    void showBackgroundColour(Colour colour);

    Editor& editor_;
    QTabWidget* tabs_;
    PropertyGridWidget* grid_ = nullptr;
    QComboBox* fontName_ = nullptr;
    ColourPicker* penColour_ = nullptr;
    ColourPicker* fontColour_ = nullptr;
    ColourPicker* textBackground_ = nullptr;
    ColourPicker* background_ = nullptr;
    QCheckBox* noColour_ = nullptr;
    QLineEdit* canvasWidth_ = nullptr;
    QLineEdit* canvasHeight_ = nullptr;
    QComboBox* frameRate_ = nullptr;
    QCheckBox* toLastFrame_ = nullptr;
    QCheckBox* loop_ = nullptr;
    // The document colour the background controls last followed. They start
    // as designed (white, "无色" unchecked) whatever the first document
    // holds, and follow the document only when its colour changes.
    Colour shownBackground_ = kNoColour;
};

}  // namespace tphcq
