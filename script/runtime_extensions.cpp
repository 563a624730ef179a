#include "script/runtime_extensions.h"

#include <luajit-2.1/lua.hpp>

#include <cstring>

namespace Vexel::RuntimeExtensions {

namespace {

// Private keys: the addresses of these statics, as light userdata.
char sWordsKey;
char sLinkKey;
char sSentinelMetaKey;
char sClosingKey;

struct Sentinel {
    _dword mTag;
    void* mPointer;
    ReleaseHook mHook;
};

int AbsoluteIndex(lua_State* state, int index)
{
    return (index < 0 && index > LUA_REGISTRYINDEX) ? lua_gettop(state) + index + 1 : index;
}

// Pushes a new sentinel with the block's words, its environment being the table at index, and
// stores it in that table.
void NewSentinel(lua_State* state, int index, const Sentinel& words)
{
    auto* sentinel = static_cast<Sentinel*>(lua_newuserdata(state, sizeof(Sentinel)));
    *sentinel = words;
    lua_pushlightuserdata(state, &sSentinelMetaKey);
    lua_rawget(state, LUA_REGISTRYINDEX);
    lua_setmetatable(state, -2);
    lua_pushvalue(state, index);
    lua_setfenv(state, -2);
    lua_pushlightuserdata(state, &sWordsKey);
    lua_insert(state, -2);
    lua_rawset(state, index);
}

Sentinel* SentinelOf(lua_State* state, int index)
{
    lua_pushlightuserdata(state, &sWordsKey);
    lua_rawget(state, index);
    auto* sentinel = static_cast<Sentinel*>(lua_touserdata(state, -1));
    lua_pop(state, 1);
    return sentinel;
}

int SentinelCollected(lua_State* state)
{
    auto* sentinel = static_cast<Sentinel*>(lua_touserdata(state, 1));
    if (sentinel == nullptr || sentinel->mPointer == nullptr || sentinel->mHook == nullptr)
        return 0;
    lua_pushlightuserdata(state, &sClosingKey);
    lua_rawget(state, LUA_REGISTRYINDEX);
    bool closing = lua_toboolean(state, -1) != 0;
    lua_pop(state, 1);
    Sentinel words = *sentinel;
    // This sentinel is spent either way: a userdata is finalised only once.
    sentinel->mPointer = nullptr;
    if (words.mHook(state, words.mPointer, closing) != 0 || closing)
        return 0;
    // Kept: the table gets a fresh sentinel so the hook runs again when it is next collected.
    lua_getfenv(state, 1);
    if (lua_istable(state, -1))
        NewSentinel(state, lua_gettop(state), words);
    lua_pop(state, 1);
    return 0;
}

struct AllocationWrapper {
    lua_Alloc mOriginal;
    void* mOriginalContext;
    lua_State* mState;
    AllocationHook mHook;
    void* mHookContext;
    bool mInside;
};

void* WrappedAllocate(void* context, void* block, size_t oldSize, size_t newSize)
{
    auto* wrapper = static_cast<AllocationWrapper*>(context);
    void* result = wrapper->mOriginal(wrapper->mOriginalContext, block, oldSize, newSize);
    size_t grown = block == nullptr ? newSize : (newSize > oldSize ? newSize - oldSize : 0);
    if (result != nullptr && grown > 0 && !wrapper->mInside) {
        wrapper->mInside = true;  // the debug interface must not report its own work
        lua_Debug debug;
        std::memset(&debug, 0, sizeof(debug));
        const char* function = "";
        const char* source = "";
        int line = -1;
        // The innermost script function: a library function (string.rep) has no position of use.
        for (int level = 0; lua_getstack(wrapper->mState, level, &debug); level++) {
            if (!lua_getinfo(wrapper->mState, "Sln", &debug) || debug.currentline < 0 ||
                std::strcmp(debug.source, _ENGINE_CHUNK) == 0)
                continue;
            function = debug.name != nullptr ? debug.name : "";
            // A file's name without its "@"; chunks from text in their short form.
            source = (debug.source != nullptr && debug.source[0] == '@') ? debug.source + 1 : debug.short_src;
            line = debug.currentline;
            break;
        }
        wrapper->mHook(wrapper->mHookContext, _dword(grown), function, source, line);
        wrapper->mInside = false;
    }
    return result;
}

} // namespace

void Install(lua_State* state)
{
    lua_pushlightuserdata(state, &sSentinelMetaKey);
    lua_createtable(state, 0, 1);
    lua_pushcfunction(state, SentinelCollected);
    lua_setfield(state, -2, "__gc");
    lua_pushboolean(state, 0);
    lua_setfield(state, -2, "__metatable");
    lua_rawset(state, LUA_REGISTRYINDEX);
}

void MarkClosing(lua_State* state)
{
    lua_pushlightuserdata(state, &sClosingKey);
    lua_pushboolean(state, 1);
    lua_rawset(state, LUA_REGISTRYINDEX);
}

void SetUserWords(lua_State* state, int index, _dword tag, void* pointer, ReleaseHook hook)
{
    index = AbsoluteIndex(state, index);
    if (Sentinel* sentinel = SentinelOf(state, index)) {
        sentinel->mTag = tag;
        sentinel->mPointer = pointer;
        sentinel->mHook = hook;
        return;
    }
    NewSentinel(state, index, Sentinel{tag, pointer, hook});
}

void* GetUserWord(lua_State* state, int index, _dword tag)
{
    if (lua_type(state, index) != LUA_TTABLE)
        return nullptr;
    Sentinel* sentinel = SentinelOf(state, AbsoluteIndex(state, index));
    return (sentinel != nullptr && sentinel->mTag == tag) ? sentinel->mPointer : nullptr;
}

void ClearUserWords(lua_State* state, int index)
{
    if (Sentinel* sentinel = SentinelOf(state, AbsoluteIndex(state, index))) {
        sentinel->mTag = 0;
        sentinel->mPointer = nullptr;
    }
}

void SetLink(lua_State* state, int index)
{
    index = AbsoluteIndex(state, index);
    lua_pushlightuserdata(state, &sLinkKey);
    lua_insert(state, -2);
    lua_rawset(state, index);
}

void PushLink(lua_State* state, int index)
{
    index = AbsoluteIndex(state, index);
    lua_pushlightuserdata(state, &sLinkKey);
    lua_rawget(state, index);
}

void PushLinkKey(lua_State* state)
{
    lua_pushlightuserdata(state, &sLinkKey);
}

void SetFieldRaw(lua_State* state, int index, const char* name)
{
    index = AbsoluteIndex(state, index);
    lua_pushstring(state, name);
    lua_insert(state, -2);
    lua_rawset(state, index);
}

void SetAllocationHook(lua_State* state, AllocationHook hook, void* context)
{
    void* current = nullptr;
    lua_Alloc allocate = lua_getallocf(state, &current);
    if (allocate == WrappedAllocate) {
        auto* wrapper = static_cast<AllocationWrapper*>(current);
        allocate = wrapper->mOriginal;
        current = wrapper->mOriginalContext;
        lua_setallocf(state, allocate, current);
        delete wrapper;
    }
    if (hook != nullptr)
        lua_setallocf(state, WrappedAllocate, new AllocationWrapper{allocate, current, state, hook, context, false});
}

} // namespace Vexel::RuntimeExtensions
