// LuaScriptManager: the native call protocol - call frames, arguments, results, pending errors -
// and functions kept for native code.
#include "script/lua_script_manager.h"

#include "common/memory.h"
#include "common/variable.h"
#include "script/script_object.h"
#include "script/script_text.h"

#include <luajit-2.1/lua.hpp>

namespace Vexel {

// Self is left out only once GetSelf(false) has recorded it in the frame. For obj:f(1, 2) the
// stack holds three values: the count is 2 after that call and 3 before it, and ArgPosition shifts
// in the same way. Take self before reading arguments.
int LuaScriptManager::GetArgCount()
{
    CallFrame* frame = CurrentFrame();
    if (frame == _null)
        return 0;
    return lua_gettop(frame->mThread) - (frame->mSelf != _null ? 1 : 0);
}

std::int64_t LuaScriptManager::GetArgInt64(int index)
{
    return ArgInteger(index);
}

std::uint64_t LuaScriptManager::GetArgUInt64(int index)
{
    int position = ArgPosition(index);
    if (position == 0)
        return 0;
    double number = lua_tonumber(CurrentFrame()->mThread, position);
    // The literal rounds to 2^64 as a double, the first value that no longer fits.
    if (number >= 18446744073709551615.0)
        return UINT64_MAX;
    // Negative numbers go through the signed conversion and wrap, so -1 becomes
    // 18446744073709551615; converting them directly would be undefined. NaN fails the comparison
    // too and becomes 0.
    return number >= 0 ? std::uint64_t(number) : std::uint64_t(NumberToInteger(number));
}

double LuaScriptManager::GetArgDouble(int index)
{
    int position = ArgPosition(index);
    return position != 0 ? lua_tonumber(CurrentFrame()->mThread, position) : 0.0;
}

char16_t* LuaScriptManager::LendTextBuffer()
{
    if (mTextsLent == mTextBuffers.Length())
        mTextBuffers.Append(static_cast<char16_t*>(Allocate(_TEXT_BUFFER * sizeof(char16_t))));
    return mTextBuffers[mTextsLent++];
}

const char16_t* LuaScriptManager::GetArgString(int index)
{
    int position = ArgPosition(index);
    if (position == 0)
        return EmptyText();
    // Lent first: a __tostring that the conversion runs may make native calls of its own, or fail
    // and unwind past us; the frame's end gives the buffer back either way.
    char16_t* buffer = LendTextBuffer();
    char16_t* allocated = _null;
    const char16_t* text = ValueText(CurrentFrame()->mThread, position, buffer, &allocated);
    if (allocated != _null)
        mTemporaryTexts.Append(TemporaryText{allocated, mCallFrames.Length()});
    return text;
}

ScriptObject* LuaScriptManager::GetArgObject(int index)
{
    int position = ArgPosition(index);
    return position != 0 ? ObjectAt(CurrentFrame()->mThread, position) : _null;
}

Variable LuaScriptManager::GetArgVariable(int index)
{
    Variable value;
    int position = ArgPosition(index);
    if (position != 0)
        ReadVariable(CurrentFrame()->mThread, position, value);
    return value;
}

void LuaScriptManager::ReleaseFrameTexts(_dword depth)
{
    while (mTemporaryTexts.Length() > 0 && mTemporaryTexts.Last().mDepth >= depth) {
        Free(mTemporaryTexts.Last().mText);
        mTemporaryTexts.RemoveAt(mTemporaryTexts.Length() - 1);
    }
}

// Goes through EndFrame so that each abandoned frame also gives back its texts and resets the call
// state of its self.
void LuaScriptManager::TrimFrames(_dword depth)
{
    while (mCallFrames.Length() > depth)
        EndFrame();
}

// Does not return: lua_error leaves the function, and the int only lets callers write it as a
// return. The frame must already have been ended.
int LuaScriptManager::RaisePending(const CallFrame& frame)
{
    // The error unwinds past the thunk's LeaveNative: close the call's profile record here.
    if (frame.mProfiled && mProfiling)
        LeaveRecord(true);
    {
        // The inner block destroys the converted text before lua_error, which may skip
        // destructors.
        Utf8Text text(mPendingError);
        lua_pushlstring(frame.mThread, text.Text(), text.Length());
    }
    // Left in place, the text would also fail the next native call that returns.
    mPendingError.Clear();
    return lua_error(frame.mThread);
}

int LuaScriptManager::ReturnVariable(const Variable& value)
{
    // Ending the frame comes before the error test, so both ways out leave mCallFrames balanced.
    // The copy keeps thread and self usable afterwards.
    CallFrame frame = EndFrame();
    if (!mPendingError.IsEmpty())
        return RaisePending(frame);
    lua_State* thread = frame.mThread;
    ScriptObject* self = frame.mSelf;
    PushVariable(thread, value, self);
    return 1;
}

int LuaScriptManager::ReturnString(StringPtr value)
{
    CallFrame frame = EndFrame();
    if (!mPendingError.IsEmpty())
        return RaisePending(frame);
    lua_State* thread = frame.mThread;
    // Allocated on first use and shared by later calls. A text that does not fit, such as 400
    // characters of three UTF-8 bytes each (1200 bytes), is converted again in full below.
    if (mNarrowScratch == _null)
        mNarrowScratch = static_cast<char*>(Allocate(_TEXT_BUFFER));
    _dword length = 0;
    bool truncated = false;
    StringEncoding::UnicodeToUTF8(mNarrowScratch, _TEXT_BUFFER, value.Text(), -1, &length, &truncated);
    if (!truncated) {
        lua_pushlstring(thread, mNarrowScratch, length);
        return 1;
    }
    Utf8Text text(value);
    lua_pushlstring(thread, text.Text(), text.Length());
    return 1;
}

int LuaScriptManager::ReturnObject(ScriptObject* object)
{
    CallFrame frame = EndFrame();
    if (!mPendingError.IsEmpty())
        return RaisePending(frame);
    lua_State* thread = frame.mThread;
    // The table is on the stack before its anchor goes, so it stays reachable throughout. An
    // object not bound in the current state reaches the script as nil.
    if (PushBoundTable(thread, object))
        ReleaseAnchor(object);
    else
        lua_pushnil(thread);
    return 1;
}

int LuaScriptManager::CreateFunction(NativeHandle function, ScriptThunk thunk)
{
    AddNativeRecord(function, "", _null);
    // The function travels as the closure's first upvalue, where BeginCall finds it when it is
    // given a null function.
    lua_pushlightuserdata(mLuaState, function);
    lua_pushcclosure(mLuaState, thunk, 1);
    return luaL_ref(mLuaState, LUA_REGISTRYINDEX);
}

int LuaScriptManager::StoreArgFunction(ScriptObject* object, int key, int argIndex)
{
    int position = ArgPosition(argIndex);
    if (position == 0)
        return 0;
    lua_State* thread = CurrentFrame()->mThread;
    // The function test comes first because PushBoundTable leaves a table behind when it succeeds;
    // either way, this early return has pushed nothing.
    if (!lua_isfunction(thread, position) || !PushBoundTable(thread, object))
        return 0;
    lua_pushvalue(thread, position);
    // A raw store bypasses the class's write handler. The key must not be 0, which callers read as
    // failure.
    lua_rawseti(thread, -2, key);
    lua_pop(thread, 1);
    return key;
}

// The registry reference keeps the function alive until ReleaseFunctionRef or MoveFunctionRef
// gives it up.
int LuaScriptManager::RefArgFunction(int argIndex)
{
    int position = ArgPosition(argIndex);
    if (position == 0)
        return 0;
    lua_State* thread = CurrentFrame()->mThread;
    if (!lua_isfunction(thread, position))
        return 0;
    lua_pushvalue(thread, position);
    return luaL_ref(thread, LUA_REGISTRYINDEX);
}

void LuaScriptManager::ClearObjectFunction(ScriptObject* object, int& key)
{
    if (key != 0 && PushBoundTable(mLuaState, object)) {
        lua_pushnil(mLuaState);
        lua_rawseti(mLuaState, -2, key);
        lua_pop(mLuaState, 1);
    }
    // Cleared even if the object is no longer bound, since its table can no longer be reached
    // through it.
    key = 0;
}

// The state that made the reference must be current. Setting it to 0 makes a second release do
// nothing.
void LuaScriptManager::ReleaseFunctionRef(int& reference)
{
    if (reference > 0)
        luaL_unref(mLuaState, LUA_REGISTRYINDEX, reference);
    reference = 0;
}

// The function is stored in the object's table before its registry reference goes, so it is never
// without an owner. The reference is used up even when 0 comes back, and the caller's own copy is
// not reset.
int LuaScriptManager::MoveFunctionRef(ScriptObject* object, int key, int reference)
{
    int stored = 0;
    if (reference > 0 && PushBoundTable(mLuaState, object)) {
        lua_rawgeti(mLuaState, LUA_REGISTRYINDEX, reference);
        lua_rawseti(mLuaState, -2, key);
        lua_pop(mLuaState, 1);
        stored = key;
    }
    ReleaseFunctionRef(reference);
    return stored;
}

} // namespace Vexel
