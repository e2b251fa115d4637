// Keeps the layers of the source tree: reads every #include line under src/
// and tools/ and fails, naming file and line, on an arrow that must never
// exist. From the bottom: platform, document, imaging, feature logic, the
// editor, commands, app, windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One directive on its way from disk to verdict: includeLines fills it with the target as written,
// readFolder replaces a quoted target with its resolved path, and brokenRules judges the result.
// Files of the repository's own programs carry a path that starts with "../tools/", because it is
// still counted from src/.
struct Include {
    std::string file;    // relative to src/, e.g. "document/draft_reader.cpp"
    int line = 0;        // 1-based
    std::string target;  // quoted: resolved relative to src/; angled: as written
    bool angled = false;
};

// Each value becomes a test of its own through allRules. A new value needs an entry in allRules, a
// case in ruleName and ruleText, a check in brokenRules and rows in the case table below.
enum class Rule {
    DocumentStaysPure,
    ImagingStaysPure,
    PlatformStandsAlone,
    FeatureLogicStaysHeadless,
    EditorStaysBelowCommands,
    OnlyAppAndWindowsIncludeApp,
    OnlyWindowsIncludeWindows,
    OnlyWindowsUseQtWidgets,
};

// The list that instantiates SourceTreeKeeps. A rule left out of it could still be reported by
// brokenRules, but no test would hold the real tree to it.
const std::vector<Rule> allRules = {
    Rule::DocumentStaysPure,           Rule::ImagingStaysPure,          Rule::PlatformStandsAlone,
    Rule::FeatureLogicStaysHeadless,   Rule::EditorStaysBelowCommands,  Rule::OnlyAppAndWindowsIncludeApp,
    Rule::OnlyWindowsIncludeWindows,   Rule::OnlyWindowsUseQtWidgets,
};

// The names end up as suffixes of the parameterized tests, so they must differ from one another
// and use only letters, digits and underscores.
std::string ruleName(Rule r)
{
    switch (r) {
    case Rule::DocumentStaysPure: return "DocumentStaysPure";
    case Rule::ImagingStaysPure: return "ImagingStaysPure";
    case Rule::PlatformStandsAlone: return "PlatformStandsAlone";
    case Rule::FeatureLogicStaysHeadless: return "FeatureLogicStaysHeadless";
    case Rule::EditorStaysBelowCommands: return "EditorStaysBelowCommands";
    case Rule::OnlyAppAndWindowsIncludeApp: return "OnlyAppAndWindowsIncludeApp";
    case Rule::OnlyWindowsIncludeWindows: return "OnlyWindowsIncludeWindows";
    case Rule::OnlyWindowsUseQtWidgets: return "OnlyWindowsUseQtWidgets";
    }
    // Reached only by a value without a case above. GoogleTest does not accept a question mark in
    // a parameter name, so such a rule cannot slip into the suite under this name.
    return "?";
}

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Rule. It makes parameter values print as names in the test output.
void PrintTo(Rule r, std::ostream* os)
{
    *os << ruleName(r);
}

// The sentence that opens a failure message of SourceTreeKeeps. It restates the conditions in
// brokenRules in words, so both must change together.
std::string ruleText(Rule r)
{
    switch (r) {
    case Rule::DocumentStaysPure:
        return "document/ includes only document/ and platform/ headers, never platform/ui.h";
    case Rule::ImagingStaysPure:
        return "imaging/ includes only document/, imaging/ and platform/ headers, never platform/ui.h";
    case Rule::PlatformStandsAlone: return "platform/ (outside its widgets/) includes only platform/ headers";
    case Rule::FeatureLogicStaysHeadless:
        return "feature logic (not windows, not *_commands) never includes app/, editor/, a command header, "
               "platform/ui.h or a widgets/ header";
    case Rule::EditorStaysBelowCommands:
        return "editor/ includes neither app/ nor a command header";
    case Rule::OnlyAppAndWindowsIncludeApp:
        return "only app/ and widgets/ files include app/ (commands reach the editor through editor/)";
    case Rule::OnlyWindowsIncludeWindows:
        return "only widgets/ files and the windowed programs' main files include a widgets/ header";
    case Rule::OnlyWindowsUseQtWidgets:
        return "only widgets/ files and the windowed programs' main files include a Qt Widgets header";
    }
    return "?";
}

