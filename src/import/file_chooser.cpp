#include "import/file_chooser.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace tphcq {

namespace {

std::string lowerExtension(const std::string& name)
{
    const auto dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

}  // namespace

void groupByExtension(std::vector<std::string>& names)
{
    // One pass per group: the names of the group at i are pulled up to the
    // first place after it that holds another extension. The extensions are
    // computed once, not once per comparison, so a folder of thousands of
    // files stays quick.
    const std::size_t n = names.size();
    std::vector<std::string> ext(n);
    for (std::size_t i = 0; i < n; ++i) ext[i] = lowerExtension(names[i]);
    std::size_t i = 0;
    while (i < n) {
        std::size_t k = 0;  // first slot after the group, 0 while none seen
        for (std::size_t j = i + 1; j < n; ++j) {
            if (ext[j] != ext[i]) {
                if (k == 0) k = j;
            } else if (k != 0) {
                std::swap(names[k], names[j]);
                std::swap(ext[k], ext[j]);
                ++k;
            }
        }
        i = k == 0 ? n : k;
    }
}

}  // namespace tphcq
