// The public half of the key update files are signed with. The private half
// is kept by whoever publishes updates, never in the source tree.
#pragma once

#include "platform/signature.h"

namespace tphcq {

Ed25519PublicKey builtInUpdateKey();

}  // namespace tphcq
