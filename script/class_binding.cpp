// LuaScriptManager: native classes seen from scripts, and the handlers of their tables.
//
// Per class N: the class table (global N, holding "new"; its link L holds what is written to it),
// and the instance metatable M (registry entry N) holding methods, non-static constants and the
// property accessors. A property's getter sits in M under a light-userdata key made from the
// address of the name's interned string, its setter under that address with the lowest bit set
// (string addresses are aligned, so the two never meet another key). Property access therefore
// compares no strings.
#include "script/lua_script_manager.h"

#include "common/engine_globals.h"
#include "common/log.h"
#include "common/string_formatter.h"
#include "common/variable.h"
#include "script/runtime_extensions.h"
#include "script/script_object.h"
#include "script/script_text.h"

#include <luajit-2.1/lua.hpp>

#include <cstdint>
#include <cstdio>

namespace Vexel {

namespace {

// The registry table that keeps every accessor name alive, so its address stays its key.
char sNamesKey;
constexpr std::uintptr_t _SETTER_BIT = 1;
// The entry of a class link that names the instance metatable.
void* const _LINK_META_KEY = reinterpret_cast<void*>(1);
// Entries of M: its getter and setter tables (name -> accessor), its front getter table F (the
// getters whose name M itself does not hold) and the metatable of its extensible objects; the entry
// of that metatable that names M; the registry entry of the state's handler maker.
char sGettersKey;
char sSettersKey;
char sFrontGettersKey;
char sStoreMetaKey;
char sInstanceMetaKey;
char sHandlerMakerKey;

// The object handlers of a class, in script code: a lookup that finds a field, a method or an
// accessor stays in the interpreter (table hits and one call of the accessor) rather than a native
// handler calling back into the runtime, whose interface costs more per step than the
// interpreter's table reads. M's fields come before getters; the front getter table F holds the
// getters that no field of M hides, so a property read is one table hit. The setter table S caches
// the setters by name; the native handlers take the rest (identity keys, storing a plain field).
// Accessors are called with the object's words block (read here by one table hit) after their
// arguments, so they find their object without asking the runtime for it; a getter is the
// handler's tail call. Extensible objects have a metatable of their own whose read handler looks in
// their private store first, so the others' reads skip that step.
constexpr char _HANDLER_SOURCE[] = R"(local rawget = ...
return function(M, F, S, link, words, readRest, writeRest)
  local function index(t, k)
    local get = F[k]
    if get ~= nil then return get(t, t[words]) end
    local v = M[k]
    if v ~= nil then return v end
    return readRest(t, k)
  end
  local function storeIndex(t, k)
    local e = rawget(t, link)
    if e ~= nil then
      local v = e[k]
      if v ~= nil then return v end
    end
    local v = index(t, k)
    return v
  end
  local function newindex(t, k, v)
    local set = S[k]
    if set ~= nil and set(t, v, t[words]) ~= nil then return end
    writeRest(t, k, v, set ~= nil)
  end
  return index, storeIndex, newindex
end)";

// rawget for a state handed in without the base library.
int RawGet(lua_State* state)
{
    lua_settop(state, 2);
    lua_rawget(state, 1);
    return 1;
}

LuaScriptManager* Manager()
{
    return static_cast<LuaScriptManager*>(Globals().mScriptManager);
}

// The getter key of the value at index (a string: its interned address; else null).
void* NameKey(lua_State* state, int index)
{
    return lua_type(state, index) == LUA_TSTRING ? const_cast<char*>(lua_tostring(state, index)) : nullptr;
}

void* SetterKey(const void* key)
{
    return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(key) | _SETTER_BIT);
}

// Pushes meta[key] when key is not null; true when it is a function.
bool PushAccessor(lua_State* state, int meta, void* key)
{
    if (key == nullptr)
        return false;
    lua_pushlightuserdata(state, key);
    lua_rawget(state, meta);
    if (lua_isfunction(state, -1))
        return true;
    lua_pop(state, 1);
    return false;
}

