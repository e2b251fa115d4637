/*
 * Runs the command line program as a separate process and judges it by what a caller sees: exit
 * code, standard output, standard error and the files it leaves. Most tests start from a small
 * draft assembled byte by byte, so the reader is checked against fixed bytes and not against the
 * editor's own writer. The fixture writes that draft into a temporary folder, runCliBinary starts
 * the program on it, and the results are read back with OpenCV or ffprobe. Other drafts are built
 * the same way to carry broken pictures, extreme values or extra keys. One test calls displayWidth
 * directly, the function the column checks also use.
 */
#include "app/cli.h"

#include "platform/files.h"
#include "platform/gbk.h"
#include "test_support.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace tphcq;
using namespace tphcq::test;

namespace {

// A code of -1 means there is no exit code to judge: the program did not start, did not finish in
// time, or crashed.
struct CliRun {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs the real tphcq-cli binary to its end.
CliRun runCliBinary(const std::vector<std::string>& args)
{
    QProcess p;
    QStringList list;
    for (const std::string& a : args) list << QString::fromStdString(a);
    // The arguments go to the program as a list without a shell, so paths and Chinese text need no
    // quoting.
    p.start(QStringLiteral(TPHCQ_CLI_PATH), list);
    CliRun run;
    if (!p.waitForStarted(30000)) {
        // ADD_FAILURE marks the test as failed but does not leave it, so a run with code -1 is
        // returned and the caller's own check of the code stops or reports it.
        ADD_FAILURE() << "tphcq-cli did not start";
        return run;
    }
    // Closing the input gives the program an end of file at once, should it read from there,
    // instead of a wait until the deadline.
    p.closeWriteChannel();
    // A deadline against a hung process, not a measurement.
    if (!p.waitForFinished(120000)) {
        p.kill();
        // Waits again after the kill, so the process is gone before the QProcess object is
        // destroyed.
        p.waitForFinished();
        ADD_FAILURE() << "tphcq-cli did not finish";
        return run;
    }
    // exitCode() means something only after a normal exit, so a crash becomes -1 and cannot pass
    // for one of the program's own codes.
    run.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = p.readAllStandardOutput().toStdString();
    run.err = p.readAllStandardError().toStdString();
    return run;
}

// One state of a 10 x 8 rectangle as draft text. The region's end is inclusive, hence x + 9 and y
// + 7: a state at 5, 5 has the region 5, 5, 14, 12. Colours hold red in the lowest byte, so
// 16711680, which is FF0000 in hexadecimal, is drawn as blue, and the canvas value 255 is red.
std::string rectangleState(int x, int y)
{
    const std::string xs = std::to_string(x), ys = std::to_string(y);
    return "<位置=" + xs + "," + ys + "/>\r\n<大小=10,8/>\r\n<原大小=10,8/>\r\n<区域=" + xs + "," + ys + "," +
           std::to_string(x + 9) + "," + std::to_string(y + 7) +
           "/>\r\n<比例=0/>\r\n<点集=0,0,/>\r\n<粗细=1/>\r\n<背景色=0/>\r\n<前景色=16711680/>\r\n<半径=0/>\r\n";
}

// A 40 x 30 red canvas with a blue rectangle outline at (5, 5) in frame 1
// and at (20, 15) in frames 2 and 3, and a text in frame 1; written byte by
// byte the way another program would.
std::vector<std::uint8_t> handMadeDraft()
{
    // A block is a four-byte length followed by its bytes, and the canvas text comes first.
    std::vector<std::uint8_t> d = block(handGbk("[画板]\r\n宽=40\r\n高=30\r\n背景色=255"));
    // The block of the background picture with length zero: this draft has none.
    d += le32(0);
    // The element lasts from frame 1 to frame 3 but has only two states, each ended by the mark
    // ^#@%$. Frame 3 therefore has to fall back on the second one.
    d += block(handGbk("<元素 id=1>\r\n<名称=矩形1/>\r\n<类型=4/>\r\n<子类=2/>\r\n<帧数=1/>\r\n<始现帧=1/>\r\n"
                       "<末现帧=3/>\r\n<当前帧=1/>\r\n<帧信息>\r\n" +
                       rectangleState(5, 5) + "^#@%$" + rectangleState(20, 15) + "^#@%$</帧信息>\r\n</元素>"));
    d += block(handGbk("<元素 id=2>\r\n<名称=文字2/>\r\n<类型=1/>\r\n<子类=2/>\r\n<帧数=1/>\r\n<始现帧=1/>\r\n"
                       "<末现帧=1/>\r\n<当前帧=1/>\r\n<帧信息>\r\n"
                       "<位置=1,18/>\r\n<大小=16,8/>\r\n<原大小=16,8/>\r\n<区域=1,18,16,25/>\r\n<比例=0/>\r\n"
                       "<点集=0,0,/>\r\n<粗细=8/>\r\n<字体=假,假,假,宋体/>\r\n<内容=你好/>\r\n<背景色=16777215/>\r\n"
                       "<前景色=0/>\r\n<半径=0/>\r\n^#@%$</帧信息>\r\n</元素>"));
    return d;
}

// The value after a label line of the info output ("frames:   3" -> "3").
std::string headField(const std::string& out, const std::string& label)
{
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // rfind with position 0 can match only at the start of the line, so a label that turns up
        // later in a line does not count.
        if (line.rfind(label, 0) != 0) continue;
        const auto start = line.find_first_not_of(' ', label.size());
        // A label with nothing behind it gives an empty string, which stays distinct from the
        // marker returned when no line has the label.
        return start == std::string::npos ? std::string() : line.substr(start);
    }
    return "<missing>";
}

// OpenCV keeps pixels in BGRA order, so red is the third value and the last is full opacity.
const cv::Vec4b kRed(0, 0, 255, 255);
const cv::Vec4b kBlue(255, 0, 0, 255);

// Each test gets a new temporary folder with its own copy of the draft, so files one test leaves
// behind cannot affect another.
class CliBinary : public ::testing::Test {
protected:
    TempDir dir;
    std::string draft;
    void SetUp() override
    {
        draft = dir.file("anim.hccg");
        writeBytes(draft, handMadeDraft());
    }
};

}  // namespace

