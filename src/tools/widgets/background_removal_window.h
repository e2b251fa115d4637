// The tool window "背景去除工具": the HSV range on six sliders and boxes,
// colour picking from the canvas, and the two ways of removing the selected
// picture's background. Non-modal; it works on whatever is selected when a
// button is pressed.
#pragma once

#include "tools/background_removal.h"

#include <QDialog>

#include <array>
#include <map>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace tphcq {

class CanvasWidget;
class Editor;

class BackgroundRemovalWindow : public QDialog {
    Q_OBJECT
public:
    BackgroundRemovalWindow(Editor& editor, CanvasWidget* canvas, QWidget* parent = nullptr);

    // The picked range moves the sliders, and the boxes follow the sliders.
    void showPickedRange();

    // In row order: minimum H, S, V, then maximum H, S, V.
    QSlider* slider(int i) const { return sliders_.at(static_cast<std::size_t>(i)); }
    QLineEdit* box(int i) const { return boxes_.at(static_cast<std::size_t>(i)); }
    QCheckBox* pickBox() const { return pickBox_; }
    QPushButton* topLeftButton() const { return topLeftButton_; }
    QPushButton* rangeButton() const { return rangeButton_; }
    // A preview window by its title; null before it was first shown.
    QLabel* previewWindow(const QString& title) const;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void pickToggled(bool on);
    void removeTopLeft();
    void removeRange();
    // Shows the mask; true when its window was made for it just now.
    bool showPreview(const QString& title, const cv::Mat& mask);
    void placePreviews(const std::vector<QLabel*>& windows);
    void boxesFromSliders();

    Editor& editor_;
    CanvasWidget* canvas_;
    std::array<QSlider*, 6> sliders_{};
    std::array<QLineEdit*, 6> boxes_{};
    QCheckBox* pickBox_ = nullptr;
    QPushButton* topLeftButton_ = nullptr;
    QPushButton* rangeButton_ = nullptr;
    std::map<QString, QLabel*> previews_;
};

}  // namespace tphcq
