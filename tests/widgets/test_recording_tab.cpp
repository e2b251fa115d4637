// The tab "录制": its controls as designed inside the property window, and
// real clicks on them driving a recording (from a scripted screen on the
// fake clock), the preview window, the window picker and the live camera.
#include "capture/widgets/recording_tab.h"
#include "platform/fake_timer.h"
#include "platform/process.h"
#include "widget_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>

#include <opencv2/imgcodecs.hpp>

#include <cstdlib>

namespace tphcq {
namespace {

using test::waitFor;

class ChangingScreen : public ScreenAccess {
public:
    int grabs = 0;
    cv::Mat grabScreen() override
    {
        ++grabs;
        // cv::Mat takes rows first, so this is a picture 40 wide and 30 high, the size the canvas
        // and the preview are checked for. The modulo keeps the channel within a byte: the 256th
        // grab gives 0.
        return cv::Mat(30, 40, CV_8UC4, cv::Scalar(grabs % 256, 50, 100, 255));
    }
    cv::Mat grabWindow(WindowId) override { return {}; }
    bool isWindow(WindowId) override { return false; }
    WindowId windowUnderPointer() override { return 0; }
    std::optional<ScreenRect> clientRect(WindowId) override { return std::nullopt; }
    bool isMinimized(WindowId) override { return false; }
    std::string windowTitle(WindowId) override { return "桌面"; }
    bool leftButtonDown() override { return false; }
    bool waylandSession() override { return false; }
};

// The search goes through all descendants by object name. A missing control fails the test but
// still returns null, so a caller that uses the result without a check relies on the control being
// there.
template <class W>
W* control(QWidget* root, const char* name)
{
    W* w = root->findChild<W*>(QString::fromUtf8(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

void click(QAbstractButton* button)
{
    // A check box or radio button may be much wider than its mark and caption, and a click on the
    // empty part is not a click on the button. Its mark at the left is hit instead; an ordinary
    // button takes the click at its centre.
    const bool box = qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button);
    QTest::mouseClick(button, Qt::LeftButton, {}, box ? QPoint(8, button->height() / 2) : button->rect().center());
}

class RecordingTabTest : public test::WindowTest {};

TEST_F(RecordingTabTest, TheTabHoldsEveryControlAsDesigned)
{
    MainWindow& w = start();
    QTabWidget* tabs = w.propertyWindow()->tabs();
    ASSERT_EQ(tabs->tabText(3), "录制");
    auto* tab = tabs->widget(3)->findChild<RecordingTab*>();
    ASSERT_NE(tab, nullptr);
    QStringList groups;
    for (QGroupBox* g : tab->findChildren<QGroupBox*>()) groups << g->title();
    EXPECT_TRUE(groups.contains("录像"));
    EXPECT_TRUE(groups.contains("录制对象"));
    EXPECT_TRUE(groups.contains("摄像头拍照"));

    const std::pair<const char*, const char*> buttons[] = {
        {"单选框_全屏", "全屏"},     {"单选框_指定窗口", "指定窗口"}, {"单选框_圈选区域", "圈选区域"},
        {"单选框_摄像头", "摄像头"}, {"选择框_客户区", "录客户区"},   {"选择框_录制时预览", "录制时预览"},
        {"选择框_录音", "录制声音"}, {"选择框_最小化", "最小化"},     {"按钮35", "圈选"},
        {"按钮22", "选择窗口"},      {"按钮_录制", "录制"},           {"按钮_打开摄像头", "打开"},
        {"按钮_暂停摄像头", "暂停"}, {"按钮_关闭摄像头", "关闭"},     {"选择框_自动刷新", "自动刷新"},
    };
    for (const auto& [name, caption] : buttons) {
        QAbstractButton* b = control<QAbstractButton>(tab, name);
        // A missing button has already been reported by control(); skipping it lets the loop go on
        // to check the others.
        if (b) {
            EXPECT_EQ(b->text(), QString::fromUtf8(caption)) << name;
        }
    }
    EXPECT_TRUE(control<QRadioButton>(tab, "单选框_全屏")->isChecked());
    EXPECT_TRUE(control<QPushButton>(tab, "按钮_打开摄像头")->isEnabled());
    EXPECT_FALSE(control<QPushButton>(tab, "按钮_暂停摄像头")->isEnabled());
    EXPECT_FALSE(control<QPushButton>(tab, "按钮_关闭摄像头")->isEnabled());
    EXPECT_EQ(control<QLineEdit>(tab, "编辑框_每帧延迟")->text(), "300");
    EXPECT_EQ(control<QLineEdit>(tab, "编辑框_录帧数")->text(), "0");
    EXPECT_EQ(control<QLineEdit>(tab, "编辑框1")->text(), "50");
    QComboBox* format = control<QComboBox>(tab, "组合框_图片格式");
    ASSERT_EQ(format->count(), 2);
    EXPECT_EQ(format->itemText(0), "bmp");
    EXPECT_EQ(format->itemText(1), "jpg");
    QStringList labels;
    for (QLabel* l : tab->findChildren<QLabel*>()) labels << l->text();
    for (const char* text : {"格式：", "每帧延迟：          毫秒", "录制帧数：", "刷新间隔："})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(text))) << text;
    // Everything fits the property window's designed width (250) without
    // being cut off at the right.
    EXPECT_LE(tab->minimumSizeHint().width(), 230);
    // The recorder reads the format tab's rate.
    w.propertyWindow()->frameRateBox()->setEditText("7");
    EXPECT_EQ(tab->recorderOptions().frameRateText, "7");
}

// A tab on its own, without the main window, whose time moves only when a test advances the clock.
// The member order matters: the tab's initialiser uses the clock and the screen, so both are
// declared before it, and the clock outlives the tab.
struct StandaloneTab : test::EditorFixture {
    FakeClock clock;
    ChangingScreen* screen = new ChangingScreen;
    // The screen is handed over in a unique_ptr, so the raw pointer beside it must not be deleted
    // here. The function supplies the frame rate text that the format tab gives in the full
    // program.
    RecordingTab tab{editor, [] { return QStringLiteral("10"); }, nullptr, std::unique_ptr<ScreenAccess>(screen),
                     SoundRecorderFactory{}, &clock};
    StandaloneTab()
    {
        // Editor and tab run on the same fake clock, so one advance moves both.
        editor.setClock(clock);
        tab.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&tab));
    }
    // This body runs before any member is destroyed, so a render still going in the background
    // finishes while the editor, the clock and the tab all exist.
    ~StandaloneTab() { editor.waitForBackgroundRender(); }
};

