// The trust commands of the vexel tool with the build's example keys: `vexel revocation add|list`
// writing, signing and showing the loaders' revocation list, and `vexel fuse` writing a branded
// program's one set of trust settings from its options.
#include "common/byte_buffer.h"
#include "common/zip_reader.h"
#include "support/test_support.h"
#include "tools/tool_run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using VexelTest::ReadFileBytes;
using VexelTest::Result;
using VexelTest::RunTool;
using VexelTest::TempDir;

namespace fs = std::filesystem;

// Runs the tool's sign, revocation and fuse commands with the example keys and checks both what
// they print and what they write. The revocation tests sign loaders, put them on a list and read
// it back through the tool, while the fuse tests open the written program as a zip and read its
// resources directly. In both halves a refused command must leave the disk as it was: the list
// unchanged, or no output program at all.
const std::string _KEYS = VEXEL_EXAMPLE_KEYS;

// Key and Cert must be given the same name to form a pair: "signer" gives signer-key.pem and
// signer.pem. One refusal test mixes two names on purpose.
std::string Key(const std::string& name)
{
    return _KEYS + "/" + name + "-key.pem";
}

std::string Cert(const std::string& name)
{
    return _KEYS + "/" + name + ".pem";
}

// The 32 digits that `vexel revocation add` printed for a loader.
std::string RevokedDigest(const std::string& out, const std::string& loader)
{
    // A line reads "revoked ", 32 digits, a space, then the loader, so the loader starts 8 + 32 +
    // 1 = 41 characters after the match. Lines for other loaders are skipped, since one command
    // can revoke several.
    std::size_t at = out.find("revoked ");
    while (at != std::string::npos && out.compare(at + 8 + 32 + 1, loader.size(), loader) != 0)
        at = out.find("revoked ", at + 1);
    return at == std::string::npos ? "" : out.substr(at + 8, 32);
}

// The text of a resource the program carries ("" when none).
std::string CarriedText(const std::string& program, const char16_t* name)
{
    // The whole program is loaded and opened as a zip, with the executable's own bytes still in
    // front. A program without an image, a missing name and a failed extraction all give the empty
    // string.
    std::string bytes = ReadFileBytes(program);
    Vexel::ByteBuffer image, entry;
    Vexel::ZipReader zip;
    if (!image.Assign(bytes.data(), Vexel::_dword(bytes.size())) || !zip.Open(image))
        return "";
    int index = zip.Find(name);
    if (index < 0 || !zip.Extract(Vexel::_dword(index), entry))
        return "";
    return std::string(reinterpret_cast<const char*>(entry.Data()), entry.Size());
}

// The digest must depend on the loader's content and not on who signed it, otherwise a loader
// could leave the list by being signed again. Two signed copies of one file therefore have to
// yield the same 32 digits.
TEST(RevocationTool, WritesSignsAndShowsTheListKeyedOnTheSignedContent)
{
    TempDir dir;
    dir.Write("game.lod", std::string(3000, 'g'));
    // The same loader signed twice, by two publishers: its signed content is the same.
    ASSERT_EQ(RunTool(dir, {"sign", "--key", Key("signer"), "--cert", Cert("signer"), dir / "game.lod", "--out", dir / "a.lod"}).mExit, 0);
    ASSERT_EQ(RunTool(dir, {"sign", "--key", Key("other-signer"), "--cert", Cert("other-signer"), dir / "game.lod", "--out",
                            dir / "b.lod"}).mExit, 0);
    std::string list = dir / "revoked.lst";
    // One command adds two records, one from a signed file and one from a bare digest. The single
    // message applies to both, as the listing at the end shows.
    Result added = RunTool(dir, {"revocation", "add", list, "--key", Key("revocation-signer"), "--cert", Cert("revocation-signer"),
                                 "--message", "此版本已停用", dir / "a.lod", "0123456789abcdef0123456789abcdef"});
    ASSERT_EQ(added.mExit, 0) << added.mErr;
    EXPECT_NE(added.mOut.find(": 2 records, signed by Vexel Example Revocation"), std::string::npos) << added.mOut;
    std::string digest = RevokedDigest(added.mOut, dir / "a.lod");
    ASSERT_EQ(digest.size(), 32u) << added.mOut;
    // An existing list keeps its records; the other signature names the same content.
    added = RunTool(dir, {"revocation", "add", list, "--key", Key("revocation-signer"), "--cert", Cert("revocation-signer"), dir / "b.lod"});
    ASSERT_EQ(added.mExit, 0) << added.mErr;
    EXPECT_EQ(RevokedDigest(added.mOut, dir / "b.lod"), digest);
    EXPECT_NE(added.mOut.find(": 3 records"), std::string::npos) << added.mOut;

    Result shown = RunTool(dir, {"revocation", "list", list, "--trust", Cert("ca")});
    EXPECT_EQ(shown.mExit, 0) << shown.mErr;
    // Records come out in the order they were added. The last line ends in a space because its
    // message is empty.
    EXPECT_EQ(shown.mOut, "signature: valid Vexel Example Revocation\n" + digest + " 此版本已停用\n" +
                              "0123456789abcdef0123456789abcdef 此版本已停用\n" + digest + " \n");
}

