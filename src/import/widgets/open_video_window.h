// The window "打开视频": a video's path, the scale mode and the two check
// boxes, and the count of frames loaded. The loading runs off the
// user-interface thread and the window polls it, so it keeps painting and
// "取消" stops it; the window is modal, so the canvas cannot be edited while
// frames load.
#pragma once

#include "import/video_commands.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <memory>

namespace tphcq {

class Editor;

class OpenVideoWindow : public QDialog {
    Q_OBJECT
public:
    OpenVideoWindow(Editor& editor, QWidget* parent = nullptr);
    ~OpenVideoWindow() override;

    QLineEdit* pathBox() const { return path_; }
    QPushButton* browseButton() const { return browse_; }
    QRadioButton* scaleButton(VideoScaleMode mode) const;
    QCheckBox* adjustFramesBox() const { return adjustFrames_; }
    QCheckBox* clearExistingBox() const { return clearExisting_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* statusLabel() const { return status_; }
    bool importing() const { return static_cast<bool>(import_); }

    void browseClicked();
    void okClicked();
    void cancelClicked();

protected:
    void reject() override;

private:
    VideoImportOptions chosenOptions() const;
    void poll();
    void showLoaded();
    // Records what was loaded and closes the window.
    void finishImport();
    void setOptionsEnabled(bool enabled);

    Editor& editor_;
    QLineEdit* path_;
    QPushButton* browse_;
    QRadioButton* keep_;
    QRadioButton* fitCanvas_;
    QRadioButton* fitVideo_;
    QCheckBox* adjustFrames_;
    QCheckBox* clearExisting_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QLabel* status_;
    QTimer poll_;
    std::unique_ptr<VideoImport> import_;
};

}  // namespace tphcq
