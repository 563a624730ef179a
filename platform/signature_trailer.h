// Where a code signature sits in a signed file. Signatures are appended the way Linux kernel
// modules carry them:
//
//   the signed bytes
//   a DER CMS (PKCS#7) SignedData with detached content, over the signed bytes
//   12 bytes: algorithm, hash, id type (2 = PKCS#7), signer length, key id length, 3 padding
//             bytes (all 0 but the id type), then the CMS length as a big-endian 32-bit number
//   28 bytes: "~Module signature appended~\n"
//
// Reading the layout needs no cryptography, so that a program's resources (appended before the
// signature) can be found without it.
#pragma once

#include "common/types.h"

#include <cstddef>

namespace Vexel {

class File;

enum class SignatureResult { _UNSIGNED, _VALID, _INVALID };

// The record and the closing marker: the fixed end of every signed file.
inline constexpr std::size_t _SIGNATURE_TAIL_SIZE = 40;

// Where the parts of a signed file lie.
struct SignatureTrailer {
    // Bytes covered by the signature (from the start of the file).
    std::size_t mContentSize = 0;
    const _byte* mSignature = _null;
    std::size_t mSignatureSize = 0;
};

// tail: the last _SIGNATURE_TAIL_SIZE bytes of a file of fileSize bytes (fewer when the file is
// shorter). _UNSIGNED: no closing marker. _INVALID: a marker with a record that is not a PKCS#7 one
// or whose length does not fit the file. _VALID: contentSize is where the signature starts.
SignatureResult ReadSignatureTail(const _byte* tail, std::size_t tailSize, _qword fileSize, _qword& contentSize);

// The same over a whole file in memory, with the signature's place.
SignatureResult ReadSignatureTrailer(const _byte* data, std::size_t size, SignatureTrailer& trailer);

// The record and marker that close a PKCS#7 signature of signatureSize bytes.
void WriteSignatureTail(_byte (&tail)[_SIGNATURE_TAIL_SIZE], _dword signatureSize);

// The size of an open file without its signature: the whole size when it carries none (or a
// malformed one, which no reader of the content can make sense of either).
_qword SizeWithoutSignature(File& file);

} // namespace Vexel
