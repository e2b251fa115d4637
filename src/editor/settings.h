// The settings file: Windows INI syntax, GBK on disk, one key per call.
// Every read names its default; every write creates the file, section or key
// as needed and leaves every other line as it was.
#pragma once

#include "document/text_values.h"

#include <string>

namespace tphcq {

class Settings {
public:
    Settings() = default;
    explicit Settings(std::string path) : path_(std::move(path)) {}

    const std::string& path() const { return path_; }
    void setPath(std::string path) { path_ = std::move(path); }

    std::string read(const std::string& section, const std::string& key, const std::string& def) const;
    int readInt(const std::string& section, const std::string& key, int def) const;
    // False when the file could not be written.
    bool write(const std::string& section, const std::string& key, const std::string& value) const;

private:
    std::string path_;
};

// The texts booleans are stored as.
inline const char* boolText(bool b) { return b ? "真" : "假"; }


}  // namespace tphcq

namespace tphcq {

// The names the rest of the editor uses for one key's read and write.
inline std::string readSetting(const Settings& s, const std::string& section, const std::string& key,
                               const std::string& def)
{
    return s.read(section, key, def);
}
inline bool writeSetting(const Settings& s, const std::string& section, const std::string& key,
                         const std::string& value)
{
    return s.write(section, key, value);
}

}  // namespace tphcq
