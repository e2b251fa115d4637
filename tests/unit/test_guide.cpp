// The user guide shipped beside the program: every picture and page it names
// is there, it holds a section for each piece of the program a newcomer
// needs, the build copies it where "帮助文档" looks for it, and the help
// command says so when it is missing.
#include "test_support.h"

#include "app/help.h"
#include "platform/files.h"

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace tphcq::test {
namespace {

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string rather than an error, so a caller then simply finds no ids, headings or references in it.
std::string readWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The ids a page defines, as anchors a link may name after '#'.
std::set<std::string> idsOf(const std::string& html)
{
    // Either quote style and any letter case match, and an empty id is not collected. Repeated ids
    // collapse in the set, so count() on the result is 0 or 1.
    static const std::regex id(R"re(\bid\s*=\s*["']([^"']+)["'])re", std::regex::icase);
    std::set<std::string> ids;
    for (std::sregex_iterator it(html.begin(), html.end(), id), end; it != end; ++it) ids.insert((*it)[1]);
    return ids;
}

// Every local file and anchor the guide's pages name that is not there, as
// "page: reference". Pictures (src), pages and stylesheets (href) count;
// addresses on the web and mail links are left alone. A reference that
// leaves the guide's folder is missing too: only the folder ships.
std::vector<std::string> brokenReferences(const fs::path& guide)
{
    // The value may be empty here, so that src="" is matched and can be reported instead of being
    // passed over.
    static const std::regex reference(R"re(\b(src|href)\s*=\s*["']([^"']*)["'])re", std::regex::icase);
    static const std::regex remote(R"re(^[a-z][a-z0-9+.-]*:)re", std::regex::icase);
    // Both the root and each target are made canonical, so symbolic links or ".." in the path
    // handed in do not upset the inside-the-guide comparison below.
    const fs::path root = fs::weakly_canonical(guide);
    std::vector<std::string> broken;
    std::vector<fs::path> pages;
    for (const auto& entry : fs::recursive_directory_iterator(guide))
        if (entry.is_regular_file() && entry.path().extension() == ".html") pages.push_back(entry.path());
    // Directory iteration has no fixed order. Sorting the pages makes the result repeatable, which
    // the tests need because they compare whole vectors.
    std::sort(pages.begin(), pages.end());
    for (const fs::path& page : pages) {
        // The regex iterator points into this string, so it has to be a named variable that
        // outlives the loop.
        const std::string html = readWhole(page);
        const std::string pageName = fs::relative(page, guide).generic_string();
        for (std::sregex_iterator it(html.begin(), html.end(), reference), end; it != end; ++it) {
            const std::string target = (*it)[2];
            if (std::regex_search(target, remote)) continue;
            // "b.html#top" has its hash at 6 and splits into "b.html" and "top"; "#keys" splits
            // into an empty file and "keys". Without a hash, substr(0, npos) keeps the whole
            // target as the file.
            const std::size_t hash = target.find('#');
            const std::string file = target.substr(0, hash);
            const std::string anchor = hash == std::string::npos ? std::string() : target.substr(hash + 1);
            // An empty file part means the page itself. weakly_canonical also accepts paths that
            // do not exist, where canonical would throw on the very references being looked for.
            const fs::path resolved = fs::weakly_canonical(file.empty() ? page : page.parent_path() / file);
            const std::string inside = fs::relative(resolved, root).generic_string();
            // From sub/page.html, "../../outside.png" resolves beside the guide and becomes
            // "../outside.png" relative to the root, so it is refused even though the file exists.
            const bool insideGuide = !inside.empty() && inside.rfind("..", 0) != 0;
            bool found = insideGuide && fs::is_regular_file(resolved);
            // The anchor is looked up only once the file is known to be there, in the page the
            // link leads to rather than the one holding the link.
            if (found && !anchor.empty()) found = idsOf(readWhole(resolved)).count(anchor) == 1;
            // An empty target needs its own test: it resolves to the page itself and would
            // otherwise count as found.
            if (target.empty() || !found) broken.push_back(pageName + ": " + target);
        }
    }
    return broken;
}

// Text of every <hN> heading of a page, tags inside it removed.
std::vector<std::string> headingsOf(const std::string& html)
{
    // The back reference makes the closing tag match the opening level, and the lazy [\s\S] lets a
    // heading run over several lines yet stop at its first closing tag. A heading holding "A
    // <b>c</b>" comes out as "A c".
    static const std::regex heading(R"re(<h([1-6])\b[^>]*>([\s\S]*?)</h\1>)re", std::regex::icase);
    static const std::regex tag("<[^>]*>");
    std::vector<std::string> found;
    for (std::sregex_iterator it(html.begin(), html.end(), heading), end; it != end; ++it)
        found.push_back(std::regex_replace(std::string((*it)[2]), tag, ""));
    return found;
}

// Names are relative to the temporary folder and may contain subfolders, which are created before
// the file is written.
void writeGuide(const TempDir& dir, const std::map<std::string, std::string>& files)
{
    for (const auto& [name, text] : files) {
        fs::create_directories(fs::path(dir.file(name)).parent_path());
        writeText(dir.file(name), text);
    }
}

