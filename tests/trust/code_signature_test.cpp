// Appended code signatures: made by AppendSignature and the vexel tool, and the way the kernel's
// sign-file writes them (openssl cms without certificates, signer named by key id), checked
// against the example anchors made when the build was configured.
#include "support/test_support.h"
#include "trust/code_signature.h"
#include "trust/loader_settings.h"
#include "trust/program_trust.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace Vexel;
using namespace VexelTest;

namespace {

String W(const std::string& text)
{
    return String(std::u16string_view(Wide(text)));
}

// The build sets this folder. It holds pairs such as signer.pem, the certificate, and
// signer-key.pem, its private key; Signed relies on that naming.
const std::string _KEYS = VEXEL_EXAMPLE_KEYS;

std::string Key(const std::string& name)
{
    return _KEYS + "/" + name;
}

// Returns content with a signature by the named example signer appended. A failure is recorded
// with EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value, so
// the caller goes on after it.
std::string Signed(const std::string& content, const std::string& signer)
{
    ByteBuffer data;
    data.Assign(content.data(), _dword(content.size()));
    String error;
    EXPECT_TRUE(AppendSignature(data, W(Key(signer + "-key.pem")), W(Key(signer + ".pem")), error))
        << Narrow(error.View());
    return std::string(reinterpret_cast<const char*>(data.Data()), data.Size());
}

SignatureResult Check(const std::string& bytes, const std::string& anchors, String* signer = nullptr)
{
    return CheckSignature(reinterpret_cast<const _byte*>(bytes.data()), bytes.size(), anchors, signer);
}

// The kernel-module trailer around a DER signature.
std::string Trailer(const std::string& der, _byte idType = 2)
{
    // The 12-byte record has the signature type at offset 2 and the signature's length in its last
    // four bytes, highest byte first: 1500 bytes, 0x5DC, become 00 00 05 DC. The 28-byte marker
    // ends the file, so a reader works backwards from the end. Building record from a character
    // list keeps its zero bytes, at which a C string would stop.
    std::string record = {0, 0, char(idType), 0, 0, 0, 0, 0};
    std::size_t n = der.size();
    record += {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    return der + record + "~Module signature appended~\n";
}

int Shell(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str());
}

class CodeSignatureTest : public ::testing::Test {
protected:
    // The literal is split after \x7f because a hex escape takes in every hex digit that follows,
    // and E is one. gtest builds a new fixture for each test, so a test may alter its copy or fill
    // mDir without affecting another.
    std::string mContent = std::string("\x7f" "ELF some loader bytes\n", 22) + std::string(3000, 'x');
    std::string mCA = ReadFileBytes(Key("ca.pem"));
    TempDir mDir;
};

} // namespace

TEST_F(CodeSignatureTest, SignaturesAreJudgedByContentAndAnchors)
{
    std::string valid = Signed(mContent, "signer");
    std::string tampered = valid;
    tampered[10] ^= 1;
    std::string badRecord = valid;
    // Counting back from the end, 28 bytes are the marker and 12 the record, so this is the
    // record's offset 2, the signature type; 2 is the type accepted here.
    badRecord[badRecord.size() - 28 - 12 + 2] = 1;
    std::string tooLong = valid;
    tooLong[tooLong.size() - 28 - 1] = char(0xFF);
    // _UNSIGNED is kept for bytes without the marker. Once the marker is there, a broken record or
    // an unreadable signature is _INVALID, so such damage does not make a signed file count as an
    // unsigned one.
    struct Case {
        const char* mName;
        std::string mBytes;
        std::string mAnchors;
        SignatureResult mExpected;
        const char16_t* mSigner;
    } cases[] = {
        {"valid", valid, mCA, SignatureResult::_VALID, u"Vexel Example Loader"},
        {"other signer of the CA", Signed(mContent, "other-signer"), mCA, SignatureResult::_VALID, u"Unlisted Publisher"},
        {"tampered byte", tampered, mCA, SignatureResult::_INVALID, u""},
        {"untrusted CA", Signed(mContent, "rogue-signer"), mCA, SignatureResult::_INVALID, u""},
        {"no anchors", valid, "", SignatureResult::_INVALID, u""},
        {"unsigned", mContent, mCA, SignatureResult::_UNSIGNED, u""},
        {"record not PKCS#7", badRecord, mCA, SignatureResult::_INVALID, u""},
        {"length past the start", tooLong, mCA, SignatureResult::_INVALID, u""},
        {"marker alone", "~Module signature appended~\n", mCA, SignatureResult::_INVALID, u""},
        {"garbage signature", mContent + Trailer("not DER at all"), mCA, SignatureResult::_INVALID, u""},
    };
    for (const Case& c : cases) {
        String signer;
        EXPECT_EQ(Check(c.mBytes, c.mAnchors, &signer), c.mExpected) << c.mName;
        // The name is given out just for a valid signature; a signer whose chain fails leaves it
        // empty, so a caller cannot show an unproven name. SignerName, tested below, has no such
        // condition.
        EXPECT_EQ(signer, c.mSigner) << c.mName;
    }
}

