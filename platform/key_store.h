// The per-user key store that stands in for the registry: keys under
// $XDG_CONFIG_HOME/vexel/registry/<root>/, one directory per key, the key's values in its file
// ".values" as lines "name=value" (UTF-8; "\", "=", CR and LF escaped with "\").
//
// Key paths are "\"-separated like registry paths; key and value names compare without regard to
// ASCII case. Each path part is kept as one directory name: "/", "%", a leading "." and control
// characters are written as "%XX", so a name cannot reach outside its root.
#pragma once

#include "common/string.h"

namespace Vexel {

enum class KeyRoot { _CURRENT_USER, _CLASSES_ROOT };

// True when the key exists (the registry's "can be opened for reading").
bool KeyExists(KeyRoot root, StringPtr key);
// Creates the key and the keys above it.
bool CreateKey(KeyRoot root, StringPtr key);
// Sets a text value, creating the key when missing; an empty name is the key's default value.
bool SetKeyValue(KeyRoot root, StringPtr key, StringPtr name, StringPtr value);
// False when the key or the value is missing.
bool GetKeyValue(KeyRoot root, StringPtr key, StringPtr name, String& value);

} // namespace Vexel
