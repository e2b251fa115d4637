/*
 * Implements the dialog interface with modal Qt widgets: each method builds a dialog on the stack,
 * sets its Chinese labels, runs it with exec() and turns the result into plain values. Every
 * dialog gets its owner from parent(), and file paths go back through portablePath(). Cancelling
 * comes back as an empty string, nullopt or SaveChoice::Cancel, depending on the method.
 */
#include "platform/widgets/qt_ui.h"

#include "platform/widgets/qt_values.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QSpacerItem>
#include <QInputDialog>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

#include <climits>

namespace tphcq {

namespace {

std::string portablePath(const QString& path) { return QDir::fromNativeSeparators(path).toStdString(); }

QMessageBox::Icon qtIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Error: return QMessageBox::Critical;
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

// A box sizes itself to its text; a short text under a long title would cut
// the title off in the title bar. The title's width plus room for the
// title bar's buttons is the least the box takes.
void widenForTitle(QMessageBox& box)
{
    // The width is forced by an invisible spacer in a new last row across all columns, which the
    // layout then owns. A title 240 pixels wide asks for at least 400. Without a grid layout the
    // box keeps its own size.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    const int titleWidth = box.fontMetrics().horizontalAdvance(box.windowTitle()) + 160;
    grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0,
                  1, grid->columnCount());
}

}  // namespace

QString messageCaption(const std::string& title)
{
    if (!title.empty()) return q(title);
    return QStringLiteral("朔岚图像合成");
}

QWidget* QtUi::parent() const
{
    // parent_ is a QPointer and turns null when its widget is destroyed, so a dialog never gets a
    // dangling owner. The active window stands in then, and if there is none the dialog has no
    // parent.
    if (parent_) return parent_;
    return QApplication::activeWindow();
}

void QtUi::showMessage(const std::string& text, const std::string& title, MessageIcon icon)
{
    QMessageBox box(qtIcon(icon), messageCaption(title), q(text), QMessageBox::Ok, parent());
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    widenForTitle(box);
    box.exec();
}

bool QtUi::askYesNo(const std::string& text, const std::string& title)
{
    QMessageBox box(QMessageBox::Question, messageCaption(title), q(text), QMessageBox::Yes | QMessageBox::No,
                    parent());
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否"));
    widenForTitle(box);
    // Escape or closing the box counts as No, the only button with a rejecting role.
    return box.exec() == QMessageBox::Yes;
}

SaveChoice QtUi::askSaveChanges(const std::string& text, const std::string& title)
{
    QMessageBox box(QMessageBox::Question, messageCaption(title), q(text),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent());
    box.button(QMessageBox::Save)->setText(QStringLiteral("保存"));
    box.button(QMessageBox::Discard)->setText(QStringLiteral("不保存"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    // Enter saves and Escape cancels, so neither key can throw work away by accident.
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    widenForTitle(box);
    switch (box.exec()) {
    case QMessageBox::Save: return SaveChoice::Save;
    case QMessageBox::Discard: return SaveChoice::Discard;
    // Whatever is not an explicit Save or Discard keeps the work open.
    default: return SaveChoice::Cancel;
    }
}

std::optional<int> QtUi::inputInteger(const std::string& prompt, const std::string& title, int value)
{
    bool ok = false;
    // The whole int range may be entered, so no number is left to stand for a cancel; ok alone
    // tells the two apart.
    const int v = QInputDialog::getInt(parent(), messageCaption(title), q(prompt), value, INT_MIN, INT_MAX, 1, &ok);
    if (!ok) return std::nullopt;
    return v;
}

std::string QtUi::chooseFiles(const FileChooserRequest& request)
{
    // A chooser that was handed in takes over completely, including how it joins the paths.
    if (chooser_) return chooser_(parent(), request);
    QFileDialog dialog(parent(), QStringLiteral("选择文件对话框"), q(request.initialFolder));
    dialog.setOptions(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (dialog.exec() != QDialog::Accepted) return {};
    std::string joined;
    for (const QString& path : dialog.selectedFiles()) {
        // Separators go only between paths: two files give "/a/1.png;/a/2.png", one file gives its
        // path alone.
        if (!joined.empty()) joined += ';';
        joined += portablePath(path);
    }
    return joined;
}

std::string QtUi::chooseFolder(const std::string& title, const std::string& start)
{
    QFileDialog dialog(parent(), q(title), q(start));
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("查找范围："));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("文件夹："));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("选择"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? std::string() : portablePath(chosen.first());
}

std::string QtUi::fileDialog(bool save, const FileDialogSettings& settings)
{
    QFileDialog dialog(parent());
    // Chosen before the labels and other properties, which are meant for Qt's own dialog and not
    // the desktop's.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The captions of the system's own dialogs, in the editor's language.
    dialog.setWindowTitle(!settings.title.empty() ? q(settings.title)
                                                  : save ? QStringLiteral("另存为") : QStringLiteral("打开"));
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("查找范围："));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("文件名："));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("文件类型："));
    dialog.setLabelText(QFileDialog::Accept, save ? QStringLiteral("保存") : QStringLiteral("打开"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
    // "A|*.png;*.jpg|B|*.bmp" becomes "A (*.png *.jpg);;B (*.bmp)" and is split into two entries,
    // the first one selected. An empty text is passed over, since splitting it would still give
    // one blank entry.
    const QString filters = q(toQtFilter(settings.filter));
    if (!filters.isEmpty()) {
        const QStringList list = filters.split(QStringLiteral(";;"));
        dialog.setNameFilters(list);
        dialog.selectNameFilter(list.first());
    }
    // The folder comes before the file name, so that a bare name is proposed inside that folder.
    if (!settings.folder.empty()) dialog.setDirectory(q(settings.folder));
    // Added to a name typed without an extension: "plan" with "png" is returned as "plan.png".
    dialog.setDefaultSuffix(q(settings.defaultExtension));
    if (!settings.fileName.empty()) dialog.selectFile(q(settings.fileName));
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The dialog itself asks before an existing file is chosen, so the caller receives a path
        // already agreed to.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    // The empty path tells runShared() to keep the folder it remembered.
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return {};
    return portablePath(chosen.first());
}

int installChineseTranslations(QObject* owner)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    int loaded = 0;
    for (const char* catalogue : {"qtbase_zh_CN", "qtmultimedia_zh_CN"}) {
        // The owner deletes the translator, and its destructor takes it out of the application.
        auto* translator = new QTranslator(owner);
        // A catalogue is installed only if it loads. One that fails either step is deleted at once
        // and not counted, so the other can still be used and the result lies between 0 and 2.
        if (translator->load(QString::fromLatin1(catalogue), folder) && QCoreApplication::installTranslator(translator)) {
            ++loaded;
        } else {
            delete translator;
        }
    }
    return loaded;
}

}  // namespace tphcq