TEST_F(CodeSignatureTest, SignFileSignaturesWithoutCertificatesUseTheAnchors)
{
    std::string content = mDir.Write("content", mContent);
    std::string der = mDir / "sig.der";
    // -nocerts leaves the certificate out and -keyid names the signer by key identifier, so the
    // checker must find the certificate among the anchors. -noattr signs the content directly,
    // without signed attributes, and -binary keeps openssl from translating line ends.
    ASSERT_EQ(Shell("openssl cms -sign -binary -noattr -nocerts -keyid -nosmimecap -md sha256 -outform DER -in " + content
                  + " -signer " + Key("signer.pem") + " -inkey " + Key("signer-key.pem") + " -out " + der),
              0);
    std::string file = mContent + Trailer(ReadFileBytes(der));
    std::string signerPEM = ReadFileBytes(Key("signer.pem"));

    String signer;
    EXPECT_EQ(Check(file, mCA + signerPEM, &signer), SignatureResult::_VALID);
    EXPECT_EQ(signer, u"Vexel Example Loader");
    // Without the signer's certificate among the anchors it is signed but cannot be checked.
    EXPECT_EQ(Check(file, mCA), SignatureResult::_INVALID);
    std::string tampered = file;
    // Byte 100 lies in the run of x, so this turns one x into X and leaves the trailer as it was.
    tampered[100] ^= 0x20;
    EXPECT_EQ(Check(tampered, mCA + signerPEM), SignatureResult::_INVALID);

    LogCapture log;
    EXPECT_EQ(SignerNameOf(reinterpret_cast<const _byte*>(file.data()), file.size(), mCA + signerPEM),
              u"Vexel Example Loader");
    EXPECT_EQ(SignerNameOf(reinterpret_cast<const _byte*>(file.data()), file.size(), mCA), u"");
    EXPECT_TRUE(log.TraceContains("[FG] CertFindCertificateInStore fail"));
}

TEST_F(CodeSignatureTest, FileFunctionsUseTheBuiltInAnchors)
{
    std::string unsignedFile = mDir.Write("plain.lod", mContent);
    std::string signedFile = mDir.Write("signed.lod", Signed(mContent, "signer"));
    LogCapture log;
    EXPECT_EQ(SignatureState(W(unsignedFile)), SignatureResult::_UNSIGNED);
    EXPECT_EQ(SignerName(W(unsignedFile)), u"");
    EXPECT_TRUE(log.TraceContains("[FG] CryptQueryObject fail"));
    // The embedded certificate names the signer whether or not it is trusted.
    EXPECT_EQ(SignerName(W(signedFile)), u"Vexel Example Loader");
    // Which anchors are built in depends on how the build was configured, so the expected result
    // is worked out from them: with no certificate there, even a good signature does not verify.
    bool trusted = BuiltInTrustAnchors().find("BEGIN CERTIFICATE") != std::string::npos;
    EXPECT_EQ(VerifyFileSignature(W(signedFile)), trusted);
    // A file that cannot be read counts as _INVALID and not as _UNSIGNED, so a caller that
    // tolerates unsigned files still stops here.
    EXPECT_EQ(SignatureState(W(mDir / "missing")), SignatureResult::_INVALID);}

