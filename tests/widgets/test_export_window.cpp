// The export window on a real editor: formats, the sound box, the GIF
// options, saving through the real encoders, and cancel while an encoder
// waits for its frames.
#include "widget_support.h"

#include "export/widgets/export_window.h"
#include "platform/files.h"

#include <QLabel>

#include <filesystem>

#include <sys/stat.h>

namespace tphcq::test {
namespace {

namespace fs = std::filesystem;

// Drives the export window as a user would, on a small real document. The fixture starts the
// editor, gives it three yellow frames and opens a window bound to choices that outlive it. A test
// queues its answers in ui before it clicks save, because the click sets off the dialogs that use
// them, then waits on finished() and looks at the files, the dialogs shown and the widgets. The
// naming functions are tested on plain strings without a window, and the cancel test swaps the
// encoder for a script that never ends.
class ExportWindowTest : public WindowTest {
protected:
    std::unique_ptr<ExportWindow> open()
    {
        start();
        editor().change("帧", [](Document& d) {
            d.canvas = {40, 30};
            // The low byte is red and the high byte blue: 0x00FFFF has blue 00, green FF and red
            // FF, which is yellow. The GIF test reads this colour back from the first picture.
            d.backgroundColour = 0x00FFFF;
            // Three frames with default attributes; the GIF test expects three pictures in the
            // file.
            d.frames.assign(3, FrameAttributes{});
        });
        auto w = std::make_unique<ExportWindow>(editor(), choices);
        w->show();
        return w;
    }
    // Belongs to the fixture and not to the window, so a second window in the same test opens with
    // what the first one left here.
    ExportChoices choices;
    // There is no job before the first save, hence the null check. The job's own end is not
    // enough: the window still asks its question and resets itself, and the save button is enabled
    // again only when it is ready for another export.
    bool finished(const ExportWindow& w) { return w.job() && w.job()->finished() && w.saveButton()->isEnabled(); }
    static long long modified(const std::string& path)
    {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return -1;
        return st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    }
};

TEST_F(ExportWindowTest, GifHasNoSoundAndTheOtherFormatsMay)
{
    auto w = open();
    EXPECT_EQ(w->windowTitle().toStdString(), "生成动画");
    EXPECT_TRUE(w->formatButton(ExportFormat::Gif)->isChecked());
    EXPECT_FALSE(w->soundBox()->isEnabled());
    w->formatButton(ExportFormat::Mp4)->click();
    EXPECT_TRUE(w->soundBox()->isEnabled());
    // Going back to GIF shows that the box follows each change of format and not just the state at
    // opening.
    w->formatButton(ExportFormat::Gif)->click();
    EXPECT_FALSE(w->soundBox()->isEnabled());
    // The animated pictures after the five formats, without sound either.
    const std::vector<std::pair<ExportFormat, std::string>> captions = {
        {ExportFormat::Gif, "GIF格式"}, {ExportFormat::Swf, "SWF格式"},   {ExportFormat::Avi, "AVI格式"},
        {ExportFormat::Mp4, "MP4格式"}, {ExportFormat::Exe, "EXE格式"},   {ExportFormat::Webp, "WEBP格式"},
        {ExportFormat::Apng, "APNG格式"}};
    // findChildren lists direct children in the order they were added to the parent, so this also
    // checks the order of the buttons.
    const QList<QRadioButton*> order = w->formatButton(ExportFormat::Gif)->parentWidget()->findChildren<QRadioButton*>();
    // Fatal on a mismatch, since the loop below indexes order by the positions in captions.
    ASSERT_EQ(order.size(), static_cast<qsizetype>(captions.size()));
    for (std::size_t i = 0; i < captions.size(); ++i) {
        QRadioButton* b = w->formatButton(captions[i].first);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text().toStdString(), captions[i].second);
        EXPECT_EQ(order[static_cast<qsizetype>(i)], b) << "in the group's order";
        b->click();
        EXPECT_EQ(w->soundBox()->isEnabled(), captions[i].first != ExportFormat::Gif &&
                                                  captions[i].first != ExportFormat::Webp &&
                                                  captions[i].first != ExportFormat::Apng)
            << captions[i].second;
    }
    EXPECT_EQ(w->saveButton()->text().toStdString(), "保存(&S)");
    EXPECT_EQ(w->cancelButton()->text().toStdString(), "取消(&Q)");
}

TEST_F(ExportWindowTest, GifOptionsShowForGifOnlyAndStartAtTheirDefaults)
{
    auto w = open();
    EXPECT_EQ(w->gifGroup()->title().toStdString(), "GIF选项");
    // isVisible() is true only when the parents are shown too, so these checks depend on open()
    // having called show().
    EXPECT_TRUE(w->gifGroup()->isVisible());
    w->formatButton(ExportFormat::Webp)->click();
    EXPECT_FALSE(w->gifGroup()->isVisible());
    w->formatButton(ExportFormat::Gif)->click();
    EXPECT_TRUE(w->gifGroup()->isVisible());
    const GifOptions defaults = w->gifOptions();
    EXPECT_EQ(defaults.colours, 256);
    EXPECT_TRUE(defaults.dither);
    EXPECT_EQ(defaults.plays, 0);
    EXPECT_EQ(defaults.maxMegabytes, 0);
    // Both boxes start disabled, matching the zeros above: no count of plays and no size limit has
    // been asked for.
    EXPECT_FALSE(w->gifPlaysBox()->isEnabled());
    EXPECT_FALSE(w->gifMegabytesBox()->isEnabled());
    EXPECT_EQ(w->gifColoursBox()->minimum(), 2);
    EXPECT_EQ(w->gifColoursBox()->maximum(), 256);
    // Typed in as a user would.
    w->gifColoursBox()->selectAll();
    // The first key replaces the selected text, so the box holds 9, then 99; a third 9 would make
    // 999.
    QTest::keyClicks(w->gifColoursBox(), "999");
    EXPECT_EQ(w->gifColoursBox()->value(), 99) << "the digit that would pass 256 is refused";
    w->gifLimitBox()->click();
    EXPECT_TRUE(w->gifMegabytesBox()->isEnabled());
    w->gifMegabytesBox()->setValue(2.5);
    // 2.5 has an exact binary form, so comparing for equality holds.
    EXPECT_EQ(w->gifOptions().maxMegabytes, 2.5);
}

// The window opens as the last export left it, proposes the draft's name, and
// writes the data under the extension of the format chosen.
TEST_F(ExportWindowTest, RemembersTheSessionsChoicesAndNamesTheFileByItsFormat)
{
    auto w = open();
    // Gives the draft a path, from which the save dialog's proposed name, greeting.mp4, is taken.
    editor().markSaved(dir.file("greeting.hccg"));
    w->formatButton(ExportFormat::Mp4)->click();
    w->gifColoursBox()->setValue(32);
    // The user typed a GIF's name with MP4 chosen.
    fs::create_directories(dir.file("out"));
    ui.fileAnswers.push_back(dir.file("out/card.gif"));
    // Starts at a value the bar is not expected to show, so a question that was never asked fails
    // the check for 100 below.
    int progressAtQuestion = -1;
    ui.whileAsking = [&] { progressAtQuestion = w->progressBar()->value(); };
    // Answers no to opening the result, so the test starts no player.
    ui.yesNoAnswers.push_back(false);
    QTest::mouseClick(w->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return finished(*w); }, 60000));
    ASSERT_TRUE(w->job()->result().ok()) << w->job()->result().detail();
    EXPECT_EQ(ui.fileDialogsShown.back().fileName, "greeting.mp4");
    EXPECT_TRUE(fileExists(dir.file("out/card.mp4")));
    EXPECT_FALSE(fileExists(dir.file("out/card.gif"))) << "no MP4 data under a GIF's name";
    EXPECT_EQ(progressAtQuestion, 100) << "the bar is full when the question says it is made";
    // The bar reads 100 during the question and is back at 0 once the window is ready again; the
    // value has to be caught by the hook because it is gone by now.
    EXPECT_EQ(w->progressBar()->value(), 0);
    // The first window goes before the next is made, so the format and the colours can only come
    // back through choices.
    w.reset();

    auto again = std::make_unique<ExportWindow>(editor(), choices);
    EXPECT_TRUE(again->formatButton(ExportFormat::Mp4)->isChecked());
    EXPECT_EQ(again->gifColoursBox()->value(), 32);
    // An empty answer is a cancelled dialog: nothing is exported, but the folder it opened in is
    // recorded and must be that of the last export.
    ui.fileAnswers.push_back("");
    QTest::mouseClick(again->saveButton(), Qt::LeftButton);
    EXPECT_EQ(ui.fileDialogsShown.back().folder, dir.file("out/"));
}

