/*
 * Unpacks a ZIP archive in two passes over its entries. The first reads the directory data,
 * converts each name to UTF-8 and checks name, file type, packing ratio and running total, and a
 * refusal there returns before the target folder is made. The second creates folders and streams
 * file data through one shared buffer, holding each file to the size recorded by the first. Both
 * work on the same open archive, and a failure in either returns with ok still false and the
 * reason in error.
 */
#include "platform/zip.h"

#include "platform/files.h"
#include "platform/gbk.h"

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace tphcq {
namespace {

// zip_discard frees the handle without writing anything back, which suits an archive opened
// read-only, and it reports no error that a destructor would have to drop.
struct ArchiveClose {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using Archive = std::unique_ptr<zip_t, ArchiveClose>;

// What the checking pass keeps for the writing pass: size is the announced unpacked size the data
// must match, and mode the permissions the file ends up with.
struct Entry {
    zip_uint64_t index = 0;
    std::string name;
    zip_uint64_t size = 0;
    bool folder = false;
    mode_t mode = 0644;
};

// Splits at both kinds of slash and keeps empty parts, so "a\\../b" gives "a", ".." and "b", and
// "a/" gives "a" and an empty part.
std::vector<std::string> parts(const std::string& name)
{
    std::vector<std::string> out;
    std::string part;
    for (char c : name) {
        if (c == '/' || c == '\\') {
            out.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    out.push_back(part);
    return out;
}

constexpr const char* kReplacement = "\xEF\xBF\xBD";

// Decodes each sequence to its code point, because the byte pattern alone does not rule out
// overlong forms, surrogates or values past U+10FFFF. An empty string passes.
bool wellFormedUtf8(const std::string& s)
{
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        char32_t cp = 0;
        // Lead bytes C0 and C1 could only begin overlong two-byte forms, and F5 upwards would
        // exceed U+10FFFF, so the ranges leave them out.
        if (c < 0x80) n = 1, cp = c;
        else if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
        else return false;
        // A sequence cut off by the end of the string is refused before its trailing bytes are
        // read.
        if (i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        // E0 80 80 has the right byte pattern but decodes to 0, below the 0x800 where three-byte
        // forms begin, so it is refused here.
        if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n;
    }
    return true;
}

bool writeAll(int fd, const char* data, std::size_t size)
{
    // write may take fewer bytes than it is given, so the loop goes on from where the last call
    // stopped. A result of 0 counts as failure, which keeps it from spinning.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string zipEntryNameText(const std::string& raw, bool flaggedUtf8)
{
    if (flaggedUtf8) return raw;
    // ASCII bytes mean the same in GBK and UTF-8, so such names need no conversion.
    const bool ascii = std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) return raw;
    std::string gbk = gbkToUtf8(raw);
    // Some tools write UTF-8 without saying so; bytes that are no GBK but
    // good UTF-8 are taken as that.
    if (gbk.find(kReplacement) != std::string::npos && wellFormedUtf8(raw)) return raw;
    return gbk;
}

std::string unsafeZipEntryName(const std::string& name)
{
    if (name.empty()) return "an entry without a name";
    // The file is opened through c_str(), which ends at the first NUL, so the path used would
    // differ from the name checked.
    if (name.find('\0') != std::string::npos) return "a name with a NUL byte";
    if (name[0] == '/' || name[0] == '\\') return "an absolute path " + name;
    if (name.size() >= 2 && name[1] == ':') return "a drive path " + name;
    // Only a whole part equal to ".." is refused; a name such as "a..b" passes.
    for (const auto& p : parts(name))
        if (p == "..") return "a path leaving the folder " + name;
    return {};
}

ZipOutcome extractZip(const std::string& archivePath, const std::string& folder, const ZipLimits& limits)
{
    ZipOutcome outcome;
    int error = 0;
    // ZIP_CHECKCONS makes libzip compare the local headers with the central directory, so an
    // archive whose two records disagree fails to open.
    Archive archive(zip_open(archivePath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        outcome.error = std::string("not a readable ZIP archive: ") + zip_error_strerror(&ze);
        zip_error_fini(&ze);
        return outcome;
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    std::vector<Entry> entries;
    std::uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // The name's own bytes: libzip would read an unflagged name as CP437.
        if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) != 0 ||
            !(st.valid & ZIP_STAT_NAME) ||
            !(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE)) {
            outcome.error = "a damaged entry";
            return outcome;
        }
        Entry e;
        e.index = static_cast<zip_uint64_t>(i);
        const std::string raw = st.name;
        // Strict reading leaves a name alone only when its entry is flagged
        // UTF-8 (or it is plain ASCII, the same either way).
        const char* strict = zip_get_name(archive.get(), e.index, ZIP_FL_ENC_STRICT);
        e.name = zipEntryNameText(raw, strict && raw == strict);
        // Every check below is on the name as it will be written.
        if (const auto why = unsafeZipEntryName(e.name); !why.empty()) {
            outcome.error = why;
            return outcome;
        }
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive.get(), e.index, 0, &opsys, &attributes) == 0 &&
            opsys == ZIP_OPSYS_UNIX) {
            // For entries made on Unix the upper 16 bits hold the file's mode: 0x81ED0000 gives
            // octal 100755, a regular file with its execute bits set.
            const mode_t mode = static_cast<mode_t>(attributes >> 16);
            const mode_t type = mode & S_IFMT;
            if (type == S_IFLNK) {
                outcome.error = "a link " + e.name;
                return outcome;
            }
            // A type of 0 means the entry recorded no file type; it passes and is handled as a
            // file or folder by its name.
            if (type != 0 && type != S_IFREG && type != S_IFDIR) {
                outcome.error = "a special file " + e.name;
                return outcome;
            }
            // Programs in a package stay programs; nothing else of the
            // archive's permissions is taken.
            if (mode & 0111) e.mode = 0755;
        }
        // back() needs a name that is not empty, which the name check above has already ensured.
        e.folder = e.name.back() == '/' || e.name.back() == '\\';
        e.size = st.size;
        if (st.size > 0) {
            // Data announced from zero packed bytes has no finite ratio, so it is refused
            // outright. With the default limit of 100, 1000 bytes from 10 pass and 1000 from 9 do
            // not.
            if (st.comp_size == 0 || static_cast<double>(st.size) > limits.maxRatio * static_cast<double>(st.comp_size)) {
                outcome.error = "an entry packed more than " + std::to_string(static_cast<int>(limits.maxRatio)) +
                                " to 1: " + e.name;
                return outcome;
            }
        }
        total += st.size;
        if (total > limits.maxTotalBytes) {
            outcome.error = "more than " + std::to_string(limits.maxTotalBytes) + " bytes unpacked";
            return outcome;
        }
        entries.push_back(std::move(e));
    }

    // The disk is first touched here, so new checks that can refuse an archive belong above this
    // line.
    if (!makeFolders(folder)) {
        outcome.error = "cannot create " + folder;
        return outcome;
    }
    std::vector<char> buffer(1 << 16);
    for (const Entry& e : entries) {
        std::string path = folder + "/" + e.name;
        while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
        if (e.folder) {
            if (!makeFolders(path)) {
                outcome.error = "cannot create " + path;
                return outcome;
            }
            continue;
        }
        // The "/" joined on after folder guarantees a match, so substr gets a real position.
        const auto slash = path.find_last_of('/');
        if (!makeFolders(path.substr(0, slash))) {
            outcome.error = "cannot create the folder of " + path;
            return outcome;
        }
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> in(zip_fopen_index(archive.get(), e.index, 0), zip_fclose);
        if (!in) {
            outcome.error = "cannot read " + e.name + ": " + zip_strerror(archive.get());
            return outcome;
        }
        // O_NOFOLLOW: a link placed there by anyone else is not written through.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, e.mode);
        if (fd < 0) {
            outcome.error = "cannot write " + path;
            return outcome;
        }
        zip_uint64_t written = 0;
        bool good = true;
        for (;;) {
            const zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
            if (n < 0) {
                outcome.error = "damaged data in " + e.name;
                good = false;
                break;
            }
            if (n == 0) break;
            written += static_cast<zip_uint64_t>(n);
            // The directory's sizes were checked; the data must not say otherwise.
            if (written > e.size) {
                outcome.error = "more data than announced in " + e.name;
                good = false;
                break;
            }
            if (!writeAll(fd, buffer.data(), static_cast<std::size_t>(n))) {
                outcome.error = "cannot write " + path;
                good = false;
                break;
            }
        }
        // Testing good first keeps an earlier, more exact message from being replaced by this one.
        if (good && written != e.size) {
            outcome.error = "less data than announced in " + e.name;
            good = false;
        }
        // close comes first in the condition so that the descriptor is released on failure too. It
        // can also report a write error that was held back until now, which would leave the file
        // incomplete.
        if (::close(fd) != 0 && good) {
            outcome.error = "cannot write " + path;
            good = false;
        }
        // Only a complete file reaches the fchmodat below. That call sets e.mode exactly, since
        // the mode given to open is reduced by the umask and has no effect on a file that already
        // existed.
        if (!good) return outcome;
        ::fchmodat(AT_FDCWD, path.c_str(), e.mode, 0);
    }
    outcome.ok = true;
    return outcome;
}

}  // namespace tphcq
