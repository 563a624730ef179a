// What `_launcher`'s immediate actions do beyond storing settings: opening a page in the user's
// browser and writing a loader from the program's resources.
#pragma once

#include "common/string.h"

namespace Vexel {

class LauncherState;

// Opens url in the default browser. Browsers that would take the launcher's marker variable for
// their own start (the named ones) are started directly without it; any other goes through the
// desktop's opener. Nothing for an empty url; false when nothing could be started.
bool OpenInBrowser(StringPtr url);
// Opens url with the desktop's opener, the whole url as one argument however many blanks or quotes
// it holds. Nothing for an empty url; false when nothing could be started.
bool OpenURL(StringPtr url);

// Where a loader named name goes: InstallDir, below its "data" directory when dataDirectory is set,
// then the file-name part of name.
String LoaderTarget(const LauncherState& state, StringPtr name, bool dataDirectory);
// Writes the program's resource name, unpacked, to target (creating its directory). False, and
// logged, when there is no such resource or the file cannot be written.
bool WriteLoaderResource(StringPtr name, StringPtr target);

} // namespace Vexel
