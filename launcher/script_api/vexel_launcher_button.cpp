#include "launcher/script_api/vexel_launcher_button.h"

#include "common/engine_globals.h"
#include "common/variable.h"
#include "script/script_manager.h"

namespace Vexel {

ScriptObject* VexelLauncherButton::Create()
{
    auto* button = new VexelLauncherButton;
    if (Globals().mScriptManager != _null)
        Globals().mScriptManager->BindObject(_CLASS_NAME, button, false);
    if (Globals().mObjectCreated != _null)
        Globals().mObjectCreated(button);
    return button;
}

void VexelLauncherButton::StoreClickHandler(int argIndex)
{
    IScriptManager* manager = Globals().mScriptManager;
    if (manager == _null)
        return;
    manager->ClearObjectFunction(this, mClickKey);
    mClickKey = manager->StoreArgFunction(this, _CLICK_KEY, argIndex);
}

bool VexelLauncherButton::Click()
{
    IScriptManager* manager = Globals().mScriptManager;
    if (mClickKey == 0 || manager == _null)
        return false;
    Variable self(u"", Variable::_TYPE_OBJECT);
    self.SetPointer(this);
    manager->CallFunction(this, mClickKey, self);
    return true;
}

} // namespace Vexel
