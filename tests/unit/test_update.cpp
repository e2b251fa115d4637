// The update's answer, the signature check, the package unpacking and the
// update settings.
#include "editor/settings.h"
#include "platform/signature.h"
#include "platform/zip.h"
#include "test_support.h"
#include "unit/test_update_support.h"
#include "update/update_check.h"
#include "update/update_commands.h"
#include "update/update_key.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace fs = std::filesystem;
using namespace tphcq;
using namespace tphcq::test;

namespace {

// "修复" and "问题" in GBK, written out as bytes.
const std::string kGbkFix = "\xD0\xDE\xB8\xB4";
const std::string kGbkProblem = "\xCE\xCA\xCC\xE2";

// One server answer and the file list expected from it. The label also becomes part of the test's
// name, so labels must stay distinct.
struct AnswerCase {
    std::string label;
    std::string answer;
    std::optional<std::vector<std::string>> files;  // nullopt: nothing to offer
};

class UpdateAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(UpdateAnswer, OffersOnlyTrustworthyNewVersions)
{
    const auto& c = GetParam();
    const auto info = parseUpdateAnswer(c.answer, "1.0");
    // Has to be an ASSERT: once both sides agree, a parsed answer guarantees that c.files holds a
    // list, and the dereference below is valid.
    ASSERT_EQ(info.has_value(), c.files.has_value()) << c.label;
    if (info) {
        EXPECT_EQ(info->files, *c.files) << c.label;
    }
}

// Fields are separated by '|' and file names by ','. Empty names are dropped, and an answer left
// without names offers nothing. One unacceptable name refuses the whole answer: "2.0|a.zip,../x"
// does not fall back to a.zip alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateAnswer,
    ::testing::Values(AnswerCase{"new version one file", "2.0|a.zip", std::vector<std::string>{"a.zip"}},
                      AnswerCase{"own version", "1.0|a.zip", std::nullopt},
                      AnswerCase{"empty answer", "", std::nullopt},
                      AnswerCase{"error page", "<html><body>500 Internal Server Error</body></html>", std::nullopt},
                      AnswerCase{"one field", "2.0", std::nullopt},
                      AnswerCase{"no files", "2.0|", std::nullopt},
                      AnswerCase{"only commas", "2.0|,,|notes", std::nullopt},
                      AnswerCase{"empty parts dropped", "2.0|,a.zip,,b.dll,", std::vector<std::string>{"a.zip", "b.dll"}},
                      AnswerCase{"10 KB version", std::string(10 * 1024, '9') + "|a.zip", std::nullopt},
                      AnswerCase{"bytes that are not GBK", "\xFF\xFF\x80|a.zip", std::nullopt},
                      AnswerCase{"parent folder", "2.0|a.zip,../x", std::nullopt},
                      AnswerCase{"absolute path", "2.0|/etc/x", std::nullopt},
                      AnswerCase{"sub-folder", "2.0|sub/b.dll", std::nullopt},
                      AnswerCase{"backslash parent", "2.0|..\\x", std::nullopt},
                      AnswerCase{"control character", "2.0|a\tb.zip", std::nullopt}),
    [](const auto& info) {
        std::string name;
        // GoogleTest accepts only letters, digits and underscores in these names, so "10 KB
        // version" becomes "10_KB_version". The cast is needed because isalnum is undefined for
        // negative char values.
        for (char c : info.param.label) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(UpdateAnswerFields, NotesInGbkAutoStartAndExtraFields)
{
    // In the source "\\n" is two characters, a backslash and an n, which is how a line break
    // travels inside the notes. The fields after the auto-start value are passed over.
    const auto info = parseUpdateAnswer("3.1|tphcq.zip|" + kGbkFix + "\\n" + kGbkProblem + "|1|ignored|more", "1.0");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->latestVersion, "3.1");
    // Parsing turns the GBK bytes into UTF-8 but leaves the two-character line break alone;
    // notesForDisplay() is what makes it a real one.
    EXPECT_EQ(info->notes, "修复\\n问题");
    EXPECT_EQ(notesForDisplay(info->notes), "修复\n问题");
    EXPECT_EQ(info->autoStart, "1");

    // Notes and auto-start may be left out altogether; they then read as empty strings and the
    // answer still counts.
    const auto bare = parseUpdateAnswer("2.0|a.zip", "1.0");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->notes, "");
    EXPECT_EQ(bare->autoStart, "");
}

