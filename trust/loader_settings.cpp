/*
 * Assembles the settings that signatures and loaders are judged by. BuildDefaults fills them from
 * build constants, splitting the lists into lines. BuiltIn starts from that result and lets
 * ReadTrustText lay the program's own resource over it. Both return a value, so a caller may
 * change its copy freely.
 */
#include "trust/loader_settings.h"

#include "common/log.h"
#include "common/string_formatter.h"
#include "platform/native_path.h"
#include "platform/module_resource.h"
#include "trust/trust_resource.h"
#include "trust/trust_settings.h"

namespace Vexel {

namespace {

// The build settings' lists hold one entry a line.
Array<String> Lines(StringPtr text)
{
    Array<String> lines;
    StringFormatter::Split(text, lines, u"\n", u" \t\r");
    // Blank lines are dropped, since an empty entry would become an accepted name in a publisher
    // list.
    Array<String> result;
    for (const String& line : lines)
        if (!line.IsEmpty())
            result.Append(line);
    return result;
}

} // namespace

LoaderSettings LoaderSettings::BuildDefaults()
{
    // mServerTrustFile is not set here and stays empty, which selects the system's authorities.
    LoaderSettings settings;
    settings.mTrustAnchors = _TRUST_ANCHORS_PEM;
    settings.mPublishers = Lines(_LOADER_PUBLISHERS);
    settings.mUpdatePublishers = Lines(_UPDATE_PUBLISHERS);
    settings.mInstallerPublishers = Lines(_INSTALLER_PUBLISHERS);
    settings.mRevocationSigners = Lines(_REVOCATION_SIGNERS);
    for (const String& text : Lines(_LOADER_DIGESTS))
        settings.mAcceptedDigests.Append(ParseDigest(text));
    settings.mRevocationURL = _REVOCATION_URL;
    settings.mSupportContact = _SUPPORT_CONTACT;
    return settings;
}

LoaderSettings LoaderSettings::BuiltIn()
{
    LoaderSettings settings = BuildDefaults();
    ByteBuffer carried;
    if (!LoadModuleResource(_null, _TRUST_RESOURCE, carried))
        return settings;
    std::string error;
    if (!ReadTrustText(std::string_view(reinterpret_cast<const char*>(carried.Data()), carried.Size()), settings, error)) {
        // A damaged set trusts nothing rather than something it did not name.
        TraceLog(u"[MC] The program's trust settings are damaged (%ls): no signature is trusted",
                 WideText(error.c_str()).Text());
        // Both are emptied because each admits loaders in its own way: the anchors signed ones,
        // the digests unsigned ones. The publisher lists may stay partly replaced, as a name
        // counts only after a valid signature.
        settings.mTrustAnchors.clear();
        settings.mAcceptedDigests.Clear();
    }
    return settings;
}

} // namespace Vexel
