// The editor's values in Qt's terms, for the windows.
#pragma once

#include "document/document.h"

#include <QColor>
#include <QString>

#include <string>

namespace tphcq {

inline QString q(const std::string& s) { return QString::fromStdString(s); }

// Colours are kept as 0x00BBGGRR.
inline QColor toQColor(Colour c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
inline Colour toColour(const QColor& c) { return static_cast<Colour>(c.red() | (c.green() << 8) | (c.blue() << 16)); }

}  // namespace tphcq
