// The settings window "设置": where temporary pictures are kept (a choice
// saved the moment it is clicked), and below it the undo history's limits,
// the autosave period and the update server, checked and saved by "确定".
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QRadioButton>

namespace tphcq {

class Editor;

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    SettingsDialog(Editor& editor, QWidget* owner);

    QRadioButton* memoryButton() const { return memory_; }
    QRadioButton* diskButton() const { return disk_; }
    QLineEdit* undoStepsBox() const { return undoSteps_; }
    QLineEdit* undoMemoryBox() const { return undoMemory_; }
    QLineEdit* autosaveBox() const { return autosave_; }
    QLineEdit* updateAddressBox() const { return updateAddress_; }

private:
    void choose(int mode);
    void confirm();

    Editor& editor_;
    QRadioButton* memory_;
    QRadioButton* disk_;
    QLineEdit* undoSteps_;
    QLineEdit* undoMemory_;
    QLineEdit* autosave_;
    QLineEdit* updateAddress_;
};

}  // namespace tphcq
