// The archive reader of the update on archives built from the input: entry
// names (flagged UTF-8 or not, so read as GBK), sizes, compression and Unix
// file types come from the bytes. An archive that unpacks wrote exactly its
// entries, each below the target folder under its decoded name; whatever
// happens, nothing is written anywhere else and no link is made. With the
// first byte odd the input itself is the archive.
#include "fuzz_check.h"
#include "platform/zip.h"

#include <zip.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
    bool more() const { return pos < size; }
    std::uint8_t byte() { return pos < size ? data[pos++] : 0; }
    std::string bytes(std::size_t n)
    {
        n = std::min(n, size - pos);
        std::string s(reinterpret_cast<const char*>(data + pos), n);
        pos += n;
        return s;
    }
};

fs::path workFolder()
{
    static const fs::path folder = [] {
        std::string base = (fs::temp_directory_path() / "tphcq-fuzz-zip-XXXXXX").string();
        if (!::mkdtemp(base.data())) std::abort();
        static std::string made;
        made = base;
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(made, ec);
        });
        return fs::path(base);
    }();
    return folder;
}

std::set<std::string> everythingBelow(const fs::path& folder)
{
    std::set<std::string> out;
    std::error_code ec;
    if (!fs::exists(folder, ec)) return out;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        tphcq::fuzz::check(!it->is_symlink());
        out.insert(fs::relative(it->path(), folder).string());
    }
    return out;
}

// A path found below the folder, relative to it: it names no ".." and
// starts at no root. Only '/' separates here.
bool writtenInside(const std::string& path)
{
    if (path.empty() || path[0] == '/') return false;
    for (const auto& part : fs::path(path))
        if (part == "..") return false;
    return true;
}

// Entries: a flags byte (bit 0 UTF-8 name, bit 1 stored, bits 2-3 the Unix
// type: none, file, folder, link), a name of up to 31 bytes, up to 255 bytes
// of data.
bool buildArchive(Input& in, const std::string& path, std::vector<std::pair<std::string, bool>>& names)
{
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) return false;
    std::vector<std::string> keep;  // the data must live until zip_close
    keep.reserve(16);
    for (int count = 0; in.more() && count < 16; ++count) {
        const std::uint8_t flags = in.byte();
        std::string name = in.bytes(in.byte() & 31);
        name = name.substr(0, name.find('\0'));
        keep.push_back(in.bytes(in.byte()));
        zip_source_t* src = zip_source_buffer(z, keep.back().data(), keep.back().size(), 0);
        if (!src) break;
        const zip_flags_t encoding = (flags & 1) ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_CP437;
        const zip_int64_t index = zip_file_add(z, name.c_str(), src, encoding | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(src);
            continue;
        }
        names.emplace_back(name, (flags & 1) != 0);
        zip_set_file_compression(z, static_cast<zip_uint64_t>(index), (flags & 2) ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 1);
        static const std::uint32_t types[] = {0, S_IFREG | 0644, S_IFDIR | 0755, S_IFLNK | 0777};
        if (const std::uint32_t type = types[(flags >> 2) & 3])
            zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, type << 16);
    }
    if (zip_close(z) != 0) {
        zip_discard(z);
        return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tphcq;
    using fuzz::check;
    if (size == 0) return 0;
    const fs::path work = workFolder();
    const std::string archive = (work / "in.zip").string();
    const fs::path target = work / "out";
    std::error_code ec;
    fs::remove_all(target, ec);
    fs::remove(archive, ec);

    Input in{data + 1, size - 1};
    std::vector<std::pair<std::string, bool>> names;
    if (data[0] & 1) {
        std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char*>(in.data), std::streamsize(in.size));
    } else if (!buildArchive(in, archive, names)) {
        return 0;
    }

    ZipLimits limits;
    limits.maxTotalBytes = 1 << 20;
    const ZipOutcome out = extractZip(archive, target.string(), limits);
    const std::set<std::string> written = everythingBelow(target);
    // Only the archive and the target folder ever appear in the work folder.
    for (const auto& entry : fs::directory_iterator(work)) {
        const std::string leaf = entry.path().filename().string();
        check(leaf == "in.zip" || leaf == "out");
    }
    // What is on the disk is read with the disk's own separator: a file
    // named "\\up.txt" below the target is inside it, not a root path.
    for (const std::string& path : written) check(writtenInside(path));
    if (out.ok) {
        for (const auto& [raw, utf8] : names) {
            std::string name = zipEntryNameText(raw, utf8);
            while (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.pop_back();
            if (name.empty()) continue;
            check(fs::exists(target / name, ec));
        }
    }
    fs::remove_all(target, ec);
    return 0;
}
