// The region overlay driven with real mouse and key events over a frozen
// test picture: what it shows while a rectangle is drawn, what it returns,
// and what it leaves on the clipboard.
#include "capture/widgets/region_select_window.h"
#include "capture/widgets/region_size_window.h"
#include "widget_support.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <functional>

namespace tphcq::test {
namespace {

constexpr int kW = 320;
constexpr int kH = 240;
const QRgb kRed = fromColorRef(255);
const QRgb kBlack = fromColorRef(0);
const QRgb kGreen = fromColorRef(65280);

// Every pixel tells where it is, so a copied part shows where it came from.
QImage testScreen()
{
    QImage picture(kW, kH, QImage::Format_RGB32);
    // Pixel (40,30) gets red 40, green 30 and blue (280 + 90) % 256 = 114. Rows stay below 256, so
    // green is the row itself; red and blue both repeat after 256 columns.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) picture.setPixel(x, y, qRgb(x % 256, y, (x * 7 + y * 3) % 256));
    return picture;
}

// The first move puts the pointer at the start with no button held, and the midpoint gives the
// overlay an intermediate move, as a real drag would: from (20,20) to (80,60) it passes (50,40).
// The release at the end point fixes the rectangle.
void drag(QWidget* w, QPoint from, QPoint to)
{
    QTest::mouseMove(w, from);
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    QTest::mouseMove(w, (from + to) / 2);
    QTest::mouseMove(w, to);
    QTest::mouseRelease(w, Qt::LeftButton, {}, to);
}

// A double-click reaches a widget as press, release, double-click, release. The whole sequence is
// sent, so the overlay also has to cope with the single click that comes first, and no button
// stays held for the events that follow.
void doubleClick(QWidget* w, QPoint at)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
    QTest::mouseDClick(w, Qt::LeftButton, {}, at);
    QTest::mouseRelease(w, Qt::LeftButton, {}, at);
}

class RegionOverlayTest : public ::testing::Test {
protected:
    QImage screen = testScreen();
    // Set from inside the modal loop. Without it a test whose overlay never appeared could pass
    // quietly, because the checks in `drive` would not have run.
    bool driven = false;