const fs::path kGuide = TPHCQ_GUIDE_SOURCE;

TEST(GuideCheck, FindsEveryMissingPicturePageAndAnchor)
{
    // Four bytes are enough, as brokenReferences checks only that a picture file exists and never
    // decodes it.
    const std::string png = "\x89PNG";
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;
        // Expected entries follow the sorted pages, then the order of the references within each
        // page.
        std::vector<std::string> broken;
    };
    const std::vector<Case> cases = {
        {"everything there",
         {{"index.html", R"(<link href="s.css"><img src="images/a.png"><a href="more.html#keys">k</a><a href="#top">t</a><h1 id="top">x</h1>)"},
          {"more.html", R"(<h2 id='keys'>k</h2><a href="index.html">back</a><a href="https://example.org/x.png">web</a>)"},
          {"s.css", "body{}"},
          {"images/a.png", png}},
         {}},
        {"a picture missing",
         {{"index.html", R"(<img src="images/a.png"><img src="images/gone.png">)"}, {"images/a.png", png}},
         {"index.html: images/gone.png"}},
        {"a page missing",
         {{"index.html", R"(<a href="keys.html">keys</a>)"}},
         {"index.html: keys.html"}},
        {"a stylesheet missing, in single quotes",
         {{"index.html", R"(<LINK rel=stylesheet HREF='guide.css'>)"}},
         {"index.html: guide.css"}},
        {"an anchor missing on this page and on another",
         {{"index.html", R"(<a href="#keys">k</a><a href="b.html#top">b</a><h2 id="start">s</h2>)"},
          {"b.html", R"(<h1 id="title">b</h1>)"}},
         {"index.html: #keys", "index.html: b.html#top"}},
        {"a picture outside the guide's folder",
         {{"sub/page.html", R"(<img src="../../outside.png">)"}, {"../outside.png", png}},
         {"sub/page.html: ../../outside.png"}},
        {"a folder named as a page, and an empty address",
         {{"index.html", R"(<a href="images">pictures</a><img src="">)"}, {"images/a.png", png}},
         {"index.html: images", "index.html: "}},
    };
    for (const Case& c : cases) {
        // A new folder for each case keeps one case's files from satisfying another's references.
        TempDir dir;
        const std::string guide = dir.file("guide");
        // The folder exists before any file is written, so a name such as "guide/../outside.png"
        // can be resolved through it and lands beside the guide.
        fs::create_directories(guide);
        std::map<std::string, std::string> files;
        for (const auto& [name, text] : c.files) files["guide/" + name] = text;
        writeGuide(dir, files);
        EXPECT_EQ(brokenReferences(guide), c.broken) << c.what;
    }
}

TEST(Guide, EveryPictureAndLinkItNamesIsThere)
{
    // Stops here if the guide is absent: walking a missing folder throws, and a folder without
    // pages would yield an empty list and pass.
    ASSERT_TRUE(fs::is_regular_file(kGuide / "index.html"));
    EXPECT_EQ(brokenReferences(kGuide), std::vector<std::string>{});
}

TEST(Guide, PicturesAreUsedRealAndSmall)
{
    static const std::regex picture(R"re(\bsrc\s*=\s*["']([^"']+)["'])re", std::regex::icase);
    std::set<std::string> named;
    for (const auto& entry : fs::recursive_directory_iterator(kGuide)) {
        if (entry.path().extension() != ".html") continue;
        const std::string html = readWhole(entry.path());
        // Resolved against the page's own folder, so "images/a.png" and "../images/a.png" from a
        // subfolder become one string that the lookup below can match.
        for (std::sregex_iterator it(html.begin(), html.end(), picture), end; it != end; ++it)
            named.insert(fs::weakly_canonical(entry.path().parent_path() / std::string((*it)[1])).string());
    }
    ASSERT_FALSE(named.empty()) << "the guide shows no picture";
    std::uintmax_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(kGuide / "images")) {
        if (!entry.is_regular_file()) continue;
        const std::string path = fs::weakly_canonical(entry.path()).string();
        EXPECT_EQ(entry.path().extension(), ".png") << path;
        EXPECT_EQ(named.count(path), 1u) << "a picture no page shows: " << path;
        // imread reports a file it cannot decode by returning an empty matrix, not by throwing.
        EXPECT_FALSE(cv::imread(path, cv::IMREAD_UNCHANGED).empty()) << "not a picture: " << path;
        total += entry.file_size();
    }
    EXPECT_LT(total, 2u * 1024 * 1024) << "the guide's pictures should stay well under 2 MB";
}