TEST(UpdateAddresses, QueryAndDownloadFolder)
{
    // The base address ends in a slash here and has none in the next check; both must give exactly
    // one slash before the path.
    EXPECT_EQ(updateQueryUrl("http://h:8080/"), "http://h:8080/gxxt/Dgxsj.asp?id=1006");
    EXPECT_EQ(updateFileUrl("http://h", "a.zip"), "http://h/xiaz/a.zip");
}

TEST(UpdateCheck, AsksTheServerAndReadsItsAnswer)
{
    LocalHttpServer server;
    // The path, query included, is the one updateQueryUrl() builds, so the server answers only if
    // the check asks for exactly that.
    server.set("/gxxt/Dgxsj.asp?id=1006", "2.0|a.zip|" + kGbkFix);
    const auto info = checkForUpdate(server.address(), "1.0", NetLimits{});
    ASSERT_TRUE(info);
    EXPECT_EQ(info->latestVersion, "2.0");
    EXPECT_EQ(info->notes, "修复");
    // Comparing the whole list also proves that a single request was enough.
    EXPECT_EQ(server.requests(), std::vector<std::string>{"/gxxt/Dgxsj.asp?id=1006"});
}

TEST(UpdateCheck, MissingPageSilentServerAndNoServerOfferNothing)
{
    LocalHttpServer empty;
    EXPECT_FALSE(checkForUpdate(empty.address(), "1.0", NetLimits{}));
    // The missing page was really asked for, and asked for once: a failed answer is not tried
    // again.
    EXPECT_EQ(empty.requests().size(), 1u);

    // A server that takes the connection and never answers ends in the idle
    // time-out, not in a hang.
    LocalHttpServer silent(true);
    EXPECT_FALSE(checkForUpdate(silent.address(), "1.0", NetLimits{300, 1 << 20}));

    // Nobody listens there any more.
    std::string gone;
    {
        // The server lives only in this block. Its address is copied out before the destructor
        // runs, which leaves an address that was valid a moment ago with nobody behind it.
        LocalHttpServer closed;
        gone = closed.address();
    }
    EXPECT_FALSE(checkForUpdate(gone, "1.0", NetLimits{}));
    EXPECT_FALSE(checkForUpdate("", "1.0", NetLimits{}));
}

TEST(UpdateCheck, OversizedAnswerIsNoAnswer)
{
    LocalHttpServer server;
    // The answer is well formed and newer than 1.0, so its size is the only reason to refuse it:
    // 10 bytes of fields plus 204,800 of notes.
    server.set("/gxxt/Dgxsj.asp?id=1006", "2.0|a.zip|" + std::string(200 * 1024, 'x'));
    EXPECT_FALSE(checkForUpdate(server.address(), "1.0", NetLimits{}));
}

TEST(UpdateCheck, CancelEndsAWaitForASilentServer)
{
    // The idle limit is far beyond the test's own time-out: only the cancel
    // can end this wait, and the reason says it did.
    LocalHttpServer silent(true);
    // Shared by both threads: the test sets it while the check is waiting in the other one.
    CancelFlag cancel{false};
    std::string why = "unset";
    std::optional<UpdateInfo> found;
    // The thread writes found and why through references, so neither may be read before the join
    // below.
    std::thread asking([&] { found = checkForUpdate(silent.address(), "1.0", NetLimits{600000, 1 << 20}, &cancel, &why); });
    // Waits until the request has arrived, so that the cancel interrupts a wait in progress and
    // not a check that has yet to begin.
    EXPECT_TRUE(test::eventually([&] { return silent.requests().size() == 1; }));
    cancel = true;
    asking.join();
    EXPECT_FALSE(found);
    EXPECT_EQ(why, "cancelled");
    EXPECT_EQ(silent.requests().size(), 1u);

    // Cancelled before it starts: nothing is asked at all, for the same reason.
    why = "unset";
    // The flag is still set from above, and why was reset, so the reason compared next was written
    // by this call.
    EXPECT_FALSE(checkForUpdate(silent.address(), "1.0", NetLimits{600000, 1 << 20}, &cancel, &why));
    EXPECT_EQ(why, "cancelled");
}