    // Runs the overlay modally; `drive` acts on it from inside its loop.
    RegionOverlayResult run(std::function<void(RegionSelectWindow*)> drive)
    {
        // Must be registered before runRegionOverlay, which gives control back only when the
        // overlay has closed. An ASSERT that fails inside `drive` leaves only `drive`, so the
        // visibility check after it still runs and ends the loop.
        whenModal<RegionSelectWindow>([this, drive](RegionSelectWindow* overlay) {
            driven = true;
            drive(overlay);
            // A test that left the overlay open must not hang the run.
            if (overlay->isVisible()) overlay->reject();
        });
        const RegionOverlayResult result = runRegionOverlay(screen, kRed, kBlack, kGreen);
        EXPECT_TRUE(driven) << "the overlay never showed";
        return result;
    }
};

TEST(RegionOverlayColours, ColorRefBytesAreBlueGreenRed)
{
    EXPECT_EQ(fromColorRef(255), qRgb(255, 0, 0));
    EXPECT_EQ(fromColorRef(65280), qRgb(0, 255, 0));
    // Three different bytes fix the whole order: the lowest, 0x56, is red, then 0x34 green and
    // 0x12 blue.
    EXPECT_EQ(fromColorRef(0x00123456), qRgb(0x56, 0x34, 0x12));
}

TEST_F(RegionOverlayTest, DrawingShowsTheInfoBoxAndADoubleClickTakesTheRectangle)
{
    QGuiApplication::clipboard()->clear();
    const RegionOverlayResult result = run([&](RegionSelectWindow* overlay) {
        EXPECT_EQ(overlay->size(), QSize(kW, kH)) << "the overlay covers the whole picture";
        EXPECT_TRUE(overlay->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_TRUE(overlay->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(overlay->isModal());

        // The drag runs up and left, so the pressed point ends as the bottom-right corner. The
        // info box still names the top-left one, and the size counts both ends: 100 - 40 + 1 = 61
        // by 100 - 30 + 1 = 71.
        QTest::mouseMove(overlay, {100, 100});
        QTest::mousePress(overlay, Qt::LeftButton, {}, {100, 100});
        QTest::mouseMove(overlay, {70, 60});
        QTest::mouseMove(overlay, {40, 30});
        EXPECT_EQ(overlay->infoTexts(),
                  QStringList({"顶点位置", "(40,30)", "矩形大小", "(61,71)", "光标坐标", "(40,30)"}));
        EXPECT_EQ(overlay->infoBoxOrigin(), QPoint(48, 38));
        EXPECT_EQ(overlay->helpTexts().mid(1), QStringList({"·松开鼠标左键确定截取范围", "·按'ESC'键退出"}));

        // What the overlay paints: the frozen picture, the red frame with its
        // handles, and the black frame of the info box with green text.
        const QImage shown = overlay->grab().toImage();
        EXPECT_EQ(shown.pixel(70, 30), kRed) << "top edge";
        EXPECT_EQ(shown.pixel(40, 70), kRed) << "left edge";
        EXPECT_EQ(shown.pixel(72, 32), kRed) << "bottom-right of the top handle at x (40 + 100) / 2";
        // (42,95) misses everything drawn: x lies between the frame at 40 and the info box frame
        // at 45, y between the left handle around (30 + 100) / 2 = 65 and the corner handle around
        // 100.
        EXPECT_EQ(shown.pixel(42, 95), screen.pixel(42, 95)) << "inside stays the screen";
        EXPECT_EQ(shown.pixel(45, 80), kBlack) << "info box frame, left column at 48 - 3";
        EXPECT_EQ(shown.pixel(102, 112), kBlack) << "info box frame, last pixel at (48 + 54, 38 + 74)";
        EXPECT_EQ(shown.pixel(103, 112), screen.pixel(103, 112)) << "the frame's right edge is exclusive";
        int green = 0;
        for (int y = 38; y < 110; ++y)
            for (int x = 48; x < 100; ++x) green += shown.pixel(x, y) == kGreen;
        EXPECT_GT(green, 20) << "the info texts are green";

        QTest::mouseRelease(overlay, Qt::LeftButton, {}, {40, 30});
        EXPECT_TRUE(overlay->selector().selection().hasSelection);
        EXPECT_TRUE(overlay->infoTexts().isEmpty()) << "the info box shows only while the button is held";
        const QImage fixed = overlay->composed();
        EXPECT_EQ(fixed.pixel(45, 80), screen.pixel(45, 80)) << "no info box";
        EXPECT_EQ(fixed.pixel(100, 100), kRed) << "bottom-right corner";
        EXPECT_EQ(fixed.pixel(102, 102), kRed) << "corner of the bottom-right handle";
        EXPECT_EQ(fixed.pixel(103, 103), screen.pixel(103, 103)) << "just outside the handle";
        EXPECT_EQ(fixed.pixel(80, 90), screen.pixel(80, 90)) << "inside";

        // The click must not start a new rectangle either: the next double-click at (70,60) still
        // accepts the old one, whose corners are checked after the loop.
        doubleClick(overlay, {10, 10});
        EXPECT_TRUE(overlay->isVisible()) << "a double-click outside the rectangle does nothing";
        doubleClick(overlay, {70, 60});
        EXPECT_FALSE(overlay->isVisible());
    });
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(QRect(QPoint(result.left, result.top), QPoint(result.right, result.bottom)),
              QRect(QPoint(40, 30), QPoint(100, 100)));
    const QImage copied = QGuiApplication::clipboard()->image();
    // Fatal, because the pixel reads below need an image of this size. Copied pixel (x,y) is
    // screen pixel (x + 40, y + 30), so (13,29) comes from (53,59). The corners lie under the red
    // frame on the overlay yet come out in the picture's own colours: the frame is not copied.
    ASSERT_EQ(copied.size(), QSize(61, 71));
    EXPECT_EQ(copied.pixel(0, 0), screen.pixel(40, 30));
    EXPECT_EQ(copied.pixel(60, 70), screen.pixel(100, 100));
    EXPECT_EQ(copied.pixel(13, 29), screen.pixel(53, 59));
}

TEST_F(RegionOverlayTest, ArrowsAndEnterTakeTheRectangleClampedToTheScreen)
{
    const RegionOverlayResult result = run([&](RegionSelectWindow* overlay) {
        drag(overlay, {300, 200}, {319, 239});
        QTest::keyClick(overlay, Qt::Key_Right);
        QTest::keyClick(overlay, Qt::Key_Right);
        QTest::keyClick(overlay, Qt::Key_Down);
        QTest::keyClick(overlay, Qt::Key_Left);
        const RegionRect r = overlay->selector().selection().selectionRect;
        // Two steps right, one left and one down turn {300,200,319,239} into {301,201,320,240}.
        // The arrows move the whole rectangle and do not stop at the edge; had the second step
        // right been refused, the step left would have ended at 300.
        EXPECT_EQ(r, (RegionRect{301, 201, 320, 240}));
        EXPECT_EQ(overlay->composed().pixel(301, 220), kRed) << "the frame moved with the keys";
        QTest::keyClick(overlay, Qt::Key_Return);
    });
    EXPECT_TRUE(result.accepted);
    // Clipping comes with acceptance, not before: right 320 becomes 319 and bottom 240 becomes
    // 239, while left and top stay. The copy is then 319 - 301 + 1 = 19 by 239 - 201 + 1 = 39.
    EXPECT_EQ(QRect(QPoint(result.left, result.top), QPoint(result.right, result.bottom)),
              QRect(QPoint(301, 201), QPoint(319, 239)));
    const QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_EQ(copied.size(), QSize(19, 39));
    EXPECT_EQ(copied.pixel(18, 38), screen.pixel(319, 239));
}

TEST_F(RegionOverlayTest, RightClickDuringTheFirstDragCancelsAndStaysOpen)
{
    const RegionOverlayResult result = run([&](RegionSelectWindow* overlay) {
        QTest::mouseMove(overlay, {50, 50});
        QTest::mousePress(overlay, Qt::LeftButton, {}, {50, 50});
        QTest::mouseMove(overlay, {120, 90});
        // The left button is still down here. The right press drops the rectangle but keeps the
        // window, and the move and left release that follow belong to the cancelled drag, so they
        // must not draw a new one.
        QTest::mousePress(overlay, Qt::RightButton, {}, {120, 90});
        QTest::mouseRelease(overlay, Qt::RightButton, {}, {120, 90});
        EXPECT_TRUE(overlay->isVisible());
        QTest::mouseMove(overlay, {130, 95});
        QTest::mouseRelease(overlay, Qt::LeftButton, {}, {130, 95});
        EXPECT_TRUE(overlay->isVisible());
        const RegionSelection& state = overlay->selector().selection();
        EXPECT_FALSE(state.hasSelection);
        EXPECT_FALSE(state.buttonHeld);
        EXPECT_FALSE(state.dragCancelled);
        EXPECT_EQ(overlay->helpTexts().mid(1),
                  QStringList({"·按下鼠标左键不放选择截取范围", "·按'ESC'键或鼠标右键退出",
                               "·按'空格键'手动输入圈选大小"}));
        const QImage shown = overlay->composed();
        EXPECT_EQ(shown.pixel(50, 50), screen.pixel(50, 50)) << "no frame is left";
        EXPECT_EQ(shown.pixel(0, 0), screen.pixel(0, 0)) << "nor a handle of the cleared corner";
        // The initial state again: a right click now closes.
        QTest::mouseClick(overlay, Qt::RightButton, {}, {60, 60});
        EXPECT_FALSE(overlay->isVisible());
    });
    EXPECT_FALSE(result.accepted);
}

TEST_F(RegionOverlayTest, EscapeClearsThenCloses)
{
    const RegionOverlayResult result = run([&](RegionSelectWindow* overlay) {
        drag(overlay, {20, 20}, {80, 60});
        QTest::keyClick(overlay, Qt::Key_Escape);
        EXPECT_TRUE(overlay->isVisible());
        EXPECT_FALSE(overlay->selector().selection().hasSelection);
        // (50,20) lies on the top edge at its middle handle, (20 + 80) / 2, so a leftover of
        // either would show here.
        EXPECT_EQ(overlay->composed().pixel(50, 20), screen.pixel(50, 20));
        QTest::keyClick(overlay, Qt::Key_Escape);
        EXPECT_FALSE(overlay->isVisible());
    });
    EXPECT_FALSE(result.accepted);
}

TEST_F(RegionOverlayTest, ACloseRequestClearsARectangleFirst)
{
    const RegionOverlayResult result = run([&](RegionSelectWindow* overlay) {
        drag(overlay, {20, 20}, {80, 60});
        // close() returns false when the window refuses the close event. The first request is
        // spent on clearing the rectangle, as the first Escape is; the second finds none and
        // closes without accepting.
        EXPECT_FALSE(overlay->close()) << "refused while a rectangle is drawn";
        EXPECT_TRUE(overlay->isVisible());
        EXPECT_FALSE(overlay->selector().selection().hasSelection);
        EXPECT_TRUE(overlay->close());
        EXPECT_FALSE(overlay->isVisible());
    });
    EXPECT_FALSE(result.accepted);
}

TEST_F(RegionOverlayTest, PointerShapesFollowTheZones)
{
    run([&](RegionSelectWindow* overlay) {
        EXPECT_EQ(overlay->cursor().shape(), Qt::BitmapCursor);
        EXPECT_EQ(overlay->cursor().pixmap().size(), QSize(32, 32));
        drag(overlay, {20, 20}, {120, 100});
        // The rectangle spans (20,20) to (120,100). The points take in the four corners, the
        // middles (70,20) and (20,60), plain stretches of edge such as (120,40) and (50,100), the
        // inside, and (200,200) outside, where the overlay's own pointer returns.
        const std::vector<std::pair<QPoint, Qt::CursorShape>> cases = {
            {{120, 100}, Qt::SizeFDiagCursor}, {{20, 20}, Qt::SizeFDiagCursor}, {{70, 20}, Qt::SizeVerCursor},
            {{120, 20}, Qt::SizeBDiagCursor},  {{20, 60}, Qt::SizeHorCursor},   {{120, 40}, Qt::SizeHorCursor},
            {{20, 100}, Qt::SizeBDiagCursor},  {{50, 100}, Qt::SizeVerCursor},  {{60, 60}, Qt::SizeAllCursor},
            {{200, 200}, Qt::BitmapCursor},
        };
        for (const auto& [at, shape] : cases) {
            QTest::mouseMove(overlay, at);
            EXPECT_EQ(overlay->cursor().shape(), shape) << at.x() << "," << at.y();
        }
        // Grabbing the left edge and dragging it moves only that side.
        QTest::mousePress(overlay, Qt::LeftButton, {}, {20, 60});
        // The pointer also goes down by 10, but a side edge follows x alone: left goes from 20 to
        // 10, while top and bottom keep 20 and 100.
        QTest::mouseMove(overlay, {10, 70});
        QTest::mouseRelease(overlay, Qt::LeftButton, {}, {10, 70});
        EXPECT_EQ(overlay->selector().selection().selectionRect, (RegionRect{10, 20, 120, 100}));
    });
}

TEST_F(RegionOverlayTest, SpaceAsksForTheSizeAndOkAppliesIt)
{
    const RegionOverlayResult result = run([&](RegionSelectWindow* overlay) {
        drag(overlay, {30, 40}, {60, 70});
        bool asked = false;
        // Registered before the key is sent, because the size window runs its own modal loop
        // inside the overlay's and the key click returns only once that has ended. `asked` then
        // proves that the window came up.
        whenModal<RegionSizeWindow>([&](RegionSizeWindow* sizeWindow) {
            asked = true;
            EXPECT_EQ(sizeWindow, overlay->sizeWindow());
            EXPECT_EQ(sizeWindow->windowTitle(), "手动设置圈选大小");
            EXPECT_EQ(sizeWindow->size(), QSize(201, 124));
            // Read from the native window, whose flags the window system goes by. An overlay that
            // stayed on top could cover the size window, so the flag is off while that one is open
            // and back on afterwards.
            EXPECT_FALSE(overlay->windowHandle()->flags() & Qt::WindowStaysOnTopHint)
                << "the overlay steps back while the size window is up";
            auto* label = sizeWindow->findChild<QLabel*>();
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), "大小：宽        高");
            auto* width = sizeWindow->findChild<QLineEdit*>("编辑框_宽");
            auto* height = sizeWindow->findChild<QLineEdit*>("编辑框_高");
            ASSERT_TRUE(width && height);
            EXPECT_TRUE(width->text().isEmpty());
            EXPECT_TRUE(height->text().isEmpty());
            EXPECT_LE(width->geometry().right(), height->geometry().left()) << "the boxes do not overlap";
            QTest::mouseClick(width, Qt::LeftButton);
            QTest::keyClicks(width, "200");
            QTest::mouseClick(height, Qt::LeftButton);
            QTest::keyClicks(height, "150");
            QTest::mouseClick(sizeWindow->okButton(), Qt::LeftButton);
        });
        QTest::keyClick(overlay, Qt::Key_Space);
        EXPECT_TRUE(asked);
        EXPECT_TRUE(overlay->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
        // The top-left corner stays and the size counts both ends: 30 + 200 - 1 = 229 and 40 + 150
        // - 1 = 189.
        EXPECT_EQ(overlay->selector().selection().selectionRect, (RegionRect{30, 40, 229, 189}));
        EXPECT_TRUE(overlay->selector().selection().hasSelection);

        // Closed without "确定": nothing changes.
        whenModal<RegionSizeWindow>([&](RegionSizeWindow* sizeWindow) {
            // A width is typed before the window is dismissed, so the unchanged rectangle shows
            // that typing alone applies nothing.
            QTest::keyClicks(sizeWindow->widthBox(), "5");
            sizeWindow->reject();
        });
        QTest::keyClick(overlay, Qt::Key_Space);
        EXPECT_EQ(overlay->selector().selection().selectionRect, (RegionRect{30, 40, 229, 189}));
        doubleClick(overlay, {100, 100});
    });
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(QRect(QPoint(result.left, result.top), QPoint(result.right, result.bottom)),
              QRect(QPoint(30, 40), QPoint(229, 189)));
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(200, 150));
}

TEST_F(RegionOverlayTest, HelpPanelSlidesDownShowsThePixelAndDodgesTheMouse)
{
    run([&](RegionSelectWindow* overlay) {
        QWidget* panel = overlay->helpPanel();
        EXPECT_EQ(panel->objectName(), "图片框_帮助信息");
        EXPECT_EQ(panel->size(), QSize(172, 146));
        // The final place can be read only after the slide has ended; until then y is still
        // changing.
        EXPECT_TRUE(waitFor([&] { return !overlay->panelSliding(); }));
        EXPECT_EQ(panel->y(), 10);
        EXPECT_EQ(panel->x(), kW - 172 - 8);

        QTest::mouseMove(overlay, {5, 200});
        const QRgb under = screen.pixel(5, 200);
        // Pixel (5,200) is red 5, green 200 and blue (35 + 600) % 256 = 123. The field width of 3
        // pads the red with two spaces. value(0) yields an empty string for an empty list, so a
        // missing line fails the comparison and does not stop the run.
        EXPECT_EQ(overlay->helpTexts().value(0),
                  QString("·当前像素RGB(%1,%2,%3)")
                      .arg(qRed(under), 3)
                      .arg(qGreen(under), 3)
                      .arg(qBlue(under), 3));

        // Over the panel on the right half: it jumps to the left edge.
        QTest::mouseMove(overlay, {250, 50});
        // At rest the panel covers x 140 to 311 and y 10 to 155, so (250,50) is on it. After the
        // jump it covers x 8 to 179, which puts (100,50) on it again and triggers the way back.
        EXPECT_EQ(panel->x(), 8);
        // Over it again, now on the left half: back to the right.
        QTest::mouseMove(overlay, {100, 50});
        EXPECT_EQ(panel->x(), kW - 172 - 8);
        EXPECT_EQ(panel->y(), 10);

        // The panel's picture with white text over it.
        const QImage shown = panel->grab().toImage();
        auto isLight = [](QRgb p) { return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200; };
        int light = 0;
        // Light pixels are counted against a loose limit because glyph shapes and smoothing vary
        // with the font.
        for (int y = 30; y < 42; ++y)
            for (int x = 5; x < 167; ++x) light += isLight(shown.pixel(x, y));
        EXPECT_GT(light, 30) << "white text on the first line";
        EXPECT_LT(qGray(shown.pixel(20, 130)), 80) << "a dark background";
    });
}

}  // namespace
}  // namespace tphcq::test
