// The toolbar pictures, drawn in code so that they scale cleanly and need no
// image files.
#pragma once

#include <QIcon>

namespace tphcq {

enum class IconId {
    OpenBackground,
    SaveComposite,
    MakeAnimation,
    AddPicture,
    RaiseLayer,
    LowerLayer,
    Play,
    Stop,
    Pause,
    Select,
    Text,
    FreeLine,
    Line,
    Rectangle,
    Ellipse,
    Polygon,
    Arrow,
    Crop,
    Clear,
    Delete,
};

QIcon commandIcon(IconId id);

}  // namespace tphcq