TEST(RevocationTool, RefusalsNameTheFaultAndLeaveTheListAsItWas)
{
    TempDir dir;
    std::string list = dir / "revoked.lst", digest = "0123456789abcdef0123456789abcdef";
    ASSERT_EQ(RunTool(dir, {"revocation", "add", list, "--key", Key("revocation-signer"), "--cert", Cert("revocation-signer"), digest}).mExit, 0);
    // Taken once and compared after each case below, so even a refused add must leave the file
    // byte for byte the same.
    std::string before = ReadFileBytes(list);
    // Records without a signature: one digest and an empty message.
    dir.Write("unsigned.lst", std::string(16, '\x11') + std::string(4, '\0'));
    std::string changed = before;
    // Flips a single bit and keeps the length, so only the signature check can tell this list from
    // the good one.
    changed[0] ^= 1;
    dir.Write("changed.lst", changed);

    // The faults lie in the list, the anchors, the key, the loader or the command line. An
    // unsigned list is still printed, its sixteen 0x11 bytes as 32 ones, but the exit status is 1
    // all the same.
    struct Case {
        const char* mWhat;
        std::vector<std::string> mArguments;
        int mExit;
        std::string mOutput;  // in standard output or error
    } cases[] = {
        {"an unsigned list is shown as such", {"revocation", "list", dir / "unsigned.lst", "--trust", Cert("ca")}, 1,
         "signature: unsigned (the launcher refuses this list)\n11111111111111111111111111111111 \n"},
        {"a list under anchors that do not hold its signer", {"revocation", "list", list, "--trust", Cert("rogue-ca")}, 1,
         "signature: invalid"},
        {"a record changed after signing", {"revocation", "list", dir / "changed.lst", "--trust", Cert("ca")}, 1,
         "signature: invalid"},
        {"a key that is not the certificate's",
         {"revocation", "add", list, "--key", Key("other-signer"), "--cert", Cert("revocation-signer"), digest}, 1,
         "does not belong to the certificate"},
        {"a loader that does not exist",
         {"revocation", "add", list, "--key", Key("revocation-signer"), "--cert", Cert("revocation-signer"), dir / "none.lod"}, 1,
         "none.lod"},
        {"no key", {"revocation", "add", list, "--cert", Cert("revocation-signer"), digest}, 1, "usage: vexel revocation"},
        {"an unknown option", {"revocation", "list", list, "--anchors", Cert("ca")}, 1, "--anchors"},
        {"an unknown action", {"revocation", "remove", list}, 1, "usage: vexel revocation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mWhat);
        Result result = RunTool(dir, c.mArguments);
        EXPECT_EQ(result.mExit, c.mExit) << result.mOut << result.mErr;
        EXPECT_NE((result.mOut + result.mErr).find(c.mOutput), std::string::npos) << result.mOut << result.mErr;
        EXPECT_EQ(ReadFileBytes(list), before);
    }
}

// Provides a small shell script as the program to brand and three resource folders. Each folder
// has a launcher.lua, because fuse refuses a folder without one and that would hide the fault a
// test is after.
class FuseTrustTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        mDir.Write("program", "#!/bin/sh\nexit 0\n");
        // The mode is set explicitly so that a test can check that the branded copy is executable
        // in the same way.
        ASSERT_EQ(::chmod((mDir / "program").c_str(), 0755), 0);
        for (const char* folder : {"resources", "with-trust", "with-version"})
            mDir.Write(std::string(folder) + "/launcher.lua", "-- the launcher script\n");
    }

    // All names are relative to mDir, so the output of one call can be the program of the next,
    // which is how fusing again is tested. Options follow the three positional arguments.
    Result Fuse(const std::string& program, const std::string& out, const std::vector<std::string>& options = {},
                const std::string& resources = "resources")
    {
        std::vector<std::string> arguments = {"fuse", mDir / program, mDir / resources, mDir / out};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return RunTool(mDir, arguments);
    }

    TempDir mDir;
};