TEST(UpdateCheck, TellsWhyNothingIsOffered)
{
    LocalHttpServer server;
    // The server offers the version already in use, which is a valid answer with nothing new in
    // it.
    server.set("/gxxt/Dgxsj.asp?id=1006", "1.0|a.zip|");
    std::string why;
    EXPECT_FALSE(checkForUpdate(server.address(), "1.0", NetLimits{}, nullptr, &why));
    EXPECT_EQ(why, "nothing to offer");
    LocalHttpServer silent(true);
    EXPECT_FALSE(checkForUpdate(silent.address(), "1.0", NetLimits{300, 1 << 20}, nullptr, &why));
    // The wording for a time-out is left open; it must say something and must not be mistaken for
    // a cancel.
    EXPECT_FALSE(why.empty());
    EXPECT_NE(why, "cancelled");
    server.set("/gxxt/Dgxsj.asp?id=1006", "2.0|a.zip|");
    // Filled beforehand so that the empty string below shows a successful check clears an old
    // reason.
    why = "unset";
    EXPECT_TRUE(checkForUpdate(server.address(), "1.0", NetLimits{}, nullptr, &why));
    EXPECT_EQ(why, "");
}

TEST(UpdateSignature, OnlyTheExactBytesAndKeyVerify)
{
    const auto pair = testKeyPair();
    const std::vector<std::uint8_t> data = {'p', 'a', 'c', 'k', 'a', 'g', 'e'};
    auto sig = signBytes(data, pair.privateKey);
    EXPECT_TRUE(verifyEd25519(data.data(), data.size(), sig, pair.publicKey));

    auto tampered = data;
    // Flips the lowest bit of the first byte, turning 'p' into 'q': a change of one bit must
    // already fail.
    tampered[0] ^= 1;
    EXPECT_FALSE(verifyEd25519(tampered.data(), tampered.size(), sig, pair.publicKey));
    auto badSig = sig;
    badSig[10] ^= 0x40;
    EXPECT_FALSE(verifyEd25519(data.data(), data.size(), badSig, pair.publicKey));
    // An Ed25519 signature is 64 bytes long; this one has 63, and the next check passes none at
    // all. Both must be refused as a plain false.
    EXPECT_FALSE(verifyEd25519(data.data(), data.size(), {sig.begin(), sig.end() - 1}, pair.publicKey));
    EXPECT_FALSE(verifyEd25519(data.data(), data.size(), {}, pair.publicKey));
    // A second call to testKeyPair() yields another pair, so a correct signature is held against
    // the wrong key.
    EXPECT_FALSE(verifyEd25519(data.data(), data.size(), sig, testKeyPair().publicKey));
    EXPECT_EQ(publicKeyOf(pair.privateKey), pair.publicKey);
}

TEST(UpdateSignature, BuiltInKeyIsAKeyAndNotTheTestsOwn)
{
    const auto key = builtInUpdateKey();
    EXPECT_NE(key, Ed25519PublicKey{});
    // Its hex form round-trips, as the signing tool writes it.
    EXPECT_EQ(key32FromHex(toHex(key.data(), key.size())), key);
    // The same key as the public key file the signing tool made.
    const auto file = fileBytes(std::string(TPHCQ_SOURCE_DIR) + "/update/update_signing_key.pub");
    EXPECT_EQ(key32FromHex(std::string(file.begin(), file.end())), key);
    // A key is 32 bytes, thus 64 hex digits. "12" is too short; the next input has the right
    // length but 'g' is no hex digit.
    EXPECT_FALSE(key32FromHex("12"));
    EXPECT_FALSE(key32FromHex(std::string(64, 'g')));
}