TEST(RecordingTabClicks, RecordButtonRecordsUntilTheLimitWithPreview)
{
    StandaloneTab t;
    QLineEdit* limit = control<QLineEdit>(&t.tab, "编辑框_录帧数");
    // The box already holds a number; selecting it first makes the typed 3 replace it instead of
    // being added to it.
    limit->selectAll();
    QTest::keyClicks(limit, "3");
    click(control<QCheckBox>(&t.tab, "选择框_录制时预览"));
    click(control<QRadioButton>(&t.tab, "单选框_圈选区域"));
    EXPECT_EQ(t.tab.recorderOptions().target, CaptureTarget::Region);
    // Choosing the full screen again also takes the region choice back, so the recorded frames
    // have the grab's whole size.
    click(control<QRadioButton>(&t.tab, "单选框_全屏"));
    QPushButton* record = control<QPushButton>(&t.tab, "按钮_录制");
    click(record);
    EXPECT_EQ(record->text(), "停止");
    // These 600 ms are more than three frames need: the test that stops by hand has its three
    // after 400. Ending with exactly three elements therefore shows that the limit stopped the
    // recording, and the button's caption returns without a second click.
    t.clock.advance(200 + 100 * 4);
    EXPECT_EQ(record->text(), "录制");
    EXPECT_EQ(t.ui.texts(), std::vector<std::string>{"录制完毕！"});
    EXPECT_EQ(t.editor.document().elementCount(), 3);
    EXPECT_EQ(t.editor.document().canvas, (Canvas{40, 30}));
    EXPECT_EQ(t.view.status[0], "帧数：3");
    QLabel* preview = t.tab.previewWindow();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->windowTitle(), "预览图像");
    EXPECT_TRUE(preview->isVisible());
    // Beside the window the tab is in, never over it.
    EXPECT_FALSE(preview->frameGeometry().intersects(t.tab.frameGeometry()));
    EXPECT_TRUE(t.tab.screen()->availableGeometry().contains(preview->frameGeometry()));
    EXPECT_EQ(preview->pixmap().size(), QSize(40, 30));
}

