/*
 * Copies the public key's 32 raw bytes into the fixed-size type signature checks take.
 */
#include "update/update_key.h"

#include <algorithm>

namespace tphcq {

extern const std::uint8_t kUpdatePublicKey[32];

Ed25519PublicKey builtInUpdateKey()
{
    Ed25519PublicKey key{};
    std::copy(kUpdatePublicKey, kUpdatePublicKey + key.size(), key.begin());
    return key;
}

}  // namespace tphcq
