// Unpacking ZIP archives with libzip. An archive is checked whole before a
// byte is written: one entry that would leave the target folder, a link, a
// device, a bomb or a damaged archive refuses all of it.
#pragma once

#include <cstdint>
#include <string>

namespace tphcq {

struct ZipLimits {
    std::uint64_t maxTotalBytes = std::uint64_t{1} << 30;  // all entries unpacked
    double maxRatio = 100.0;                               // unpacked / packed, per entry
};

struct ZipOutcome {
    bool ok = false;
    std::string error;  // why it was refused or failed
};

// An entry's name as UTF-8 from its stored bytes: as they are when the
// entry is flagged UTF-8, else read as GBK (archives made on Chinese
// Windows, an update server's among them, store names so). An unflagged
// name that is no GBK but well-formed UTF-8 is taken as UTF-8; other bytes
// that are no GBK become U+FFFD.
std::string zipEntryNameText(const std::string& raw, bool flaggedUtf8);

// Why an entry name is refused; empty when it stays inside the folder it is
// unpacked into.
std::string unsafeZipEntryName(const std::string& name);

// Unpacks every entry below folder (created when missing). When the archive
// fails the checks nothing is written; when it turns out damaged while
// unpacking, what was written so far stays, so callers unpack into a
// folder of their own and drop it on failure.
ZipOutcome extractZip(const std::string& archive, const std::string& folder, const ZipLimits& limits = {});

}  // namespace tphcq
