#include "trust/program_trust.h"

#include "common/byte_buffer.h"
#include "common/log.h"
#include "platform/file.h"
#include "trust/code_signature.h"
#include "trust/loader_settings.h"

namespace Vexel {

// Downloaded programs are judged like game loaders: a valid signature chaining to the built-in
// anchors, by one of the accepted publishers. Unsigned programs are never started.
bool ProgramIsTrusted(StringPtr path)
{
    ByteBuffer bytes;
    if (!ReadFileToBuffer(bytes, path)) {
        TraceLog(u"[MC] Cannot read %ls to check its signature", path.Text());
        return false;
    }
    static const LoaderSettings sSettings = LoaderSettings::BuiltIn();
    String signer, reason;
    switch (CheckSignature(bytes.Data(), bytes.Size(), sSettings.mTrustAnchors, &signer, &reason)) {
    case SignatureResult::_UNSIGNED:
        TraceLog(u"[MC] %ls is not signed", path.Text());
        return false;
    case SignatureResult::_INVALID:
        TraceLog(u"[MC] Invalid signature of %ls: %ls", path.Text(), reason.Text());
        return false;
    case SignatureResult::_VALID:
        break;
    }
    for (const String& publisher : sSettings.mPublishers)
        if (publisher.Compare(signer) == 0)
            return true;
    TraceLog(u"[MC] %ls is signed by %ls, who is not an accepted publisher", path.Text(), signer.Text());
    return false;
}

} // namespace Vexel
