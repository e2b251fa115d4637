// The settings window "设置": where temporary pictures are kept. A choice is
// saved the moment it is clicked; both buttons only close the window.
#pragma once

#include <QDialog>
#include <QRadioButton>

namespace tphcq {

class Editor;

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    SettingsDialog(Editor& editor, QWidget* owner);

    QRadioButton* memoryButton() const { return memory_; }
    QRadioButton* diskButton() const { return disk_; }

private:
    void choose(int mode);

    Editor& editor_;
    QRadioButton* memory_;
    QRadioButton* disk_;
};

}  // namespace tphcq
