#include "launcher/script_api/vexel_launcher.h"

#include "common/assert.h"
#include "common/engine_globals.h"
#include "script/script_manager.h"

namespace Vexel {

void VexelLauncher::UseContext(LauncherContext& context, bool checkOnly)
{
    sContext = &context;
    sCheckOnly = checkOnly;
}

ScriptObject* VexelLauncher::Create()
{
    if (!VEXEL_CHECK(sContext != _null))
        return _null;
    auto* launcher = new VexelLauncher(*sContext, sCheckOnly);
    if (Globals().mScriptManager != _null)
        Globals().mScriptManager->BindObject(_CLASS_NAME, launcher, false);
    if (Globals().mObjectCreated != _null)
        Globals().mObjectCreated(launcher);
    return launcher;
}

} // namespace Vexel
