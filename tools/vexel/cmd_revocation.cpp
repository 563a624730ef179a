// vexel revocation add LIST --key KEY.pem --cert CERT.pem [--message TEXT] LOADER|DIGEST...
// vexel revocation list LIST [--trust CA.pem]
//
// The game-loader revocation list as the launcher fetches it: records (trust/loader_revocation.h)
// with a code signature appended the way `vexel sign` signs programs. "add" names each loader by
// the digest of its signed content (the bytes before its signature), which stays the same however
// its signature is encoded; a digest text names a loader directly. An existing LIST keeps its
// records; a missing one is started. The signer must be one the launcher accepts for revocation
// lists (its revocation-signer setting). "list" prints the signature's state and each record.
#include "commands.h"
#include "tool_files.h"

#include "platform/signature_trailer.h"
#include "trust/code_signature.h"
#include "trust/loader_revocation.h"

#include <cstdio>
#include <filesystem>

namespace VexelTool {

namespace {

constexpr const char* _NAME = "revocation";
constexpr const char* _USAGE = "add LIST --key KEY.pem --cert CERT.pem [--message TEXT] LOADER|DIGEST... | "
                               "list LIST [--trust CA.pem]";

void AppendWord(std::string& out, Vexel::_dword word)
{
    for (int i = 0; i < 4; i++)
        out += char(word >> (8 * i));
}

// The list's records, the signature taken off; an empty text for a LIST that does not exist yet.
bool ReadRecords(const std::string& path, bool mayBeMissing, Vexel::ByteBuffer& bytes, std::size_t& contentSize,
                 std::string& error)
{
    contentSize = 0;
    if (mayBeMissing && !std::filesystem::exists(path))
        return true;
    if (!ReadInput(path, bytes, error))
        return false;
    Vexel::SignatureTrailer trailer;
    switch (Vexel::ReadSignatureTrailer(bytes.Data(), bytes.Size(), trailer)) {
    case Vexel::SignatureResult::_VALID: contentSize = trailer.mContentSize; return true;
    case Vexel::SignatureResult::_UNSIGNED: contentSize = bytes.Size(); return true;
    case Vexel::SignatureResult::_INVALID: break;
    }
    error = path + ": its signature record is damaged";
    return false;
}

int RunAdd(const Arguments& arguments)
{
    std::string list = arguments[1], key, certificate, message;
    std::vector<std::string> loaders;
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        bool option = argument == "--key" || argument == "--cert" || argument == "--message";
        if (option && i + 1 >= arguments.size())
            return Fail(_NAME, argument + " needs a value");
        if (argument == "--key")
            key = arguments[++i];
        else if (argument == "--cert")
            certificate = arguments[++i];
        else if (argument == "--message")
            message = arguments[++i];
        else if (argument.rfind("--", 0) == 0)
            return Fail(_NAME, "unexpected argument " + argument);
        else
            loaders.push_back(argument);
    }
    if (key.empty() || certificate.empty() || loaders.empty())
        return Fail(_NAME, std::string("usage: vexel revocation ") + _USAGE);
    Vexel::ByteBuffer bytes;
    std::size_t contentSize = 0;
    std::string error;
    if (!ReadRecords(list, true, bytes, contentSize, error))
        return Fail(_NAME, error);
    std::string records(reinterpret_cast<const char*>(bytes.Data()), contentSize);
    std::u16string text(WideText(message).View());
    for (const std::string& loader : loaders) {
        Vexel::Digest digest;
        Vexel::String digestText = WideText(loader);
        if (!std::filesystem::exists(loader) && Vexel::IsDigestText(digestText)) {
            digest = Vexel::ParseDigest(digestText);
        } else {
            Vexel::ByteBuffer file;
            if (!ReadInput(loader, file, error))
                return Fail(_NAME, error);
            digest = Vexel::DigestsOf(file.Data(), file.Size()).mContent;
        }
        for (Vexel::_dword word : digest.mWords)
            AppendWord(records, word);
        AppendWord(records, Vexel::_dword(text.size()));
        for (char16_t unit : text)
            records += {char(unit & 0xFF), char(unit >> 8)};
        std::printf("revoked %s %s\n", NarrowText(Vexel::DigestText(digest)).c_str(), loader.c_str());
    }
    Vexel::ByteBuffer out;
    Vexel::String failure;
    if (!out.Assign(records.data(), Vexel::_dword(records.size()))
        || !Vexel::AppendSignature(out, WideText(key), WideText(certificate), failure))
        return Fail(_NAME, failure.IsEmpty() ? std::string("out of memory") : NarrowText(failure));
    if (!WriteOutput(list, out.Data(), out.Size(), error))
        return Fail(_NAME, error);
    Vexel::String signer = Vexel::SignerNameOf(out.Data(), out.Size(), std::string());
    std::printf("%s: %u records, signed by %s\n", list.c_str(),
                unsigned(Vexel::ParseRevocationList(out.Data(), records.size()).Length()), NarrowText(signer).c_str());
    return 0;
}

int RunList(const Arguments& arguments)
{
    std::string list = arguments[1], trust;
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        if (arguments[i] == "--trust" && i + 1 < arguments.size())
            trust = arguments[++i];
        else
            return Fail(_NAME, "unexpected argument " + arguments[i]);
    }
    std::string error, anchors = Vexel::BuiltInTrustAnchors();
    Vexel::ByteBuffer pem, bytes;
    if (!trust.empty()) {
        if (!ReadInput(trust, pem, error))
            return Fail(_NAME, error);
        anchors.assign(reinterpret_cast<const char*>(pem.Data()), pem.Size());
    }
    std::size_t contentSize = 0;
    if (!ReadRecords(list, false, bytes, contentSize, error))
        return Fail(_NAME, error);
    Vexel::String signer, reason;
    Vexel::SignatureResult state = Vexel::CheckSignature(bytes.Data(), bytes.Size(), anchors, &signer, &reason);
    if (state == Vexel::SignatureResult::_VALID)
        std::printf("signature: valid %s\n", NarrowText(signer).c_str());
    else if (state == Vexel::SignatureResult::_UNSIGNED)
        std::printf("signature: unsigned (the launcher refuses this list)\n");
    else
        std::printf("signature: invalid %s (the launcher refuses this list)\n", NarrowText(reason).c_str());
    for (const Vexel::RevocationRecord& record : Vexel::ParseRevocationList(bytes.Data(), contentSize))
        std::printf("%s %s\n", NarrowText(Vexel::DigestText(record.mDigest)).c_str(), NarrowText(record.mMessage).c_str());
    return state == Vexel::SignatureResult::_VALID ? 0 : 1;
}

int RunRevocation(const Arguments& arguments)
{
    if (arguments.size() >= 2 && arguments[0] == "add")
        return RunAdd(arguments);
    if (arguments.size() >= 2 && arguments[0] == "list")
        return RunList(arguments);
    return Fail(_NAME, std::string("usage: vexel revocation ") + _USAGE);
}

Registration sRevocation{{_NAME, _USAGE, "Write and sign, or show, the game-loader revocation list", RunRevocation}};

} // namespace

} // namespace VexelTool
