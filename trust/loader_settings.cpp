#include "trust/loader_settings.h"

#include "common/string_formatter.h"
#include "trust/trust_settings.h"

namespace Vexel {

namespace {

// The build settings' lists hold one entry a line.
Array<String> Lines(StringPtr text)
{
    Array<String> lines;
    StringFormatter::Split(text, lines, u"\n", u" \t\r");
    Array<String> result;
    for (const String& line : lines)
        if (!line.IsEmpty())
            result.Append(line);
    return result;
}

} // namespace

LoaderSettings LoaderSettings::BuiltIn()
{
    LoaderSettings settings;
    settings.mTrustAnchors = _TRUST_ANCHORS_PEM;
    settings.mPublishers = Lines(_LOADER_PUBLISHERS);
    for (const String& text : Lines(_LOADER_DIGESTS))
        settings.mAcceptedDigests.Append(ParseDigest(text));
    settings.mRevocationURL = _REVOCATION_URL;
    settings.mSupportContact = _SUPPORT_CONTACT;
    return settings;
}

} // namespace Vexel