TEST_F(CliBinary, RenderWritesTheOutputCompositeOfTheFrame)
{
    struct Case {
        // Left empty, the arguments ask for no frame, and the result must be the same as for frame
        // 1.
        std::vector<std::string> frameArgs;
        cv::Point rectCorner;
        // Where the rectangle stands in the other state, so a render that drew the wrong state, or
        // both, fails.
        cv::Point clear;
    };
    const std::vector<Case> cases = {
        {{}, {5, 5}, {20, 15}},
        {{"--frame", "1"}, {5, 5}, {20, 15}},
        {{"--frame", "2"}, {20, 15}, {5, 5}},
        // Frame 3 shows the element's last state.
        {{"--frame", "3"}, {20, 15}, {5, 5}},
    };
    for (const Case& c : cases) {
        const std::string out = dir.file("out.png");
        // All cases write to the same path, so the old picture is removed first; otherwise a run
        // that wrote nothing would be judged by its predecessor's file.
        std::filesystem::remove(out);
        std::vector<std::string> args = {"render", draft, "-o", out};
        args.insert(args.end(), c.frameArgs.begin(), c.frameArgs.end());
        const CliRun run = runCliBinary(args);
        ASSERT_EQ(run.code, kCliOk) << run.err;
        // IMREAD_UNCHANGED keeps the alpha channel, without which the check for four channels
        // could not work.
        const cv::Mat img = cv::imread(out, cv::IMREAD_UNCHANGED);
        ASSERT_EQ(img.type(), CV_8UC4);
        ASSERT_EQ(img.size(), cv::Size(40, 30));
        EXPECT_EQ(img.at<cv::Vec4b>(0, 0), kRed);
        EXPECT_EQ(img.at<cv::Vec4b>(0, 39), kRed);
        // Given a cv::Point, at() takes x before y; given two numbers, as above, it takes the row
        // first. The points tested stay clear of the text's region in frame 1, which is 1..16 by
        // 18..25.
        EXPECT_EQ(img.at<cv::Vec4b>(c.rectCorner), kBlue);
        EXPECT_EQ(img.at<cv::Vec4b>(c.rectCorner + cv::Point(4, 0)), kBlue);
        EXPECT_EQ(img.at<cv::Vec4b>(c.rectCorner + cv::Point(0, 4)), kBlue);
        // An outline: the inside keeps the background.
        EXPECT_EQ(img.at<cv::Vec4b>(c.rectCorner + cv::Point(4, 4)), kRed);
        EXPECT_EQ(img.at<cv::Vec4b>(c.clear), kRed);
    }

    // The capital letters in the second extension check that its case does not matter.
    for (const char* ext : {"jpg", "BMP"}) {
        const std::string out = dir.file(std::string("out.") + ext);
        const CliRun run = runCliBinary({"render", draft, "-o", out});
        ASSERT_EQ(run.code, kCliOk) << run.err;
        const cv::Mat img = cv::imread(out, cv::IMREAD_COLOR);
        ASSERT_EQ(img.size(), cv::Size(40, 30)) << ext;
        // JPEG does not keep exact colours, so the background is checked against bounds, with red
        // in the third of the BGR values.
        const cv::Vec3b corner = img.at<cv::Vec3b>(2, 37);
        EXPECT_GT(corner[2], 200) << ext;
        EXPECT_LT(corner[0], 60) << ext;
        EXPECT_LT(corner[1], 60) << ext;
    }
}

