// The about window "关于": the program's version and a button that closes it.
#pragma once

#include <QDialog>

namespace tphcq {

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* owner);
};

}  // namespace tphcq
