/*
 * Parses the carried settings text in one pass and writes the values into the caller's
 * LoaderSettings. Certificate lines are gathered aside and assigned only at the end, while other
 * settings change as their lines are read. Two tables tie names to fields: a list setting may be
 * repeated, a single one may not. Digests have a branch of their own because their text must be
 * checked and converted.
 */
#include "trust/trust_resource.h"

#include "common/string_formatter.h"
#include "platform/native_path.h"

#include <cstring>

namespace Vexel {

namespace {

constexpr std::string_view _PEM_BEGIN = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view _PEM_END = "-----END CERTIFICATE-----";

std::string_view Trimmed(std::string_view text)
{
    // Removing '\r' at the end lets text with CRLF line ends match the PEM markers exactly.
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    return text;
}

} // namespace

bool ReadTrustText(std::string_view text, LoaderSettings& settings, std::string& error)
{
    // mSeen makes the first line of a name empty the list and later lines add to it. With A built
    // in, lines naming B and C leave B and C.
    struct List {
        const char* mName;
        Array<String>* mNames;
        bool mSeen = false;
    } lists[] = {{_TRUST_LOADER_PUBLISHER, &settings.mPublishers},
                 {_TRUST_UPDATE_PUBLISHER, &settings.mUpdatePublishers},
                 {_TRUST_INSTALLER_PUBLISHER, &settings.mInstallerPublishers},
                 {_TRUST_REVOCATION_SIGNER, &settings.mRevocationSigners}};
    struct Single {
        const char* mName;
        String* mValue;
        bool mSeen = false;
    } singles[] = {{_TRUST_REVOCATION_URL, &settings.mRevocationURL}, {_TRUST_SUPPORT_CONTACT, &settings.mSupportContact}};
    bool digestsSeen = false;
    std::string anchors;
    bool inCertificate = false;
    int number = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        // On a last line without '\n', end is npos; substr cuts the oversized count down to the
        // rest of the text.
        std::string_view line = Trimmed(text.substr(start, end - start));
        start = end == std::string_view::npos ? text.size() : end + 1;
        // Blank and comment lines count too, so an error gives the line's real place in the text.
        number++;
        auto fail = [&](const char* why) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        // Must come before the search for '=', because base64 lines can end in '=' padding and
        // would be taken for settings. The end marker is appended before the flag drops, so each
        // block is stored complete.
        if (inCertificate || line == _PEM_BEGIN) {
            anchors.append(line).append("\n");
            inCertificate = line != _PEM_END;
            continue;
        }
        if (line.empty() || line[0] == '#')
            continue;
        // Splits at the first '=' only, so a value may contain more of them: "support-contact=a=b"
        // gives "a=b".
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return fail("not a setting");
        std::string name(Trimmed(line.substr(0, equals)));
        std::string value(Trimmed(line.substr(equals + 1)));
        String wide = WideText(value.c_str());
        bool known = false;
        for (List& list : lists) {
            if (name != list.mName)
                continue;
            if (!list.mSeen)
                list.mNames->Clear();
            list.mSeen = known = true;
            // An empty value cannot be used to clear a list; it fails the whole text.
            if (value.empty())
                return fail("a name is empty");
            list.mNames->Append(wide);
        }
        for (Single& single : singles) {
            if (name != single.mName)
                continue;
            if (single.mSeen)
                return fail("the setting is given twice");
            single.mSeen = known = true;
            *single.mValue = wide;
        }
        if (name == _TRUST_LOADER_DIGEST) {
            if (!digestsSeen)
                settings.mAcceptedDigests.Clear();
            digestsSeen = known = true;
            // Checked first, because the call to ParseDigest below has no way to report bad text
            // here.
            if (!IsDigestText(wide))
                return fail("not a digest");
            settings.mAcceptedDigests.Append(ParseDigest(wide));
        }
        if (!known)
            return fail("unknown setting");
    }
    // Without this check a block lacking its end marker would swallow all the lines after it as
    // certificate text, unnoticed.
    if (inCertificate) {
        error = "a certificate does not end";
        return false;
    }
    // Text without a certificate keeps the anchors already in settings; a single one replaces them
    // all.
    if (!anchors.empty())
        settings.mTrustAnchors = anchors;
    return true;
}

} // namespace Vexel
