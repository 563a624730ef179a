// Whether bytes the launcher downloaded may be started, loaded or believed: they must carry a valid
// code signature by a publisher accepted for what they are for. Each purpose has a list of its own,
// so a file signed as a game loader never passes as the launcher's successor or an installer.
#pragma once

#include "common/array.h"
#include "common/string.h"
#include "trust/loader_settings.h"

#include <cstddef>

namespace Vexel {

enum class TrustPurpose { _LOADER, _UPDATE, _INSTALLER, _REVOCATION };

const Array<String>& PublishersFor(const LoaderSettings& settings, TrustPurpose purpose);

// True only for bytes whose signature is valid and whose signer is accepted for purpose; reason
// says why others are refused.
bool SignedFor(const _byte* data, std::size_t size, const LoaderSettings& settings, TrustPurpose purpose, String& reason);

} // namespace Vexel