TEST(ExportNames, TheFormatsExtensionReplacesAnotherOrIsAdded)
{
    struct Case {
        std::string chosen;
        ExportFormat format;
        std::string written;
    };
    // An extension of the same format stays as typed, whatever its case (card.MP4), and one of
    // another picture or film type is replaced (card.png). An unknown one counts as part of the
    // name, so card.v2 becomes card.v2.webp. A dot in a folder's name or at the start of the
    // file's name begins no extension.
    const Case cases[] = {
        {"/a/card.gif", ExportFormat::Mp4, "/a/card.mp4"},   {"/a/card.MP4", ExportFormat::Mp4, "/a/card.MP4"},
        {"/a/card.png", ExportFormat::Gif, "/a/card.gif"},   {"/a/card", ExportFormat::Avi, "/a/card.avi"},
        {"/a/card.v2", ExportFormat::Webp, "/a/card.v2.webp"}, {"/a.b/card", ExportFormat::Swf, "/a.b/card.swf"},
        {"/a/.hidden", ExportFormat::Gif, "/a/.hidden.gif"},
    };
    for (const Case& c : cases) EXPECT_EQ(withFormatExtension(c.chosen, c.format), c.written) << c.chosen;
    EXPECT_EQ(proposedExportName("/w/新年 贺卡.hccg", ExportFormat::Gif), "新年 贺卡.gif");
    // A draft without a path proposes nothing, rather than a bare ".gif".
    EXPECT_EQ(proposedExportName("", ExportFormat::Gif), "");
}