// Splits at forward slashes and drops empty parts, so a doubled or leading slash changes nothing:
// "a//b.h" gives "a" and "b.h". Backslashes do not split, which is why the paths read from disk go
// through generic_string first.
std::vector<std::string> components(const std::string& path)
{
    std::vector<std::string> parts;
    std::stringstream ss(path);
    for (std::string part; std::getline(ss, part, '/');)
        if (!part.empty()) parts.push_back(part);
    return parts;
}

// The first component, or an empty string when the path has no folder: "QWidget" gives "",
// "editing/widgets/x.h" gives "editing". For "../tools/sign/main_sign.cpp" it gives "..", which
// matches no folder set, so those programs are not mistaken for src/tools/.
std::string folderOf(const std::string& path)
{
    const auto parts = components(path);
    return parts.size() > 1 ? parts.front() : std::string{};
}

// The last component, whatever the depth; an empty path gives an empty string.
std::string fileNameOf(const std::string& path)
{
    const auto parts = components(path);
    return parts.empty() ? std::string{} : parts.back();
}

// Any folder of the path named widgets/, at whatever depth.
bool inWidgetsFolder(const std::string& path)
{
    const auto parts = components(path);
    // The last component is the file itself and is left out, so a file that is merely called
    // widgets does not count. Writing i + 1 on the left keeps the unsigned arithmetic from
    // wrapping when the path is empty.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i)
        if (parts[i] == "widgets") return true;
    return false;
}

