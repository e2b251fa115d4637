// The export window on a real editor: formats, the sound box, saving through
// the real encoders, reuse of the written frames, and cancel while an encoder
// runs.
#include "widget_support.h"

#include "export/widgets/export_window.h"
#include "platform/files.h"

#include <sys/stat.h>

namespace tphcq::test {
namespace {

class ExportWindowTest : public WindowTest {
protected:
    std::unique_ptr<ExportWindow> open()
    {
        start();
        editor().change("帧", [](Document& d) {
            d.canvas = {40, 30};
            d.backgroundColour = 0x00FFFF;
            d.frames.assign(3, FrameAttributes{});
        });
        auto w = std::make_unique<ExportWindow>(editor());
        w->show();
        return w;
    }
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
    w->formatButton(ExportFormat::Gif)->click();
    EXPECT_FALSE(w->soundBox()->isEnabled());
    // The animated pictures after the five formats, without sound either.
    const std::vector<std::pair<ExportFormat, std::string>> captions = {
        {ExportFormat::Gif, "GIF格式"}, {ExportFormat::Swf, "SWF格式"},   {ExportFormat::Avi, "AVI格式"},
        {ExportFormat::Mp4, "MP4格式"}, {ExportFormat::Exe, "EXE格式"},   {ExportFormat::Webp, "WEBP格式"},
        {ExportFormat::Apng, "APNG格式"}};
    const QList<QRadioButton*> order = w->findChildren<QRadioButton*>();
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

TEST_F(ExportWindowTest, SavesThroughTheEncodersAndReusesTheFrames)
{
    auto w = open();
    const std::string gif = dir.file("out.gif");
    ui.fileAnswers.push_back(gif);
    ui.yesNoAnswers.push_back(false);
    QTest::mouseClick(w->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return finished(*w); }, 60000));
    EXPECT_TRUE(w->job()->result().ok()) << w->job()->result().detail();
    EXPECT_TRUE(fileExists(gif));
    EXPECT_EQ(ui.questions.size(), 1u) << "asks whether to open the result";
    EXPECT_EQ(ui.fileDialogsShown.back().filter, "GIF动画(*.gif)|*.gif");
    EXPECT_EQ(ui.fileDialogsShown.back().title, "保存");
    const std::string frame = editor().folders().exportFolder + "/frame0001.jpg";
    const long long written = modified(frame);
    ASSERT_GT(written, 0);

    // An MP4 with a sound track from the same window: the video encoder
    // takes lossless frames of its own.
    w->formatButton(ExportFormat::Mp4)->click();
    w->soundBox()->setChecked(true);
    const std::string mp4 = dir.file("out.mp4");
    ui.fileAnswers.push_back(mp4);
    ui.fileAnswers.push_back("");  // no sound chosen: made without
    ui.yesNoAnswers.push_back(false);
    QTest::mouseClick(w->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return finished(*w); }, 60000));
    EXPECT_TRUE(w->job()->result().ok()) << w->job()->result().detail();
    EXPECT_TRUE(fileExists(mp4));
    EXPECT_EQ(ui.fileDialogsShown.back().title, "选择声音文件：");
    const std::string videoFrame = editor().folders().exportFolder + "/frame0001.png";
    const long long videoWritten = modified(videoFrame);
    ASSERT_GT(videoWritten, 0);

    // An AVI next: the video frames stay as they are.
    w->formatButton(ExportFormat::Avi)->click();
    w->soundBox()->setChecked(false);
    ui.fileAnswers.push_back(dir.file("out.avi"));
    ui.yesNoAnswers.push_back(false);
    QTest::mouseClick(w->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return finished(*w); }, 60000));
    EXPECT_TRUE(w->job()->result().ok()) << w->job()->result().detail();
    EXPECT_EQ(modified(videoFrame), videoWritten);

    // The window's frames go with it.
    w.reset();
    EXPECT_FALSE(fileExists(frame));
    EXPECT_FALSE(fileExists(videoFrame));
}

TEST_F(ExportWindowTest, CancelStopsARunningEncoderAndLeavesNoFile)
{
    // A slow ffmpeg beside the program stands in for a long video.
    makeFolders(dir.file("ffmpeg"));
    writeText(dir.file("ffmpeg/ffmpeg"), "#!/bin/sh\nfor a in \"$@\"; do last=$a; done\necho x > \"$last\"\nexec sleep 60\n");
    ::chmod(dir.file("ffmpeg/ffmpeg").c_str(), 0755);
    auto w = open();
    w->formatButton(ExportFormat::Avi)->click();
    ui.fileAnswers.push_back(dir.file("out.avi"));
    QTest::mouseClick(w->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return w->saveButton()->text() == QStringLiteral("保存中……"); }, 30000));
    EXPECT_FALSE(w->saveButton()->isEnabled());
    QTest::mouseClick(w->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(w->job()->cancelled());
    EXPECT_FALSE(fileExists(dir.file("out.avi")));
    EXPECT_FALSE(fileExists(dir.file(".out.avi.partial.avi")));
    EXPECT_TRUE(ui.messages.empty());
}

}  // namespace
}  // namespace tphcq::test
