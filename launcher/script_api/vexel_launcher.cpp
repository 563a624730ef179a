#include "launcher/script_api/vexel_launcher.h"

#include "common/engine_globals.h"
#include "script/script_manager.h"

namespace Vexel {

ScriptObject* VexelLauncher::Create()
{
    auto* launcher = new VexelLauncher;
    if (Globals().mScriptManager != _null)
        Globals().mScriptManager->BindObject(_CLASS_NAME, launcher, false);
    if (Globals().mObjectCreated != _null)
        Globals().mObjectCreated(launcher);
    return launcher;
}

} // namespace Vexel