TEST_F(CliBinary, InfoListsCanvasFramesAndElementsInColumns)
{
    const CliRun run = runCliBinary({"info", draft});
    ASSERT_EQ(run.code, kCliOk) << run.err;
    // These may stand anywhere in the output; the checks further down tie them to their rows and
    // columns.
    for (const char* text : {"矩形1", "文字2", "4 rectangle", "1 text", "1..3", "你好"})
        EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;

    std::istringstream lines(run.out);
    std::string line, header, first, second;
    while (std::getline(lines, line)) {
        // The table's header starts with "# " and its rows with the element number and a space,
        // which keeps them apart from the labelled lines above.
        if (line.rfind("# ", 0) == 0) header = line;
        if (line.rfind("1 ", 0) == 0) first = line;
        if (line.rfind("2 ", 0) == 0) second = line;
    }
    EXPECT_EQ(headField(run.out, "frames:"), "3");
    EXPECT_EQ(headField(run.out, "canvas:"), "40 x 30");
    EXPECT_EQ(headField(run.out, "background colour:"), "#FF0000");
    EXPECT_EQ(headField(run.out, "background picture:"), "none");
    EXPECT_EQ(headField(run.out, "elements:"), "2");
    ASSERT_FALSE(header.empty()) << run.out;
    // Columns line up on screen, wide characters counting two.
    auto column = [](const std::string& l, const std::string& what) {
        const auto at = l.find(what);
        // find gives a byte offset, which is not a screen column once Chinese names come before
        // it, so the width of the text in front is measured instead. Text that is not there gives
        // -1.
        return at == std::string::npos ? -1 : displayWidth(l.substr(0, at));
    };
    EXPECT_EQ(column(header, "kind"), column(first, "4 rectangle"));
    EXPECT_EQ(column(header, "kind"), column(second, "1 text"));
    EXPECT_EQ(column(header, "frames"), column(first, "1..3"));
    EXPECT_EQ(column(header, "text"), column(second, "你好"));
    // Two missing texts would compare equal at -1, so this makes sure the kind column was really
    // found, and not at the left edge.
    EXPECT_GT(column(header, "kind"), 0);
}