TEST(UpdateSigningTool, MakesKeysSignsAndVerifies)
{
    TempDir dir;
    const std::string tool = TPHCQ_SIGN_PATH;
    const std::string priv = dir.file("update.key");
    const std::string pub = dir.file("update.pub");
    // The command goes through the shell, where the single quotes keep a path with spaces in one
    // piece. An exit status of 0 means success.
    ASSERT_EQ(std::system(("'" + tool + "' keygen '" + priv + "' '" + pub + "' >/dev/null").c_str()), 0);
    // The private key file must give group and others no rights at all, neither reading nor
    // writing.
    EXPECT_EQ(fs::status(priv).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    // A second keygen never destroys a key.
    EXPECT_NE(std::system(("'" + tool + "' keygen '" + priv + "' '" + pub + "' 2>/dev/null").c_str()), 0);

    writeText(dir.file("a.zip"), "package bytes");
    // The tool puts its signature beside the package under the same name with ".sig" added, where
    // the checks below read it.
    ASSERT_EQ(std::system(("'" + tool + "' sign '" + priv + "' '" + dir.file("a.zip") + "'").c_str()), 0);
    const auto pubBytes = fileBytes(pub);
    const auto key = key32FromHex(std::string(pubBytes.begin(), pubBytes.end()));
    ASSERT_TRUE(key);
    const auto data = fileBytes(dir.file("a.zip"));
    // Checks the tool's signature with the library's own function, so both sides are shown to
    // agree on the format of keys and signatures.
    EXPECT_TRUE(verifyEd25519(data.data(), data.size(), fileBytes(dir.file("a.zip.sig")), *key));
    EXPECT_EQ(std::system(("'" + tool + "' verify '" + pub + "' '" + dir.file("a.zip") + "' >/dev/null").c_str()), 0);
    // The old signature stays in place while the package changes, so verify has to end with a
    // non-zero status.
    writeText(dir.file("a.zip"), "package bytes, changed");
    EXPECT_NE(std::system(("'" + tool + "' verify '" + pub + "' '" + dir.file("a.zip") + "' 2>/dev/null").c_str()), 0);
}

// ---------------------------------------------------------------- unpacking

std::vector<std::string> filesBelow(const std::string& folder)
{
    std::vector<std::string> out;
    // A refused archive may leave no output folder at all. That counts as no files, where the
    // iterator would throw.
    if (!fs::exists(folder)) return out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (!e.is_directory()) out.push_back(fs::relative(e.path(), folder).string());
    // Directory iteration has no defined order; sorting lets callers compare with a fixed list.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(UpdateZip, UnpacksFilesFoldersAndProgramBits)
{
    TempDir dir;
    std::string noise;
    for (int i = 0; i < 3000; ++i) noise += static_cast<char>((i * 7919 + i / 7) % 251);
    // The number is the entry's Unix mode in octal: 0100755 is a regular file that may be
    // executed. An entry named with a trailing slash is a folder, and filesBelow() does not list
    // it.
    writeZip(dir.file("good.zip"), {{"readme.txt", "hello"},
                                    {"sub/", ""},
                                    {"sub/deeper/data.bin", noise + "tail"},
                                    {"tool", "#!/bin/sh\n", 0100755}});
    const auto out = extractZip(dir.file("good.zip"), dir.file("out"));
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(filesBelow(dir.file("out")), (std::vector<std::string>{"readme.txt", "sub/deeper/data.bin", "tool"}));
    const auto data = fileBytes(dir.file("out/sub/deeper/data.bin"));
    EXPECT_EQ(std::string(data.begin(), data.end()), noise + "tail");
    EXPECT_NE(fs::status(dir.file("out/tool")).permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(fs::status(dir.file("out/readme.txt")).permissions() & fs::perms::owner_exec, fs::perms::none);
}

// A way to write one bad archive to a given path, with the limits to unpack it under; empty braces
// stand for the default limits.
struct HostileZip {
    std::string label;
    std::function<void(const std::string& path)> make;
    ZipLimits limits;
};

class UpdateZipRefusal : public ::testing::TestWithParam<HostileZip> {};

TEST_P(UpdateZipRefusal, RefusesTheWholeArchive)
{
    TempDir dir;
    const auto& c = GetParam();
    c.make(dir.file("bad.zip"));
    const auto out = extractZip(dir.file("bad.zip"), dir.file("out"), c.limits);
    EXPECT_FALSE(out.ok) << c.label;
    EXPECT_FALSE(out.error.empty());
    // Several cases put a harmless ok.txt before the bad entry. It must not be left behind either:
    // an archive is unpacked as a whole or not at all.
    EXPECT_TRUE(filesBelow(dir.file("out")).empty()) << c.label;
    EXPECT_FALSE(fs::exists(dir.path() + "/../x-escaped"));
}

// A run of equal bytes packs extremely well, so 20 << 20 of them, 20,971,520 bytes, unpack from a
// tiny archive.
std::string compressible(std::size_t n) { return std::string(n, '\0'); }

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateZipRefusal,
    ::testing::Values(
        HostileZip{"parent folder", [](const std::string& p) { writeZip(p, {{"ok.txt", "x"}, {"../x-escaped", "y"}}); }, {}},
        HostileZip{"deep parent", [](const std::string& p) { writeZip(p, {{"a/../../x-escaped", "y"}}); }, {}},
        HostileZip{"absolute", [](const std::string& p) { writeZip(p, {{"ok.txt", "x"}, {"/tmp/x-abs", "y"}}); }, {}},
        HostileZip{"link", [](const std::string& p) { writeZip(p, {{"ok.txt", "x"}, {"link", "/etc/passwd", 0120777}}); }, {}},
        HostileZip{"device", [](const std::string& p) { writeZip(p, {{"dev", "", 0020644}}); }, {}},
        HostileZip{"bomb ratio", [](const std::string& p) { writeZip(p, {{"ok.txt", "x"}, {"zeros", compressible(20 << 20)}}); }, {}},
        HostileZip{"total over the limit",
                   [](const std::string& p) {
                       std::string noise;
                       for (int i = 0; i < 6000; ++i) noise += static_cast<char>((i * 7919) % 251);
                       // The entries hold 6000 and 6001 bytes. Each fits the limit of 10000 alone,
                       // but together they reach 12001, so the limit has to be applied to the sum.
                       writeZip(p, {{"a", noise}, {"b", noise + "b"}});
                   },
                   ZipLimits{10000, 100.0}},
        HostileZip{"truncated",
                   [](const std::string& p) {
                       std::string noise;
                       for (int i = 0; i < 20000; ++i) noise += static_cast<char>((i * 7919) % 251);
                       writeZip(p, {{"a", noise}, {"b", "second"}});
                       auto bytes = fileBytes(p);
                       // A ZIP file keeps its directory at the end, so cutting off the second half
                       // loses the list of entries.
                       bytes.resize(bytes.size() / 2);
                       writeBytes(p, bytes);
                   },
                   {}},
        HostileZip{"not an archive", [](const std::string& p) { writeText(p, "<html>404</html>"); }, {}}),
    [](const auto& info) {
        std::string name;
        for (char c : info.param.label) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(UpdateZip, DamagedDataInsideIsAFailure)
{
    TempDir dir;
    std::string noise;
    for (int i = 0; i < 50000; ++i) noise += static_cast<char>((i * 7919 + i / 3) % 251);
    // The damage is made after the archive is complete, so the checksum stored in it still belongs
    // to the original data.
    writeZip(dir.file("a.zip"), {{"data", noise}});
    auto bytes = fileBytes(dir.file("a.zip"));
    // A byte in the middle of the packed data: the directory still reads.
    bytes[bytes.size() / 3] ^= 0x55;
    writeBytes(dir.file("a.zip"), bytes);
    EXPECT_FALSE(extractZip(dir.file("a.zip"), dir.file("out")).ok);
}

// ---------------------------------------------------------------- settings

TEST(UpdateSettings, CheckNeedsTheSwitchAndAServer)
{
    TempDir dir;
    Settings settings(dir.file("tphcq.ini"));
    // With no settings file the switch counts as on, and only the missing server keeps the check
    // from running.
    EXPECT_FALSE(readUpdateSettings(settings).shouldCheck());  // no server named
    EXPECT_TRUE(readUpdateSettings(settings).enabled);
    settings.write("设置", "更新地址", "http://127.0.0.1:1");
    EXPECT_TRUE(readUpdateSettings(settings).shouldCheck());
    EXPECT_EQ(readUpdateSettings(settings).server, "http://127.0.0.1:1");
    settings.write("设置", "自动更新", "1");  // anything but "真" switches it off
    EXPECT_FALSE(readUpdateSettings(settings).shouldCheck());
}

TEST(UpdateSettings, OnlyNeverRemindWritesFalse)
{
    TempDir dir;
    Settings settings(dir.file("tphcq.ini"));
    rememberUpdateChoice(settings, UpdateChoice::NotNow);
    rememberUpdateChoice(settings, UpdateChoice::Update);
    // Neither choice writes anything, so the settings file has not even been created.
    EXPECT_FALSE(fs::exists(dir.file("tphcq.ini")));
    rememberUpdateChoice(settings, UpdateChoice::NeverRemind);
    // The "?" is the fallback for a missing entry, so reading "假" proves the value was stored.
    EXPECT_EQ(settings.read("设置", "自动更新", "?"), "假");
}

}  // namespace
