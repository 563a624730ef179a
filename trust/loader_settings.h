// The settings a game loader and every downloaded program are judged by: the trust anchors, the
// accepted publishers and unsigned digests, the revocation list's address and the support contact.
// Their built-in values are build settings (cmake/VexelSigning.cmake).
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
    // Accepted signer names (case-sensitive).
    Array<String> mPublishers;
    // Digests of unsigned loaders that are accepted anyway.
    Array<Digest> mAcceptedDigests;
    // Where the revocation list comes from; empty: none is fetched.
    String mRevocationURL;
    String mSupportContact;
    // A PEM file of the certificate authorities the loader's HTTPS servers are checked against
    // instead of the system's (a private CDN's, or a test's); empty: the system's.
    String mServerTrustFile;

    static LoaderSettings BuiltIn();
};

} // namespace Vexel
