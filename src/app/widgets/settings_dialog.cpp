/*
 * Builds the settings form and carries its values to the editor along two separate paths. A click
 * on a storage button goes through choose straight to the editor, while the text boxes are filled
 * from the stored settings once, at construction, and are read again only in confirm. There the
 * order is check, write, apply the history limits, accept, and a failure at either of the first
 * two steps returns with the dialog still open.
 */
#include "app/widgets/settings_dialog.h"

#include "editor/document_defaults.h"
#include "editor/editor.h"
#include "editor/user_settings.h"
#include "platform/ui.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace tphcq {

SettingsDialog::SettingsDialog(Editor& editor, QWidget* owner) : QDialog(owner), editor_(editor)
{
    setWindowTitle(QStringLiteral("设置"));
    // Taller than the storage choice alone: the group below it.
    setFixedSize(380, 400);

    auto* group = new QGroupBox(QStringLiteral("临时图片存储方式"));
    memory_ = new QRadioButton(QStringLiteral("内存"));
    disk_ = new QRadioButton(QStringLiteral("磁盘"));
    // Both buttons become children of this group box; radio buttons with the same parent exclude
    // each other, so checking one clears the other.
    auto* choices = new QHBoxLayout(group);
    choices->addWidget(memory_);
    choices->addWidget(disk_);
    (editor.editing().storageMode == ImageStorage::Disk ? disk_ : memory_)->setChecked(true);

    // What could once only be changed in the settings file by hand.
    const UserSettings values = readUserSettings(editor.settings());
    auto* more = new QGroupBox(QStringLiteral("撤销、自动保存与更新"));
    auto* form = new QFormLayout(more);
    // The edit is made without a parent; addRow below hands it to the group box, which then owns
    // it.
    auto box = [&](const char* name, const std::string& value, const char* tip) {
        auto* edit = new QLineEdit(QString::fromStdString(value));
        edit->setObjectName(QString::fromUtf8(name));
        edit->setToolTip(QString::fromUtf8(tip));
        return edit;
    };
    undoSteps_ = box("撤销步数框", values.undoSteps, "最多可撤销的步数，0 到 10000");
    undoMemory_ = box("撤销内存框", values.undoMebibytes, "撤销历史最多占用的内存（MB），16 到 65536");
    autosave_ = box("自动保存秒数框", values.autosaveSeconds, "每隔多少秒自动保存未保存的工作，0 表示不自动保存");
    updateAddress_ = box("更新地址框", values.updateAddress, "检查更新的服务器地址，空表示不检查");
    form->addRow(QStringLiteral("撤销步数："), undoSteps_);
    form->addRow(QStringLiteral("撤销内存（MB）："), undoMemory_);
    form->addRow(QStringLiteral("自动保存秒数："), autosave_);
    form->addRow(QStringLiteral("更新地址："), updateAddress_);

    auto* ok = new QPushButton(QStringLiteral("确定"));
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* column = new QVBoxLayout(this);
    column->addWidget(group);
    column->addWidget(more);
    column->addStretch(1);
    column->addLayout(buttons);

    // setChecked does not emit clicked, so preselecting the stored mode saves nothing. With
    // toggled, one switch would call choose twice, the second time for the button losing its
    // check.
    connect(memory_, &QRadioButton::clicked, this, [this] { choose(1); });
    connect(disk_, &QRadioButton::clicked, this, [this] { choose(2); });
    // The storage choice is already saved; neither button undoes it.
    connect(ok, &QPushButton::clicked, this, &SettingsDialog::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Only 2 means disk; every other number selects memory.
void SettingsDialog::choose(int mode)
{
    editor_.setStorageMode(mode == 2 ? ImageStorage::Disk : ImageStorage::Memory);
}

// The values are checked first: a bad one is named and the window stays
// open with nothing written.
void SettingsDialog::confirm()
{
    // Trimming comes before the check, so " 50 " is checked and written as "50".
    UserSettings values;
    values.undoSteps = undoSteps_->text().trimmed().toStdString();
    values.undoMebibytes = undoMemory_->text().trimmed().toStdString();
    values.autosaveSeconds = autosave_->text().trimmed().toStdString();
    values.updateAddress = updateAddress_->text().trimmed().toStdString();
    if (const std::string problem = checkUserSettings(values); !problem.empty()) {
        editor_.ui().showMessage(problem, "设置", MessageIcon::Warning);
        return;
    }
    if (!writeUserSettings(editor_.settings(), values)) {
        editor_.ui().showMessage("无法写入设置文件：" + editor_.folders().settingsFile, "设置", MessageIcon::Error);
        return;
    }
    // The limits are read back from the settings, so this must follow the write. Accepting then
    // makes MainWindow::openSettings emit settingsChanged.
    editor_.setHistoryLimits(historyLimits(editor_.settings()));
    accept();
}

}  // namespace tphcq