// "预览图像" opens beside the property window, on the side with room and
// whole on the screen, so it never hides the tab the user records from; a
// picture larger than that room is shown smaller.
TEST_F(RecordingTabTest, ThePreviewOpensBesideThePropertyWindow)
{
    MainWindow& w = start();
    PropertyWindow* props = w.propertyWindow();
    QTabWidget* tabs = props->tabs();
    tabs->setCurrentIndex(3);
    auto* tab = tabs->widget(3)->findChild<RecordingTab*>();
    ASSERT_NE(tab, nullptr);
    ASSERT_FALSE(control<QCheckBox>(tab, "选择框_录制时预览")->isChecked());
    const QRect screen = w.screen()->availableGeometry();
    auto encoded = [](int width, int height) {
        // Height comes before width because cv::Mat takes rows first. The picture is encoded since
        // showPreview() is given image file bytes, not raw pixels.
        std::vector<std::uint8_t> png;
        cv::imencode(".png", cv::Mat(height, width, CV_8UC4, cv::Scalar(10, 200, 30, 255)), png);
        return Bytes(std::move(png));
    };
    struct Case {
        const char* name;
        QRect mainWindow;  // empty: maximised
        QSize picture;
        bool shownWhole;
    };
    const int width = props->frameGeometry().width();
    // The first case leaves a strip left of the main window just 10 pixels wider than the property
    // window. The third asks for a picture as large as the screen, which cannot fit beside
    // anything, so only that one is expected to be shrunk.
    const Case cases[] = {
        {"property window at the screen's left edge", QRect(screen.left() + width + 10, 40, 400, 400), QSize(120, 90),
         true},
        {"main window maximised", QRect(), QSize(120, 90), true},
        {"room on neither side for the whole screen", QRect(screen.left() + 300, 40, 400, 400), screen.size(), false},
        {"a small main window at the screen's left edge", QRect(screen.left(), 40, 400, 400), QSize(200, 150), true},
    };
    for (const Case& c : cases) {
        if (c.mainWindow.isEmpty()) {
            w.showMaximized();
            // The window system applies a new size or state in its own time, so the test waits
            // until it has taken effect. Otherwise the property window would be placed beside the
            // old geometry.
            ASSERT_TRUE(waitFor([&] { return w.isMaximized() && screen.contains(w.frameGeometry()); })) << c.name;
        } else {
            w.showNormal();
            w.setGeometry(c.mainWindow);
            ASSERT_TRUE(waitFor([&] { return w.geometry() == c.mainWindow; })) << c.name;
        }
        // Brought back beside the main window as it now is.
        w.menus().propertyPanel->trigger();
        // The action is a toggle: the first trigger hides the panel and the second shows it, so
        // each case also leaves it visible for the next.
        w.menus().propertyPanel->trigger();
        ASSERT_TRUE(waitFor([&] { return props->isVisible(); })) << c.name;

        // The preview is fed directly, so its placement is tested without running a recording.
        tab->showPreview(encoded(c.picture.width(), c.picture.height()));
        QLabel* preview = tab->previewWindow();
        ASSERT_NE(preview, nullptr) << c.name;
        ASSERT_TRUE(preview->isVisible()) << c.name;
        // Frame geometry includes the title bar and borders, so an overlap of the decorations
        // alone would count too.
        const QRect got = preview->frameGeometry();
        const QRect property = props->frameGeometry();
        EXPECT_FALSE(got.intersects(property))
            << c.name << ": preview at " << got.x() << "," << got.y() << " " << got.width() << "x" << got.height()
            << ", property window at " << property.x() << "," << property.y() << " " << property.width() << "x"
            << property.height();
        EXPECT_TRUE(screen.contains(got)) << c.name;
        const QSize shown = preview->pixmap().size();
        if (c.shownWhole) {
            EXPECT_EQ(shown, c.picture) << c.name;
        } else {
            // The ratio is compared with a small tolerance because both sides are rounded to whole
            // pixels: 1920 x 1080 is 1.778, while a reduction to 500 x 281 is 1.779.
            EXPECT_LT(shown.width(), c.picture.width()) << c.name;
            // Smaller, in proportion.
            EXPECT_NEAR(double(shown.width()) / shown.height(), double(c.picture.width()) / c.picture.height(), 0.02)
                << c.name;
        }
    }
}