TEST_F(CodeSignatureTest, EachPurposeAcceptsOnlyItsOwnPublishers)
{
    LoaderSettings settings = LoaderSettings::BuildDefaults();
    // Just the anchors are replaced; the publisher names for each purpose are the build's
    // defaults. other-signer chains to this CA yet is refused, which shows that a valid signature
    // is not enough without a listed name.
    settings.mTrustAnchors = mCA;
    struct Case {
        const char* mSigner;  // "" unsigned
        TrustPurpose mPurpose;
        bool mAccepted;
    } cases[] = {
        {"signer", TrustPurpose::_LOADER, true},
        {"signer", TrustPurpose::_UPDATE, false},
        {"signer", TrustPurpose::_INSTALLER, false},
        {"launcher-signer", TrustPurpose::_UPDATE, true},
        {"launcher-signer", TrustPurpose::_LOADER, false},
        {"installer-signer", TrustPurpose::_INSTALLER, true},
        {"installer-signer", TrustPurpose::_UPDATE, false},
        {"revocation-signer", TrustPurpose::_REVOCATION, true},
        {"other-signer", TrustPurpose::_UPDATE, false},
        {"rogue-signer", TrustPurpose::_LOADER, false},
        {"", TrustPurpose::_INSTALLER, false},
    };
    for (const Case& c : cases) {
        std::string bytes = *c.mSigner != 0 ? Signed(mContent, c.mSigner) : mContent;
        String reason;
        EXPECT_EQ(SignedFor(reinterpret_cast<const _byte*>(bytes.data()), bytes.size(), settings, c.mPurpose, reason),
                  c.mAccepted)
            << c.mSigner << " for " << int(c.mPurpose);
        // A refusal must come with a reason, and an acceptance must leave the reason empty.
        EXPECT_EQ(reason.IsEmpty(), c.mAccepted) << Narrow(reason.View());
    }
}

TEST_F(CodeSignatureTest, ToolSignsWhatOpensslAccepts)
{
    const std::string tool = VEXEL_TOOL;
    std::string file = mDir.Write("game.lod", mContent);
    std::string out = mDir / "game-signed.lod";
    // Writing to --out leaves game.lod unsigned; the openssl check and the last verify call below
    // need it that way.
    ASSERT_EQ(Shell(tool + " sign --key " + Key("signer-key.pem") + " --cert " + Key("signer.pem") + " " + file + " --out " + out), 0);
    std::string bytes = ReadFileBytes(out);
    SignatureTrailer trailer;
    // _VALID from this function means that the trailer could be taken apart, not that the signer
    // is trusted: it is given no anchors.
    ASSERT_EQ(ReadSignatureTrailer(reinterpret_cast<const _byte*>(bytes.data()), bytes.size(), trailer), SignatureResult::_VALID);
    EXPECT_EQ(bytes.substr(0, trailer.mContentSize), mContent);
    mDir.Write("sig.der", std::string(reinterpret_cast<const char*>(trailer.mSignature), trailer.mSignatureSize));
    // The signature does not contain the signed data, so -content supplies it. -purpose any lifts
    // openssl's default check for an S/MIME signing certificate, which does not suit a code
    // signer.
    EXPECT_EQ(Shell("openssl cms -verify -binary -inform DER -in " + (mDir / "sig.der") + " -content " + file + " -CAfile "
                  + Key("ca.pem") + " -purpose any -out /dev/null"),
              0);

    // Signing again replaces the signature instead of signing the old one.
    ASSERT_EQ(Shell(tool + " sign --key " + Key("other-signer-key.pem") + " --cert " + Key("other-signer.pem") + " " + out), 0);
    String signer;
    EXPECT_EQ(Check(ReadFileBytes(out), mCA, &signer), SignatureResult::_VALID);
    EXPECT_EQ(signer, u"Unlisted Publisher");
    std::string again = ReadFileBytes(out);
    ASSERT_EQ(ReadSignatureTrailer(reinterpret_cast<const _byte*>(again.data()), again.size(), trailer), SignatureResult::_VALID);
    // Had the old trailer been signed as content, the content part would be longer than mContent.
    EXPECT_EQ(again.substr(0, trailer.mContentSize), mContent);

    std::string verify = tool + " verify ";
    std::string report = mDir / "report.txt";
    // Calls std::system directly because Shell would send the report to /dev/null.
    EXPECT_EQ(std::system((verify + out + " --trust " + Key("ca.pem") + " >" + report).c_str()), 0);
    EXPECT_EQ(ReadFileBytes(report), "valid Unlisted Publisher\n");
    EXPECT_NE(std::system((verify + out + " --trust " + Key("rogue-ca.pem") + " >" + report).c_str()), 0);
    EXPECT_EQ(ReadFileBytes(report).rfind("invalid ", 0), 0u);
    EXPECT_NE(std::system((verify + file + " >" + report).c_str()), 0);
    EXPECT_EQ(ReadFileBytes(report), "unsigned\n");
    // A key that does not belong to the certificate is refused and nothing is written.
    EXPECT_NE(Shell(tool + " sign --key " + Key("rogue-signer-key.pem") + " --cert " + Key("signer.pem") + " " + file
                  + " --out " + (mDir / "never.lod")),
              0);
    EXPECT_FALSE(std::filesystem::exists(mDir / "never.lod"));
}

