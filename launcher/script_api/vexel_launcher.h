// VexelLauncher: the native side of the script object `_launcher`. It holds no data of its own:
// every property and method reads or writes the state of the launcher context it was made for, or
// the main window's record.
#pragma once

#include "launcher/core/launcher_context.h"
#include "launcher/core/launcher_state.h"
#include "script/script_object.h"

namespace Vexel {

class MainWindow;

class VexelLauncher : public ScriptObject {
public:
    static constexpr int _TYPE_ID = 29;
    static constexpr const char* _CLASS_NAME = "_Launcher";

    // The context the objects made from now on act on (the class constructor takes no arguments),
    // and whether they only check (LauncherApiMode::_CHECK).
    static void UseContext(LauncherContext& context, bool checkOnly);
    // Binds the new object under "_Launcher" (not extensible) and reports it to the
    // object-created hook.
    static ScriptObject* Create();

    LauncherContext& Context() const { return *mContext; }
    LauncherState& State() const { return mContext->mState; }
    IWindowSystem& Windows() const { return mContext->mWindows; }
    MainWindow* Main() const { return mContext->mState.mMainWindow; }
    bool CheckOnly() const { return mCheckOnly; }

private:
    VexelLauncher(LauncherContext& context, bool checkOnly) : mContext(&context), mCheckOnly(checkOnly) {}

    static inline LauncherContext* sContext = _null;
    static inline bool sCheckOnly = false;
    LauncherContext* mContext;
    bool mCheckOnly;
};

} // namespace Vexel