// Pushes the words block of the table at index (nil for any other value), which accessors take
// after their arguments.
void PushWords(lua_State* state, int index)
{
    if (!lua_istable(state, index)) {
        lua_pushnil(state);
        return;
    }
    RuntimeExtensions::PushWordsKey(state);
    lua_rawget(state, index);
}

// Pushes the instance metatable M of the object table at index (its metatable, or the one that an
// extensible object's metatable names); false, pushing nothing, when it has none.
bool PushInstanceMeta(lua_State* state, int index)
{
    if (!lua_getmetatable(state, index))
        return false;
    lua_pushlightuserdata(state, &sInstanceMetaKey);
    lua_rawget(state, -2);
    if (lua_istable(state, -1))
        lua_remove(state, -2);
    else
        lua_pop(state, 1);
    return true;
}

// For the object table at index 1, pushes the private store of an extensible object (or nil) and
// the instance metatable M; returns M's index, or 0 when the table is no object. A non-extensible
// object's link is M itself, which is its metatable, so only the store is kept as a link.
int PushObjectChain(lua_State* state, int& store)
{
    RuntimeExtensions::PushLink(state, 1);
    store = lua_type(state, -1) == LUA_TTABLE ? lua_gettop(state) : 0;
    if (!PushInstanceMeta(state, 1))
        return 0;
    return lua_gettop(state);
}

// Puts the getter named by the string at index into the front table F of M (at meta) while M holds
// nothing under that name, and takes it out while M does; called after each write of such a field.
void SyncFrontGetter(lua_State* state, int meta, int name)
{
    if (lua_type(state, name) != LUA_TSTRING)
        return;
    int top = lua_gettop(state);
    lua_pushlightuserdata(state, &sFrontGettersKey);
    lua_rawget(state, meta);
    lua_pushlightuserdata(state, &sGettersKey);
    lua_rawget(state, meta);
    if (lua_istable(state, top + 1) && lua_istable(state, top + 2)) {
        lua_pushvalue(state, name);
        lua_pushvalue(state, name);
        lua_rawget(state, meta);
        bool hidden = !lua_isnil(state, -1);
        lua_pop(state, 1);
        if (hidden) {
            lua_pushnil(state);
        } else {
            lua_pushvalue(state, name);
            lua_rawget(state, top + 2);
        }
        lua_rawset(state, top + 1);
    }
    lua_settop(state, top);
}

// Pops a value and stores it in M (on the stack top) under name.
void SetMetaField(lua_State* state, const char* name)
{
    lua_setfield(state, -2, name);
    lua_pushstring(state, name);
    SyncFrontGetter(state, lua_gettop(state) - 1, lua_gettop(state));
    lua_pop(state, 1);
}

// Stores the accessor closure in M (on the stack top) under its key, and in M's getter or setter
// table under its name.
void StoreAccessor(lua_State* state, const char* name, void* key, void* tableKey, NativeHandle function,
                   ScriptThunk thunk)
{
    int meta = lua_gettop(state);
    lua_pushlightuserdata(state, function);
    lua_pushcclosure(state, thunk, 1);
    lua_pushlightuserdata(state, key);
    lua_pushvalue(state, -2);
    lua_rawset(state, meta);
    lua_pushlightuserdata(state, tableKey);
    lua_rawget(state, meta);
    if (lua_istable(state, -1)) {
        lua_pushvalue(state, -2);
        lua_setfield(state, -2, name);
        lua_pushstring(state, name);
        SyncFrontGetter(state, meta, lua_gettop(state));
    }
    lua_settop(state, meta);
}

} // namespace

void LuaScriptManager::AddNativeRecord(NativeHandle function, const char* name, const char* suffix)
{
    if (!mProfiling)
        return;
    auto key = _qword(reinterpret_cast<std::uintptr_t>(function));
    if (mProfileRecords.Find(key))
        return;
    ProfileRecord record;
    record.mCFunc = true;
    String member = WideText(name);
    if (mClassName == _null)
        record.mName = member;
    else if (suffix == _null)
        record.mName = StringFormatter::Format(u"%ls.%ls", WideText(mClassName).Text(), member.Text());
    else
        record.mName = StringFormatter::Format(u"%ls.%ls(%hs)", WideText(mClassName).Text(), member.Text(), suffix);
    mProfileRecords.Insert(key, record);
}

