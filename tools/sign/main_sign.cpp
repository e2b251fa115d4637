// tphcq-sign: makes the key pair update packages are signed with, and signs
// files with it. The private key never goes into the repository; see the
// README's "Updates and signing keys".
//
//   tphcq-sign keygen PRIVATE_KEY_FILE PUBLIC_KEY_FILE
//   tphcq-sign sign PRIVATE_KEY_FILE FILE...        writes FILE.sig beside each
//   tphcq-sign verify PUBLIC_KEY_FILE FILE          checks FILE against FILE.sig
#include "platform/files.h"
#include "platform/signature.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace tphcq;

// Returns 2, which sets a malformed command line apart from the 1 that the commands return when
// they fail.
int usage()
{
    std::fputs("usage: tphcq-sign keygen PRIVATE_KEY_FILE PUBLIC_KEY_FILE\n"
               "       tphcq-sign sign PRIVATE_KEY_FILE FILE...\n"
               "       tphcq-sign verify PUBLIC_KEY_FILE FILE\n",
               stderr);
    return 2;
}

// Reads either half of a key pair, since both are stored as 32 bytes in hex. It prints its own
// message for an unreadable file and for a malformed one, so callers only need to return 1 on an
// empty result.
std::optional<std::array<std::uint8_t, 32>> readKey(const std::string& path)
{
    const auto bytes = readFileBytes(path);
    if (!bytes) {
        std::fprintf(stderr, "tphcq-sign: cannot read %s\n", path.c_str());
        return std::nullopt;
    }
    // The whole text goes in, including the newline that keygen puts after the 64 digits.
    auto key = key32FromHex(std::string(bytes->begin(), bytes->end()));
    if (!key) std::fprintf(stderr, "tphcq-sign: %s does not hold a key (64 hex digits)\n", path.c_str());
    return key;
}

int keygen(const std::string& privatePath, const std::string& publicPath)
{
    // Checked before a pair is made; the O_EXCL below repeats the check at the moment of creation.
    if (fileExists(privatePath)) {
        std::fprintf(stderr, "tphcq-sign: %s exists; a key is never overwritten\n", privatePath.c_str());
        return 1;
    }
    const auto pair = generateEd25519KeyPair();
    if (!pair) {
        std::fputs("tphcq-sign: no key pair could be made\n", stderr);
        return 1;
    }
    const std::string priv = toHex(pair->privateKey.data(), 32) + "\n";
    const std::string pub = toHex(pair->publicKey.data(), 32) + "\n";
    // Readable by its owner only, from the first byte on; never over a file
    // that appeared meanwhile.
    const int fd = ::open(privatePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // A failed open skips the write, and a short write counts as failure: all 65 bytes, 64 digits
    // and the newline, must go out.
    bool ok = fd >= 0 && ::write(fd, priv.data(), priv.size()) == static_cast<ssize_t>(priv.size());
    // close stands left of the && so that it runs even after a failed write; its own failure also
    // clears ok.
    if (fd >= 0) ok = ::close(fd) == 0 && ok;
    // The public key is written only once the private one is completely on file, so it never
    // appears without its counterpart.
    if (!ok || !writeFileAtomically(publicPath, reinterpret_cast<const std::uint8_t*>(pub.data()), pub.size())) {
        std::fputs("tphcq-sign: cannot write the key files\n", stderr);
        return 1;
    }
    std::printf("public key: %s", pub.c_str());
    return 0;
}

// Stops at the first failure and keeps the signatures already written: with files a, b, c and b
// unreadable, a.sig exists, c is not tried and the result is 1.
int sign(const std::string& privatePath, const std::vector<std::string>& files)
{
    const auto key = readKey(privatePath);
    if (!key) return 1;
    for (const auto& file : files) {
        const auto bytes = readFileBytes(file);
        if (!bytes) {
            std::fprintf(stderr, "tphcq-sign: cannot read %s\n", file.c_str());
            return 1;
        }
        const auto sig = signEd25519(bytes->data(), bytes->size(), *key);
        if (!sig || !writeFileAtomically(file + ".sig", *sig)) {
            std::fprintf(stderr, "tphcq-sign: cannot sign %s\n", file.c_str());
            return 1;
        }
    }
    return 0;
}

// Only the contents are signed, not the name, so a file renamed together with its .sig still
// verifies.
int verify(const std::string& publicPath, const std::string& file)
{
    const auto key = readKey(publicPath);
    if (!key) return 1;
    const auto bytes = readFileBytes(file);
    const auto sig = readFileBytes(file + ".sig");
    if (!bytes || !sig) {
        std::fprintf(stderr, "tphcq-sign: cannot read %s or its .sig\n", file.c_str());
        return 1;
    }
    if (!verifyEd25519(bytes->data(), bytes->size(), *sig, *key)) {
        std::fprintf(stderr, "tphcq-sign: BAD signature on %s\n", file.c_str());
        return 1;
    }
    std::printf("good signature on %s\n", file.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Leaves out the program name, so args[0] is the command and the sizes below count it: "sign
    // key a b" gives 4, with the files starting at index 2.
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "keygen") return keygen(args[1], args[2]);
    if (args.size() >= 3 && args[0] == "sign") return sign(args[1], {args.begin() + 2, args.end()});
    if (args.size() == 3 && args[0] == "verify") return verify(args[1], args[2]);
    return usage();
}