TEST_F(ExportWindowTest, GifOptionsSayWhenTheRateIsBeyondWhatAGifShows)
{
    struct Case {
        double perSecond;
        bool says;
    };
    // This first window only serves to start the editor and fill the document; the loop replaces
    // it before anything is checked.
    auto w = open();
    // A GIF counts delays in hundredths of a second, and 50 a second is 20 ms, or two of them. 51
    // a second is about 19.6 ms and already beyond that, so 50 and 51 pin the limit from both
    // sides.
    for (const Case c : {Case{60, true}, Case{51, true}, Case{50, false}, Case{10, false}}) {
        // The old window is closed before the rate changes, so each case looks at a window built
        // with its rate already set.
        w.reset();
        editor().change("帧率", [&](Document& d) { d.frameDurationMs = static_cast<float>(1000.0 / c.perSecond); });
        w = std::make_unique<ExportWindow>(editor(), choices);
        w->show();
        bool said = false;
        // A label that is missing and one that is hidden both leave said false; only a visible one
        // counts.
        for (const QLabel* label : w->gifGroup()->findChildren<QLabel*>())
            if (label->text().toStdString() == "GIF 最多每秒 50 帧") said = label->isVisible();
        EXPECT_EQ(said, c.says) << c.perSecond << " a second";
    }
}

