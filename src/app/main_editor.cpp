// The editor's composition root: parses its options, makes and starts the
// Editor, its session, the file chooser's memory and the update launcher,
// hands the Editor to the main window, and runs the event loop.
#include "app/session.h"
#include "app/startup.h"
#include "app/widgets/main_window.h"
#include "editor/editor.h"
#include "import/widgets/file_chooser_dialog.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "platform/termination.h"
#include "platform/widgets/qt_ui.h"
#include "update/update_key.h"
#include "update/widgets/update_window.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* usage =
    "usage: tphcq [--home DIR] [--help] [--version] [DRAFT]\n"
    "  DRAFT        a draft file (.hccg) to open\n"
    "  --home DIR   keep the settings file and the working folders under DIR\n"
    "  --help       show this text and exit\n"
    "  --version    show the version and exit\n"
    "exit codes: 0 closed normally, 2 bad arguments, 3 no X display to show the windows on\n"
    "(without a display, tphcq-cli renders, describes and exports drafts)\n";

constexpr int kUsageExit = 2;
constexpr int kNoDisplayExit = 3;

enum class EarlyAction { None, Help, Version };

// --help and --version must answer on a machine without a display, where
// QApplication aborts, so they are looked for before it exists. Only these
// two: Qt's own options are still in argv here, and the full parse waits
// until Qt has taken them out.
EarlyAction earlyAction(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--home") {
            ++i;  // a folder may be named like an option
        } else if (arg == "--help") {
            return EarlyAction::Help;
        } else if (arg == "--version") {
            return EarlyAction::Version;
        }
    }
    return EarlyAction::None;
}

// The windows need an X display. Qt's own answer to a missing one is an
// abort with advice to reinstall; this says what is wrong instead. Another
// platform chosen for Qt (offscreen, a -platform option) is left to Qt.
std::string displayProblem(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "-platform") return {};
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform && std::string(platform).rfind("xcb", 0) != 0) return {};
    const char* name = std::getenv("DISPLAY");
    const std::string advice = "；没有显示时可用 tphcq-cli 处理草稿（tphcq-cli --help）";
    if (!name || !*name) return "tphcq: 需要 X 显示才能打开窗口（DISPLAY 未设置）" + advice;
    if (!tphcq::xDisplayReachable()) return std::string("tphcq: 无法连接 X 显示 ") + name + advice;
    return {};
}

struct Options {
    std::string home;
    std::string draft;
    bool ok = true;
};

// The folders kept in the settings file must not depend on where the editor
// happened to be started from.
std::string absolute(const std::string& path)
{
    return QDir(QString::fromStdString(path)).absolutePath().toStdString();
}

Options parseOptions(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--home") {
            const std::string folder = i + 1 < argc ? argv[++i] : "";
            if (folder.empty()) {
                std::fprintf(stderr, "tphcq: --home needs a folder\n");
                o.ok = false;
                return o;
            }
            o.home = absolute(folder);
        } else if (o.draft.empty() && !arg.empty() && arg[0] != '-') {
            // "Open with" from a file manager passes the draft's path.
            o.draft = absolute(arg);
        } else {
            // A mistyped option must not pass for a draft or be dropped
            // silently.
            std::fprintf(stderr, "tphcq: unknown argument \"%s\"\n", arg.c_str());
            o.ok = false;
            return o;
        }
    }
    return o;
}

}  // namespace

int main(int argc, char** argv)
{
    switch (earlyAction(argc, argv)) {
    case EarlyAction::Help:
        std::fputs(usage, stdout);
        return 0;
    case EarlyAction::Version:
        std::printf("tphcq %s\n", tphcq::programVersion().c_str());
        return 0;
    case EarlyAction::None:
        break;
    }

    if (const std::string problem = displayProblem(argc, argv); !problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return kNoDisplayExit;
    }
    // Qt takes its own options (-platform, -display ...) out of argv first.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tphcq"));
    QApplication::setApplicationVersion(QString::fromStdString(tphcq::programVersion()));
    const Options options = parseOptions(argc, argv);
    if (!options.ok) {
        std::fputs(usage, stderr);
        return kUsageExit;
    }
    // Qt's standard dialogs and buttons read Chinese like the rest.
    tphcq::installChineseTranslations(&app);

    tphcq::QtUi ui;
    const std::unique_ptr<tphcq::Editor> editor = tphcq::startEditor(ui, tphcq::executableFolder(), options.home);
    tphcq::Session session(*editor);
    tphcq::MainWindow window(*editor);
    ui.setParentWidget(&window);
    QObject::connect(&window, &tphcq::MainWindow::finished, &window,
                     [&session](bool terminated) { session.end(terminated); });
    QObject::connect(&window, &tphcq::MainWindow::settingsChanged, &window, [&session] { session.readSettings(); });
    // What the file chooser keeps between uses lives as long as the editor;
    // its recent folders go to the settings file.
    tphcq::ChooserMemory chooserMemory;
    const tphcq::Settings& settings = editor->settings();
    chooserMemory.readRecent = [&settings] { return settings.read("记录", "最近目录", ""); };
    chooserMemory.writeRecent = [&settings](const std::string& folders) {
        settings.write("记录", "最近目录", folders);
    };
    ui.setFileChooser([&chooserMemory](QWidget* parent, const tphcq::FileChooserRequest& request) {
        return tphcq::chooseFiles(parent, request, chooserMemory);
    });
    // A termination request closes the window the normal way, so the
    // temporary pictures are still cleaned up; unsaved work stays for the
    // next start.
    tphcq::callOnTermination(&window, [&window] {
        window.terminate();
        // Also ends the loop of any dialog that is open.
        QApplication::exit(0);
    });
    window.show();
    // The recovery question and the draft wait until the window is up.
    QTimer::singleShot(0, &window, [&session, draft = options.draft] { session.start(draft); });

    // The update question runs on a worker once the window is up, so a slow
    // or silent server never holds the editor back.
    tphcq::UpdaterConfig update;
    update.programFolder = tphcq::executableFolder();
    update.installed = editor->folders().installed;
    update.executableName = QFileInfo(QApplication::applicationFilePath()).fileName().toStdString();
    update.unpackFolder = editor->folders().updateFolder;
    if (!options.home.empty()) update.restartArguments = {"--home", options.home};
    tphcq::UpdateLauncher updates(ui, editor->settings(), update, tphcq::builtInUpdateKey(), &window);
    // Unsaved work waits in the recovery file for the new editor to offer.
    QObject::connect(&updates, &tphcq::UpdateLauncher::quitRequested, &app, [&window] {
        window.terminate();
        QApplication::exit(0);
    });
    updates.start();
    return app.exec();
}
