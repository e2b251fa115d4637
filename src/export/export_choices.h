// What the export window was last set to, kept by the main window for the
// session so the next export starts from it: the format, the GIF options and
// the folder the last animation went to (empty before the first).
#pragma once

#include "export/export_encoding.h"
#include "export/gif_encoder.h"

#include <string>

namespace tphcq {

struct ExportChoices {
    ExportFormat format = ExportFormat::Gif;
    GifOptions gif;
    std::string folder;
};

}  // namespace tphcq