TEST(Guide, HasEverySectionANewcomerLooksForAndListsThemInItsContents)
{
    const std::string html = readWhole(kGuide / "index.html");
    const std::vector<std::string> headings = headingsOf(html);
    // What a newcomer looks for, by the section's heading and its anchor.
    const std::vector<std::pair<std::string, std::string>> sections = {
        {"目录", "toc"},
        {"快速上手", "start"},
        {"打开背景", "open-background"},
        {"添加图片", "add-picture"},
        {"用工具画图", "draw"},
        {"写文字", "text"},
        {"选择、移动和改变大小", "select"},
        {"“格式”选项卡", "format"},
        {"时间轴", "timeline"},
        {"补间动画", "tween"},
        {"位移补间：让图片从一处移到另一处", "motion-tween"},
        {"大小补间：让图片慢慢变大或变小", "size-tween"},
        {"播放动画", "play"},
        {"“属性”选项卡", "properties"},
        {"导入图片、图片序列和视频", "import"},
        {"添加多张图片", "add-pictures"},
        {"打开视频", "open-video"},
        {"“文件”选项卡", "file-tab"},
        {"录制", "record"},
        {"去除背景色", "bg-removal"},
        {"生成动画和合成保存", "export"},
        {"生成动画", "make-animation"},
        {"合成保存", "save-composite"},
        {"草稿", "drafts"},
        {"撤销和重做", "undo"},
        {"自动保存和恢复", "autosave"},
        {"命令行工具", "cli"},
        {"快捷键", "keys"},
    };
    const std::set<std::string> ids = idsOf(html);
    for (const auto& [heading, id] : sections) {
        // The whole heading text must be equal once its tags are removed, so a number or space
        // added to a heading fails here.
        EXPECT_NE(std::find(headings.begin(), headings.end(), heading), headings.end()) << "no heading " << heading;
        EXPECT_EQ(ids.count(id), 1u) << heading;
    }
    // The contents link every chapter (each <h2> but the contents' own).
    static const std::regex chapter(R"re(<h2 id="([^"]+)")re");
    const std::size_t tocEnd = html.find("</nav>");
    // Without this stop, substr(0, npos) would take the whole page as the contents, and links in
    // the body would count.
    ASSERT_NE(tocEnd, std::string::npos);
    const std::string toc = html.substr(0, tocEnd);
    int chapters = 0;
    // The pattern needs id as the first attribute, in lower case and double quotes; a chapter
    // written otherwise is not counted.
    for (std::sregex_iterator it(html.begin(), html.end(), chapter), end; it != end; ++it) {
        const std::string id = (*it)[1];
        if (id == "toc") continue;
        ++chapters;
        // The closing quote is part of the search, so a link to "#text-more" cannot stand in for
        // "#text".
        EXPECT_NE(toc.find("href=\"#" + id + "\""), std::string::npos) << "the contents miss #" << id;
    }
    // Guards the loop above, which would pass without checking anything if the pattern matched no
    // chapter.
    EXPECT_GE(chapters, 16);
}

TEST(Guide, NamesEveryKeyTheProgramTakes)
{
    const std::string html = readWhole(kGuide / "index.html");
    const std::size_t keys = html.find("<h2 id=\"keys\"");
    ASSERT_NE(keys, std::string::npos);
    // Only the text from the keys heading onwards is searched, so a key mentioned in an earlier
    // chapter does not count.
    const std::string table = html.substr(keys);
    for (const char* key : {"<kbd>Ctrl</kbd>+<kbd>Z</kbd>", "<kbd>Ctrl</kbd>+<kbd>Y</kbd>",
                            "<kbd>Ctrl</kbd>+<kbd>Shift</kbd>+<kbd>Z</kbd>", "<kbd>Ctrl</kbd>+<kbd>Q</kbd>",
                            "<kbd>Delete</kbd>", "<kbd>Ctrl</kbd>+<kbd>Enter</kbd>", "<kbd>Shift</kbd>",
                            "<kbd>Esc</kbd>", "<kbd>Alt</kbd>+<kbd>H</kbd>", "空格键", "方向键"})
        EXPECT_NE(table.find(key), std::string::npos) << key;
}

TEST(Guide, TheBuildPutsItWhereTheHelpCommandLooks)
{
    const WorkingFolders folders = resolveWorkingFolders(TPHCQ_PROGRAM_DIR);
    ASSERT_TRUE(fileExists(folders.helpFile)) << folders.helpFile;
    const fs::path copy = fs::path(folders.helpFile).parent_path();
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(kGuide)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        const fs::path copied = copy / fs::relative(entry.path(), kGuide);
        // Comparing bytes catches an outdated copy as well as a missing one. The walk goes over
        // the source, so files found only in the copy are not looked at.
        EXPECT_EQ(fileBytes(copied.string()), fileBytes(entry.path().string())) << copied;
    }
    EXPECT_GT(files, 2);
}

TEST(Help, SaysSoWhenTheGuideIsMissing)
{
    EditorFixture f;
    // The message is expected only when no guide exists, so the fixture's folders must not hold
    // one.
    ASSERT_FALSE(fileExists(f.editor.folders().helpFile));
    openHelp(f.editor);
    // Comparing the full list also shows that exactly one message appeared.
    EXPECT_EQ(f.ui.texts(), std::vector<std::string>{"没找到帮助文档！"});
}

}  // namespace
}  // namespace tphcq::test
