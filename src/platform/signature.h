// Ed25519 signatures over whole files: what the update checks before it
// trusts a downloaded package, and what the signing tool writes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tphcq {

using Ed25519PublicKey = std::array<std::uint8_t, 32>;
// The 32-byte seed the key pair grows from (RFC 8032's private key).
using Ed25519PrivateKey = std::array<std::uint8_t, 32>;
constexpr std::size_t kEd25519SignatureSize = 64;

// False for anything but a valid 64-byte signature of exactly these bytes.
bool verifyEd25519(const std::uint8_t* data, std::size_t size, const std::vector<std::uint8_t>& signature,
                   const Ed25519PublicKey& key);

std::optional<std::vector<std::uint8_t>> signEd25519(const std::uint8_t* data, std::size_t size,
                                                     const Ed25519PrivateKey& key);

struct Ed25519KeyPair {
    Ed25519PrivateKey privateKey{};
    Ed25519PublicKey publicKey{};
};
std::optional<Ed25519KeyPair> generateEd25519KeyPair();
std::optional<Ed25519PublicKey> publicKeyOf(const Ed25519PrivateKey& key);

// Keys are kept as lower-case hex text (64 digits).
std::string toHex(const std::uint8_t* data, std::size_t size);
// nullopt unless the text is exactly 2 * N hex digits (surrounding white
// space aside).
std::optional<std::array<std::uint8_t, 32>> key32FromHex(const std::string& text);

}  // namespace tphcq
