/*
 * Lays out a fixed-size dialog with the version in the middle and a default button at the lower
 * right that accepts it.
 */
#include "app/widgets/about_dialog.h"

#include "platform/files.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tphcq {

AboutDialog::AboutDialog(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("关于"));
    setFixedSize(341, 151);

    auto* version = new QLabel(QStringLiteral("版本：") + QString::fromStdString(programVersion()));
    version->setObjectName(QStringLiteral("版本"));
    auto* ok = new QPushButton(QStringLiteral("确定"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    // Equal stretches above and below the label centre it over the button row. The dialog becomes
    // the parent of the widgets laid out here.
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    column->addWidget(version, 0, Qt::AlignHCenter);
    column->addStretch(1);
    column->addLayout(buttons);
}

}  // namespace tphcq
