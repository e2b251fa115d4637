// The dialog port shown with Qt's own (non-native) dialogs, so they look the
// same everywhere and can be driven on a bare X display.
#pragma once

#include "platform/ui.h"

#include <QPointer>
#include <functional>
#include <QWidget>

namespace tphcq {

class QtUi : public Ui {
public:
    // Dialogs are owned by (and centred on) the parent once it is set.
    void setParentWidget(QWidget* parent) { parent_ = parent; }

    void showMessage(const std::string& text, const std::string& title = {},
                     MessageIcon icon = MessageIcon::None) override;
    bool askYesNo(const std::string& text, const std::string& title = {}) override;
    SaveChoice askSaveChanges(const std::string& text, const std::string& title = {}) override;
    std::optional<int> inputInteger(const std::string& prompt, const std::string& title, int value) override;
    std::string chooseFolder(const std::string& title, const std::string& start) override;
    std::string chooseFiles(const FileChooserRequest& request) override;
    // The chooser window lives with the import windows; the main window
    // hands it in. Until then Qt's own dialog stands in.
    void setFileChooser(std::function<std::string(QWidget* parent, const FileChooserRequest&)> chooser)
    {
        chooser_ = std::move(chooser);
    }

protected:
    std::string fileDialog(bool save, const FileDialogSettings& settings) override;

private:
    QWidget* parent() const;
    QPointer<QWidget> parent_;
    std::function<std::string(QWidget* parent, const FileChooserRequest&)> chooser_;
};

// Loads Qt's own Chinese translations (file, colour and font dialogs, the
// standard buttons of message and input boxes), so they read Chinese like
// the rest of the interface whatever the system's language. They stay
// installed while `owner` lives. Returns how many catalogues were loaded.
int installChineseTranslations(QObject* owner);

// A message box's caption: the given title, or the editor's name when the
// caller gives none, as message boxes without a title of their own show.
QString messageCaption(const std::string& title);

}  // namespace tphcq