TEST_F(CliBinary, ExitCodesTellWhatWentWrong)
{
    const std::string out = dir.file("out.png");
    const std::string notDraft = dir.file("note.hccg");
    // The name ends like a draft's, so only the contents can give it away.
    writeText(notDraft, "just text");

    struct Case {
        std::vector<std::string> args;
        int code;
        std::string errMentions;
    };
    // The codes separate three stages. A value that is no whole number, such as x or 2.5, is a
    // usage error; a whole number outside the draft's frames, such as 0, 4 or -1, is out of range;
    // and a draft that cannot be read has its own code.
    const std::vector<Case> cases = {
        {{}, kCliUsage, "usage"},
        {{"bogus", draft}, kCliUsage, "bogus"},
        {{"render"}, kCliUsage, "draft"},
        {{"render", draft}, kCliUsage, "-o"},
        {{"render", draft, "-o"}, kCliUsage, "-o"},
        {{"render", draft, "-o", out, "--frame"}, kCliUsage, "--frame"},
        {{"render", draft, "-o", out, "--frame", "x"}, kCliUsage, "x"},
        {{"render", draft, "-o", out, "--frame", "2.5"}, kCliUsage, "2.5"},
        {{"render", draft, "-o", out, "--what"}, kCliUsage, "--what"},
        {{"info"}, kCliUsage, "draft"},
        {{"info", draft, "extra"}, kCliUsage, "extra"},
        {{"render", dir.file("missing.hccg"), "-o", out}, kCliBadDraft, "missing.hccg"},
        {{"info", notDraft}, kCliBadDraft, "note.hccg"},
        {{"render", draft, "-o", out, "--frame", "0"}, kCliFrameOutOfRange, "1..3"},
        {{"render", draft, "-o", out, "--frame", "4"}, kCliFrameOutOfRange, "1..3"},
        {{"render", draft, "-o", out, "--frame", "-1"}, kCliFrameOutOfRange, "1..3"},
        {{"render", draft, "-o", dir.file("out.gif")}, kCliOutputFailed, "out.gif"},
        {{"render", draft, "-o", dir.file("no/such/out.png")}, kCliOutputFailed, "out.png"},
    };
    for (const Case& c : cases) {
        const CliRun run = runCliBinary(c.args);
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_EQ(run.code, c.code) << joined << "\n" << run.err;
        EXPECT_NE(run.err.find(c.errMentions), std::string::npos) << joined << "\n" << run.err;
        // out is checked after every case, even those that do not name it, so no failed run may
        // leave a picture there.
        EXPECT_FALSE(std::filesystem::exists(out)) << joined;
    }

    const CliRun help = runCliBinary({"--help"});
    EXPECT_EQ(help.code, kCliOk);
    // Help that was asked for goes to standard output, while the usage text for a call without
    // arguments is expected on standard error.
    EXPECT_NE(help.out.find("usage"), std::string::npos);
    EXPECT_NE(help.out.find("render"), std::string::npos);
    // The version the editor's about window shows, as the editor says it.
    const CliRun version = runCliBinary({"--version"});
    EXPECT_EQ(version.code, kCliOk) << version.err;
    // The whole output is compared, so any extra line would fail.
    EXPECT_EQ(version.out, "tphcq-cli " + programVersion() + "\n");
}

