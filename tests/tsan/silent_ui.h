// The dialog port for the race tests: nothing is shown, every question is
// answered no or cancelled.
#pragma once

#include "platform/ui.h"

namespace tphcq::tsan {

class SilentUi : public Ui {
public:
    void showMessage(const std::string&, const std::string&, MessageIcon) override {}
    bool askYesNo(const std::string&, const std::string&) override { return false; }
    std::optional<int> inputInteger(const std::string&, const std::string&, int) override { return std::nullopt; }
    std::string chooseFolder(const std::string&, const std::string&) override { return {}; }
    std::string chooseFiles(const FileChooserRequest&) override { return {}; }

protected:
    std::string fileDialog(bool, const FileDialogSettings&) override { return {}; }
};

}  // namespace tphcq::tsan
