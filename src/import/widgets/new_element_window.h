// The dialog "新建动画元素": collects pictures with their delays, previews
// them, and makes them into one element per picture or one sequence
// element. The list's rows and the pictures they stand for live in a
// PictureList; the view only mirrors it.
#pragma once

#include "import/new_element.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <array>

namespace tphcq {

class ColourPicker;
class Editor;

class NewElementWindow : public QDialog {
    Q_OBJECT
public:
    NewElementWindow(Editor& editor, QWidget* parent = nullptr);

    const PictureList& pictures() const { return list_; }
    QTreeWidget* listView() const { return view_; }
    QComboBox* delayBox() const { return delay_; }
    QComboBox* transparentBox() const { return transparent_; }
    ColourPicker* colourPicker() const { return picker_; }
    // "不缩放", "适应画板", "适应图片", "指定宽度：" in that order.
    QRadioButton* scaleButton(ScaleMode mode) const { return scale_[static_cast<std::size_t>(mode)]; }
    QLineEdit* widthBox() const { return width_; }
    QLineEdit* leftBox() const { return left_; }
    QLineEdit* topBox() const { return top_; }
    QCheckBox* sequenceBox() const { return sequence_; }
    QCheckBox* trimBox() const { return trim_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* okButton() const { return ok_; }
    QLabel* preview() const { return preview_; }
    // The pop-up menu "帧编辑" of the list.
    QMenu* editMenu() const { return menu_; }

    void addClicked();
    void okClicked();
    void moveUp();
    void moveDown();
    void deleteSelected();
    void deleteAll();
    // What the options of the dialog say now.
    NewElementOptions options() const;

private:
    void rebuildRows();
    void selectRow(int row);
    void currentRowChanged();
    void applyDelay(const QString& text);
    std::vector<int> selectedRows() const;
    void showPreview(int row);

    Editor& editor_;
    PictureList list_;
    QTreeWidget* view_;
    QComboBox* delay_;
    QComboBox* transparent_;
    ColourPicker* picker_;
    std::array<QRadioButton*, 4> scale_{};
    QLineEdit* width_;
    QLineEdit* left_;
    QLineEdit* top_;
    QCheckBox* sequence_;
    QCheckBox* trim_;
    QPushButton* add_;
    QPushButton* ok_;
    QLabel* preview_;
    QMenu* menu_;
};

}  // namespace tphcq
