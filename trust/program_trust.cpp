/*
 * Ties a valid signature to the purpose the bytes are meant for. SignedFor gets the signer's name
 * from CheckSignature and looks for it in the list that PublishersFor picks.
 */
#include "trust/program_trust.h"

#include "common/string_formatter.h"
#include "trust/code_signature.h"

namespace Vexel {

// Returns a reference into settings, so the result must not outlive them.
const Array<String>& PublishersFor(const LoaderSettings& settings, TrustPurpose purpose)
{
    switch (purpose) {
    case TrustPurpose::_UPDATE: return settings.mUpdatePublishers;
    case TrustPurpose::_INSTALLER: return settings.mInstallerPublishers;
    case TrustPurpose::_REVOCATION: return settings.mRevocationSigners;
    case TrustPurpose::_LOADER: break;
    }
    return settings.mPublishers;
}

bool SignedFor(const _byte* data, std::size_t size, const LoaderSettings& settings, TrustPurpose purpose, String& reason)
{
    String signer;
    switch (CheckSignature(data, size, settings.mTrustAnchors, &signer, &reason)) {
    case SignatureResult::_UNSIGNED: reason = u"not signed"; return false;
    // CheckSignature has put its own detail into reason, which is kept behind the prefix.
    case SignatureResult::_INVALID: reason = String(u"invalid signature: ") + reason; return false;
    case SignatureResult::_VALID: break;
    }
    // One match is enough; an empty list accepts no signer.
    for (const String& publisher : PublishersFor(settings, purpose))
        if (publisher.Compare(signer) == 0)
            return true;
    reason = StringFormatter::Format(u"signed by %ls, who is not accepted for this purpose", signer.Text());
    return false;
}

} // namespace Vexel