TEST_F(CliBinary, HonoursTheDefaultFrameCountAndWritesNothingElse)
{
    TempDir home;
    const std::string ini = home.file("tphcq.ini");
    // The draft's elements end at frame 3, so a count of 5 can only come from this setting. The
    // file is written in GBK, like the text inside the drafts.
    writeText(ini, utf8ToGbk("[设定]\r\n默认帧数=5\r\n"));
    const auto before = fileBytes(ini);

    // The --home option stands before the command here and after the draft in the render call
    // below, so both places have to work.
    const CliRun info = runCliBinary({"--home", home.path(), "info", draft});
    ASSERT_EQ(info.code, kCliOk) << info.err;
    EXPECT_EQ(headField(info.out, "frames:"), "5") << info.out;

    const std::string out = dir.file("five.png");
    const CliRun render = runCliBinary({"render", draft, "--home", home.path(), "--frame", "5", "-o", out});
    ASSERT_EQ(render.code, kCliOk) << render.err;
    // Frame 5 lies past every element: only the background shows.
    const cv::Mat five = cv::imread(out, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(five.size(), cv::Size(40, 30));
    // These are the two corners where the rectangle stands in the earlier frames; the second call
    // reads row 15, column 20, which is the point 20, 15.
    EXPECT_EQ(five.at<cv::Vec4b>(5, 5), kRed);
    EXPECT_EQ(five.at<cv::Vec4b>(15, 20), kRed);

    std::vector<std::string> entries;
    for (const auto& e : std::filesystem::directory_iterator(home.path()))
        entries.push_back(e.path().filename().string());
    // The folder must hold the settings file and nothing more, so neither command may create files
    // of its own there.
    EXPECT_EQ(entries, std::vector<std::string>{"tphcq.ini"});
    EXPECT_EQ(fileBytes(ini), before);
}

TEST(CliText, DisplayWidthCountsWideCharactersTwice)
{
    // Chinese characters and the full-width letter count two, so 矩形1 is 2 + 2 + 1 = 5. The
    // half-width kana counts one although it is East Asian too, and a byte that is not valid UTF-8
    // counts one.
    const std::vector<std::pair<std::string, int>> cases = {
        {"", 0}, {"abc", 3}, {"矩形1", 5}, {"你好", 4}, {"é", 1}, {"ｱ", 1}, {"Ａ", 2}, {"\xFF", 1}};
    for (const auto& [text, width] : cases) EXPECT_EQ(displayWidth(text), width) << text;
}

TEST_F(CliBinary, ExportWritesEveryFormatWithProgress)
{
    for (const char* ext : {"gif", "mp4", "avi", "swf", "exe", "webp", "apng"}) {
        const std::string out = dir.file(std::string("anim.") + ext);
        const CliRun run = runCliBinary({"export", draft, "-o", out, "--fps", "5"});
        ASSERT_EQ(run.code, kCliOk) << ext << ": " << run.err;
        // A GIF is encoded as its frames are drawn: no frames are written.
        EXPECT_EQ(run.out.find("合成帧：100%") != std::string::npos, std::string(ext) != "gif") << run.out;
        // The saving line has to reach 100% and be followed directly by the line naming the file.
        EXPECT_NE(run.out.find("保存中：100%\n已保存：" + out), std::string::npos) << run.out;
        EXPECT_GT(std::filesystem::file_size(out), 0u);
    }
    QProcess probe;
    // With -count_frames ffprobe decodes the stream and counts, so the number comes from real
    // frames and not from what the header claims.
    probe.start("ffprobe", {"-v", "error", "-count_frames", "-show_entries", "stream=nb_read_frames,r_frame_rate",
                            "-of", "default=noprint_wrappers=1", QString::fromStdString(dir.file("anim.mp4"))});
    ASSERT_TRUE(probe.waitForFinished(60000));
    const std::string streams = probe.readAllStandardOutput().toStdString();
    EXPECT_NE(streams.find("r_frame_rate=5/1"), std::string::npos) << streams;
    EXPECT_NE(streams.find("nb_read_frames=3"), std::string::npos) << streams;
}

TEST_F(CliBinary, GifExportSaysWhenTheRateIsBeyondWhatAGifShows)
{
    struct Case {
        const char* fps;
        bool says;
    };
    // A GIF stores its delays in hundredths of a second, and 50 frames per second is a delay of
    // two. The pair 50 and 60 puts the message above that limit and not on it.
    for (const Case c : {Case{"60", true}, Case{"50", false}, Case{"5", false}}) {
        const std::string out = dir.file(std::string("rate") + c.fps + ".gif");
        const CliRun run = runCliBinary({"export", draft, "-o", out, "--fps", c.fps});
        ASSERT_EQ(run.code, kCliOk) << c.fps << ": " << run.err;
        EXPECT_EQ(run.out.find("GIF 最多每秒 50 帧\n") != std::string::npos, c.says) << c.fps << ": " << run.out;
    }
}

TEST_F(CliBinary, InfoSaysWhatRenderSaysOfPicturesWhoseDataDoesNotDecode)
{
    // A 32 x 32 PNG whose header reads well and whose data's checksum is
    // broken, as the background and as element 2's picture.
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(cv::imencode(".png", cv::Mat(32, 32, CV_8UC3, cv::Scalar(0, 128, 255)), png));
    // A PNG starts with an eight-byte signature. Each chunk after it has four bytes of length,
    // four of type, the data and four of checksum, so the next one begins 12 + len further on.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        // The length is stored with its highest byte first.
        const std::size_t len = std::size_t(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
        if (std::string(png.begin() + std::ptrdiff_t(at + 4), png.begin() + std::ptrdiff_t(at + 8)) == "IDAT") {
            // The checksum follows the data, so this is its first byte. Flipping all its bits is
            // sure to change it, while the header chunk before it keeps its own correct checksum.
            png[at + 8 + len] ^= 0xFF;
            break;
        }
        at += 12 + len;
    }
    std::vector<std::uint8_t> d = block(handGbk("[画板]\r\n宽=40\r\n高=30\r\n背景色=255"));
    // The picture takes the place of the zero length that stands for no background in the
    // hand-made draft.
    d += block(png);
    d += block(handGbk("<元素 id=1>\r\n<名称=图像1/>\r\n<类型=11/>\r\n<始现帧=1/>\r\n<末现帧=1/>\r\n"
                       "<帧信息>\r\n<位置=0,0/>\r\n<大小=32,32/>\r\n<图像参数=0,0,1/>\r\n^#@%$</帧信息>\r\n</元素>"));
    // The outer block holds the element's pictures and the inner one a single picture, so the two
    // lengths in front of the data are both needed.
    d += block(block(png));
    const std::string path = dir.file("broken.hccg");
    writeBytes(path, d);

    const CliRun info = runCliBinary({"info", path});
    const CliRun render = runCliBinary({"render", path, "-o", dir.file("out.png")});
    ASSERT_EQ(info.code, kCliOk) << info.err;
    ASSERT_EQ(render.code, kCliOk) << render.err;
    // Both commands must report the same three things, so info can be used to find out beforehand
    // what a render would complain about.
    for (const CliRun* run : {&info, &render}) {
        EXPECT_NE(run->err.find("tphcq-cli: 打开图像失败\n"), std::string::npos) << run->err;
        EXPECT_NE(run->err.find("element 1 (图像1)"), std::string::npos) << run->err;
        EXPECT_NE(run->err.find("加载图像错误"), std::string::npos) << run->err;
    }
    // No 32 x 32 background: the canvas keeps the size it would have.
    EXPECT_EQ(headField(info.out, "background picture:"), "none") << info.out;
    const cv::Mat rendered = cv::imread(dir.file("out.png"), cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(rendered.empty());
    // The expected size is taken from the rendered picture, so the two commands are held to agree
    // with each other and not to a fixed number.
    EXPECT_NE(info.out.find(std::to_string(rendered.cols) + " x " + std::to_string(rendered.rows)), std::string::npos)
        << info.out;
}

TEST_F(CliBinary, InfoAndExportTakeTheDraftsOwnRateLoopAndFrameCount)
{
    // The hand-made draft with the keys the editor adds for its format tab.
    std::vector<std::uint8_t> own = block(handGbk("[画板]\r\n宽=40\r\n高=30\r\n背景色=255\r\n帧率=10\r\n循环播放=真\r\n帧数=4"));
    const std::vector<std::uint8_t> plain = handMadeDraft();
    // Skips the plain draft's first block, its four-byte length and its text, and appends the rest
    // unchanged. The text measured here must equal the one in handMadeDraft to the byte, or the
    // copy starts in the wrong place.
    own.insert(own.end(), plain.begin() + 4 + static_cast<std::ptrdiff_t>(handGbk("[画板]\r\n宽=40\r\n高=30\r\n背景色=255").size()),
               plain.end());
    const std::string path = dir.file("own.hccg");
    writeBytes(path, own);

    const CliRun info = runCliBinary({"info", path});
    ASSERT_EQ(info.code, kCliOk) << info.err;
    // The elements alone would give 3 frames; the draft's own count of 4 goes before that.
    EXPECT_EQ(headField(info.out, "frames:"), "4") << info.out;
    EXPECT_EQ(headField(info.out, "frame rate:"), "10 per second") << info.out;
    EXPECT_EQ(headField(info.out, "loop:"), "yes") << info.out;
    EXPECT_EQ(headField(info.out, "to last frame:"), "no") << info.out;
    const CliRun classic = runCliBinary({"info", draft});
    // Without those keys the draft falls back to 3 per second and no loop.
    EXPECT_EQ(headField(classic.out, "frame rate:"), "3 per second") << classic.out;
    EXPECT_EQ(headField(classic.out, "loop:"), "no") << classic.out;

    const std::string out = dir.file("own.mp4");
    // No --fps is given, so the 10 frames per second found in the video below must come from the
    // draft.
    const CliRun run = runCliBinary({"export", path, "-o", out});
    ASSERT_EQ(run.code, kCliOk) << run.err;
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-count_frames", "-show_entries", "stream=nb_read_frames,r_frame_rate",
                            "-of", "default=noprint_wrappers=1", QString::fromStdString(out)});
    ASSERT_TRUE(probe.waitForFinished(60000));
    const std::string streams = probe.readAllStandardOutput().toStdString();
    EXPECT_NE(streams.find("r_frame_rate=10/1"), std::string::npos) << streams;
    EXPECT_NE(streams.find("nb_read_frames=4"), std::string::npos) << streams;
}

