/*
 * Drives the dialog that the addPictures menu action opens, using simulated mouse clicks and typed
 * keys, then checks what it leaves in the document. A test that needs pictures first queues the
 * file chooser's answer. The work on the dialog is handed to whenModal before the action is
 * triggered, since the trigger is what brings the dialog up. Once the trigger returns, a local
 * flag tells whether that work ran, and the editor's document shows the result.
 */
#include "import/widgets/new_element_window.h"

#include "widget_support.h"


using namespace tphcq;
using namespace tphcq::test;

namespace {

class NewElementWindowTest : public WindowTest {
protected:
    // Three pictures of different colours, and the chooser's answer naming
    // all of them.
    std::string threePictures()
    {
        // The sizes match and only the colours differ, so the files hold different bytes and a
        // test can tell by content which picture an element received.
        const std::string a = writePicture(dir.file("a.png"), solidPicture(20, 10, cv::Scalar(0, 0, 255, 255)));
        const std::string b = writePicture(dir.file("b.png"), solidPicture(20, 10, cv::Scalar(0, 255, 0, 255)));
        const std::string c = writePicture(dir.file("c.png"), solidPicture(20, 10, cv::Scalar(255, 0, 0, 255)));
        return a + ";" + b + ";" + c;
    }

    // The point is in viewport coordinates, so clicks that use it go to listView()->viewport().
    // Rows count from 0 and must exist.
    static QPoint rowCentre(NewElementWindow* w, int row)
    {
        return w->listView()->visualItemRect(w->listView()->topLevelItem(row)).center();
    }

    // Reads column 2, the file name, from top to bottom; column 0 holds the row number and column
    // 1 the delay.
    static QStringList names(NewElementWindow* w)
    {
        QStringList n;
        for (int i = 0; i < w->listView()->topLevelItemCount(); ++i) n << w->listView()->topLevelItem(i)->text(2);
        return n;
    }
};

TEST_F(NewElementWindowTest, PicturesAreCollectedReorderedAndMadeIntoOneElementEach)
{
    MainWindow& w = start();
    ui.chooserAnswers.push_back(threePictures());
    // Set as the handler's last step: an ASSERT inside the lambda leaves only the lambda, so the
    // flag carries that failure out to the test.
    bool checked = false;
    whenModal<NewElementWindow>([&](NewElementWindow* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("新建动画元素"));
        // The delay box starts at the frame duration.
        EXPECT_TRUE(d->delayBox()->currentText().startsWith("333.333")) << d->delayBox()->currentText().toStdString();
        QTest::mouseClick(d->addButton(), Qt::LeftButton);
        ASSERT_EQ(names(d), (QStringList{"a.png", "b.png", "c.png"}));
        EXPECT_FALSE(d->preview()->pixmap().isNull());

        // The context menu is what a right click shows.
        QTest::mouseClick(d->listView()->viewport(), Qt::LeftButton, {}, rowCentre(d, 2));
        QAction* up = d->editMenu()->actions()[0];
        EXPECT_EQ(up->text(), QStringLiteral("上移"));
        up->trigger();
        EXPECT_EQ(names(d), (QStringList{"a.png", "c.png", "b.png"}));
        EXPECT_EQ(d->listView()->topLevelItem(0)->text(0), QStringLiteral("1"));
        // The moved picture stays current in its new row, so the Ctrl click below adds row 0 to a
        // selection that already holds c.png.
        EXPECT_EQ(d->listView()->currentItem(), d->listView()->topLevelItem(1));

        // A delay typed while two rows are selected goes into both.
        QTest::mouseClick(d->listView()->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(d, 0));
        // Selecting everything makes the typed digits replace the starting delay instead of
        // joining it.
        d->delayBox()->lineEdit()->selectAll();
        QTest::keyClicks(d->delayBox()->lineEdit(), "1000");
        EXPECT_EQ(d->listView()->topLevelItem(0)->text(1), QStringLiteral("1000"));
        EXPECT_EQ(d->listView()->topLevelItem(1)->text(1), QStringLiteral("1000"));
        // b.png was not selected and keeps the starting delay, 1000 / 3 ms.
        EXPECT_EQ(d->listView()->topLevelItem(2)->text(1), QStringLiteral("333.3333"));

        QTest::mouseClick(d->okButton(), Qt::LeftButton);
        checked = true;
    });
    w.menus().addPictures->trigger();
    ASSERT_TRUE(checked);

