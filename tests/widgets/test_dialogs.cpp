// The settings and about windows, the format controls of the property
// window, and the Qt dialogs behind the dialog port.
#include "properties/format_settings.h"
#include "widget_support.h"

#include "app/autosave.h"
#include "app/widgets/about_dialog.h"
#include "app/widgets/settings_dialog.h"
#include "platform/widgets/qt_ui.h"
#include "properties/widgets/property_window.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <cmath>

namespace tphcq::test {
namespace {

// Searches nested children too and compares the whole caption. Returns the first match, or null
// when no button has that text.
QPushButton* buttonNamed(QWidget* parent, const QString& text)
{
    for (QPushButton* b : parent->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// Types a name into the file dialog's name box and presses Enter, as a user
// does.
void typeFileName(QFileDialog* d, const std::string& name)
{
    // This is the object name Qt gives the name box in its own file dialog. A native system dialog
    // has no such child, so the helper depends on the port using Qt's dialog.
    auto* box = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // A failed ASSERT leaves just this helper; the calling lambda goes on.
    ASSERT_NE(box, nullptr);
    box->setText(QString::fromStdString(name));
    QTest::keyClick(box, Qt::Key_Return);
}

// A radio button answers clicks on its circle and caption only, not on the
// whole width its layout gives it.
void clickRadio(QRadioButton* radio) { QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2)); }

using DialogTest = WindowTest;

TEST_F(DialogTest, SettingsChoiceIsSavedAtOnceAndCancelKeepsIt)
{
    MainWindow& w = start();
    ASSERT_EQ(editor().editing().storageMode, ImageStorage::Memory);
    // The checks sit in a callback that runs while the window is open. Without this flag, a window
    // that never opened would skip them all and the test would still pass.
    bool ran = false;
    // Has to be set up before the menu is triggered, because the trigger does not return until the
    // modal window is closed.
    whenModal<SettingsDialog>([&](SettingsDialog* d) {
        ran = true;
        EXPECT_EQ(d->windowTitle(), QStringLiteral("设置"));
        EXPECT_EQ(d->size(), QSize(380, 400));
        EXPECT_TRUE(d->memoryButton()->isChecked());
        EXPECT_EQ(d->memoryButton()->text(), QStringLiteral("内存"));
        EXPECT_EQ(d->diskButton()->text(), QStringLiteral("磁盘"));
        // The storage choice takes effect on the click itself: the file gets "2" for disk and the
        // editor changes mode, with no need for the OK button.
        clickRadio(d->diskButton());
        // Written while the window is still open.
        EXPECT_EQ(editor().settings().read("设置", "存储方式", "?"), "2");
        EXPECT_EQ(editor().editing().storageMode, ImageStorage::Disk);
        QPushButton* cancel = buttonNamed(d, QStringLiteral("取消"));
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    w.menus().systemSettings->trigger();
    ASSERT_TRUE(ran);
    // Cancel closes the window but does not take back a storage choice that was already written.
    EXPECT_EQ(editor().settings().read("设置", "存储方式", "?"), "2");
    EXPECT_EQ(editor().editing().storageMode, ImageStorage::Disk);

    // Reopened, the window shows the saved choice; "内存" then "确定".
    ran = false;
    whenModal<SettingsDialog>([&](SettingsDialog* d) {
        ran = true;
        EXPECT_TRUE(d->diskButton()->isChecked());
        clickRadio(d->memoryButton());
        // The memory choice is stored as "1", and closing with OK leaves it in force just as
        // closing with Cancel did for disk.
        QTest::mouseClick(buttonNamed(d, QStringLiteral("确定")), Qt::LeftButton);
    });
    w.menus().systemSettings->trigger();
    ASSERT_TRUE(ran);
    EXPECT_EQ(editor().settings().read("设置", "存储方式", "?"), "1");
    EXPECT_EQ(editor().editing().storageMode, ImageStorage::Memory);
}

// Unlike the storage choice, these four settings wait for the OK button. It checks them, and one
// bad value stops the whole set from being written.
TEST_F(DialogTest, UndoAutosaveAndUpdateSettingsAreCheckedSavedAndApplied)
{
    MainWindow& w = start();
    // The autosave checked below belongs to the session, so the session is started before it is
    // asked for.
    session->start();
    // Shown as the settings file has them (the defaults here).
    ASSERT_NE(session->autosave(), nullptr);
    ASSERT_EQ(session->autosave()->interval(), 60);
    bool ran = false;
    whenModal<SettingsDialog>([&](SettingsDialog* d) {
        ran = true;
        EXPECT_EQ(d->undoStepsBox()->text(), QStringLiteral("100"));
        EXPECT_EQ(d->undoMemoryBox()->text(), QStringLiteral("256"));
        EXPECT_EQ(d->autosaveBox()->text(), QStringLiteral("60"));
        EXPECT_EQ(d->updateAddressBox()->text(), QString());
        // Each bad value is named, nothing is written, the window stays.
        const std::vector<std::pair<QLineEdit*, QString>> bad = {
            {d->undoStepsBox(), "-1"},     {d->undoStepsBox(), "10001"}, {d->undoStepsBox(), "12abc"},
            {d->undoMemoryBox(), "8"},     {d->autosaveBox(), "86401"},  {d->autosaveBox(), ""},
            {d->updateAddressBox(), "ftp://x"}, {d->updateAddressBox(), "http://a b"},
        };
        for (const auto& [box, text] : bad) {
            // The old text goes back at the end of the round, so that exactly one box is wrong at
            // a time and the message can be matched to it.
            const QString was = box->text();
            box->setText(text);
            // Cleared in each round, so that the count of 1 below means this bad value gave one
            // message.
            ui.messages.clear();
            QTest::mouseClick(buttonNamed(d, QStringLiteral("确定")), Qt::LeftButton);
            ASSERT_EQ(ui.messages.size(), 1u) << text.toStdString();
            const std::string label = box == d->undoStepsBox()   ? "撤销步数"
                                      : box == d->undoMemoryBox() ? "撤销内存"
                                      : box == d->autosaveBox()   ? "自动保存秒数"
                                                                  : "更新地址";
            // rfind with start 0 can match at the beginning alone, so the result 0 means that the
            // message opens with the name of the bad field.
            EXPECT_EQ(ui.messages[0].text.rfind(label, 0), 0u) << ui.messages[0].text;
            EXPECT_TRUE(d->isVisible());
            // The fallback "(none)" comes back because the key is still absent: a refused OK
            // writes no undo steps even when another box was the bad one.
            EXPECT_EQ(editor().settings().read("设置", "撤销步数", "(none)"), "(none)");
            box->setText(was);
        }
        d->undoStepsBox()->setText("3");
        d->undoMemoryBox()->setText("64");
        // Zero is a valid interval and turns autosave off; the object stays, with interval 0.
        d->autosaveBox()->setText("0");
        d->updateAddressBox()->setText("https://updates.example.org");
        ui.messages.clear();
        QTest::mouseClick(buttonNamed(d, QStringLiteral("确定")), Qt::LeftButton);
        EXPECT_TRUE(ui.messages.empty());
    });
    w.menus().systemSettings->trigger();
    ASSERT_TRUE(ran);
    EXPECT_EQ(editor().settings().read("设置", "撤销步数", ""), "3");
    EXPECT_EQ(editor().settings().read("设置", "撤销内存", ""), "64");
    EXPECT_EQ(editor().settings().read("设置", "自动保存秒数", ""), "0");
    EXPECT_EQ(editor().settings().read("设置", "更新地址", ""), "https://updates.example.org");
    // In force at once: three steps of undo, no autosave timer.
    EXPECT_EQ(editor().history().limits().maxSteps, 3);
    // The box counts in units of 2^20 bytes: 64 << 20 is 67108864.
    EXPECT_EQ(editor().history().limits().byteBudget, std::size_t{64} << 20);
    ASSERT_NE(session->autosave(), nullptr);
    EXPECT_EQ(session->autosave()->interval(), 0);
    // Five changes against a limit of three: the oldest two are dropped and three can still be
    // undone.
    for (int i = 0; i < 5; ++i) editor().change("测试", [](Document& d) { d.appendFrame(); });
    EXPECT_EQ(editor().history().undoSteps(), 3);

    // 取消 keeps what the file holds.
    whenModal<SettingsDialog>([&](SettingsDialog* d) {
        EXPECT_EQ(d->undoStepsBox()->text(), QStringLiteral("3"));
        // The 50 is typed but never confirmed, so Cancel drops it and the file still says 3.
        d->undoStepsBox()->setText("50");
        QTest::mouseClick(buttonNamed(d, QStringLiteral("取消")), Qt::LeftButton);
    });
    w.menus().systemSettings->trigger();
    EXPECT_EQ(editor().settings().read("设置", "撤销步数", ""), "3");
}

// Shows that the choice comes from the settings file and not from memory, by destroying the window
// and building a second one.
TEST_F(DialogTest, SettingsChoiceSurvivesARestart)
{
    {
        MainWindow& w = start();
        whenModal<SettingsDialog>([&](SettingsDialog* d) {
            clickRadio(d->diskButton());
            // Closing by reject is enough here, since the click on the radio button has already
            // written the choice.
            d->reject();
        });
        w.menus().systemSettings->trigger();
        // Ends the first window before start() makes the next. The reference w is dead from here
        // on, which is why it lives in this inner block.
        window.reset();
    }
    MainWindow& again = start();
    EXPECT_EQ(again.editor().editing().storageMode, ImageStorage::Disk);
}

TEST_F(DialogTest, AboutShowsTheVersionAndClosesWithOk)
{
    MainWindow& w = start();
    bool ran = false;
    whenModal<AboutDialog>([&](AboutDialog* d) {
        ran = true;
        EXPECT_EQ(d->windowTitle(), QStringLiteral("关于"));
        EXPECT_EQ(d->size(), QSize(341, 151));
        auto* version = d->findChild<QLabel*>(QStringLiteral("版本"));
        ASSERT_NE(version, nullptr);
        // The label is compared with the program's own version function, and the next check pins
        // that function's value, so a version change has to be made here too.
        EXPECT_EQ(version->text().toStdString(), "版本：" + programVersion());
        EXPECT_EQ(programVersion(), "1.0.0.0");
        QTest::mouseClick(buttonNamed(d, QStringLiteral("确定")), Qt::LeftButton);
    });
    w.menus().about->trigger();
    EXPECT_TRUE(ran);
    // Nothing modal may be left open, or the main window would stay blocked.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(FrameRate, DurationIsAThousandDividedByTheRateAndAtLeastOne)
{
    // "2000" would give 0.5 ms and "-5" would give -200 ms; both are raised to 1. "25fps" is read
    // up to its letters, 1000 / 25 = 40. Zero, empty and unreadable text count as a rate of 1, so
    // there is no division by zero.
    const std::vector<std::pair<QString, double>> cases = {
        {"3", static_cast<float>(1000.0 / 3)},
        {"1", 1000},
        {"2.5", 400},
        {"1000", 1},
        {"2000", 1},
        {"25fps", 40},
        {" 4 ", 250},
        {"0", 1000},
        {"", 1000},
        {"abc", 1000},
        {"-5", 1},
    };
    for (const auto& [text, ms] : cases) {
        const double got = frameDurationFromRate(text.toStdString());
        // Checked apart from the value, because a duration that is infinite, not a number or not
        // positive could not be used to time frames.
        EXPECT_TRUE(std::isfinite(got) && got > 0) << text.toStdString();
        EXPECT_NEAR(got, ms, 1e-3) << text.toStdString();
    }
}

TEST_F(DialogTest, FormatTabControlsFeedTheEditor)
{
    MainWindow& w = start();
    PropertyWindow* props = w.propertyWindow();
    QComboBox* rate = props->frameRateBox();
    EXPECT_EQ(rate->objectName(), QStringLiteral("组合框_帧率"));
    EXPECT_TRUE(rate->isEditable());
    EXPECT_EQ(rate->currentText(), QStringLiteral("3"));
    EXPECT_NEAR(editor().document().frameDurationMs, 1000.0 / 3, 1e-3) << "set when the window was made";

    // The first entry of the list is a rate of 1, hence 1000 ms.
    rate->setCurrentIndex(0);
    EXPECT_NEAR(editor().document().frameDurationMs, 1000, 1e-9);
    rate->lineEdit()->selectAll();
    // The rate is applied as it is typed, without Enter: 1000 / 5 = 200.
    QTest::keyClicks(rate->lineEdit(), QStringLiteral("5"));
    EXPECT_NEAR(editor().document().frameDurationMs, 200, 1e-9);
    // The box may show 2000 while the duration stays at the 1 ms minimum.
    rate->setEditText(QStringLiteral("2000"));
    EXPECT_NEAR(editor().document().frameDurationMs, 1, 1e-9);

    EXPECT_EQ(props->canvasWidthBox()->objectName(), QStringLiteral("画板宽框"));
    EXPECT_EQ(props->canvasWidthBox()->text(), QStringLiteral("680"));
    EXPECT_EQ(props->canvasHeightBox()->text(), QStringLiteral("480"));
    EXPECT_FALSE(props->canvasWidthBox()->isReadOnly());

    auto* toLast = props->findChild<QCheckBox*>(QStringLiteral("选择框_至未帧"));
    ASSERT_NE(toLast, nullptr);
    EXPECT_EQ(toLast->text(), QStringLiteral("显示到最后帧"));
    EXPECT_FALSE(editor().format().showToLastFrame);
    toLast->setChecked(true);
    // The check box changes the editor's format and adds no undo step: the latest step below is
    // still the frame rate.
    EXPECT_TRUE(editor().format().showToLastFrame);

    // Each rate is a step: undo brings the rate and the box back.
    ASSERT_EQ(editor().history().undoLabel(), "帧率");
    // Takes back the 2000 and returns to the typed 5. The box has to follow the document, or it
    // would show a rate that is no longer in force.
    w.menus().undo->trigger();
    EXPECT_NEAR(editor().document().frameDurationMs, 200, 1e-9);
    EXPECT_EQ(rate->currentText(), QStringLiteral("5"));
    EXPECT_EQ(w.statusText(2), QStringLiteral("撤销：帧率"));
}

// ------------------------------------------------------------ Qt dialogs

// The dialog port must be reached through the base class, as the logic does.
class QtUiTest : public ::testing::Test {
protected:
    QtUi qtUi;
    // Declared after qtUi, the object it refers to. The tests call through this reference.
    Ui& port = qtUi;
    TempDir dir;
};

TEST_F(QtUiTest, MessageBoxShowsTextTitleAndIcon)
{
    // The last case has an empty title, for which the window shows the program's name instead.
    const std::vector<std::tuple<MessageIcon, QMessageBox::Icon, std::string, QString>> cases = {
        {MessageIcon::Information, QMessageBox::Information, "提示：", "提示："},
        {MessageIcon::Error, QMessageBox::Critical, "错误：", "错误："},
        {MessageIcon::None, QMessageBox::NoIcon, "", "朔岚图像合成"},
    };
    for (const auto& [icon, qtIcon, title, caption] : cases) {
        bool ran = false;
        // Set up again in each round before showMessage, which does not return until the box has
        // been accepted.
        whenModal<QMessageBox>([&](QMessageBox* box) {
            ran = true;
            EXPECT_EQ(box->text(), QStringLiteral("保存完毕！"));
            EXPECT_EQ(box->windowTitle(), caption);
            EXPECT_EQ(box->icon(), qtIcon);
            box->accept();
        });
        port.showMessage("保存完毕！", title, icon);
        EXPECT_TRUE(ran) << title;
    }
}

// A short text under a long title: the box is wide enough that the title
// bar shows the whole title.
TEST_F(QtUiTest, MessageBoxIsWideEnoughForItsTitle)
{
    const std::string title = "无法通过桌面门户录制：桌面没有回答，请检查门户服务是否在运行";
    int boxWidth = 0, titleWidth = 0;
    whenModal<QMessageBox>([&](QMessageBox* box) {
        // Both widths are taken while the box is open and kept in locals, as the box is not
        // available after showMessage returns.
        boxWidth = box->width();
        titleWidth = box->fontMetrics().horizontalAdvance(box->windowTitle());
        box->accept();
    });
    port.showMessage("好", title, MessageIcon::Information);
    // Guards the next check: with a narrow title, any ordinary box would be wide enough and
    // nothing would be proved.
    ASSERT_GT(titleWidth, 200);
    // The extra 100 pixels leave room for what else a title bar holds, such as its icon and
    // buttons.
    EXPECT_GE(boxWidth, titleWidth + 100);
}

TEST_F(QtUiTest, YesNoQuestionAndIntegerInput)
{
    // Both answers are tried, so a port that gave the same result every time would fail.
    for (bool answer : {true, false}) {
        whenModal<QMessageBox>([&](QMessageBox* box) {
            box->button(answer ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        EXPECT_EQ(port.askYesNo("继续吗？", "提示："), answer);
    }

    whenModal<QInputDialog>([](QInputDialog* d) {
        EXPECT_EQ(d->labelText(), QStringLiteral("帧数"));
        // The third argument of inputInteger is the number the dialog starts with.
        EXPECT_EQ(d->intValue(), 5);
        d->setIntValue(12);
        d->accept();
    });
    EXPECT_EQ(port.inputInteger("帧数", "添加帧", 5), std::optional<int>(12));
    whenModal<QInputDialog>([](QInputDialog* d) { d->reject(); });
    // Cancel gives no value at all instead of the starting 5, so the caller can tell it from a
    // confirmed 5.
    EXPECT_EQ(port.inputInteger("帧数", "添加帧", 5), std::nullopt);
}

TEST_F(QtUiTest, FileDialogUsesTheSharedSettingsAndKeepsTheFolder)
{
    // Captions and patterns alternate between the bars. For Qt each pair becomes one entry with
    // the patterns in brackets, parted by spaces: "*.png;*.jpg;*.bmp" turns into "(*.png *.jpg
    // *.bmp)".
    const std::string filter = "所有图片(*.png,*.jpg,*.bmp)|*.png;*.jpg;*.bmp|PNG图片(*.png)|*.png";
    bool ran = false;
    whenModal<QFileDialog>([&](QFileDialog* d) {
        ran = true;
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
        // Qt's own dialog is required here: the tests read and fill its child widgets.
        EXPECT_TRUE(d->testOption(QFileDialog::DontUseNativeDialog));
        // A double negative: the option is off, so the dialog does ask before it replaces a file.
        EXPECT_FALSE(d->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(d->windowTitle(), QStringLiteral("另存为"));
        EXPECT_EQ(d->nameFilters(), (QStringList{"所有图片(*.png,*.jpg,*.bmp) (*.png *.jpg *.bmp)",
                                                 "PNG图片(*.png) (*.png)"}));
        EXPECT_EQ(d->selectedNameFilter(), d->nameFilters().first());
        // Canonical paths are compared, so that a trailing slash or a symbolic link in the
        // temporary folder's path makes no difference.
        EXPECT_EQ(QDir(d->directory()).canonicalPath(), QDir(QString::fromStdString(dir.path())).canonicalPath());
        // The request below leaves the extension unset, so "png" comes from the settings the port
        // already holds.
        EXPECT_EQ(d->defaultSuffix(), QStringLiteral("png"));
        typeFileName(d, "out");
    });
    const std::string saved = port.saveFile({filter, dir.path() + "/", std::nullopt, {}});
    ASSERT_TRUE(ran);
    EXPECT_EQ(saved, dir.file("out.png")) << "the default extension was added";

    // The next command sets nothing: same folder, filter and extension; a
    // new default extension stays for the one after.
    writeText(dir.file("work.hccg"), "x");
    ran = false;
    whenModal<QFileDialog>([&](QFileDialog* d) {
        ran = true;
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("打开"));
        // This mode accepts existing files alone, which is why work.hccg is written before the
        // dialog opens.
        EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(QDir(d->directory()).canonicalPath(), QDir(QString::fromStdString(dir.path())).canonicalPath());
        EXPECT_EQ(d->nameFilters().size(), 1);
        EXPECT_EQ(d->defaultSuffix(), QStringLiteral("hccg"));
        typeFileName(d, dir.file("work.hccg"));
    });
    // The folder is left unset and stays as before, while the given filter and extension replace
    // the old ones.
    EXPECT_EQ(port.openFile({"草稿文件(*.hccg)|*.hccg", std::nullopt, "hccg", {}}), dir.file("work.hccg"));
    EXPECT_TRUE(ran);
    EXPECT_EQ(port.fileDialogSettings().defaultExtension, "hccg");

    whenModal<QFileDialog>([](QFileDialog* d) { d->reject(); });
    // The path is a plain string, so an empty one stands for cancel and the caller has to test for
    // it.
    EXPECT_EQ(port.openFile({}), "") << "cancel gives an empty path";
}

TEST_F(QtUiTest, StandardDialogsReadChineseWithTheTranslations)
{
    QObject owner;
    // The result counts the translations loaded. With none, the later checks would fail over
    // English captions, so the test stops here and names the package.
    ASSERT_GE(installChineseTranslations(&owner), 1) << "qtbase_zh_CN.qm missing (qt6-translations-l10n)";
    bool ran = false;
    whenModal<QMessageBox>([&](QMessageBox* box) {
        ran = true;
        EXPECT_EQ(box->button(QMessageBox::Yes)->text(), QStringLiteral("是"));
        EXPECT_EQ(box->button(QMessageBox::No)->text(), QStringLiteral("否"));
        box->button(QMessageBox::No)->click();
    });
    EXPECT_FALSE(port.askYesNo("继续吗？", "提示："));
    EXPECT_TRUE(ran);

    ran = false;
    whenModal<QFileDialog>([&](QFileDialog* d) {
        ran = true;
        // Buttons and labels are gathered into one list, so the check does not depend on which
        // widget carries a caption; on failure the whole list is printed.
        QStringList texts;
        for (const QAbstractButton* b : d->findChildren<QAbstractButton*>()) texts << b->text();
        for (const QLabel* l : d->findChildren<QLabel*>()) texts << l->text();
        EXPECT_TRUE(texts.contains(QStringLiteral("取消"))) << texts.join(u'|').toStdString();
        // Finding the Chinese word is not enough: an untranslated button beside it would go
        // unnoticed without this check.
        EXPECT_FALSE(texts.contains(QStringLiteral("Cancel"))) << texts.join(u'|').toStdString();
        d->reject();
    });
    EXPECT_EQ(port.openFile({}), "");
    EXPECT_TRUE(ran);
}

TEST_F(QtUiTest, FolderDialogReturnsTheChosenFolder)
{
    const std::string sub = dir.file("sub");
    // The folder must exist before the dialog opens, because the typed path has to name a real
    // directory to be accepted.
    makeFolders(sub);
    whenModal<QFileDialog>([&](QFileDialog* d) {
        EXPECT_EQ(d->fileMode(), QFileDialog::Directory);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("选择目录"));
        // The full path is typed although the dialog starts in the parent folder, and it comes
        // back unchanged, with no slash added at the end.
        typeFileName(d, sub);
    });
    EXPECT_EQ(port.chooseFolder("选择目录", dir.path()), sub);
}

}  // namespace
}  // namespace tphcq::test
