// Fetching, checking and installing the files an update lists.
//
// Nothing of the program folder changes until every listed file is there
// and carries a good signature by the key the updater was made with, and
// until every package has unpacked cleanly; until then a failure removes
// what was fetched and leaves the folder as it was.
#pragma once

#include "platform/net.h"
#include "platform/signature.h"
#include "platform/zip.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tphcq {

struct UpdaterConfig {
    std::string server;          // "http://host[:port]"
    std::string programFolder;   // where the files go; no trailing '/'
    // The program is installed (WorkingFolders::installed): its folder is
    // the package manager's, even for a user who could write it.
    bool installed = false;
    std::string executableName;  // the running program's file name
    std::string unpackFolder;    // "lsml", emptied before and after use
    // Passed to the restarted program.
    std::vector<std::string> restartArguments;
    // The process the replacement waits for; 0 means this one.
    std::int64_t processToReplace = 0;
    NetLimits limits{15000, std::int64_t{1} << 30};
    ZipLimits zipLimits{};
};

// What a step says to the user: empty text when it went well.
struct UpdateStep {
    bool ok = true;
    std::string message;
    static UpdateStep failed(std::string text) { return {false, std::move(text)}; }
};

// The script the replacement runs, written into the program folder.
constexpr const char* kReplaceScriptName = "update.sh";

// The "ZIP" rule of the update: the name's last three characters, in any
// case.
bool isZipPackage(const std::string& name);

class Updater {
public:
    // The key is the program's own built-in one; tests hand in theirs.
    Updater(UpdaterConfig config, const Ed25519PublicKey& publicKey);

    const UpdaterConfig& config() const { return config_; }

    // Whether files can be created and renamed in the program folder.
    UpdateStep checkFolderWritable() const;

    // An installed program, or one whose folder this user cannot write, is
    // updated by the package manager: nothing may be fetched into its
    // folder or swapped there.
    bool leftToPackageManager() const;

    // Any thread. Fetches every file to name + ".tmp" in the program folder
    // and its signature (name + ".sig") into memory, and checks each as soon
    // as it is there. On failure every ".tmp" file is gone again.
    UpdateStep download(const std::vector<std::string>& files, TransferProgress& progress,
                        const CancelFlag* cancel = nullptr) const;

    // The thread that owns the dialogs. Unpacks the packages through the
    // unpack folder and puts every file in place by the rules for existing
    // files; askOverwrite gets the question and says yes or no. The new
    // executable is left as its name + ".tmp" for the replacement.
    UpdateStep install(const std::vector<std::string>& files,
                       const std::function<bool(const std::string& question)>& askOverwrite) const;

    // Writes the replacement script and starts it detached. It waits for
    // the process to end, puts the new executable in place, starts it and
    // deletes itself. The caller ends the program next.
    UpdateStep startReplacement() const;

    // Removes every ".tmp" file of the list and the unpack folder.
    void discard(const std::vector<std::string>& files) const;

private:
    std::string target(const std::string& name) const { return config_.programFolder + "/" + name; }

    UpdaterConfig config_;
    Ed25519PublicKey key_;
};

}  // namespace tphcq
