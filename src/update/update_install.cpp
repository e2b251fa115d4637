/*
 * Carries an update from the server to the restarted program. Files and signatures are fetched and
 * checked, packages unpacked, files moved or copied into place, and the swap of the running
 * executable is left to a shell script that outlives this process. The order is download, install,
 * startReplacement. The updater itself keeps only its configuration and key, so the stages hand
 * over through the disk: a ".tmp" file beside the program is what one leaves for the next.
 * Failures come back as an UpdateStep with the text for the user.
 */
#include "update/update_install.h"

#include "platform/files.h"
#include "update/update_check.h"
#include "platform/process.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace tphcq {
namespace {

// Waits for the old editor to end, so its file can be replaced and no two
// editors write the same settings; then the new one starts in its place.
// Everything it needs comes as arguments, never inside its text.
constexpr const char* kReplaceScript = R"(#!/bin/sh
# $1: the process to wait for, $2: the editor's file name; the rest are
# the arguments the new editor starts with.
pid=$1
exe=$2
shift 2
cd -- "${0%/*}" || exit 1
while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
if [ -f "./$exe.tmp" ]; then
    chmod 755 "./$exe.tmp"
    mv -f -- "./$exe.tmp" "./$exe"
fi
rm -f -- "$0"
exec "./$exe" "$@"
)";

std::string lower(std::string s)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // the bytes of a UTF-8 name are where char is signed.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool endsWithIgnoringCase(const std::string& s, const std::string& tail)
{
    // The length test must come first: with a name shorter than the tail the subtraction would
    // wrap around and substr would throw.
    return s.size() >= tail.size() && lower(s.substr(s.size() - tail.size())) == lower(tail);
}

// A copy that lands whole or not at all: a failed write leaves the old file.
bool copyInto(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    // The error is not looked at here, because a folder that could not be made lets the copy below
    // fail.
    fs::create_directories(to.parent_path(), ec);
    // The part file sits in the destination's own folder, so the rename stays on one file system
    // and swaps the file in a single step.
    const fs::path part = to.string() + ".part";
    fs::remove(part, ec);
    if (!fs::copy_file(from, part, fs::copy_options::overwrite_existing, ec)) return false;
    fs::permissions(part, fs::status(from, ec).permissions(), ec);
    fs::rename(part, to, ec);
    if (ec) {
        fs::remove(part, ec);
        return false;
    }
    return true;
}

bool signatureHolds(const std::string& path, const std::vector<std::uint8_t>& signature, const Ed25519PublicKey& key)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const qint64 size = file.size();
    // An empty file cannot be mapped, so its signature is checked against an empty message
    // instead.
    if (size == 0) return verifyEd25519(nullptr, 0, signature, key);
    // Mapped, so a large package is not copied into memory to be checked.
    const uchar* data = file.map(0, size);
    if (!data) return false;
    const bool good = verifyEd25519(data, static_cast<std::size_t>(size), signature, key);
    file.unmap(const_cast<uchar*>(data));
    return good;
}

}  // namespace

bool isZipPackage(const std::string& name) { return endsWithIgnoringCase(name, "zip"); }

Updater::Updater(UpdaterConfig config, const Ed25519PublicKey& publicKey)
    : config_(std::move(config)), key_(publicKey)
{
}

UpdateStep Updater::checkFolderWritable() const
{
    // mkstemp replaces the X's inside the string, so afterwards probe holds the real name that
    // unlink needs. Creating a file also notices a read-only mount, which permission bits would
    // not show.
    std::string probe = config_.programFolder + "/.tphcq-write-XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) return UpdateStep::failed("更新失败！程序所在的文件夹 " + config_.programFolder + " 不能写入。");
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
}

// For an installed program the answer is known at once and no probe file is created.
bool Updater::leftToPackageManager() const { return config_.installed || !checkFolderWritable().ok; }

UpdateStep Updater::download(const std::vector<std::string>& files, TransferProgress& progress,
                             const CancelFlag* cancel) const
{
    // The answer's reader refuses these already; the files land beside the
    // program, so this is checked again where they are written.
    for (const auto& name : files)
        if (!unsafeUpdateFileName(name).empty()) return UpdateStep::failed("更新失败！文件名 " + name + " 不能使用。");
    // The signature comes first, so a file without one costs a small request and not a whole
    // package. Each file is checked before the next is asked for, and a failure at any of them
    // discards the whole list, including files that had already passed.
    for (const auto& name : files) {
        const std::string url = updateFileUrl(config_.server, name);
        NetLimits sigLimits = config_.limits;
        sigLimits.maxBytes = 4096;
        const HttpOutcome sig = httpGet(url + ".sig", sigLimits, cancel);
        if (!sig.ok) {
            discard(files);
            // Empty text marks a cancelled transfer; the user stopped it and needs no message.
            if (cancel && cancel->load()) return UpdateStep::failed({});
            return UpdateStep::failed("更新失败！文件 " + name + " 没有签名。");
        }
        // The counters start again for each file, so progress is that of the current file, not of
        // the whole list. A total of -1 means the size is not known yet.
        progress.done = 0;
        progress.total = -1;
        const std::string tmp = target(name) + ".tmp";
        const HttpOutcome got = downloadToFile(url, tmp, config_.limits, &progress, cancel);
        if (!got.ok) {
            discard(files);
            if (cancel && cancel->load()) return UpdateStep::failed({});
            return UpdateStep::failed("更新失败！下载文件 " + name + " 失败：" + got.error);
        }
        const std::vector<std::uint8_t> signature(sig.body.begin(), sig.body.end());
        if (!signatureHolds(tmp, signature, key_)) {
            discard(files);
            return UpdateStep::failed("更新失败！文件 " + name + " 的签名不正确。");
        }
    }
    return {};
}

