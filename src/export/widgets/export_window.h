// The export window "生成动画": the format, an optional sound track, save
// and cancel, and a progress bar. The export runs off the user-interface
// thread on the snapshot taken when the window opened; the window polls it,
// so it keeps painting and its cancel works while frames are written and
// while an encoder runs.
#pragma once

#include "export/export_choices.h"
#include "export/export_job.h"

#include <QCheckBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include <array>
#include <memory>

namespace tphcq {

class Editor;

class ExportWindow : public QDialog {
    Q_OBJECT
public:
    // Opens with the choices of the last export of the session and keeps
    // those of this one in them.
    ExportWindow(Editor& editor, ExportChoices& choices, QWidget* parent = nullptr);
    ~ExportWindow() override;

    // "GIF格式", "SWF格式", "AVI格式", "MP4格式", "EXE格式", in that order.
    QRadioButton* formatButton(ExportFormat format) const;
    QCheckBox* soundBox() const { return sound_; }
    // "GIF选项", shown while GIF is chosen: colours, dithering, the loop and
    // the size limit.
    QGroupBox* gifGroup() const { return gifGroup_; }
    QSpinBox* gifColoursBox() const { return gifColours_; }
    QCheckBox* gifDitherBox() const { return gifDither_; }
    QRadioButton* gifForeverButton() const { return gifForever_; }
    QRadioButton* gifTimesButton() const { return gifTimes_; }
    QSpinBox* gifPlaysBox() const { return gifPlays_; }
    QCheckBox* gifLimitBox() const { return gifLimit_; }
    QDoubleSpinBox* gifMegabytesBox() const { return gifMegabytes_; }
    GifOptions gifOptions() const;
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    QProgressBar* progressBar() const { return progress_; }
    // The export under way or last run; null before the first save.
    const ExportJob* job() const { return job_.get(); }
    bool exporting() const;

    void saveClicked();
    void cancelClicked();

protected:
    void reject() override;

private:
    ExportFormat chosenFormat() const;
    void poll();
    void finishExport();
    void stopExport();

    void showChoices(const ExportChoices& choices);

    Editor& editor_;
    ExportChoices& choices_;
    std::shared_ptr<const Document> snapshot_;
    std::array<QRadioButton*, std::size(kExportFormats)> formats_{};
    QCheckBox* sound_;
    QGroupBox* gifGroup_;
    QSpinBox* gifColours_;
    QCheckBox* gifDither_;
    QRadioButton* gifForever_;
    QRadioButton* gifTimes_;
    QSpinBox* gifPlays_;
    QCheckBox* gifLimit_;
    QDoubleSpinBox* gifMegabytes_;
    QPushButton* save_;
    QPushButton* cancel_;
    QProgressBar* progress_;
    QTimer poll_;
    std::unique_ptr<ExportJob> job_;
    std::vector<std::string> composed_;
    std::string outputPath_;
};

}  // namespace tphcq
