// Resource keys: the 128-bit value by which archives, manifests and downloads identify a resource.
//
// A name beginning with '<' is a key reference: the rest is the key's hexadecimal text and the
// resource has no stored name. Any other name is first turned into its storage name (lower case,
// backslashes, dot segments folded); the key's words are three hashes of that text and a zero.
#pragma once

#include "common/digest.h"
#include "common/string.h"

namespace Vexel {

using ResourceKey = Digest;

// The key of a name; storageName (optional) receives the storage name, empty for key references.
ResourceKey MakeResourceKey(StringPtr name, String* storageName = _null);
// The key of a name that already is a storage name.
ResourceKey ResourceKeyOfStorageName(StringPtr storageName);

// True when a storage name stays inside the archive it names a resource of: it is not absolute
// ("\x", "\\srv", "c:x") and no ".." segment climbs out of the root. Logs a warning naming it
// when it does not.
bool IsContainedResourceName(StringPtr storageName);

} // namespace Vexel
