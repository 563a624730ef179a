// vexel sign --key KEY.pem --cert CERT.pem FILE [--out OUT]: appends a code signature (CMS, the
// certificate embedded) in the kernel-module layout. A signature the file already carries is
// replaced. Without --out the file itself is rewritten (never left half-written).
#include "commands.h"
#include "tool_files.h"
#include "trust/code_signature.h"

#include <cstdio>

namespace VexelTool {

namespace {

int RunSign(const Arguments& arguments)
{
    // All four start empty, and emptiness later means "not given"; a repeated option keeps its
    // last value.
    std::string key, certificate, file, out;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Guards each ++i below: without a following argument the increment would read past the
        // end of the list.
        bool hasValue = i + 1 < arguments.size();
        if ((argument == "--key" || argument == "--cert" || argument == "--out") && !hasValue)
            return Fail("sign", argument + " needs a value");
        if (argument == "--key")
            key = arguments[++i];
        else if (argument == "--cert")
            certificate = arguments[++i];
        else if (argument == "--out")
            out = arguments[++i];
        else if (file.empty() && argument.rfind("--", 0) != 0)
            file = argument;
        else
            return Fail("sign", "unexpected argument " + argument);
    }
    if (key.empty() || certificate.empty() || file.empty())
        return Fail("sign", "usage: vexel sign --key KEY.pem --cert CERT.pem FILE [--out OUT]");
    // Signing in place is just writing to the input's own path, since WriteOutput replaces the
    // target by a rename.
    if (out.empty())
        out = file;

    Vexel::ByteBuffer data;
    std::string error;
    if (!ReadInput(file, data, error))
        return Fail("sign", error);
    Vexel::SignatureTrailer trailer;
    // Cuts off the signature already there, so that the new one covers the content alone: 1000
    // bytes of content plus a record shrink back to 1000. Only the layout is examined, so the old
    // signer and the validity of the old signature play no part.
    if (Vexel::ReadSignatureTrailer(data.Data(), data.Size(), trailer) == Vexel::SignatureResult::_VALID)
        data.Resize(Vexel::_dword(trailer.mContentSize));
    Vexel::String failure;
    // Works on the buffer in memory; a bad key or certificate ends the command before any output
    // is written.
    if (!Vexel::AppendSignature(data, WideText(key), WideText(certificate), failure))
        return Fail("sign", NarrowText(failure));
    if (!WriteOutput(out, data.Data(), data.Size(), error))
        return Fail("sign", error);
    // Read back from the finished signature, where AppendSignature embedded the signer's
    // certificate.
    Vexel::String signer = Vexel::SignerNameOf(data.Data(), data.Size(), std::string());
    std::printf("signed %s by %s\n", out.c_str(), NarrowText(signer).c_str());
    return 0;
}

Registration sSign{{"sign", "--key KEY.pem --cert CERT.pem FILE [--out OUT]",
                    "Append a code signature by the key and certificate to FILE", RunSign}};

} // namespace

} // namespace VexelTool
