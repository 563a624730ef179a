#include "script/runtime_extensions.h"

#include <luajit-2.1/lua.hpp>

#include <algorithm>
#include <cstring>
#include <random>

namespace Vexel::RuntimeExtensions {

namespace {

// Private keys: the addresses of these statics, as light userdata.
char sLinkKey;
char sSentinelMetaKey;
char sClosingKey;

// The words block's key is a string, unlike the other private keys: the interpreter reads a table
// under a string key inline, but under a light-userdata key only through a runtime call, and the
// object handlers read the block on every property access. The string is random, made for each
// state, so that no name a script is handed (keys of a page's parameters copied onto an object,
// say) can overwrite an object's block, which would let its native object go while in use;
// pairs() shows it, as it showed a light-userdata key. Native code pushes it from a fixed registry
// slot, which costs less than making the string again.
constexpr int _WORDS_KEY_SLOT = 0x56584C57;
constexpr std::size_t _WORDS_KEY_BYTES = 16;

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
    PushWordsKey(state);
    lua_insert(state, -2);
    lua_rawset(state, index);
}

Sentinel* SentinelOf(lua_State* state, int index)
{
    PushWordsKey(state);
    lua_rawget(state, index);
    auto* sentinel = static_cast<Sentinel*>(lua_touserdata(state, -1));
    lua_pop(state, 1);
    return sentinel;
}

void* TaggedWord(const Sentinel* sentinel, _dword tag)
{
    return (sentinel != nullptr && sentinel->mTag == tag) ? sentinel->mPointer : nullptr;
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

// One wrapper per state serves both the allocation report and the memory bound.
struct AllocationWrapper {
    lua_Alloc mOriginal;
    void* mOriginalContext;
    lua_State* mState;
    AllocationHook mHook;
    void* mHookContext;
    AllocationHook mRefused;
    void* mRefusedContext;
    _qword mHeld;   // bytes the runtime holds through this allocator
    _qword mLimit;  // 0: no bound
    bool mInside;
};

// Calls hook with the innermost script position; the debug interface must not report its own work.
void ReportPosition(AllocationWrapper& wrapper, AllocationHook hook, void* context, _qword size)
{
    wrapper.mInside = true;
    lua_Debug debug;
    const char* function = "";
    const char* source = "";
    int line = -1;
    FindScriptPosition(wrapper.mState, debug, function, source, line);
    hook(context, _dword(std::min<_qword>(size, 0xFFFFFFFF)), function, source, line);
    wrapper.mInside = false;
}

void* WrappedAllocate(void* context, void* block, size_t oldSize, size_t newSize)
{
    auto* wrapper = static_cast<AllocationWrapper*>(context);
    // A new block has no old size (the runtime passes 0 or a type tag).
    size_t held = block == nullptr ? 0 : oldSize;
    size_t grown = newSize > held ? newSize - held : 0;
    if (grown > 0 && wrapper->mLimit != 0 && wrapper->mHeld + grown > wrapper->mLimit) {
        // Refused: the runtime raises its out-of-memory error and stays usable.
        if (wrapper->mRefused != nullptr && !wrapper->mInside)
            ReportPosition(*wrapper, wrapper->mRefused, wrapper->mRefusedContext, grown);
        return nullptr;
    }
    void* result = wrapper->mOriginal(wrapper->mOriginalContext, block, oldSize, newSize);
    if (result != nullptr || newSize == 0) {
        wrapper->mHeld -= std::min<_qword>(held, wrapper->mHeld);
        wrapper->mHeld += newSize;
    }
    if (result != nullptr && grown > 0 && wrapper->mHook != nullptr && !wrapper->mInside)
        ReportPosition(*wrapper, wrapper->mHook, wrapper->mHookContext, grown);
    return result;
}

AllocationWrapper* WrapperOf(lua_State* state)
{
    void* current = nullptr;
    return lua_getallocf(state, &current) == WrappedAllocate ? static_cast<AllocationWrapper*>(current) : nullptr;
}

AllocationWrapper& EnsureWrapper(lua_State* state)
{
    if (AllocationWrapper* wrapper = WrapperOf(state))
        return *wrapper;
    void* current = nullptr;
    lua_Alloc allocate = lua_getallocf(state, &current);
    // What the runtime holds already counts against a bound set later.
    _qword held = _qword(lua_gc(state, LUA_GCCOUNT, 0)) * 1024 + _qword(lua_gc(state, LUA_GCCOUNTB, 0));
    auto* wrapper = new AllocationWrapper{allocate, current, state, nullptr, nullptr, nullptr, nullptr, held, 0, false};
    lua_setallocf(state, WrappedAllocate, wrapper);
    return *wrapper;
}

// The wrapper goes once it has nothing left to do.
void DropIdleWrapper(lua_State* state)
{
    AllocationWrapper* wrapper = WrapperOf(state);
    if (wrapper != nullptr && wrapper->mHook == nullptr && wrapper->mLimit == 0)
        RemoveAllocationWrapper(state);
}

} // namespace

void Install(lua_State* state)
{
    PushWordsKey(state);
    bool keyed = lua_type(state, -1) == LUA_TSTRING;  // a state handed in twice keeps its objects' key
    lua_pop(state, 1);
    if (!keyed) {
        std::random_device device;
        char key[_WORDS_KEY_BYTES];
        for (char& byte : key)
            byte = char(device());
        lua_pushlstring(state, key, sizeof(key));
        lua_rawseti(state, LUA_REGISTRYINDEX, _WORDS_KEY_SLOT);
    }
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
    return TaggedWord(SentinelOf(state, AbsoluteIndex(state, index)), tag);
}

void* GetBlockWord(lua_State* state, int index, _dword tag)
{
    return TaggedWord(static_cast<Sentinel*>(lua_touserdata(state, index)), tag);
}

void PushWordsKey(lua_State* state)
{
    lua_rawgeti(state, LUA_REGISTRYINDEX, _WORDS_KEY_SLOT);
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

bool FindScriptPosition(lua_State* state, lua_Debug& debug, const char*& function, const char*& source, int& line)
{
    std::memset(&debug, 0, sizeof(debug));
    // The innermost script function: a library function (string.rep) has no position of use.
    for (int level = 0; lua_getstack(state, level, &debug); level++) {
        if (!lua_getinfo(state, "Sln", &debug) || debug.currentline < 0 ||
            std::strcmp(debug.source, _ENGINE_CHUNK) == 0)
            continue;
        function = debug.name != nullptr ? debug.name : "";
        // A file's name without its "@"; chunks from text in their short form.
        source = (debug.source != nullptr && debug.source[0] == '@') ? debug.source + 1 : debug.short_src;
        line = debug.currentline;
        return true;
    }
    return false;
}

void SetAllocationHook(lua_State* state, AllocationHook hook, void* context)
{
    if (hook == nullptr) {
        if (AllocationWrapper* wrapper = WrapperOf(state))
            wrapper->mHook = nullptr;
        DropIdleWrapper(state);
        return;
    }
    AllocationWrapper& wrapper = EnsureWrapper(state);
    wrapper.mHook = hook;
    wrapper.mHookContext = context;
}

void SetMemoryLimit(lua_State* state, _qword bytes, AllocationHook refused, void* context)
{
    if (bytes == 0) {
        if (AllocationWrapper* wrapper = WrapperOf(state))
            wrapper->mLimit = 0;
        DropIdleWrapper(state);
        return;
    }
    AllocationWrapper& wrapper = EnsureWrapper(state);
    wrapper.mLimit = bytes;
    wrapper.mRefused = refused;
    wrapper.mRefusedContext = context;
}

void RemoveAllocationWrapper(lua_State* state)
{
    AllocationWrapper* wrapper = WrapperOf(state);
    if (wrapper == nullptr)
        return;
    lua_setallocf(state, wrapper->mOriginal, wrapper->mOriginalContext);
    delete wrapper;
}

} // namespace Vexel::RuntimeExtensions