bool endsWith(const std::string& s, const std::string& tail)
{
    // The length test must come first: with a shorter s the subtraction would wrap round to a huge
    // position and compare would throw.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Folders held to FeatureLogicStaysHeadless. A new feature folder belongs here and in
// projectFolders below; without the second entry an angled include of its headers would skip the
// folder rules.
const std::set<std::string> featureFolders = {"editing", "animation", "properties", "import", "capture",
                                              "export",  "tools",     "update",     "drafts"};

// The folders under src/: an angle-bracket include that starts with one of
// them names a project header all the same.
const std::set<std::string> projectFolders = {"platform", "document", "imaging", "editor", "app",
                                              "editing",  "animation", "properties", "import", "capture",
                                              "export",   "tools",    "update",   "drafts"};

// Files of the programs under the repository's tools/ folder are read as
// "../tools/...": outside every folder of src/.
const std::string kToolsPrefix = "../tools/";

// Modules whose headers need QtWidgets linked in.
const std::vector<std::string> widgetModules = {"QtWidgets", "QtOpenGLWidgets", "QtSvgWidgets",
                                                "QtMultimediaWidgets", "QtPrintSupport"};

// Class headers of QtWidgets (and the widget add-on modules) that code
// includes without the module prefix. QAction, QShortcut, QUndoStack and
// QFileSystemModel moved to QtGui in Qt 6 and are deliberately absent.
const std::set<std::string> widgetClassHeaders = {
    "QAbstractButton", "QAbstractItemDelegate", "QAbstractItemView", "QAbstractScrollArea",
    "QAbstractSlider", "QAbstractSpinBox", "QApplication", "QBoxLayout", "QButtonGroup",
    "QCalendarWidget", "QCheckBox", "QColorDialog", "QColumnView", "QComboBox", "QCommandLinkButton",
    "QCompleter", "QDataWidgetMapper", "QDateEdit", "QDateTimeEdit", "QDesktopWidget", "QDial",
    "QDialog", "QDialogButtonBox", "QDockWidget", "QDoubleSpinBox", "QErrorMessage", "QFileDialog",
    "QFileIconProvider", "QFocusFrame", "QFontComboBox", "QFontDialog", "QFormLayout", "QFrame",
    "QGesture", "QGraphicsEffect", "QGraphicsItem", "QGraphicsPixmapItem", "QGraphicsProxyWidget",
    "QGraphicsScene", "QGraphicsView", "QGraphicsWidget", "QGridLayout", "QGroupBox", "QHBoxLayout",
    "QHeaderView", "QInputDialog", "QItemDelegate", "QKeySequenceEdit", "QLabel", "QLayout",
    "QLayoutItem", "QLCDNumber", "QLineEdit", "QListView", "QListWidget", "QListWidgetItem",
    "QMainWindow", "QMdiArea", "QMdiSubWindow", "QMenu", "QMenuBar", "QMessageBox", "QOpenGLWidget",
    "QPlainTextEdit", "QProgressBar", "QProgressDialog", "QPushButton", "QRadioButton", "QRubberBand",
    "QScrollArea", "QScrollBar", "QScroller", "QSizeGrip", "QSizePolicy", "QSlider", "QSpacerItem",
    "QSpinBox", "QSplashScreen", "QSplitter", "QStackedLayout", "QStackedWidget", "QStatusBar",
    "QStyle", "QStyleFactory", "QStyleOption", "QStylePainter", "QStyledItemDelegate", "QSvgWidget",
    "QSystemTrayIcon", "QTabBar", "QTableView", "QTableWidget", "QTableWidgetItem", "QTabWidget",
    "QTextBrowser", "QTextEdit", "QTimeEdit", "QToolBar", "QToolBox", "QToolButton", "QToolTip",
    "QTreeView", "QTreeWidget", "QTreeWidgetItem", "QUndoView", "QVBoxLayout", "QVideoWidget",
    "QWhatsThis", "QWidget", "QWidgetAction", "QWizard", "QWizardPage",
};

// Recognizes two spellings: a widget module as the first component, as in "QtWidgets" or
// "QtWidgets/QMessageBox", and a bare class name such as "QLabel". A class name behind another
// folder does not count, so "QtGui/QAction" and "QString" both give false.
bool isQtWidgetsHeader(const std::string& target)
{
    const auto parts = components(target);
    if (parts.empty()) return false;
    if (std::find(widgetModules.begin(), widgetModules.end(), parts.front()) != widgetModules.end()) return true;
    return parts.size() == 1 && widgetClassHeaders.count(parts.front()) > 0;
}

// Matched as whole paths relative to src/, so moving or renaming a main file means changing its
// entry. The entry lifts the Qt Widgets, widgets/ and headless rules, but not the one about app/:
// export/main_player.cpp may still not include an app/ header. The command line program's
// app/main_cli.cpp is not listed and gets no exemption.
const std::set<std::string> windowedMains = {"app/main_editor.cpp", "export/main_player.cpp"};

// The rules one include breaks; empty when it breaks none.
std::set<Rule> brokenRules(const Include& inc)
{
    // The checks are independent and add up, so one include can break several rules. An include of
    // app/autosave.h from drafts/recovery.cpp breaks both the headless rule and the one about who
    // may include app/.
    std::set<Rule> broken;
    const std::string from = folderOf(inc.file);
    const bool fromWindows = inWidgetsFolder(inc.file);
    // The windowed programs' main files bring their windows up; they hold
    // no logic of their own.
    const bool exempt = windowedMains.count(inc.file) > 0;

    // This has to come before the early return below: Qt headers are usually angled and their
    // folder is no project folder, so they would leave the function unjudged.
    if (!fromWindows && !exempt && isQtWidgetsHeader(inc.target)) broken.insert(Rule::OnlyWindowsUseQtWidgets);
    // Folder arrows are about the project's own headers only, however they
    // are written.
    if (inc.angled && !projectFolders.count(folderOf(inc.target))) return broken;

    const std::string to = folderOf(inc.target);
    // The UI header needs a flag of its own because its folder, platform/, is otherwise open to
    // the lower layers.
    const bool toUi = inc.target == "platform/ui.h";
    const bool toWindows = inWidgetsFolder(inc.target);
    const bool toCommands = endsWith(inc.target, "_commands.h");

    // Example: document/draft_reader.cpp including "platform/ui.h" has "platform" as its target
    // folder, which is allowed, and fails through toUi alone. There is no exemption for a widgets/
    // folder inside document/ or for imaging/ in the next check.
    if (from == "document" && (toUi || (to != "document" && to != "platform"))) broken.insert(Rule::DocumentStaysPure);
    if (from == "imaging" && (toUi || (to != "document" && to != "imaging" && to != "platform")))
        broken.insert(Rule::ImagingStaysPure);
    if (from == "platform" && !fromWindows && to != "platform") broken.insert(Rule::PlatformStandsAlone);
    const std::string name = fileNameOf(inc.file);
    // Command files sit in the feature folders and are told apart by file name alone, header and
    // source alike. That name lifts the headless rule for them, not the rules about app/ and
    // widgets/.
    const bool commands = endsWith(name, "_commands.h") || endsWith(name, "_commands.cpp");
    // A command header is out of reach even from its own folder: editing/canvas_state.cpp may not
    // include "editing/element_commands.h".
    if (featureFolders.count(from) && !fromWindows && !commands && !exempt &&
        (to == "app" || to == "editor" || toCommands || toUi || toWindows))
        broken.insert(Rule::FeatureLogicStaysHeadless);
    if (from == "editor" && (to == "app" || toCommands)) broken.insert(Rule::EditorStaysBelowCommands);
    // The windowed mains get no exemption here; app/main_editor.cpp passes because it lives in
    // app/ itself.
    if (to == "app" && from != "app" && !fromWindows) broken.insert(Rule::OnlyAppAndWindowsIncludeApp);
    if (!fromWindows && !exempt && toWindows) broken.insert(Rule::OnlyWindowsIncludeWindows);
    return broken;
}

// The #include lines of one file's text; quoted targets as written.
std::vector<Include> includeLines(const std::string& file, const std::string& text)
{
    // Anchored at the start of the line, so a directive behind comment slashes is not matched,
    // while blanks around the hash sign are allowed. Group 1 is the opening character and tells
    // angled from quoted; group 2 is the target. Nothing is required after the closing character,
    // so trailing comments and a carriage return do no harm. Static, so the pattern is compiled
    // once rather than for each file.
    static const std::regex directive(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<Include> found;
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        // Counted before the match and for every line, with or without a directive, which keeps
        // the numbers 1-based and true to the file.
        ++number;
        std::smatch m;
        // The match refers into line, which the next round overwrites, so the parts are copied out
        // with str().
        if (std::regex_search(line, m, directive)) found.push_back({file, number, m[2].str(), m[1].str() == "<"});
    }
    return found;
}

// A quoted include names a file under src/ (the include root) or, failing
// that, one beside the including file; generated files such as moc output
// exist in neither and are taken to sit beside it.
std::string resolveQuoted(const fs::path& srcRoot, const std::string& file, const std::string& target)
{
    // The include root wins over a file of the same name beside the includer. Normalizing matters
    // for the rules: "document/../app/x.h" has to become "app/x.h", or the first component would
    // name the wrong folder.
    if (fs::exists(srcRoot / target)) return fs::path(target).lexically_normal().generic_string();
    // Example: "../hit_test.h" in "editing/widgets/a.cpp" becomes "editing/hit_test.h", provided
    // it was not found from the root first.
    const fs::path beside = (fs::path(file).parent_path() / target).lexically_normal();
    // A bare name found nowhere is placed in the includer's folder, so "draft.moc" in
    // document/draft_reader.cpp becomes "document/draft.moc" and breaks no rule. A missing target
    // with a slash falls through and is judged by the folder it names.
    if (fs::exists(srcRoot / beside) || target.find('/') == std::string::npos) return beside.generic_string();
    return fs::path(target).lexically_normal().generic_string();
}

// The result of one walk. The file count includes files without any include and serves
// WholeTreeIsRead; quoted targets in the list are already resolved.
struct SourceTree {
    int files = 0;
    std::vector<Include> includes;
};

// Adds to the tree it is given, so several folders can be gathered into one. Paths are counted
// from srcRoot even when the folder lies outside it.
void readFolder(const fs::path& srcRoot, const fs::path& folder, SourceTree& tree)
{
    // The iterator would throw on a folder that does not exist. Returning quietly leaves the tree
    // short, and WholeTreeIsRead is what turns that into a failure.
    if (!fs::is_directory(folder)) return;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        const std::string ext = entry.path().extension().string();
        if (ext != ".h" && ext != ".hpp" && ext != ".cpp" && ext != ".cc") continue;
        ++tree.files;
        // This works on the text of the path without resolving it:
        // srcRoot/../tools/sign/main_sign.cpp gives "../tools/sign/main_sign.cpp", the form that
        // kToolsPrefix is compared with.
        const std::string file = entry.path().lexically_relative(srcRoot).generic_string();
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        // An empty file sets the fail bit of text here, but str() still gives an empty string, so
        // the file is counted and yields no includes.
        text << in.rdbuf();
        // Taken by value because the target may be rewritten before it is stored.
        for (Include inc : includeLines(file, text.str())) {
            // Angled targets stay as written, since brokenRules looks for Qt names and project
            // folders in exactly that spelling.
            if (!inc.angled) inc.target = resolveQuoted(srcRoot, file, inc.target);
            tree.includes.push_back(inc);
        }
    }
}

