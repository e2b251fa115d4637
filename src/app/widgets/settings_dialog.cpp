#include "app/widgets/settings_dialog.h"

#include "editor/editor.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace tphcq {

SettingsDialog::SettingsDialog(Editor& editor, QWidget* owner) : QDialog(owner), editor_(editor)
{
    setWindowTitle(QStringLiteral("设置"));
    setFixedSize(380, 235);

    auto* group = new QGroupBox(QStringLiteral("临时图片存储方式"));
    memory_ = new QRadioButton(QStringLiteral("内存"));
    disk_ = new QRadioButton(QStringLiteral("磁盘"));
    auto* choices = new QHBoxLayout(group);
    choices->addWidget(memory_);
    choices->addWidget(disk_);
    (editor.editing().storageMode == ImageStorage::Disk ? disk_ : memory_)->setChecked(true);

    auto* ok = new QPushButton(QStringLiteral("确定"));
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* column = new QVBoxLayout(this);
    column->addWidget(group);
    column->addStretch(1);
    column->addLayout(buttons);

    connect(memory_, &QRadioButton::clicked, this, [this] { choose(1); });
    connect(disk_, &QRadioButton::clicked, this, [this] { choose(2); });
    // The choice is already saved; neither button undoes it.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void SettingsDialog::choose(int mode)
{
    editor_.setStorageMode(mode == 2 ? ImageStorage::Disk : ImageStorage::Memory);
}

}  // namespace tphcq