TEST_F(FuseTrustTool, WritesOneSetFromTheOptionsAndKeepsItWhenNoneAreGiven)
{
    Result fused = Fuse("program", "branded",
                        {"--loader-publisher", "Operator Loader", "--loader-publisher", "Second Loader", "--revocation-url",
                         "https://operator.test/revoked.lst", "--support-contact", "help@operator.test", "--trust-anchors",
                         Cert("ca"), "--version", "2.1.0"});
    ASSERT_EQ(fused.mExit, 0) << fused.mErr;
    std::string branded = mDir / "branded";
    std::string trust = CarriedText(branded, u"trust.cfg");
    // Compares only the settings in front of the first certificate. The anchors are checked
    // separately, as the full text of the PEM file. The version is not among these lines because
    // it is stored as a resource of its own.
    EXPECT_EQ(trust.substr(0, trust.find("-----BEGIN")),
              "loader-publisher=Operator Loader\nloader-publisher=Second Loader\nrevocation-url=https://operator.test/revoked.lst\n"
              "support-contact=help@operator.test\n");
    EXPECT_NE(trust.find(ReadFileBytes(Cert("ca"))), std::string::npos) << "the anchors as given";
    EXPECT_EQ(CarriedText(branded, u"version"), "2.1.0");
    EXPECT_EQ(CarriedText(branded, u"launcher.lua"), "-- the launcher script\n");
    struct stat status;
    ASSERT_EQ(::stat(branded.c_str(), &status), 0);
    // The mask drops the file type bits that stat also reports, leaving the permissions.
    EXPECT_EQ(status.st_mode & 0777, 0755u);

    // Fused again without trust options: the set and the version stay; with one, it is the whole set.
    ASSERT_EQ(Fuse("branded", "again").mExit, 0);
    EXPECT_EQ(CarriedText(mDir / "again", u"trust.cfg"), trust);
    EXPECT_EQ(CarriedText(mDir / "again", u"version"), "2.1.0");
    ASSERT_EQ(Fuse("branded", "other", {"--support-contact", "desk@operator.test"}).mExit, 0);
    // A single trust option replaces the whole set: the publishers, the address and the anchors of
    // the branded program are gone, not merged with the new contact.
    EXPECT_EQ(CarriedText(mDir / "other", u"trust.cfg"), "support-contact=desk@operator.test\n");
    // A program fused without any carries none: the build's settings hold.
    ASSERT_EQ(Fuse("program", "plain").mExit, 0);
    EXPECT_EQ(CarriedText(mDir / "plain", u"trust.cfg"), "");
}

// The first two cases put the fault in the resource folder and the others in the options. VERSION
// in capitals is refused like version, so the name is matched without regard to case.
TEST_F(FuseTrustTool, RefusesWhatWouldNotMakeOneValidSet)
{
    mDir.Write("with-trust/trust.cfg", "loader-publisher=Smuggled\n");
    mDir.Write("with-version/VERSION", "99.0\n");
    mDir.Write("not-a-cert.pem", "no certificate here\n");
    struct Case {
        const char* mWhat;
        std::vector<std::string> mOptions;
        std::string mResources;
        std::string mError;
    } cases[] = {
        {"a folder that already has trust.cfg", {}, "with-trust", "trust.cfg: written from the options only"},
        {"a folder with a version file", {"--version", "2.0"}, "with-version", "VERSION: written from the options only"},
        {"a version that is not dotted numbers", {"--version", "2.x"}, "resources", "--version 2.x: not dotted decimal numbers"},
        {"anchors without a certificate", {"--trust-anchors", mDir / "not-a-cert.pem"}, "resources", "holds no PEM certificate"},
        {"a value of two lines", {"--support-contact", "a\nb"}, "resources", "--support-contact: one line only"},
        {"a digest that is not one", {"--loader-digest", "xyz"}, "resources", "do not make a valid set"},
        {"the revocation address twice", {"--revocation-url", "http://a/", "--revocation-url", "http://b/"}, "resources",
         "given twice"},
        {"an unknown option", {"--loader-publishers", "X"}, "resources", "unexpected argument --loader-publishers"},
        {"an option without its value", {"--revocation-url"}, "resources", "--revocation-url needs a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mWhat);
        Result result = Fuse("program", "out", c.mOptions, c.mResources);
        EXPECT_NE(result.mExit, 0);
        EXPECT_NE(result.mErr.find(c.mError), std::string::npos) << result.mErr;
        // No case may write the output, so one name can serve them all; a file left by an earlier
        // case would also fail the later ones.
        EXPECT_FALSE(fs::exists(mDir / "out")) << "nothing written";
    }
}

} // namespace