    const Document& doc = editor().document();
    // Elements count from 1 in list order: 1 is a.png, 2 is c.png, 3 is b.png.
    ASSERT_EQ(doc.elementCount(), 3);
    // a and c last three frames each (1000 ms at 3 per second); b one.
    EXPECT_EQ(doc.element(1).firstFrame, 1);
    EXPECT_EQ(doc.element(1).lastFrame, 3);
    // Each element starts one frame after the one before it, so c.png covers frames 2 to 4 and
    // b.png only frame 3.
    EXPECT_EQ(doc.element(2).lastFrame, 4);
    EXPECT_EQ(doc.element(3).firstFrame, 3);
    EXPECT_EQ(doc.element(3).lastFrame, 3);
    EXPECT_EQ(doc.element(2).images.front().bytes.vector(), fileBytes(dir.file("c.png")));
    EXPECT_GE(doc.frameCount(), 4);
    EXPECT_TRUE(w.menus().undo->isEnabled());
}

TEST_F(NewElementWindowTest, DeletingRowsAndMakingASequenceElement)
{
    MainWindow& w = start();
    ui.chooserAnswers.push_back(threePictures());
    bool checked = false;
    whenModal<NewElementWindow>([&](NewElementWindow* d) {
        QTest::mouseClick(d->addButton(), Qt::LeftButton);
        QTest::mouseClick(d->listView()->viewport(), Qt::LeftButton, {}, rowCentre(d, 1));
        d->editMenu()->actions()[2]->trigger();  // "删除"
        EXPECT_EQ(names(d), (QStringList{"a.png", "c.png"}));
        // The row that moved up into the deleted place becomes current: c.png, now at index 1.
        EXPECT_EQ(d->listView()->currentItem(), d->listView()->topLevelItem(1));
        EXPECT_EQ(d->pictures().size(), 2);

        // On the indicator: a check box takes clicks on its box and text only.
        QTest::mouseClick(d->sequenceBox(), Qt::LeftButton, {}, QPoint(8, d->sequenceBox()->height() / 2));
        QAbstractButton* fit = d->scaleButton(ScaleMode::FitPictures);
        QTest::mouseClick(fit, Qt::LeftButton, {}, QPoint(8, fit->height() / 2));
        EXPECT_TRUE(d->sequenceBox()->isChecked());
        EXPECT_TRUE(fit->isChecked());
        QTest::mouseClick(d->okButton(), Qt::LeftButton);
        checked = true;
    });
    w.menus().addPictures->trigger();
    ASSERT_TRUE(checked);

    const Document& doc = editor().document();
    // With the sequence box ticked, the two remaining pictures share one element instead of
    // getting one each.
    ASSERT_EQ(doc.elementCount(), 1);
    EXPECT_EQ(doc.element(1).isSequence, 1);
    EXPECT_EQ(doc.element(1).images.size(), 2u);
    // Fitting to the pictures gives the canvas their common size, 20 by 10.
    EXPECT_EQ(doc.canvas, (Canvas{20, 10}));
}

TEST_F(NewElementWindowTest, AnEmptyListIsRefusedAndTheDialogStays)
{
    MainWindow& w = start();
    bool stillOpen = false;
    whenModal<NewElementWindow>([&](NewElementWindow* d) {
        QTest::mouseClick(d->okButton(), Qt::LeftButton);
        // Read before reject(), which hides the dialog whatever the OK button did.
        stillOpen = d->isVisible();
        d->reject();
    });
    w.menus().addPictures->trigger();
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(ui.shown("没有添加图片"));
    EXPECT_EQ(editor().document().elementCount(), 0);
}

}  // namespace