TEST_F(ExportWindowTest, SavesThroughTheEncodersWithTheGifOptions)
{
    auto w = open();
    // A GIF of 16 colours that plays twice.
    w->gifColoursBox()->setValue(16);
    EXPECT_EQ(w->gifTimesButton()->text().toStdString(), "播放");
    w->gifTimesButton()->click();
    w->gifPlaysBox()->setValue(2);
    const std::string gif = dir.file("out.gif");
    ui.fileAnswers.push_back(gif);
    ui.yesNoAnswers.push_back(false);
    QTest::mouseClick(w->saveButton(), Qt::LeftButton);
    // Checked straight after the click, while the job is still running: the click starts the
    // export and returns without waiting for it.
    EXPECT_FALSE(w->gifGroup()->isEnabled()) << "the options of a GIF under way stay as given";
    ASSERT_TRUE(waitFor([&] { return finished(*w); }, 60000));
    EXPECT_TRUE(w->gifGroup()->isEnabled());
    EXPECT_TRUE(w->job()->result().ok()) << w->job()->result().detail();
    const std::optional<DecodedGif> decoded = decodeGif(gif);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->images.size(), 3u);
    EXPECT_EQ(decoded->loopCount, 1) << "played twice: repeated once";
    // OpenCV keeps blue first, so yellow reads 00, FF, FF.
    EXPECT_EQ(decoded->images[0].shown.at<cv::Vec3b>(5, 5), cv::Vec3b(0x00, 0xFF, 0xFF)) << "the yellow background";
    EXPECT_EQ(ui.questions, std::vector<std::string>{"动画已生成，是否打开？"}) << "asks whether to open the result";
    EXPECT_EQ(ui.fileDialogsShown.back().filter, "GIF动画(*.gif)|*.gif");
    EXPECT_EQ(ui.fileDialogsShown.back().title, "保存");
    EXPECT_TRUE(std::filesystem::is_empty(editor().folders().exportFolder)) << "a GIF writes no frame files";


    // An MP4 with a sound track from the same window, and an AVI: the
    // video encoder takes the frames as they are drawn, through a pipe that
    // goes with the export.
    w->formatButton(ExportFormat::Mp4)->click();
    w->soundBox()->setChecked(true);
    const std::string mp4 = dir.file("out.mp4");
    ui.fileAnswers.push_back(mp4);
    // Answers are used in the order queued: the file to write first, then the sound file.
    ui.fileAnswers.push_back("");  // no sound chosen: made without
    ui.yesNoAnswers.push_back(false);
    QTest::mouseClick(w->saveButton(), Qt::LeftButton);
    // finished() was true for the GIF before this click, so the wait counts on the click having
    // replaced the job or disabled the button by the time it returns.
    ASSERT_TRUE(waitFor([&] { return finished(*w); }, 60000));
    EXPECT_TRUE(w->job()->result().ok()) << w->job()->result().detail();
    EXPECT_TRUE(fileExists(mp4));
    EXPECT_EQ(ui.fileDialogsShown.back().title, "选择声音文件：");
    w->formatButton(ExportFormat::Avi)->click();
    // With the sound off no second dialog comes up, so one file answer is enough.
    w->soundBox()->setChecked(false);
    ui.fileAnswers.push_back(dir.file("out.avi"));
    ui.yesNoAnswers.push_back(false);
    QTest::mouseClick(w->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return finished(*w); }, 60000));
    EXPECT_TRUE(w->job()->result().ok()) << w->job()->result().detail();
    EXPECT_TRUE(fileExists(dir.file("out.avi")));
    EXPECT_TRUE(std::filesystem::is_empty(editor().folders().exportFolder));
}

TEST_F(ExportWindowTest, CancelStopsARunningEncoderAndLeavesNoFile)
{
    // A slow ffmpeg beside the program stands in for a long video.
    makeFolders(dir.file("ffmpeg"));
    // The loop leaves the last argument, the output path, in last, and a byte is written there as
    // the partial file. exec puts sleep in the shell's place, so stopping the process stops the
    // sleep as well and leaves no child behind.
    writeText(dir.file("ffmpeg/ffmpeg"), "#!/bin/sh\nfor a in \"$@\"; do last=$a; done\necho x > \"$last\"\nexec sleep 3600\n");
    ::chmod(dir.file("ffmpeg/ffmpeg").c_str(), 0755);
    auto w = open();
    w->formatButton(ExportFormat::Avi)->click();
    ui.fileAnswers.push_back(dir.file("out.avi"));
    QTest::mouseClick(w->saveButton(), Qt::LeftButton);
    // The stand-in never reads its frames: the export waits on it.
    ASSERT_TRUE(waitFor([&] { return w->saveButton()->text() == QStringLiteral("合成中……"); }, 30000));
    // The stand-in runs: its partial file is there.
    ASSERT_TRUE(waitFor([&] { return fileExists(dir.file(".out.avi.partial.avi")); }, 30000));
    EXPECT_FALSE(w->saveButton()->isEnabled());
    QTest::mouseClick(w->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
    // The job can still be asked after the window has hidden itself.
    EXPECT_TRUE(w->job()->cancelled());
    // There is no wait between the click and these checks, so cancel must have removed the partial
    // file before it returns.
    EXPECT_FALSE(fileExists(dir.file("out.avi")));
    EXPECT_FALSE(fileExists(dir.file(".out.avi.partial.avi")));
    // A cancelled export is not a failure and brings up no message.
    EXPECT_TRUE(ui.messages.empty());
}

}  // namespace
}  // namespace tphcq::test