void LuaScriptManager::BeginClass(const char* className, ScriptConstructor constructor)
{
    if (!VEXEL_CHECK(mClassName == _null))
        return;
    lua_State* state = mLuaState;
    mClassName = className;

    lua_createtable(state, 0, 2);
    int classTable = lua_gettop(state);
    lua_pushlightuserdata(state, reinterpret_cast<void*>(constructor));
    lua_pushstring(state, className);
    lua_pushcclosure(state, ConstructorThunk, 2);
    lua_setfield(state, classTable, "new");
    lua_pushvalue(state, classTable);
    lua_setfield(state, LUA_GLOBALSINDEX, className);

    luaL_newmetatable(state, className);
    int meta = lua_gettop(state);
    lua_pushlightuserdata(state, &sHandlerMakerKey);
    lua_rawget(state, LUA_REGISTRYINDEX);
    lua_pushvalue(state, meta);
    for (void* key : {&sGettersKey, &sFrontGettersKey, &sSettersKey}) {
        lua_newtable(state);
        lua_pushlightuserdata(state, key);
        lua_pushvalue(state, -2);
        lua_rawset(state, meta);
    }
    lua_remove(state, -3);  // G: the handlers read the front getters and the setters
    RuntimeExtensions::PushLinkKey(state);
    RuntimeExtensions::PushWordsKey(state);
    lua_pushcfunction(state, ObjectReadRest);
    lua_pushcfunction(state, ObjectWriteRest);
    lua_call(state, 7, 3);
    int handlers = lua_gettop(state) - 2;  // index, storeIndex, newindex
    lua_createtable(state, 0, 5);
    int storeMeta = lua_gettop(state);
    for (int target : {meta, storeMeta}) {
        lua_pushvalue(state, target == meta ? handlers : handlers + 1);
        lua_setfield(state, target, "__index");
        lua_pushvalue(state, handlers + 2);
        lua_setfield(state, target, "__newindex");
        lua_pushcfunction(state, ObjectTextHandler);
        lua_setfield(state, target, "__tostring");
        lua_pushvalue(state, classTable);
        lua_setfield(state, target, "__metatable");
    }
    lua_pushlightuserdata(state, &sInstanceMetaKey);
    lua_pushvalue(state, meta);
    lua_rawset(state, storeMeta);
    lua_pushlightuserdata(state, &sStoreMetaKey);
    lua_pushvalue(state, storeMeta);
    lua_rawset(state, meta);
    lua_settop(state, meta);

    lua_rawgeti(state, LUA_REGISTRYINDEX, mClassMeta);
    lua_setmetatable(state, classTable);
    lua_createtable(state, 0, 1);
    lua_pushlightuserdata(state, _LINK_META_KEY);
    lua_pushvalue(state, meta);
    lua_rawset(state, -3);
    RuntimeExtensions::SetLink(state, classTable);

    lua_remove(state, classTable);
    AddNativeRecord(reinterpret_cast<void*>(constructor), "new", _null);
}

void LuaScriptManager::PushObjectMeta(lua_State* state, int meta, bool extensible)
{
    if (extensible) {
        lua_pushlightuserdata(state, &sStoreMetaKey);
        lua_rawget(state, meta);
        if (lua_istable(state, -1))
            return;
        lua_pop(state, 1);
    }
    lua_pushvalue(state, meta);
}