// Signers and digests the chain to an anchor alone would let through: a certificate for other uses,
// keys and digests too weak to stand for a publisher.
TEST_F(CodeSignatureTest, SignersMustBeFitForCodeAndStrongEnough)
{
    std::string content = mDir.Write("content", mContent);
    // A leaf of the example CA with the given key and extensions, and a signature of content by it.
    auto Sign = [&](const std::string& name, const std::string& key, const std::string& extensions,
                    const std::string& digest) {
        std::string base = mDir / name;
        mDir.Write(name + ".ext", "basicConstraints=critical,CA:FALSE\n" + extensions);
        // Each leaf has the same name and comes from the same trusted CA, so the cases differ just
        // in key, extensions and digest. key is put in unquoted because the shell must split "ec
        // -pkeyopt ec_paramgen_curve:P-256" into separate arguments. -nodes leaves the key
        // unencrypted, so openssl asks for no passphrase.
        EXPECT_EQ(Shell("openssl req -new -newkey " + key + " -nodes -keyout " + base + "-key.pem -out " + base
                      + ".csr -subj /CN=Vexel\\ Example\\ Loader"),
                  0);
        // -CAserial puts the serial file into the temporary folder; by default openssl would write
        // it beside ca.pem in the shared key folder.
        EXPECT_EQ(Shell("openssl x509 -req -days 30 -in " + base + ".csr -CA " + Key("ca.pem") + " -CAkey "
                      + Key("ca-key.pem") + " -CAcreateserial -CAserial " + base + ".srl -extfile " + base
                      + ".ext -out " + base + ".pem"),
                  0);
        EXPECT_EQ(Shell("openssl cms -sign -binary -nosmimecap -md " + digest + " -outform DER -in " + content
                      + " -signer " + base + ".pem -inkey " + base + "-key.pem -out " + base + ".der"),
                  0);
        return mContent + Trailer(ReadFileBytes(base + ".der"));
    };
    const std::string codeSigning = "keyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n";
    // A certificate with no usage extensions is accepted: restrictions apply when stated. Once
    // stated, both must fit, and the two tls cases fail on different ones.
    struct Case {
        const char* mName;
        std::string mKey, mExtensions, mDigest;
        SignatureResult mExpected;
        // Part of the expected explanation. An empty text is found in any string, so the valid
        // cases do not test the reason.
        const char* mReason;
    } cases[] = {
        {"rsa2048", "rsa:2048", codeSigning, "sha256", SignatureResult::_VALID, ""},
        {"p256", "ec -pkeyopt ec_paramgen_curve:P-256", codeSigning, "sha384", SignatureResult::_VALID, ""},
        {"no usage extensions", "rsa:2048", "", "sha256", SignatureResult::_VALID, ""},
        {"tls server", "rsa:2048", "keyUsage=critical,keyEncipherment\nextendedKeyUsage=serverAuth\n", "sha256",
         SignatureResult::_INVALID, "does not allow digital signatures"},
        {"signing for tls", "rsa:2048", "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n", "sha256",
         SignatureResult::_INVALID, "not for code signing"},
        {"rsa1024", "rsa:1024", codeSigning, "sha256", SignatureResult::_INVALID, "too weak"},
        {"sha1", "rsa:2048", codeSigning, "sha1", SignatureResult::_INVALID, "digest SHA1 is too weak"},
        {"md5", "rsa:2048", codeSigning, "md5", SignatureResult::_INVALID, "digest MD5 is too weak"},
    };
    // Gives each case its own file names, leaf0 to leaf7, so that no case can pick up a key or
    // signature of an earlier one.
    int number = 0;
    for (const Case& c : cases) {
        std::string bytes = Sign("leaf" + std::to_string(number++), c.mKey, c.mExtensions, c.mDigest);
        String signer, reason;
        EXPECT_EQ(CheckSignature(reinterpret_cast<const _byte*>(bytes.data()), bytes.size(), mCA, &signer, &reason),
                  c.mExpected)
            << c.mName << ": " << Narrow(reason.View());
        EXPECT_NE(Narrow(reason.View()).find(c.mReason), std::string::npos) << c.mName << ": " << Narrow(reason.View());
    }
}
