// The format tab's values as the document and the commands take them.
#pragma once

#include <string>

namespace tphcq {

// Milliseconds per frame for a frame-rate text: 1000 / the rate (single
// precision, as the box has always computed it), at least 1. A text that is
// no positive number counts as rate 1, so the duration stays finite and
// positive. The leading number counts ("12.5fps" is 12.5).
double frameDurationFromRate(const std::string& rateText);

}  // namespace tphcq
