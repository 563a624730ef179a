// The settings a game loader and every downloaded program are judged by: the trust anchors, the
// accepted publishers for each purpose and unsigned digests, the revocation list's address, its
// signers and the support contact. Their built-in values are build settings
// (cmake/VexelSigning.cmake); a branded program carries its own set in its resources
// (trust/trust_resource.h), which replaces the build's value of every setting it names.
#pragma once

#include "common/array.h"
#include "common/digest.h"
#include "common/string.h"

#include <string>

namespace Vexel {

// The settings a loader is judged by: the launcher's build settings unless a caller changes them.
struct LoaderSettings {
    // PEM certificates a loader's signature must chain to.
    std::string mTrustAnchors;
    // Accepted signer names (case-sensitive) of game loaders.
    Array<String> mPublishers;
    // Accepted signers of a successor of the launcher (self-update).
    Array<String> mUpdatePublishers;
    // Accepted signers of the plug-in installer and the hall installer.
    Array<String> mInstallerPublishers;
    // Accepted signers of the revocation list.
    Array<String> mRevocationSigners;
    // Digests of unsigned loaders that are accepted anyway.
    Array<Digest> mAcceptedDigests;
    // Where the revocation list comes from; empty: none is fetched.
    String mRevocationURL;
    String mSupportContact;
    // A PEM file of the certificate authorities the loader's HTTPS servers are checked against
    // instead of the system's (a private CDN's, or a test's); empty: the system's.
    String mServerTrustFile;

    // The build's values, with the program's own set over them when it carries one.
    static LoaderSettings BuiltIn();
    // The build's values alone.
    static LoaderSettings BuildDefaults();
};

} // namespace Vexel