void LuaScriptManager::InstallHandlerMaker(lua_State* state)
{
    lua_pushlightuserdata(state, &sHandlerMakerKey);
    luaL_loadbuffer(state, _HANDLER_SOURCE, sizeof(_HANDLER_SOURCE) - 1, RuntimeExtensions::_ENGINE_CHUNK);
    // Taken now, before any script runs: a script that replaces the global cannot reach the handlers.
    lua_getfield(state, LUA_GLOBALSINDEX, "rawget");
    if (!lua_iscfunction(state, -1)) {
        lua_pop(state, 1);
        lua_pushcfunction(state, RawGet);
    }
    lua_call(state, 1, 1);
    lua_rawset(state, LUA_REGISTRYINDEX);
}

void LuaScriptManager::EndClass()
{
    if (!VEXEL_CHECK(mClassName != _null))
        return;
    mClassName = _null;
    if (VEXEL_CHECK(lua_type( mLuaState, -1 ) == LUA_TTABLE))
        lua_pop(mLuaState, 1);
}

void LuaScriptManager::AddFunction(const char* name, NativeHandle function, ScriptThunk thunk, bool isStatic)
{
    lua_State* state = mLuaState;
    if (mClassName != _null && !VEXEL_CHECK(lua_type( mLuaState, -1 ) == LUA_TTABLE))
        return;
    AddNativeRecord(function, name, _null);
    if (mClassName == _null) {
        lua_pushlightuserdata(state, function);
        lua_pushcclosure(state, thunk, 1);
        lua_setfield(state, LUA_GLOBALSINDEX, name);
        return;
    }
    // Static members go through the class write handler, so objects see them too.
    if (isStatic)
        lua_getfield(state, -1, "__metatable");
    lua_pushlightuserdata(state, function);
    lua_pushcclosure(state, thunk, 1);
    if (isStatic) {
        lua_setfield(state, -2, name);
        lua_pop(state, 1);
    } else {
        SetMetaField(state, name);
    }
}

void LuaScriptManager::PushAccessorName(const char* name)
{
    lua_State* state = mLuaState;
    lua_pushlightuserdata(state, &sNamesKey);
    lua_rawget(state, LUA_REGISTRYINDEX);
    if (!lua_istable(state, -1)) {
        lua_pop(state, 1);
        lua_newtable(state);
        lua_pushlightuserdata(state, &sNamesKey);
        lua_pushvalue(state, -2);
        lua_rawset(state, LUA_REGISTRYINDEX);
    }
    lua_pushstring(state, name);
    lua_pushboolean(state, 1);
    lua_rawset(state, -3);
    lua_pop(state, 1);
    lua_pushstring(state, name);
}

void LuaScriptManager::AddProperty(const char* name, NativeHandle getter, ScriptThunk getterThunk,
                                   NativeHandle setter, ScriptThunk setterThunk)
{
    if (!VEXEL_CHECK(mClassName != _null) || !VEXEL_CHECK(lua_type( mLuaState, -1 ) == LUA_TTABLE))
        return;
    lua_State* state = mLuaState;
    PushAccessorName(name);
    void* key = NameKey(state, -1);
    lua_pop(state, 1);  // the name stays alive in the name table
    if (getterThunk != _null) {
        AddNativeRecord(getter, name, "get");
        StoreAccessor(state, name, key, &sGettersKey, getter, getterThunk);
    }
    if (setterThunk != _null) {
        AddNativeRecord(setter, name, "set");
        StoreAccessor(state, name, SetterKey(key), &sSettersKey, setter, setterThunk);
    }
}

void LuaScriptManager::AddReadOnlyProperty(const char* name, NativeHandle getter, ScriptThunk getterThunk)
{
    AddProperty(name, getter, getterThunk, _null, _null);
}

void LuaScriptManager::AddConstant(const char* name, const Variable& value, bool isStatic)
{
    if (!VEXEL_CHECK(mClassName != _null) || !VEXEL_CHECK(lua_type( mLuaState, -1 ) == LUA_TTABLE))
        return;
    lua_State* state = mLuaState;
    if (isStatic) {
        lua_getfield(state, -1, "__metatable");
        PushVariable(state, value, _null);
        lua_setfield(state, -2, name);
        lua_pop(state, 1);
    } else {
        PushVariable(state, value, _null);
        SetMetaField(state, name);
    }
}

