// GBK (code page 936) at the file boundary: drafts, the settings file and
// the names inside update archives are GBK on disk while every text in
// memory is UTF-8. glibc's iconv does the work.
#pragma once

#include <string>
#include <string_view>

namespace tphcq {

// Bytes that are not valid GBK become U+FFFD; never fails.
std::string gbkToUtf8(std::string_view gbk);
// Characters GBK cannot hold become "?"; never fails.
std::string utf8ToGbk(std::string_view utf8);

}  // namespace tphcq
