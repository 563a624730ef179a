// VexelLauncher: the native side of the script object `_launcher`. It holds no data of its own:
// every property and method reads or writes LauncherState or the main window's record.
#pragma once

#include "script/script_object.h"

namespace Vexel {

class VexelLauncher : public ScriptObject {
public:
    static constexpr int _TYPE_ID = 29;
    static constexpr const char* _CLASS_NAME = "_Launcher";

    // Binds the new object under "_Launcher" (not extensible) and reports it to the
    // object-created hook.
    static ScriptObject* Create();
};

} // namespace Vexel