TEST_F(CliBinary, ExportRefusesWhatItCannotMake)
{
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* says;
    };
    const std::string one = dir.file("one.hccg");
    // A canvas with an empty background and no elements, which is too short to make an animation.
    std::vector<std::uint8_t> oneFrame = block(handGbk("[画板]\r\n宽=40\r\n高=30\r\n背景色=255"));
    oneFrame += le32(0);
    writeBytes(one, oneFrame);
    // The GIF and WebP cases pass the draft itself as the sound. It exists, and the complaint
    // expected is about the output type, not about the file.
    const std::vector<Case> cases = {
        {{"export", draft, "-o", dir.file("a.png")}, kCliOutputFailed, "unsupported output type"},
        {{"export", draft, "-o", dir.file("a.gif"), "--fps", "0"}, kCliUsage, "--fps"},
        {{"export", draft, "-o", dir.file("a.gif"), "--sound", draft}, kCliUsage, "no sound track"},
        {{"export", draft, "-o", dir.file("a.webp"), "--sound", draft}, kCliUsage, "no sound track"},
        {{"export", draft, "-o", dir.file("a.mp4"), "--sound", dir.file("none.wav")}, kCliOutputFailed, "none.wav"},
        {{"export", one, "-o", dir.file("a.gif")}, kCliOutputFailed, "最少添加2帧才能生成动画"},
        {{"export", draft}, kCliUsage, "export needs -o"},
        {{"render", draft, "-o", dir.file("a.png"), "--fps", "3"}, kCliUsage, "belong to export"},
    };
    for (const Case& c : cases) {
        const CliRun run = runCliBinary(c.args);
        EXPECT_EQ(run.code, c.code) << c.says << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.gif")));
}

