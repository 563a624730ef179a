// vexel verify FILE [--trust CA.pem]: checks FILE's appended code signature against the given
// anchors (or those built into the launcher) and prints "unsigned", "valid <signer name>" or
// "invalid <reason>". Exits 0 only for a valid signature.
#include "commands.h"
#include "tool_files.h"
#include "trust/code_signature.h"

#include <cstdio>

namespace VexelTool {

namespace {

int RunVerify(const Arguments& arguments)
{
    std::string file, trust;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--trust") {
            if (i + 1 >= arguments.size())
                return Fail("verify", "--trust needs a value");
            trust = arguments[++i];
        } else if (file.empty() && arguments[i].rfind("--", 0) != 0) {
            file = arguments[i];
        } else {
            return Fail("verify", "unexpected argument " + arguments[i]);
        }
    }
    if (file.empty())
        return Fail("verify", "usage: vexel verify FILE [--trust CA.pem]");

    std::string error;
    std::string anchors = Vexel::BuiltInTrustAnchors();
    if (!trust.empty()) {
        Vexel::ByteBuffer pem;
        if (!ReadInput(trust, pem, error))
            return Fail("verify", error);
        anchors.assign(reinterpret_cast<const char*>(pem.Data()), pem.Size());
    }
    Vexel::ByteBuffer data;
    if (!ReadInput(file, data, error))
        return Fail("verify", error);
    Vexel::String signer, reason;
    switch (Vexel::CheckSignature(data.Data(), data.Size(), anchors, &signer, &reason)) {
    case Vexel::SignatureResult::_VALID:
        std::printf("valid %s\n", NarrowText(signer).c_str());
        return 0;
    case Vexel::SignatureResult::_UNSIGNED:
        std::printf("unsigned\n");
        return 1;
    default:
        std::printf("invalid %s\n", NarrowText(reason).c_str());
        return 1;
    }
}

Registration sVerify{{"verify", "FILE [--trust CA.pem]",
                      "Check FILE's code signature: prints unsigned, valid <signer> or invalid <reason>", RunVerify}};

} // namespace

} // namespace VexelTool
