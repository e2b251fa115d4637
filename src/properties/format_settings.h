// The format tab's values as the document and the commands take them.
#pragma once

#include <string>

namespace tphcq {

// The format tab's values that the commands read when they act. Not part of
// the document: they shape what is created next.
struct FormatSettings {
    int penThickness = 1;
    int brushType = 0;
    bool showToLastFrame = false;
};

// Milliseconds per frame for a frame-rate text: 1000 / the rate (single
// precision, as the box has always computed it), at least 1. A text that is
// no positive number counts as rate 1, so the duration stays finite and
// positive. The leading number counts ("12.5fps" is 12.5).
double frameDurationFromRate(const std::string& rateText);

}  // namespace tphcq
