// The self-playing animation: the editor's export copies this program and
// appends a package to it, so the program plays whatever its own file
// carries at its end.
#include "export/player.h"
#include "export/widgets/player_window.h"
#include "platform/files.h"
#include "platform/sound.h"
#include "platform/termination.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Someone who double-clicked a file sees no terminal, so a window says it
// too; unless nobody can see or click one (a scripted run, an offscreen or
// missing display), where it would wait forever.
void tellNoAnimation(int argc, char** argv, bool scripted)
{
    std::fprintf(stderr, "tphcq-player: %s\n", tphcq::kNoAnimationData);
    const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM");
    if (scripted || !display) return;
    QApplication app(argc, argv);
    const QString platform = QGuiApplication::platformName();
    if (platform == QStringLiteral("offscreen") || platform == QStringLiteral("minimal")) return;
    QMessageBox::warning(nullptr, QString::fromUtf8(tphcq::kPlayerCaption), QString::fromUtf8(tphcq::kNoAnimationData));
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const tphcq::PlayerOptions options = tphcq::parsePlayerOptions(args);
    if (options.help) {
        std::fputs(tphcq::kPlayerUsage, stdout);
        return 0;
    }
    if (!options.error.empty()) {
        std::fprintf(stderr, "tphcq-player: %s\n", options.error.c_str());
        std::fputs(tphcq::kPlayerUsage, stderr);
        return 2;
    }

    // /proc/self/exe stays this program's file even when it was started
    // through a link or renamed since.
    const std::string source = options.packagePath.empty() ? std::string("/proc/self/exe") : options.packagePath;
    std::optional<tphcq::PlayerPackage> package = tphcq::loadPackage(source);
    if (!package) {
        // A folder, a FIFO or a device given as the package is said as such.
        if (const std::string why = tphcq::regularFileProblem(source, std::numeric_limits<std::uint64_t>::max());
            !why.empty() && !options.packagePath.empty())
            std::fprintf(stderr, "tphcq-player: %s: %s\n", source.c_str(), why.c_str());
        tellNoAnimation(argc, argv, options.stopAfterFrames > 0);
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tphcq-player"));

    // Declared before the window, so the sound stops before its file goes.
    std::unique_ptr<tphcq::SoundTrackFile> track;
    std::unique_ptr<tphcq::SoundPlayer> sound;
    if (!package->soundTag.empty() && !package->sound.empty()) {
        track = tphcq::SoundTrackFile::create(tphcq::privateTempBase(), package->soundTag, package->sound);
        if (track)
            sound = tphcq::makeSoundPlayer();
        else
            std::fprintf(stderr, "tphcq-player: 无法写出声音文件，动画将没有声音\n");
        // The bytes are in the file now; the animation may be long.
        std::vector<std::uint8_t>().swap(package->sound);
    }

    tphcq::PlayerWindow window(std::move(*package), sound.get(), track ? track->path() : std::string());
    int shown = 0;
    const int stopAfter = options.stopAfterFrames;
    if (stopAfter > 0) {
        window.onFrameShown = [&shown, stopAfter](int frame) {
            std::printf("%d\n", frame);
            std::fflush(stdout);
            if (++shown == stopAfter) QApplication::exit(0);
        };
    }
    // A termination request ends the event loop the normal way, so the
    // sound track's temporary file is still removed.
    tphcq::callOnTermination(&window, [&window] {
        window.close();
        QApplication::exit(0);
    });
    window.show();
    window.start();
    return app.exec();
}
