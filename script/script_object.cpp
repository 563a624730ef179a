#include "script/script_object.h"

#include "common/engine_globals.h"
#include "script/script_manager.h"

namespace Vexel {

ScriptObject::~ScriptObject()
{
    if (mBinding != _null) {
        IScriptManager* manager = Globals().mScriptManager;
        if (manager != _null)
            manager->UnbindObject(this);
        // Without a manager (it was destroyed first) there is no script side left to detach.
        delete mBinding;
        mBinding = _null;
    }
    if (Globals().mObjectDestroyed != _null)
        Globals().mObjectDestroyed(this);
}

} // namespace Vexel
