// The game-loader revocation list: records read one after another until fewer than 16 bytes remain.
// The list as fetched is signed like a program (the records, then the appended code signature,
// platform/signature_trailer.h) by an accepted revocation signer; `vexel revocation` writes one.
//
//   offset 0   16 bytes  the revoked loader's digest, its four words as held in memory
//   offset 16   4 bytes  n, little-endian: UTF-16 code units of the message (absent at the very end)
//   offset 20  2n bytes  the message, UTF-16LE, no terminator; when fewer than 2n bytes remain the
//                        message is empty and the next record starts right after n
#pragma once

#include "common/array.h"
#include "common/digest.h"
#include "common/string.h"
#include "trust/loader_settings.h"

#include <cstddef>

namespace Vexel {

struct RevocationRecord {
    Digest mDigest;
    String mMessage;
};

Array<RevocationRecord> ParseRevocationList(const _byte* data, std::size_t size);

// The digests a loader is looked up by: of the whole file (as lists have always named loaders), and
// of its signed content, the bytes before its signature, which no re-encoding of the signature
// changes. Unsigned, both are the same.
struct LoaderDigests {
    Digest mFile;
    Digest mContent;
};
LoaderDigests DigestsOf(const _byte* data, std::size_t size);
// The first record naming the loader; null when none does.
const RevocationRecord* FindRevocation(const Array<RevocationRecord>& records, const LoaderDigests& loader);

// The records of a fetched list, which must carry a valid signature by an accepted revocation
// signer; false with reason otherwise (records then empty).
bool ReadSignedRevocationList(const _byte* data, std::size_t size, const LoaderSettings& settings,
                              Array<RevocationRecord>& records, String& reason);

} // namespace Vexel
