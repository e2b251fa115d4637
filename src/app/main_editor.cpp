// The editor: parses its options, brings up the main window (which starts
// the editor in its constructor) and runs the event loop.
#include "app/widgets/main_window.h"
#include "import/widgets/file_chooser_dialog.h"
#include "platform/files.h"
#include "platform/widgets/qt_ui.h"
#include "update/update_key.h"
#include "update/widgets/update_window.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <string>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// A termination request (logout, kill) closes the window the normal way, so
// the temporary pictures are still cleaned up. The handler may only write
// to a pipe; the event loop does the rest.
int signalPipe[2] = {-1, -1};

void onTerminate(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &byte, 1);
}

void closeOnTermination(tphcq::MainWindow& window)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window, notifier] {
        char byte = 0;
        [[maybe_unused]] const auto n = ::read(signalPipe[0], &byte, 1);
        notifier->setEnabled(false);
        window.terminate();
        // Also ends the loop of any dialog that is open.
        QApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

constexpr const char* usage =
    "usage: tphcq [--home DIR] [--help] [--version] [DRAFT]\n"
    "  DRAFT        a draft file (.hccg) to open\n"
    "  --home DIR   keep the settings file and the working folders under DIR\n"
    "  --help       show this text and exit\n"
    "  --version    show the version and exit\n";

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
            // Desktop launchers sometimes pass options of their own; they
            // must not keep the editor from starting.
            std::fprintf(stderr, "tphcq: ignoring unknown argument \"%s\"\n", arg.c_str());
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

    // Qt takes its own options (-platform, -display ...) out of argv first.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tphcq"));
    QApplication::setApplicationVersion(QString::fromStdString(tphcq::programVersion()));
    const Options options = parseOptions(argc, argv);
    if (!options.ok) {
        std::fputs(usage, stderr);
        return 2;
    }

    tphcq::QtUi ui;
    tphcq::MainWindow window(ui, tphcq::executableFolder(), options.home);
    ui.setParentWidget(&window);
    // What the file chooser keeps between uses lives as long as the window;
    // its recent folders go to the settings file.
    tphcq::ChooserMemory chooserMemory;
    chooserMemory.readRecent = [&window] { return window.editor().settings.read("记录", "最近目录", ""); };
    chooserMemory.writeRecent = [&window](const std::string& folders) {
        window.editor().settings.write("记录", "最近目录", folders);
    };
    ui.setFileChooser([&chooserMemory](QWidget* parent, const tphcq::FileChooserRequest& request) {
        return tphcq::chooseFiles(parent, request, chooserMemory);
    });
    closeOnTermination(window);
    window.show();
    // The recovery question and the draft wait until the window is up.
    QTimer::singleShot(0, &window, [&window, draft = options.draft] { window.startSession(draft); });

    // The update question runs on a worker once the window is up, so a slow
    // or silent server never holds the editor back.
    tphcq::UpdaterConfig update;
    update.programFolder = tphcq::executableFolder();
    update.executableName = QFileInfo(QApplication::applicationFilePath()).fileName().toStdString();
    update.unpackFolder = window.editor().folders.updateFolder;
    if (!options.home.empty()) update.restartArguments = {"--home", options.home};
    tphcq::UpdateLauncher updates(ui, window.editor().settings, update, tphcq::builtInUpdateKey(), &window);
    // Unsaved work waits in the recovery file for the new editor to offer.
    QObject::connect(&updates, &tphcq::UpdateLauncher::quitRequested, &app, [&window] {
        window.terminate();
        QApplication::exit(0);
    });
    updates.start();
    return app.exec();
}
