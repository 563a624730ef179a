// Code signatures appended to a file the way Linux kernel modules carry them (the layout is in
// platform/signature_trailer.h).
//
// A file without the closing marker is unsigned. A signature counts as valid only when it verifies
// over exactly the bytes before it and its signer chains to one of the trust anchors. A signature
// that names its signer without embedding the certificate (as the kernel's sign-file writes them)
// is checked against the anchors' own certificates.
#pragma once

#include "common/byte_buffer.h"
#include "common/string.h"
#include "platform/signature_trailer.h"

#include <cstddef>
#include <string>

namespace Vexel {

// The anchors the launcher was built with (PEM text, possibly empty).
const std::string& BuiltInTrustAnchors();

// Checks the signature of data against the anchors (PEM text of one or more certificates). signer,
// when given, receives the signer's common name for a valid signature ("" otherwise); reason, when
// given, a short text saying why a signature is invalid.
SignatureResult CheckSignature(const _byte* data, std::size_t size, const std::string& anchorsPEM,
                               String* signer = _null, String* reason = _null);

// The same for a file, against the built-in anchors.
SignatureResult SignatureState(StringPtr path);
bool VerifyFileSignature(StringPtr path);
// The common name of the certificate that signed the file (embedded, or one of the anchors), without
// checking the signature; "" and one "[FG]" trace line when there is none.
String SignerName(StringPtr path);
String SignerNameOf(const _byte* data, std::size_t size, const std::string& anchorsPEM);

// Appends a signature over data's bytes by the key and certificate (PEM files); the certificate is
// embedded. False with error filled when a file cannot be read or signing fails.
bool AppendSignature(ByteBuffer& data, StringPtr keyPath, StringPtr certificatePath, String& error);

} // namespace Vexel
