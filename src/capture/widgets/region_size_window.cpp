#include "capture/widgets/region_size_window.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace tphcq {

namespace {

const QString kLabelText = QStringLiteral("大小：宽        高");

}  // namespace

RegionSizeWindow::RegionSizeWindow(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("手动设置圈选大小"));
    setFixedSize(201, 124);
    setModal(true);

    // One label carries both captions; the width box sits in its gap of
    // eight spaces and the height box after "高". A proportional font leaves
    // that gap too narrow for four digits, a fixed-pitch one does not.
    auto* label = new QLabel(kLabelText, this);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(label->font().pointSizeF());
    label->setFont(font);
    const QFontMetrics metrics(font);
    const int labelLeft = 10;
    const int labelTop = 30;
    label->move(labelLeft, labelTop);
    label->adjustSize();
    const int gapLeft = labelLeft + metrics.horizontalAdvance(QStringLiteral("大小：宽")) + 2;
    const int gapRight = labelLeft + metrics.horizontalAdvance(kLabelText.left(kLabelText.size() - 1)) - 2;
    const int afterLabel = labelLeft + metrics.horizontalAdvance(kLabelText) + 4;
    const int boxHeight = 22;
    const int boxTop = labelTop + (label->height() - boxHeight) / 2;

    widthBox_ = new QLineEdit(this);
    widthBox_->setObjectName(QStringLiteral("编辑框_宽"));
    widthBox_->setGeometry(gapLeft, boxTop, gapRight - gapLeft, boxHeight);

    heightBox_ = new QLineEdit(this);
    heightBox_->setObjectName(QStringLiteral("编辑框_高"));
    heightBox_->setGeometry(afterLabel, boxTop, std::max(201 - 10 - afterLabel, 36), boxHeight);

    okButton_ = new QPushButton(QStringLiteral("确定"), this);
    okButton_->setGeometry((201 - 72) / 2, 78, 72, 26);
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace tphcq