UpdateStep Updater::install(const std::vector<std::string>& files,
                            const std::function<bool(const std::string& question)>& askOverwrite) const
{
    std::error_code ec;
    const fs::path unpack = config_.unpackFolder;
    // Leftovers of an earlier run would otherwise be found below and installed with the new files.
    fs::remove_all(unpack, ec);

    // Every package unpacks before anything is put in place: one bad package
    // installs nothing.
    std::vector<fs::path> unpacked(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!isZipPackage(files[i])) continue;
        // Each package gets its own folder, numbered by its place in the list, so equal names in
        // two packages do not collide. For a.zip, b.dat, c.zip the folders are 1 and 3.
        unpacked[i] = unpack / std::to_string(i + 1);
        const ZipOutcome z = extractZip(target(files[i]) + ".tmp", unpacked[i].string(), config_.zipLimits);
        if (!z.ok) {
            discard(files);
            return UpdateStep::failed("更新失败！解压文件 " + files[i] + " 失败！");
        }
    }

    // Used once files are being put in place. It clears the fetched files and the unpack folder;
    // files that already reached the program folder stay there.
    auto failWriting = [&](const std::string& path) {
        discard(files);
        return UpdateStep::failed("更新失败！不能写入文件 " + path + "。");
    };
    const fs::path folder = config_.programFolder;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& name = files[i];
        const std::string tmp = target(name) + ".tmp";
        if (!isZipPackage(name)) {
            // The running program is replaced by the script once it has ended.
            if (name == config_.executableName) continue;
            // A file listed by itself replaces an existing one without a question; the rules for
            // existing files below apply to package contents only.
            fs::rename(tmp, target(name), ec);
            if (ec) return failWriting(target(name));
            continue;
        }
        // The paths are collected before anything is copied. is_regular_file follows links, so
        // links need their own test to be left out.
        std::vector<fs::path> found;
        for (auto it = fs::recursive_directory_iterator(unpacked[i], ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_regular_file(ec) && !it->is_symlink(ec)) found.push_back(it->path());
        if (ec) return failWriting(unpacked[i].string());
        // Directory iteration has no fixed order; sorting makes the questions come in the same
        // order each time.
        std::sort(found.begin(), found.end());
        for (const auto& file : found) {
            const std::string fileName = file.filename().string();
            // The path inside the package is kept: res/a.txt unpacked under folder 1 goes to
            // res/a.txt in the program folder.
            fs::path dest = folder / fs::relative(file, unpacked[i], ec);
            // The executable takes the ".tmp" ending the script looks for. This branch comes
            // before the test for existing files, so no question is asked about it.
            if (fileName == config_.executableName) {
                dest += ".tmp";
            } else if (fs::exists(dest, ec)) {
                // This test must stay ahead of the next one: uninst.ini also ends in ".ini" and
                // would otherwise be kept as a user's file. Case does not matter, and a longer
                // name containing it matches too.
                if (lower(fileName).find("uninst.ini") != std::string::npos) {
                    // overwritten
                } else if (endsWithIgnoringCase(fileName, ".ini")) {
                    continue;  // the user's own settings stay
                } else if (!askOverwrite(fileName + " 文件已经存在，是否覆盖？")) {
                    continue;
                }
            }
            if (!copyInto(file, dest)) return failWriting(dest.string());
        }
        fs::remove(tmp, ec);
    }
    fs::remove_all(unpack, ec);
    return {};
}

UpdateStep Updater::startReplacement() const
{
    const std::string script = target(kReplaceScriptName);
    const std::string text = kReplaceScript;
    if (!writeFileAtomically(script, reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))
        return UpdateStep::failed("更新失败！不能写入文件 " + script + "。");
    // The id is taken here, in the process that is about to end; the script polls it until it is
    // gone.
    const std::int64_t pid = config_.processToReplace > 0 ? config_.processToReplace : ::getpid();
    // sh takes the first argument as $0, from which the script finds its folder and later deletes
    // itself. The process id becomes $1 and the executable $2; after "shift 2" the rest is passed
    // on to the new program unchanged.
    std::vector<std::string> args{script, std::to_string(pid), config_.executableName};
    args.insert(args.end(), config_.restartArguments.begin(), config_.restartArguments.end());
    // The script is handed to /bin/sh as an argument, so it needs no execute permission of its
    // own.
    if (!startDetached("/bin/sh", args, config_.programFolder)) {
        std::error_code ec;
        fs::remove(script, ec);
        return UpdateStep::failed("更新失败！不能启动 " + script + "。");
    }
    return {};
}

// Removing a file that is not there is no error, so this can run at any stage, whether none, some
// or all of the list was fetched.
void Updater::discard(const std::vector<std::string>& files) const
{
    std::error_code ec;
    for (const auto& name : files) fs::remove(target(name) + ".tmp", ec);
    if (!config_.unpackFolder.empty()) fs::remove_all(config_.unpackFolder, ec);
}

}  // namespace tphcq
