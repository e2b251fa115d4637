/*
 * Signs and checks byte buffers with Ed25519 through OpenSSL's EVP interface, and makes, derives
 * and converts the 32-byte keys this takes. Each operation builds its OpenSSL objects from raw key
 * bytes and frees them on return, so calls share no mutable state. Failures come back as false or
 * nullopt without a reason. Keys stored as text enter through key32FromHex and leave through
 * toHex.
 */
#include "platform/signature.h"

#include <openssl/evp.h>

#include <memory>

namespace tphcq {
namespace {

// Lets unique_ptr release the key on every return path; unique_ptr skips the deleter when it holds
// null.
struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

}  // namespace

bool verifyEd25519(const std::uint8_t* data, std::size_t size, const std::vector<std::uint8_t>& signature,
                   const Ed25519PublicKey& key)
{
    if (signature.size() != kEd25519SignatureSize) return false;
    Pkey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    MdCtx ctx(EVP_MD_CTX_new());
    if (!pkey || !ctx) return false;
    // The digest argument stays null because Ed25519 does its own hashing; OpenSSL refuses a
    // separate digest for this key type.
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    // An empty buffer may come with a null pointer, so size 0 passes the address of a real byte
    // that is not read.
    static const std::uint8_t empty = 0;
    // Compared with 1 because errors can be negative, which would count as true.
    return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), size ? data : &empty, size) == 1;
}

std::optional<std::vector<std::uint8_t>> signEd25519(const std::uint8_t* data, std::size_t size,
                                                     const Ed25519PrivateKey& key)
{
    Pkey pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    MdCtx ctx(EVP_MD_CTX_new());
    if (!pkey || !ctx) return std::nullopt;
    if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return std::nullopt;
    std::vector<std::uint8_t> sig(kEd25519SignatureSize);
    // Carries the buffer's capacity into EVP_DigestSign and the number of bytes written out of it.
    std::size_t length = sig.size();
    static const std::uint8_t empty = 0;
    if (EVP_DigestSign(ctx.get(), sig.data(), &length, size ? data : &empty, size) != 1) return std::nullopt;
    if (length != kEd25519SignatureSize) return std::nullopt;
    return sig;
}

std::optional<Ed25519PublicKey> publicKeyOf(const Ed25519PrivateKey& key)
{
    // Loading the seed makes OpenSSL compute the public half, which is then read back below.
    Pkey pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    if (!pkey) return std::nullopt;
    Ed25519PublicKey pub{};
    std::size_t length = pub.size();
    if (EVP_PKEY_get_raw_public_key(pkey.get(), pub.data(), &length) != 1 || length != pub.size()) return std::nullopt;
    return pub;
}

std::optional<Ed25519KeyPair> generateEd25519KeyPair()
{
    EVP_PKEY* raw = nullptr;
    std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX*)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                               EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1) return std::nullopt;
    // Keygen allocated this key for the caller, so ownership is taken before anything else can
    // return.
    Pkey pkey(raw);
    Ed25519KeyPair pair;
    std::size_t privLength = pair.privateKey.size();
    std::size_t pubLength = pair.publicKey.size();
    if (EVP_PKEY_get_raw_private_key(pkey.get(), pair.privateKey.data(), &privLength) != 1 ||
        EVP_PKEY_get_raw_public_key(pkey.get(), pair.publicKey.data(), &pubLength) != 1 ||
        privLength != 32 || pubLength != 32)
        return std::nullopt;
    return pair;
}

std::string toHex(const std::uint8_t* data, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // High four bits first: 0xa7 gives "a7".
        s += digits[data[i] >> 4];
        s += digits[data[i] & 15];
    }
    return s;
}

std::optional<std::array<std::uint8_t, 32>> key32FromHex(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    if (first == std::string::npos) return std::nullopt;
    const std::string hex = text.substr(first, last - first + 1);
    // Only the ends were trimmed; white space between digits counts here or fails in value().
    if (hex.size() != 64) return std::nullopt;
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::array<std::uint8_t, 32> out{};
    for (std::size_t i = 0; i < 32; ++i) {
        const int hi = value(hex[2 * i]);
        const int lo = value(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // "a7" gives 10 * 16 + 7 = 167.
        out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return out;
}

}  // namespace tphcq