SourceTree readSourceTree(const fs::path& srcRoot)
{
    SourceTree tree;
    readFolder(srcRoot, srcRoot, tree);
    // The repository's own programs beside the editor (the signing tool).
    readFolder(srcRoot, srcRoot / kToolsPrefix, tree);
    return tree;
}

// The disk is read at the first call, and every later test in the same process shares the result.
// TPHCQ_SOURCE_DIR has to name the src/ folder itself, as all paths are counted from it.
const SourceTree& sourceTree()
{
    static const SourceTree tree = readSourceTree(TPHCQ_SOURCE_DIR);
    return tree;
}

// Gives the file:line form, for example src/editor/editor.cpp:12: #include "app/startup.h". For an
// include read from the tree, a quoted target appears resolved, so it can differ from the text on
// that line.
std::string describe(const Include& inc)
{
    const char open = inc.angled ? '<' : '"', close = inc.angled ? '>' : '"';
    return "src/" + inc.file + ":" + std::to_string(inc.line) + ": #include " + open + inc.target + close;
}

// Tests brokenRules alone, without touching the disk: the paths need not exist, and targets are
// given in their resolved form.
TEST(LayerRules, EachArrowIsJudgedByTheRulesItBreaks)
{
    struct Case {
        std::string file;
        std::string target;
        bool angled;
        std::set<Rule> expected;
    };
    using R = Rule;
    // Allowed arrows are listed beside forbidden ones, with an empty set, so a rule that grows too
    // strict fails here as well as one that grows too lax.
    const std::vector<Case> cases = {
        {"document/draft_reader.cpp", "platform/gbk.h", false, {}},
        {"document/draft_reader.cpp", "platform/files.h", false, {}},
        {"document/draft_reader.cpp", "editor/editor.h", false, {R::DocumentStaysPure}},
        {"document/draft_reader.cpp", "platform/ui.h", false, {R::DocumentStaysPure}},
        {"document/draft_reader.cpp", "imaging/compositor.h", false, {R::DocumentStaysPure}},
        {"document/draft_reader.cpp", "animation/frame_list.h", false, {R::DocumentStaysPure}},
        {"document/draft_reader.cpp", "QWidget", true, {R::OnlyWindowsUseQtWidgets}},
        {"document/draft_reader.cpp", "QString", true, {}},
        {"imaging/compositor.cpp", "document/document.h", false, {}},
        {"imaging/compositor.cpp", "imaging/picture_cache.h", false, {}},
        {"imaging/compositor.cpp", "platform/files.h", false, {}},
        {"imaging/compositor.cpp", "editor/editor.h", false, {R::ImagingStaysPure}},
        {"imaging/compositor.cpp", "platform/ui.h", false, {R::ImagingStaysPure}},
        {"imaging/compositor.cpp", "editing/hit_test.h", false, {R::ImagingStaysPure}},
        {"platform/files.cpp", "platform/files.h", false, {}},
        {"platform/files.cpp", "document/draft.h", false, {R::PlatformStandsAlone}},
        {"platform/widgets/qt_ui.cpp", "document/document.h", false, {}},
        {"platform/widgets/qt_ui.cpp", "QFileDialog", true, {}},
        {"platform/qt_timer.cpp", "platform/widgets/qt_ui.h", false,
         {R::OnlyWindowsIncludeWindows}},
        {"editing/canvas_state.cpp", "document/document.h", false, {}},
        {"editing/canvas_state.cpp", "editor/editor.h", false, {R::FeatureLogicStaysHeadless}},
        {"editing/canvas_state.cpp", "editing/element_commands.h", false, {R::FeatureLogicStaysHeadless}},
        {"editing/canvas_state.cpp", "editor/editor.h", true, {R::FeatureLogicStaysHeadless}},
        {"drafts/recovery.cpp", "app/autosave.h", false,
         {R::FeatureLogicStaysHeadless, R::OnlyAppAndWindowsIncludeApp}},
        {"editor/editor.cpp", "animation/playback.h", false, {}},
        {"editor/editor.cpp", "animation/playback_commands.h", false, {R::EditorStaysBelowCommands}},
        {"editor/editor.cpp", "app/startup.h", false, {R::EditorStaysBelowCommands, R::OnlyAppAndWindowsIncludeApp}},
        {"editing/element_commands.cpp", "app/startup.h", false, {R::OnlyAppAndWindowsIncludeApp}},
        {"editing/element_commands.cpp", "app/startup.h", true, {R::OnlyAppAndWindowsIncludeApp}},
        {"editing/element_commands.cpp", "drafts/draft_commands.h", false, {}},
        {"app/session.cpp", "drafts/draft_commands.h", false, {}},
        {"app/cli.cpp", "editor/document_defaults.h", false, {}},
        {"../tools/sign/main_sign.cpp", "platform/signature.h", false, {}},
        {"../tools/sign/main_sign.cpp", "app/cli.h", false, {R::OnlyAppAndWindowsIncludeApp}},
        {"../tools/sign/main_sign.cpp", "QWidget", true, {R::OnlyWindowsUseQtWidgets}},
        {"platform/signature.cpp", "openssl/evp.h", true, {}},
        {"tools/background_removal.h", "platform/ui.h", false, {R::FeatureLogicStaysHeadless}},
        {"animation/frame_list.cpp", "animation/widgets/timeline.h", false,
         {R::FeatureLogicStaysHeadless, R::OnlyWindowsIncludeWindows}},
        {"editing/element_commands.cpp", "editor/editor.h", false, {}},
        {"export/export_commands.h", "platform/ui.h", false, {}},
        {"export/export_commands.h", "export/widgets/export_dialog.h", false, {R::OnlyWindowsIncludeWindows}},
        {"update/update_check.cpp", "QtWidgets/QMessageBox", true, {R::OnlyWindowsUseQtWidgets}},
        {"capture/widgets/region_overlay.cpp", "editor/editor.h", false, {}},
        {"editor/editor.cpp", "editing/widgets/canvas_widget.h", false, {R::OnlyWindowsIncludeWindows}},
        {"editor/editor.cpp", "QtWidgets", true, {R::OnlyWindowsUseQtWidgets}},
        {"editor/editor.cpp", "QImage", true, {}},
        {"editor/editor.cpp", "QAction", true, {}},
        {"app/main_cli.cpp", "QApplication", true, {R::OnlyWindowsUseQtWidgets}},
        {"app/main_editor.cpp", "app/widgets/main_window.h", false, {}},
        {"app/main_editor.cpp", "QApplication", true, {}},
        {"export/main_player.cpp", "export/widgets/player_window.h", false, {}},
        {"export/main_player.cpp", "QMessageBox", true, {}},
        {"export/player.cpp", "export/widgets/player_window.h", false,
         {R::FeatureLogicStaysHeadless, R::OnlyWindowsIncludeWindows}},
        {"export/player.cpp", "QApplication", true, {R::OnlyWindowsUseQtWidgets}},
        {"app/main_cli.cpp", "export/widgets/player_window.h", false, {R::OnlyWindowsIncludeWindows}},
        {"app/widgets/main_window.cpp", "editing/widgets/canvas_widget.h", false, {}},
        {"app/widgets/main_window.cpp", "QMainWindow", true, {}},
    };
    for (const Case& c : cases) {
        // The line number plays no part in the judgement; it only fills the message.
        const Include inc{c.file, 1, c.target, c.angled};
        // Names instead of enum values make a mismatch readable. The sets must be equal, so a rule
        // broken beyond the expected ones fails the case too.
        std::set<std::string> got, want;
        for (Rule r : brokenRules(inc)) got.insert(ruleName(r));
        for (Rule r : c.expected) want.insert(ruleName(r));
        EXPECT_EQ(got, want) << describe(inc);
    }
}

