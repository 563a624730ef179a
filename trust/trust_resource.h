// The trust settings a branded program carries: one resource, written by `vexel fuse` from its
// options, read by LoaderSettings::BuiltIn. UTF-8 text, one setting a line:
//
//   loader-publisher=NAME        accepted game-loader signer (a line each)
//   update-publisher=NAME        accepted signer of the launcher's successor
//   installer-publisher=NAME     accepted signer of the plug-in and hall installers
//   revocation-signer=NAME       accepted signer of the revocation list
//   loader-digest=DIGEST         accepted unsigned loader (digest text)
//   revocation-url=URL           (at most once; an empty value fetches no list)
//   support-contact=TEXT         (at most once)
//
// and the anchors as PEM certificate blocks. Every setting the text names replaces the build's
// value as a whole; the others keep the build's. Blank lines and lines starting with "#" are
// skipped; any other line is an error.
#pragma once

#include "trust/loader_settings.h"

#include <string>
#include <string_view>

namespace Vexel {

inline constexpr const char16_t* _TRUST_RESOURCE = u"trust.cfg";

inline constexpr const char* _TRUST_LOADER_PUBLISHER = "loader-publisher";
inline constexpr const char* _TRUST_UPDATE_PUBLISHER = "update-publisher";
inline constexpr const char* _TRUST_INSTALLER_PUBLISHER = "installer-publisher";
inline constexpr const char* _TRUST_REVOCATION_SIGNER = "revocation-signer";
inline constexpr const char* _TRUST_LOADER_DIGEST = "loader-digest";
inline constexpr const char* _TRUST_REVOCATION_URL = "revocation-url";
inline constexpr const char* _TRUST_SUPPORT_CONTACT = "support-contact";

// Applies text over settings; false with error naming the line at fault (settings then partly
// changed: the caller discards them).
bool ReadTrustText(std::string_view text, LoaderSettings& settings, std::string& error);

} // namespace Vexel
