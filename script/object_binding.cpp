// LuaScriptManager: native objects bound to script tables, and their lifetime.
//
// Per object: a table O whose metatable is the class's instance metatable M, with user words
// (the object tag and the native pointer) and a link: M (the metatable itself), or for an
// extensible object a private store E whose link is M. The object registry (weak values) maps the native pointer to O; the
// anchor table keeps O alive until the object is first handed to a script.
#include "script/lua_script_manager.h"

#include "common/engine_globals.h"
#include "common/log.h"
#include "script/runtime_extensions.h"
#include "script/script_object.h"

#include <luajit-2.1/lua.hpp>

namespace Vexel {

bool LuaScriptManager::LookUpObject(lua_State* state, void* pointer)
{
    lua_rawgeti(state, LUA_REGISTRYINDEX, mObjectRegistry);
    if (!lua_istable(state, -1))
        return false;
    lua_pushlightuserdata(state, pointer);
    lua_rawget(state, -2);
    lua_remove(state, -2);
    return lua_istable(state, -1);
}

bool LuaScriptManager::PushBoundTable(lua_State* state, ScriptObject* object)
{
    if (object == _null || object->mBinding == _null || object->mBinding->mState == _null)
        return false;
    if (LookUpObject(state, object))
        return true;
    lua_pop(state, 1);
    return false;
}

ScriptObject* LuaScriptManager::BindObject(const char* className, ScriptObject* object, bool extensible)
{
    if (object == _null || object->mBinding != _null)
        return object;
    lua_State* state = mLuaState;
    luaL_getmetatable(state, className);
    if (!lua_istable(state, -1)) {
        lua_pop(state, 1);
        WarningLog(u"[LS] Can't bind an object to the unknown class '%hs'", className);
        return object;
    }
    int meta = lua_gettop(state);
    lua_newtable(state);
    int table = lua_gettop(state);
    PushObjectMeta(state, meta, extensible);
    lua_setmetatable(state, table);
    // The link of a non-extensible object is M, its metatable; an extensible one links to its
    // private store E, whose link is M.
    if (extensible) {
        lua_newtable(state);
        lua_pushvalue(state, meta);
        RuntimeExtensions::SetLink(state, -2);
        RuntimeExtensions::SetLink(state, table);
    }
    RuntimeExtensions::SetUserWords(state, table, _OBJECT_TAG, object, ReleaseHook);

    for (int reference : {mObjectRegistry, mAnchors}) {
        lua_rawgeti(state, LUA_REGISTRYINDEX, reference);
        lua_pushlightuserdata(state, object);
        lua_pushvalue(state, table);
        lua_rawset(state, -3);
        lua_pop(state, 1);
    }
    lua_pop(state, 2);

    auto* binding = new ScriptBinding;
    binding->mExtensible = extensible;
    binding->mState = state;
    object->mBinding = binding;
    return object;
}

void LuaScriptManager::UnbindObject(ScriptObject* object)
{
    if (object == _null || object->mBinding == _null)
        return;
    ScriptBinding* binding = object->mBinding;
    lua_State* state = binding->mState;
    StateEntry* entry = state != _null ? EntryOf(state) : _null;
    if (entry != _null) {
        // A script may still hold the table: it stops being this object, so calls through it do
        // nothing instead of reaching a deleted object.
        lua_rawgeti(state, LUA_REGISTRYINDEX, entry->mObjectRegistry);
        lua_pushlightuserdata(state, object);
        lua_rawget(state, -2);
        if (lua_istable(state, -1))
            RuntimeExtensions::ClearUserWords(state, -1);
        lua_pop(state, 1);
        lua_pushlightuserdata(state, object);
        lua_pushnil(state);
        lua_rawset(state, -3);
        lua_pop(state, 1);
        if (binding->mAnchored) {
            lua_rawgeti(state, LUA_REGISTRYINDEX, entry->mAnchors);
            lua_pushlightuserdata(state, object);
            lua_pushnil(state);
            lua_rawset(state, -3);
            lua_pop(state, 1);
        }
        while (binding->mLocks.Length() > 0) {
            luaL_unref(state, LUA_REGISTRYINDEX, binding->mLocks.Front());
            binding->mLocks.Dequeue();
        }
    }
    delete binding;
    object->mBinding = _null;
}

int LuaScriptManager::ReleaseHook(lua_State*, void* pointer, bool closing)
{
    auto* object = static_cast<ScriptObject*>(pointer);
    ScriptBinding* binding = object->mBinding;
    if (binding == _null)
        return 1;
    if (closing) {
        // The state is going away: nothing may touch it any more. A held object stays with the
        // native code that holds it.
        binding->mState = _null;
        if (binding->mHoldCount == 0)
            delete object;
        return 1;
    }
    if (binding->mHoldCount > 0)
        return 0;
    delete object;
    return 1;
}

void LuaScriptManager::ReleaseAnchor(ScriptObject* object)
{
    ScriptBinding* binding = object != _null ? object->mBinding : _null;
    if (binding == _null || !binding->mAnchored || binding->mState == _null)
        return;
    binding->mAnchored = false;
    StateEntry* entry = EntryOf(binding->mState);
    if (entry == _null)
        return;
    lua_State* state = binding->mState;
    lua_rawgeti(state, LUA_REGISTRYINDEX, entry->mAnchors);
    lua_pushlightuserdata(state, object);
    lua_pushnil(state);
    lua_rawset(state, -3);
    lua_pop(state, 1);
}

ScriptObject* LuaScriptManager::HoldObject(ScriptObject* object)
{
    if (object != _null && object->mBinding != _null)
        object->mBinding->mHoldCount++;
    return object;
}

void LuaScriptManager::ReleaseObject(ScriptObject* object)
{
    if (object != _null && object->mBinding != _null && object->mBinding->mHoldCount > 0)
        object->mBinding->mHoldCount--;
}

ScriptObject* LuaScriptManager::LockObject(ScriptObject* object)
{
    if (PushBoundTable(mLuaState, object))
        object->mBinding->mLocks.Enqueue(luaL_ref(mLuaState, LUA_REGISTRYINDEX));
    return object;
}

void LuaScriptManager::UnlockObject(ScriptObject* object)
{
    if (object == _null || object->mBinding == _null || object->mBinding->mLocks.Length() == 0)
        return;
    if (object->mBinding->mState != _null)
        luaL_unref(object->mBinding->mState, LUA_REGISTRYINDEX, object->mBinding->mLocks.Front());
    object->mBinding->mLocks.Dequeue();
}

ScriptObject* LuaScriptManager::AttachObject(ScriptObject* parent, ScriptObject* child)
{
    if (child == _null || !PushBoundTable(mLuaState, parent))
        return child;
    lua_pushlightuserdata(mLuaState, child);
    if (!PushBoundTable(mLuaState, child)) {
        lua_pop(mLuaState, 2);
        return child;
    }
    lua_rawset(mLuaState, -3);
    lua_pop(mLuaState, 1);
    ReleaseAnchor(child);
    return child;
}

void LuaScriptManager::DetachObject(ScriptObject* parent, ScriptObject* child)
{
    if (child == _null || !PushBoundTable(mLuaState, parent))
        return;
    lua_pushlightuserdata(mLuaState, child);
    lua_pushnil(mLuaState);
    lua_rawset(mLuaState, -3);
    lua_pop(mLuaState, 1);
    ReleaseAnchor(child);
}

} // namespace Vexel