int LuaScriptManager::ConstructorThunk(lua_State* state)
{
    LuaScriptManager* manager = Manager();
    if (manager == _null)
        return 0;
    NativeHandle function = manager->BeginCall(_null, state);
    if (function == _null) {
        manager->SetError(u"Internal Error : function empty");
        return manager->ReturnSelf();
    }
    manager->EnterNative(function);
    ScriptObject* object = reinterpret_cast<ScriptConstructor>(function)();
    if (object != _null && !object->IsBound())
        manager->BindObject(lua_tostring(state, lua_upvalueindex(2)), object, false);
    int results = manager->ReturnObject(object);
    manager->LeaveNative();
    return results;
}

int LuaScriptManager::ObjectReadRest(lua_State* state)
{
    // (t, k): no link, method or named getter has it; a getter may sit under k's identity, and
    // is called as the handler calls a named getter.
    if (!PushInstanceMeta(state, 1))
        return 0;
    if (!PushAccessor(state, 3, const_cast<void*>(lua_topointer(state, 2))))
        return 0;
    lua_pushvalue(state, 1);
    PushWords(state, 1);
    lua_call(state, 2, 1);
    return 1;
}

int LuaScriptManager::ObjectWriteRest(lua_State* state)
{
    // (t, k, v, a named setter ran): a setter under k's identity, called as the handler calls a
    // named setter; else a plain field.
    if (lua_type(state, 1) != LUA_TTABLE)
        return 0;
    const void* identity = lua_topointer(state, 2);
    if (!lua_toboolean(state, 4) && identity != nullptr && PushInstanceMeta(state, 1)) {
        if (PushAccessor(state, lua_gettop(state), SetterKey(identity))) {
            lua_pushvalue(state, 1);
            lua_pushvalue(state, 3);
            PushWords(state, 1);
            lua_call(state, 3, 1);
            if (!lua_isnil(state, -1))
                return 0;
        }
    }
    // A plain field: in the private store of an extensible object, else in the table itself.
    RuntimeExtensions::PushLink(state, 1);
    int target = lua_istable(state, -1) ? lua_gettop(state) : 1;
    lua_pushvalue(state, 2);
    lua_pushvalue(state, 3);
    lua_rawset(state, target);
    return 0;
}

int LuaScriptManager::ObjectTextHandler(lua_State* state)
{
    int store = 0;
    int meta = lua_istable(state, 1) ? PushObjectChain(state, store) : 0;
    if (meta != 0) {
        lua_getfield(state, meta, "tostring");
        if (lua_isfunction(state, -1)) {
            lua_pushvalue(state, 1);
            lua_call(state, 1, 1);
            return 1;
        }
    }
    char text[64];
    std::snprintf(text, sizeof(text), "table: 0x%llx",
                  (unsigned long long) reinterpret_cast<std::uintptr_t>(ObjectAt(state, 1)));
    lua_pushstring(state, text);
    return 1;
}

int LuaScriptManager::ClassReadHandler(lua_State* state)
{
    RuntimeExtensions::PushLink(state, 1);
    if (!lua_istable(state, -1))
        return 0;
    lua_pushvalue(state, 2);
    lua_rawget(state, -2);
    return 1;
}

int LuaScriptManager::ClassWriteHandler(lua_State* state)
{
    RuntimeExtensions::PushLink(state, 1);
    int link = lua_istable(state, -1) ? lua_gettop(state) : 1;
    lua_pushvalue(state, 2);
    lua_pushvalue(state, 3);
    lua_rawset(state, link);
    if (link == 1)
        return 0;
    lua_pushlightuserdata(state, _LINK_META_KEY);
    lua_rawget(state, link);
    if (lua_istable(state, -1)) {
        lua_pushvalue(state, 2);
        lua_pushvalue(state, 3);
        lua_rawset(state, -3);
        SyncFrontGetter(state, lua_gettop(state), 2);
    }
    return 0;
}

} // namespace Vexel