TEST_F(CliBinary, SpecialAndOversizeFilesAreRefusedBeforeReading)
{
    // Opening a pipe for reading waits until somebody writes to it, and nobody does here, so a
    // program that simply opened it would hang until the deadline.
    const std::string fifo = dir.file("pipe.hccg");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Sparse: just over two gigabytes that take no room, but would take a
    // minute and the memory to read whole; beyond a draft and a sound alike.
    const std::string huge = dir.file("huge.hccg");
    writeBytes(huge, {});
    // One byte more than 2 * 2^30, and growing the file this way writes no data.
    std::filesystem::resize_file(huge, (std::uint64_t{2} << 30) + 1);

    struct Case {
        std::string path;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"/dev/zero", "是设备"},
        {fifo, "是管道"},
        {huge, "文件太大"},
        {dir.path(), "是文件夹"},
    };
    const std::string out = dir.file("out.png");
    for (const Case& c : cases) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"info", c.path}, std::vector<std::string>{"render", c.path, "-o", out}}) {
            const CliRun run = runCliBinary(args);
            EXPECT_EQ(run.code, kCliBadDraft) << args[0] << " " << c.path << ": " << run.err;
            EXPECT_NE(run.err.find("打开草稿失败：" + c.path), std::string::npos) << run.err;
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(out));

    // A sound track is checked the same way, before anything is encoded.
    for (const Case& c : cases) {
        // The same files give a different code here: the draft itself is fine, so the failure
        // counts against the output.
        const CliRun run = runCliBinary({"export", draft, "-o", dir.file("a.mp4"), "--sound", c.path});
        EXPECT_EQ(run.code, kCliOutputFailed) << c.path << ": " << run.err;
        EXPECT_NE(run.err.find(c.path), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.mp4")));
}

TEST_F(CliBinary, RenderAndInfoNameSkippedPicturesAndBoundedValues)
{
    // Element 1 stands far outside any canvas; element 2's only picture is
    // no picture; element 3 is a picture that decodes.
    std::vector<std::uint8_t> d = block(handGbk("[画板]\r\n宽=40\r\n高=30\r\n背景色=255"));
    d += le32(0);
    // The position is the largest 32-bit signed value, so adding even the width of 10 to it would
    // overflow. The program is expected to bound it to 1048576, which is 2^20, and to leave y = 5
    // alone.
    d += block(handGbk("<元素 id=1>\r\n<名称=矩形1/>\r\n<类型=4/>\r\n<子类=2/>\r\n<始现帧=1/>\r\n<末现帧=1/>\r\n"
                       "<帧信息>\r\n<位置=2147483647,5/>\r\n<大小=10,8/>\r\n<粗细=1/>\r\n^#@%$</帧信息>\r\n</元素>"));
    d += block(handGbk("<元素 id=2>\r\n<名称=图像2/>\r\n<类型=11/>\r\n<始现帧=1/>\r\n<末现帧=1/>\r\n"
                       "<帧信息>\r\n<位置=0,0/>\r\n<大小=4,4/>\r\n^#@%$</帧信息>\r\n</元素>"));
    // The blocks are well formed and only the innermost bytes are no picture, so the reader still
    // finds element 3 behind them.
    d += block(block(std::string("no picture here")));
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(cv::imencode(".png", cv::Mat(4, 4, CV_8UC3, cv::Scalar(0, 255, 0)), png));
    d += block(handGbk("<元素 id=3>\r\n<名称=图像3/>\r\n<类型=11/>\r\n<始现帧=1/>\r\n<末现帧=1/>\r\n"
                       "<帧信息>\r\n<位置=0,0/>\r\n<大小=4,4/>\r\n<图像参数=0,0,1/>\r\n^#@%$</帧信息>\r\n</元素>"));
    d += block(block(png));
    const std::string path = dir.file("hostile.hccg");
    writeBytes(path, d);

    const std::string bounded = "tphcq-cli: element 1, state 1: position 2147483647,5 bounded to 1048576,5\n";
    const std::string skipped = "tphcq-cli: element 2 (图像2), picture 1: 加载图像错误, skipped\n";
    const std::string out = dir.file("out.png");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info", path}, std::vector<std::string>{"render", path, "-o", out}}) {
        const CliRun run = runCliBinary(args);
        // The document is usable: what was changed to make it so is said.
        EXPECT_EQ(run.code, kCliOk) << args[0] << ": " << run.err;
        // Standard error is compared whole, so the two messages must come once each, in this
        // order, with nothing beside them, and be the same for both commands.
        EXPECT_EQ(run.err, bounded + skipped) << args[0];
    }
    const cv::Mat img = cv::imread(out, cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(img.empty());
    // The good picture is drawn beside the skipped one.
    EXPECT_EQ(img.at<cv::Vec4b>(1, 1), cv::Vec4b(0, 255, 0, 255));
}
