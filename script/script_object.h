// ScriptObject: the base of every native object that scripts can see.
//
// A bound object has a script table in one script state; the table keeps the native object alive
// only through the collector's release rules (see LuaScriptManager's object binding): a native
// object created by native code is anchored until it is first handed to a script, and from then on
// the collector deletes it when no script references it, unless it is held.
#pragma once

#include "common/queue.h"
#include "common/types.h"

struct lua_State;

namespace Vexel {

// One per bound object, owned by the object.
struct ScriptBinding {
    bool mAnchored = true;     // the anchor table holds the object's table
    bool mExtensible = false;  // scripts may add fields, kept in a private store table
    _dword mHoldCount = 0;     // while above 0 the collector may not release the object
    Queue<int> mLocks;         // registry references taken by LockObject, oldest first
    lua_State* mState = _null; // the state that holds the table; null once that state is closed
};

class ScriptObject {
public:
    ScriptObject() = default;
    ScriptObject(const ScriptObject&) = delete;
    ScriptObject& operator=(const ScriptObject&) = delete;
    // Unbinds the object, then calls the engine's object-destroyed hook when it is set.
    virtual ~ScriptObject();

    ScriptBinding* Binding() const { return mBinding; }
    bool IsBound() const { return mBinding != _null; }

    // The value handed to the process-wide object hooks.
    _dword mHookValue = 0;
    // 2 while one of the object's methods is running, else 0.
    _dword mCallState = 0;

private:
    friend class LuaScriptManager;
    ScriptBinding* mBinding = _null;
};

} // namespace Vexel