TEST(LayerRules, IncludeLinesAreReadWithTheirLineNumbers)
{
    const std::string text =
        "// #include \"app/editor.h\" in a comment is no include\n"
        "#include \"document/document.h\"\n"
        "\n"
        "  #  include <QWidget>\n"
        "#include<vector>\n"
        "#define X 1\n"
        "#include \"widgets/x.h\"  // trailing words\n";
    const auto found = includeLines("a/b.cpp", text);
    // An assertion that stops the test, because the loop below indexes expected and angled by the
    // number of includes found.
    ASSERT_EQ(found.size(), 4u);
    const std::vector<std::pair<int, std::string>> expected = {
        {2, "document/document.h"}, {4, "QWidget"}, {5, "vector"}, {7, "widgets/x.h"}};
    const std::vector<bool> angled = {false, true, true, false};
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].file, "a/b.cpp");
        EXPECT_EQ(found[i].line, expected[i].first);
        EXPECT_EQ(found[i].target, expected[i].second);
        EXPECT_EQ(found[i].angled, angled[i]);
    }
}

// Guards the SourceTreeKeeps tests against passing for nothing: with a wrong path the tree would
// be empty, and an empty tree breaks no rule.
TEST(LayerRules, WholeTreeIsRead)
{
    const SourceTree& tree = sourceTree();
    // A floor, not a count to keep up to date; it should fail only when the walk has missed the
    // tree.
    EXPECT_GE(tree.files, 20) << "too few files under " << TPHCQ_SOURCE_DIR;
    const auto quoted = std::count_if(tree.includes.begin(), tree.includes.end(),
                                      [](const Include& i) { return !i.angled; });
    EXPECT_GE(quoted, 20) << "too few #include \"...\" lines under " << TPHCQ_SOURCE_DIR;
    // The one file allowed to reach into the windows must be among them,
    // or the rules' exemption would point at nothing.
    EXPECT_TRUE(std::any_of(tree.includes.begin(), tree.includes.end(),
                            [](const Include& i) { return i.file == "app/main_editor.cpp"; }));
    // The programs beside the editor are read too.
    EXPECT_TRUE(std::any_of(tree.includes.begin(), tree.includes.end(),
                            [](const Include& i) { return i.file.rfind(kToolsPrefix, 0) == 0; }));
}

