// LuaScriptManager: states, compiling and running scripts, errors.
#include "script/lua_script_manager.h"

#include "common/byte_buffer.h"
#include "common/engine_globals.h"
#include "common/log.h"
#include "common/memory.h"
#include "common/variable.h"
#include "platform/file.h"
#include "script/config_tree.h"
#include "script/runtime_extensions.h"
#include "script/script_text.h"
#include "storage/resource_manager.h"

#include <luajit-2.1/lua.hpp>

#include <cstring>
#include <string>

namespace Vexel {

namespace {

// A script file: through the engine's resource manager when one exists (so scripts can come from
// its archives), else from the disk. False for a missing or empty file, without a message.
bool ReadScriptFile(StringPtr path, ByteBuffer& buffer)
{
    IResourceManager* resources = Globals().mResourceManager;
    if (resources == _null)
        return ReadFileToBuffer(buffer, path) && buffer.Size() > 0;
    // Exists is asked first, so a missing path ends here with false and never reaches
    // LoadResource.
    return resources->Exists(path) && resources->LoadResource(path, buffer, true) && buffer.Size() > 0;
}

} // namespace

// Makes entry 0 and selects it, because the compile and run methods work on mLuaState. If no state
// can be created, the switch finds no entry 0, warns, and mLuaState stays null.
LuaScriptManager::LuaScriptManager()
{
    CreateScriptState(_null);
    SwitchScriptState(0);
    Globals().mScriptManager = this;
}

// The order matters. Closing a state runs its finalisers, and a finaliser may still use a config
// box. A box finds its tree through Globals().mScriptManager and mConfigTrees, so the trees are
// deleted, and the global pointer cleared, only after the states are closed.
LuaScriptManager::~LuaScriptManager()
{
    for (TemporaryText& temporary : mTemporaryTexts)
        Free(temporary.mText);
    mTemporaryTexts.Clear(true);
    for (char16_t* buffer : mTextBuffers)
        Free(buffer);
    mTextBuffers.Clear(true);
    Free(mNarrowScratch);
    mNarrowScratch = _null;
    if (mProfiling)
        DumpProfile();
    for (StateEntry& entry : mStates)
        CloseState(entry);
    for (ConfigTree* tree : mConfigTrees)
        delete tree;
    mConfigTrees.Clear(true);
    // A manager constructed later has put itself in the global, and its registration must survive
    // this destructor.
    if (Globals().mScriptManager == this)
        Globals().mScriptManager = _null;
}

void LuaScriptManager::CloseState(StateEntry& entry)
{
    // The wrapping allocator must not outlive the report and the bound that installed it.
    RuntimeExtensions::RemoveAllocationWrapper(entry.mState);
    // A state handed in by the caller stays open and only loses the wrapper.
    if (!entry.mOwnsState)
        return;
    // lua_close runs the remaining finalisers, so mLuaState names the closing state meanwhile.
    // Afterwards the former current state returns, or null if it was the one just closed, so that
    // no dangling pointer stays behind.
    lua_State* current = mLuaState;
    mLuaState = entry.mState;
    RuntimeExtensions::MarkClosing(entry.mState);
    lua_close(entry.mState);
    mLuaState = current == entry.mState ? _null : current;
    entry.mState = _null;
}

// Returns the new entry's index for SwitchScriptState, or -1, and does not make the state current.
// An existing state gets the engine's additions below, but its libraries and JIT setting are left
// as they are.
int LuaScriptManager::CreateScriptState(lua_State* existing)
{
    StateEntry entry;
    entry.mState = existing;
    if (existing == _null) {
        entry.mState = luaL_newstate();
        if (entry.mState == _null) {
            WarningLog(u"[LS] Failed to create a script state");
            return -1;
        }
        entry.mOwnsState = true;
        // No io, os or package library: scripts cannot touch files or start programs.
        static const lua_CFunction sLibraries[] = {luaopen_base, luaopen_table, luaopen_string, luaopen_math,
                                                   luaopen_bit, luaopen_debug, luaopen_jit};
        for (lua_CFunction library : sLibraries) {
            lua_pushcfunction(entry.mState, library);
            lua_call(entry.mState, 0, 0);
        }
        // jit.off() without arguments turns the compiler off for the whole state. Compiled traces
        // do not normally call debug hooks, which the time bound and the profiler use.
        lua_getglobal(entry.mState, "jit");
        lua_getfield(entry.mState, -1, "off");
        lua_call(entry.mState, 0, 0);
        lua_pop(entry.mState, 1);
    }
    lua_State* state = entry.mState;
    RuntimeExtensions::Install(state);
    InstallNestingGuards(state);
    InstallHandlerMaker(state);
    InstallConfigLibrary(state);

    // Weak values: an entry here does not keep its object alive and disappears once the object is
    // collected.
    lua_newtable(state);
    lua_createtable(state, 0, 1);
    lua_pushliteral(state, "v");
    lua_setfield(state, -2, "__mode");
    lua_setmetatable(state, -2);
    entry.mObjectRegistry = luaL_ref(state, LUA_REGISTRYINDEX);

    // This table is an ordinary strong one, so whatever it holds stays alive until it is taken
    // out.
    lua_newtable(state);
    entry.mAnchors = luaL_ref(state, LUA_REGISTRYINDEX);

    lua_createtable(state, 0, 2);
    lua_pushcfunction(state, ClassReadHandler);
    lua_setfield(state, -2, "__index");
    lua_pushcfunction(state, ClassWriteHandler);
    lua_setfield(state, -2, "__newindex");
    entry.mClassMeta = luaL_ref(state, LUA_REGISTRYINDEX);

    return int(mStates.Append(entry));
}

// Registry references mean something only in the state that made them, so the state and its three
// references have to change together. An invalid index, such as the -1 of a failed
// CreateScriptState, leaves the current state selected.
bool LuaScriptManager::SwitchScriptState(int index)
{
    if (index < 0 || _dword(index) >= mStates.Length()) {
        WarningLog(u"[LS] Failed to switch script state to invalid index %d", index);
        return false;
    }
    const StateEntry& entry = mStates[_dword(index)];
    mLuaState = entry.mState;
    mObjectRegistry = entry.mObjectRegistry;
    mAnchors = entry.mAnchors;
    mClassMeta = entry.mClassMeta;
    return true;
}

// Compares main states only; a coroutine's own lua_State matches no entry and gives null.
LuaScriptManager::StateEntry* LuaScriptManager::EntryOf(lua_State* state)
{
    for (StateEntry& entry : mStates)
        if (entry.mState == state)
            return &entry;
    return _null;
}

// Called by lua_pcall before the stack unwinds, while the failing functions can still be listed.
// Error objects that are neither text nor number pass through unchanged, and so does the message
// if a script has replaced debug or debug.traceback.
int LuaScriptManager::TracebackHandler(lua_State* state)
{
    if (!lua_isstring(state, 1))
        return 1;
    lua_getglobal(state, "debug");
    if (!lua_istable(state, -1)) {
        lua_pop(state, 1);
        return 1;
    }
    lua_getfield(state, -1, "traceback");
    if (!lua_isfunction(state, -1)) {
        lua_pop(state, 2);
        return 1;
    }
    lua_pushvalue(state, 1);
    // Level 1 would be this handler, so the listing starts at level 2, where the error was raised.
    lua_pushinteger(state, 2);
    lua_call(state, 2, 1);
    return 1;
}

// Run through lua_cpcall, so that an error raised during the collection comes back as a status
// instead of escaping unprotected.
int LuaScriptManager::ProtectedCollect(lua_State* state)
{
    lua_gc(state, LUA_GCCOLLECT, 0);
    return 0;
}

// Expects the function and then its arguments on top of the stack, and replaces them with exactly
// one value: the result for status 0, else the error. Callers pass that status on to CheckResult,
// which removes the error.
int LuaScriptManager::Run(lua_State* state, int argumentCount)
{
    // An engine call that would nest too deep fails like a script error, without running.
    if (mLimits.mNesting > 0 && mNesting >= mLimits.mNesting) {
        // Drops the arguments and the function, so the limit text takes their place just as a
        // script error would.
        lua_pop(state, argumentCount + 1);
        PushLimitHit(state, NestingLimitText());
        return LUA_ERRRUN;
    }
    bool outermost = mNesting == 0;
    if (outermost)
        StartLimits();
    // Read once, so that the marker pushed here and the close after the run stay paired even if
    // mProfiling changes in between.
    bool marked = mProfiling;
    if (marked)
        mProfStack.Push(_null);
    _dword frames = mCallFrames.Length();
    // The function's position. With the function at 2 and one argument at 3, base is 3 - 1 = 2;
    // the handler goes in at 2 and moves them to 3 and 4. The result arrives at 3 and drops to 2
    // when the handler is removed.
    int base = lua_gettop(state) - argumentCount;
    lua_pushcfunction(state, TracebackHandler);
    lua_insert(state, base);
    mNesting++;
    int status = lua_pcall(state, argumentCount, 1, base);
    mNesting--;
    lua_remove(state, base);
    if (marked)
        CloseProfileFrames();
    // Native calls that an error unwound (even one a script caught) never reached their return.
    TrimFrames(frames);
    // This can turn a status of 0 into a failure, so it has to come before the status test below.
    if (outermost)
        status = FinishLimits(state, status);
    if (status != 0) {
        // A finaliser that fails during this collection is reported like any script error.
        // Reported and popped here; the run's own error stays on top for the caller.
        int collected = lua_cpcall(state, ProtectedCollect, _null);
        if (CheckResult(state, collected))
            LogFailure();
    }
    return status;
}

// True means failure: the error is popped and its text kept in mLastError. On success the result
// stays on the stack and mLastError is cleared, so the text must be used before the next check.
bool LuaScriptManager::CheckResult(lua_State* state, int status)
{
    if (status == 0) {
        mLastError.Clear();
        return false;
    }
    if (lua_type(state, -1) == LUA_TSTRING || lua_type(state, -1) == LUA_TNUMBER) {
        size_t length = 0;
        const char* text = lua_tolstring(state, -1, &length);
        mLastError = WideText(text, int(length));
    } else {
        // An error object without text (error({}) or error(nil)) still has to say something.
        mLastError = String(u"(error object is a ") + WideText(lua_typename(state, lua_type(state, -1))) +
                     u" value)";
    }
    if (mErrorCallback != _null)
        mErrorCallback(mLastError.Text());
    lua_pop(state, 1);
    return true;
}

void LuaScriptManager::LogFailure()
{
    WarningLog(u"%ls", mLastError.Text());
}

void LuaScriptManager::ReportError(StringPtr text)
{
    if (mErrorCallback != _null)
        mErrorCallback(text.Text());
}

// The innermost native call may run on a coroutine, whose stack is separate, so its thread is
// preferred to mLuaState. Gives source and line, as in "menu:12", or an empty text when no script
// position is found.
String LuaScriptManager::ScriptPosition()
{
    CallFrame* frame = CurrentFrame();
    lua_State* state = frame != _null && frame->mThread != _null ? frame->mThread : mLuaState;
    lua_Debug debug;
    const char* function = "";
    const char* source = "";
    int line = 0;
    if (state == _null || !RuntimeExtensions::FindScriptPosition(state, debug, function, source, line))
        return String();
    return WideText((std::string(source) + ":" + std::to_string(line)).c_str());
}

void LuaScriptManager::CollectGarbage()
{
    int status = lua_cpcall(mLuaState, ProtectedCollect, _null);
    if (CheckResult(mLuaState, status))
        LogFailure();
}

// Takes the chunk off the stack without running it. luaL_ref gives positive numbers for functions,
// which leaves 0 free to mean failure. The reference belongs to the state that is current now.
int LuaScriptManager::KeepCompiled(int status)
{
    if (CheckResult(mLuaState, status)) {
        LogFailure();
        return 0;
    }
    if (!VEXEL_CHECK(lua_type( mLuaState, -1 ) == LUA_TFUNCTION)) {
        lua_pop(mLuaState, 1);
        return 0;
    }
    return luaL_ref(mLuaState, LUA_REGISTRYINDEX);
}

// luaL_loadstring also uses the code itself as the chunk name, so error messages quote its
// beginning.
int LuaScriptManager::LoadString(StringPtr code)
{
    Utf8Text text(code);
    return KeepCompiled(luaL_loadstring(mLuaState, text.Text()));
}

int LuaScriptManager::LoadBuffer(const ByteBuffer& buffer)
{
    // A NUL-terminated copy: the script text ends at the buffer's first NUL.
    std::string text(reinterpret_cast<const char*>(buffer.Data()), buffer.Size());
    return KeepCompiled(luaL_loadstring(mLuaState, text.c_str()));
}

int LuaScriptManager::LoadFile(StringPtr path)
{
    ByteBuffer buffer;
    if (!ReadScriptFile(path, buffer))
        return 0;
    return LoadBuffer(buffer);
}

// Takes over what Run or a failed compile left on top; both leave an error there for a nonzero
// status, so callers need not tell them apart.
Variable LuaScriptManager::FinishRun(lua_State* state, int status, int resultMode, bool setPending)
{
    Variable result;
    if (CheckResult(state, status)) {
        LogFailure();
        // Only a native call in progress can hand the error on; with none, a stale pending error
        // would fail the next unrelated native call.
        if (setPending && mCallFrames.Length() > 0)
            SetError(mLastError);
        return result;
    }
    if (resultMode == _RESULT_DISCARD) {
        lua_pop(state, 1);
    } else if (resultMode == _RESULT_CONVERT) {
        ReadVariable(state, -1, result);
        lua_pop(state, 1);
    } else {
        // The value stays on the stack, and ReturnSelf later hands it to the script that made the
        // native call, moving it to that call's thread if necessary.
        mResultLeft = true;
    }
    return result;
}

// With setPending false, a failure is logged and reported but not raised again in the script whose
// native call led here; DoBuffer does raise it.
Variable LuaScriptManager::DoString(StringPtr code, StringPtr chunkName, int resultMode)
{
    Utf8Text text(code);
    Utf8Text name(chunkName);
    int status = luaL_loadbuffer(mLuaState, text.Text(), text.Length(), name.Text());
    if (status == 0)
        status = Run(mLuaState, 0);
    return FinishRun(mLuaState, status, resultMode, false);
}

Variable LuaScriptManager::DoBuffer(const ByteBuffer& buffer, int resultMode)
{
    // A shorter buffer cannot hold the signature. On a little-endian machine the bytes 4C 55 43 31
    // read as 0x3143554C, and the copy works at any alignment.
    if (buffer.Size() >= 4) {
        _dword signature = 0;
        std::memcpy(&signature, buffer.Data(), 4);
        // A compiled configuration buffer is never run as script text.
        if (signature == ConfigTree::_SIGNATURE)
            return LoadConfig(buffer);
    }
    // The leading "@" marks the chunk name as a file name, so messages show it as name and line
    // instead of quoting the code.
    String chunk = String(u"@") + buffer.Name();
    Utf8Text name(chunk);
    int status = luaL_loadbuffer(mLuaState, reinterpret_cast<const char*>(buffer.Data()), buffer.Size(), name.Text());
    if (status == 0)
        status = Run(mLuaState, 0);
    return FinishRun(mLuaState, status, resultMode, true);
}

// A missing or empty file gives an empty Variable, with no message and nothing left on the stack
// in any result mode.
Variable LuaScriptManager::DoFile(StringPtr path, int resultMode)
{
    ByteBuffer buffer;
    if (!ReadScriptFile(path, buffer))
        return Variable();
    return DoBuffer(buffer, resultMode);
}

} // namespace Vexel
