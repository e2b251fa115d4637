// The pictures of the file chooser's icon numbers: the desktop's icon theme
// where it has one, Qt's own pictures of the same kind where it has none.
#pragma once

#include <QIcon>

#include <string>

namespace tphcq {

// A list entry's icon; iconFromSystem asks the desktop for the file's own
// icon and falls back to fallbackIconFor.
QIcon chooserListIcon(int number, const std::string& path);
QIcon chooserTreeIcon(int image);
// The picture of a places button; null for any other text.
QIcon chooserPlaceIcon(const std::string& place);
// The picture of the button that drops the folder tree down.
QIcon chooserTreeButtonIcon();

}  // namespace tphcq