class SourceTreeKeeps : public ::testing::TestWithParam<Rule> {};

// Runs once for each entry of allRules and collects all offences before failing, so one run shows
// the full list for that rule.
TEST_P(SourceTreeKeeps, Rule)
{
    std::vector<Include> offences;
    for (const Include& inc : sourceTree().includes)
        if (brokenRules(inc).count(GetParam())) offences.push_back(inc);
    // Directory iteration has no specified order; sorting by file and line keeps the message the
    // same from one run to the next.
    std::sort(offences.begin(), offences.end(), [](const Include& a, const Include& b) {
        return std::tie(a.file, a.line) < std::tie(b.file, b.line);
    });
    std::string list;
    for (const Include& o : offences) list += "\n  " + describe(o);
    EXPECT_TRUE(offences.empty()) << ruleText(GetParam()) << "; broken by:" << list;
}

// The generator turns the parameter into the test's suffix, as in
// Layers/SourceTreeKeeps.Rule/DocumentStaysPure, so a single rule can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Layers, SourceTreeKeeps, ::testing::ValuesIn(allRules),
                         [](const ::testing::TestParamInfo<Rule>& info) { return ruleName(info.param); });

// Windows turn events into commands and paint: the editor's mutable parts
// and its change operations are the commands' to use, never a window's.
TEST(LayerRules, WindowsNeverWriteEditorState)
{
    // Matches a dot, one of the listed names and an opening parenthesis right after it: ".change("
    // is found, ".changed(" and "exchange(" are not. The type of the object is unknown here, so a
    // method of the same name on any other object is reported too. A new mutating call of the
    // editor has to be added to the list.
    static const std::regex writes(
        R"(\.(editStrip|editInteraction|editFormat|editPlayback|setCurrentFrame|setCurrentTool|setCameraElement|)"
        R"(setSoundTrackPath|change|stepGesture|beginGesture|endGesture|updateLive|replaceDocument)\()");
    const fs::path srcRoot = TPHCQ_SOURCE_DIR;
    std::string offences;
    int windows = 0;
    // Walks the folder itself instead of using sourceTree(), which keeps include lines only, while
    // this search needs every line. The programs under the repository's tools/ folder are not part
    // of this walk.
    for (const auto& entry : fs::recursive_directory_iterator(srcRoot)) {
        const std::string file = entry.path().lexically_relative(srcRoot).generic_string();
        // Testing the path relative to src/ keeps a widgets folder somewhere above the checkout
        // from turning every file into a window.
        if (!entry.is_regular_file() || !inWidgetsFolder(file)) continue;
        ++windows;
        std::ifstream in(entry.path(), std::ios::binary);
        int number = 0;
        for (std::string line; std::getline(in, line);) {
            ++number;
            if (std::regex_search(line, writes)) offences += "\n  src/" + file + ":" + std::to_string(number) + ": " + line;
        }
    }
    // Without this floor, a wrong path or renamed widgets/ folders would leave nothing to search,
    // and the test would pass without having looked at a window.
    EXPECT_GE(windows, 10) << "too few window files under " << TPHCQ_SOURCE_DIR;
    EXPECT_TRUE(offences.empty()) << "windows call the editor's mutable parts:" << offences;
}

}  // namespace
