// "手动设置圈选大小": the region overlay's companion window where the
// rectangle's width and height are typed. It only collects the two texts;
// the overlay applies them when the window was left with "确定".
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace tphcq {

class RegionSizeWindow : public QDialog {
    Q_OBJECT
public:
    explicit RegionSizeWindow(QWidget* parent = nullptr);

    QLineEdit* widthBox() const { return widthBox_; }
    QLineEdit* heightBox() const { return heightBox_; }
    QPushButton* okButton() const { return okButton_; }

private:
    QLineEdit* widthBox_ = nullptr;
    QLineEdit* heightBox_ = nullptr;
    QPushButton* okButton_ = nullptr;
};

}  // namespace tphcq