TEST(RecordingTabClicks, StopButtonEndsTheRecordingAsOneStep)
{
    StandaloneTab t;
    QPushButton* record = control<QPushButton>(&t.tab, "按钮_录制");
    const int steps = t.editor.history().undoSteps();
    click(record);
    t.clock.advance(400);
    // The same button starts and stops. The frames taken so far stay in the document and together
    // make a single undo step.
    click(record);
    EXPECT_EQ(record->text(), "录制");
    EXPECT_EQ(t.editor.document().elementCount(), 3);
    EXPECT_EQ(t.editor.history().undoSteps(), steps + 1);
    // Another second of fake time adds no element, so the stopped recording has left no timer
    // behind that still grabs.
    t.clock.advance(1000);
    EXPECT_EQ(t.editor.document().elementCount(), 3);
}

TEST(RecordingTabClicks, PickerShowsThePromptAndASecondClickStopsIt)
{
    StandaloneTab t;
    QPushButton* pick = control<QPushButton>(&t.tab, "按钮22");
    click(pick);
    EXPECT_EQ(t.view.status[1], "请点击要录制的窗口的标题");
    EXPECT_TRUE(t.tab.recorder().picking());
    // The title under the pointer is looked up on a timer, so the clock has to move before it
    // appears. The scripted screen gives the same title for any window, even for 0.
    t.clock.advance(200);
    EXPECT_EQ(t.view.status[2], "桌面");
    click(pick);
    EXPECT_FALSE(t.tab.recorder().picking());
    // Stopping without having picked leaves 0, the value for no window.
    EXPECT_EQ(t.tab.recorder().state().pickedWindow, 0u);
}

TEST(RecordingTabClicks, CameraButtonsFollowTheCamera)
{
    test::TempDir videoDir;
    const std::string video = videoDir.file("camera.avi");
    // A short test video takes the place of a camera. Its picture changes from frame to frame,
    // which the comparison of the image bytes below depends on.
    const ProcessOutcome made = runProcess(findProgram("ffmpeg"),
                                           {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10",
                                            "-frames:v", "5", "-c:v", "mpeg4", video},
                                           60000);
    ASSERT_TRUE(made.succeeded()) << made.output;
    // The variable has to be set before the camera is opened and is removed straight after the
    // click, so that it does not reach later tests in the same process.
    setenv("TPHCQ_CAMERA", video.c_str(), 1);
    StandaloneTab t;
    QPushButton* open = control<QPushButton>(&t.tab, "按钮_打开摄像头");
    QPushButton* pause = control<QPushButton>(&t.tab, "按钮_暂停摄像头");
    QPushButton* close = control<QPushButton>(&t.tab, "按钮_关闭摄像头");
    click(open);
    unsetenv("TPHCQ_CAMERA");
    ASSERT_TRUE(t.ui.messages.empty());
    EXPECT_FALSE(open->isEnabled());
    EXPECT_TRUE(pause->isEnabled());
    EXPECT_TRUE(close->isEnabled());
    ASSERT_EQ(t.editor.document().elementCount(), 1);
    // The first picture is kept before the clock moves. The refresh interval box starts at 50, so
    // advancing 50 ms brings the next frame into the same element.
    const Bytes first = t.editor.document().element(1).images.front().bytes;
    t.clock.advance(50);
    EXPECT_FALSE(t.editor.document().element(1).images.front().bytes == first);
    click(pause);
    EXPECT_EQ(pause->text(), "继续");
    click(pause);
    EXPECT_EQ(pause->text(), "暂停");
    // "自动刷新" unticked: the timer stops.
    click(control<QCheckBox>(&t.tab, "选择框_自动刷新"));
    EXPECT_FALSE(t.tab.camera().refreshing());
    click(close);
    EXPECT_TRUE(open->isEnabled());
    EXPECT_FALSE(pause->isEnabled());
    EXPECT_FALSE(close->isEnabled());
    // The live picture was an element of the document only while the camera was open; closing
    // takes it out again.
    EXPECT_EQ(t.editor.document().elementCount(), 0);
}

}  // namespace
}  // namespace tphcq
