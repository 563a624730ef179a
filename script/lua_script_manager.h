// LuaScriptManager: the IScriptManager on LuaJIT (Lua 5.1 interface, the JIT compiler off).
//
// One manager per process, stored in EngineGlobals while it lives. Its code is split by concern:
// lua_script_manager.cpp (states, compiling, running, errors), value_conversion.cpp (Variable <->
// script values, fields, calls), class_binding.cpp (classes and their handlers), object_binding.cpp
// (object lifetime), native_call.cpp (the native call protocol), script_profiler.cpp (profiler and
// allocation report), script_limits.cpp (time, memory and nesting bounds), config_box.cpp (compiled configuration buffers). runtime_extensions.h emulates the runtime additions on the stock runtime.
#pragma once

#include "common/array.h"
#include "common/hash.h"
#include "common/stack.h"
#include "common/string.h"
#include "script/runtime_extensions.h"
#include "script/script_limits.h"
#include "script/script_manager.h"
#include "script/script_object.h"
#include "script/script_profiler.h"

#include <luajit-2.1/lua.hpp>

#include <chrono>

namespace Vexel {

class ConfigTree;

class LuaScriptManager final : public IScriptManager {
public:
    // Texts handed out during native calls use pooled buffers of this many UTF-16 units; UTF-8
    // names are converted into stack buffers of this many bytes.
    static constexpr _dword _TEXT_BUFFER = 1024;
    // The first user word of a bound object's table: the bytes "S", "P", "T", 0.
    static constexpr _dword _OBJECT_TAG = 0x00545053;

    LuaScriptManager();
    ~LuaScriptManager() override;
    LuaScriptManager(const LuaScriptManager&) = delete;
    LuaScriptManager& operator=(const LuaScriptManager&) = delete;

    void SetErrorCallback(ScriptErrorCallback callback) override { mErrorCallback = callback; }
    int CreateScriptState(lua_State* existing) override;
    bool SwitchScriptState(int index) override;
    _dword GetScriptType() const override { return 2; }
    lua_State* GetLuaState() const override { return mLuaState; }
    void OnStartup() override {}
    void OnShutdown() override {}
    lua_State* GetNativeState() const override { return mLuaState; }

    int LoadString(StringPtr code) override;
    int LoadBuffer(const ByteBuffer& buffer) override;
    int LoadFile(StringPtr path) override;
    Variable DoString(StringPtr code, StringPtr chunkName, int resultMode) override;
    Variable DoBuffer(const ByteBuffer& buffer, int resultMode) override;
    Variable DoFile(StringPtr path, int resultMode) override;

    void SetField(ScriptObject* object, const char* name, const Variable& value) override;
    void SetField(ScriptObject* object, StringPtr name, const Variable& value) override;
    Variable GetField(ScriptObject* object, const char* name) override;
    Variable GetField(ScriptObject* object, StringPtr name) override;

    void BeginClass(const char* className, ScriptConstructor constructor) override;
    void EndClass() override;
    void AddFunction(const char* name, NativeHandle function, ScriptThunk thunk, bool isStatic) override;
    void AddProperty(const char* name, NativeHandle getter, ScriptThunk getterThunk, NativeHandle setter,
                     ScriptThunk setterThunk) override;
    void AddReadOnlyProperty(const char* name, NativeHandle getter, ScriptThunk getterThunk) override;
    void AddConstant(const char* name, const Variable& value, bool isStatic) override;
    void NewGlobalObject(const char* globalName, const char* className) override;

    ScriptObject* BindObject(const char* className, ScriptObject* object, bool extensible) override;
    void UnbindObject(ScriptObject* object) override;
    ScriptObject* AttachObject(ScriptObject* parent, ScriptObject* child) override;
    ScriptObject* LockObject(ScriptObject* object) override;
    void DetachObject(ScriptObject* parent, ScriptObject* child) override;
    void UnlockObject(ScriptObject* object) override;
    ScriptObject* HoldObject(ScriptObject* object) override;
    void ReleaseObject(ScriptObject* object) override;

    ScriptObject* GetSelf(bool peek) override;
    // GetSelf for an accessor, whose caller passed its object's words block at position.
    ScriptObject* GetSelfFromWords(int position);
    // BeginCall and GetSelf at once, for an accessor that found its self (not null) itself.
    void BeginAccessorCall(lua_State* caller, ScriptObject* self);
    NativeHandle BeginCall(NativeHandle function, lua_State* caller) override;
    _dword ReservedQuery(_dword) override { return 0; }

    int CreateFunction(NativeHandle function, ScriptThunk thunk) override;
    int StoreArgFunction(ScriptObject* object, int key, int argIndex) override;
    int RefArgFunction(int argIndex) override;
    void ClearObjectFunction(ScriptObject* object, int& key) override;
    void ReleaseFunctionRef(int& reference) override;
    int MoveFunctionRef(ScriptObject* object, int key, int reference) override;

    int GetArgCount() override;
    bool GetArgBool(int index) override;
    char16_t GetArgChar(int index) override { return char16_t(ArgInteger(index)); }
    std::int8_t GetArgInt8(int index) override { return std::int8_t(ArgInteger(index)); }
    std::int16_t GetArgInt16(int index) override { return std::int16_t(ArgInteger(index)); }
    std::int32_t GetArgInt32(int index) override { return std::int32_t(ArgInteger(index)); }
    std::int64_t GetArgInt64(int index) override;
    std::uint8_t GetArgUInt8(int index) override { return std::uint8_t(ArgInteger(index)); }
    std::uint16_t GetArgUInt16(int index) override { return std::uint16_t(ArgInteger(index)); }
    std::uint32_t GetArgUInt32(int index) override { return std::uint32_t(ArgInteger(index)); }
    std::uint64_t GetArgUInt64(int index) override;
    float GetArgFloat(int index) override { return float(GetArgDouble(index)); }
    double GetArgDouble(int index) override;
    const char16_t* GetArgString(int index) override;
    ScriptObject* GetArgObject(int index) override;
    Variable GetArgVariable(int index) override;

    int ReturnVariable(const Variable& value) override;
    int ReturnSelf() override;
    int ReturnBool(bool value) override;
    // Integers keep their value (numbers are exact up to 2^53); nothing is cut to 32 bits.
    int ReturnChar(char16_t value) override { return ReturnInteger(value); }
    int ReturnInt8(std::int8_t value) override { return ReturnInteger(value); }
    int ReturnInt16(std::int16_t value) override { return ReturnInteger(value); }
    int ReturnInt32(std::int32_t value) override { return ReturnInteger(value); }
    int ReturnInt64(std::int64_t value) override { return ReturnDouble(double(value)); }
    int ReturnUInt8(std::uint8_t value) override { return ReturnInteger(value); }
    int ReturnUInt16(std::uint16_t value) override { return ReturnInteger(value); }
    int ReturnUInt32(std::uint32_t value) override { return ReturnInteger(value); }
    int ReturnUInt64(std::uint64_t value) override { return ReturnDouble(double(value)); }
    int ReturnFloat(float value) override { return ReturnDouble(value); }
    int ReturnDouble(double value) override;
    int ReturnString(StringPtr value) override;
    int ReturnObject(ScriptObject* object) override;
    void SetError(StringPtr text) override { mPendingError = text; }

    Variable CallFunction(ScriptObject* object, int function, const Array<Variable>& arguments) override;
    Variable CallFunction(ScriptObject* object, int function, const Variable& argument) override;
    Variable CallFunction(ScriptObject* object, int function) override;

    void EnableProfiler(bool enable) override;
    void DumpProfile() override;
    void SetProfileThreshold(int milliseconds) override { mProfileThreshold = milliseconds; }
    int GetProfileThreshold() const override { return mProfileThreshold; }
    bool IsProfilerEnabled() const override { return mProfiling; }
    void EnterNative(NativeHandle function) override
    {
        if (mProfiling)
            EnterProfiledNative(function);
    }
    void LeaveNative() override
    {
        if (mProfiling)
            LeaveRecord(true);
    }
    void TrackAllocations(int threshold) override;

    void ReportError(StringPtr text) override;
    StringPtr GetLastError() const override { return mLastError; }
    void CollectGarbage() override;
    bool SaveConfig(const void* tree, StringPtr name, StringPtr path) override;
    String ScriptPosition() override;

    // Bounds for every run from now on; a bound hit fails the outermost run in progress with a
    // script error naming the bound and the script position.
    void SetLimits(const ScriptLimits& limits);
    const ScriptLimits& GetLimits() const { return mLimits; }

    // Value conversion at the script border (also used by the binding code).
    void PushVariable(lua_State* state, const Variable& value, ScriptObject* context);
    // value carries a type code when the caller asks for a specific kind.
    void ReadVariable(lua_State* state, int index, Variable& value);
    // The text of a script value; the result points into buffer (of _TEXT_BUFFER units) or, for a
    // longer text, into *allocated, which the caller frees with Free.
    const char16_t* ValueText(lua_State* state, int index, char16_t* buffer, char16_t** allocated);
    // Pushes the object's table and returns true; pushes nothing and returns false when the object
    // is not bound in the current state.
    bool PushBoundTable(lua_State* state, ScriptObject* object);
    // Hands the object to the collector: it stops being anchored (first time it reaches a script).
    void ReleaseAnchor(ScriptObject* object);
    // Registers the global functions print and _info (no class may be open).
    void RegisterPrintFunctions();
    // The configuration tree whose handle this is, else null.
    ConfigTree* FindConfigTree(const void* handle) const;
    // The native object of a bound table at index, else null.
    static ScriptObject* ObjectAt(lua_State* state, int index);
    // A script number as an integer: toward zero, saturated, NaN as 0.
    static std::int64_t NumberToInteger(double number);

private:
    struct StateEntry {
        lua_State* mState = _null;
        int mObjectRegistry = 0;
        int mAnchors = 0;
        int mClassMeta = 0;
        bool mOwnsState = false;
    };
    struct CallFrame {
        ScriptObject* mSelf = _null;
        lua_State* mThread = _null;
        bool mProfiled = false;  // EnterNative opened a profile record for this call
        _dword mTextBase = 0;    // text buffers lent when the call began
    };
    // A text too long for a buffer, freed when the call at mDepth ends.
    struct TemporaryText {
        char16_t* mText = _null;
        _dword mDepth = 0;
    };

    // Running and errors.
    int Run(lua_State* state, int argumentCount);
    bool CheckResult(lua_State* state, int status);
    void LogFailure();
    Variable FinishRun(lua_State* state, int status, int resultMode, bool setPending);
    // Runs the function below its arguments and converts its result; a failure is reported and
    // gives the empty Variable.
    Variable CallAndRead(lua_State* state, int argumentCount);
    // A compiled chunk (status 0) into the registry; 0 after logging a failure.
    int KeepCompiled(int status);
    static int TracebackHandler(lua_State* state);
    static int ProtectedCollect(lua_State* state);
    void CloseState(StateEntry& entry);

    // Compiled configuration buffers.
    Variable LoadConfig(const ByteBuffer& buffer);
    static void InstallConfigLibrary(lua_State* state);

    // Native calls.
    // Pushes a new call frame, without a self, for a call running on thread.
    CallFrame& PushFrame(lua_State* thread);
    CallFrame* CurrentFrame();
    // The frame's call runs on self (when not null) from now on.
    void EnterSelf(CallFrame& frame, ScriptObject* self);
    int ArgPosition(int index);
    std::int64_t ArgInteger(int index);
    int ReturnInteger(std::int64_t value);
    // Ends the current frame (its text buffers are given back) and returns it. Inline in every
    // return operation: the compiler's own choice left a call in each thunk.
    [[gnu::always_inline]] CallFrame EndFrame();
    void ReleaseFrameTexts(_dword depth);
    // Ends every frame above depth (frames that a script error unwound).
    void TrimFrames(_dword depth);
    int RaisePending(const CallFrame& frame);
    // A text buffer for the current call, given back when the call ends.
    char16_t* LendTextBuffer();

    // Object binding.
    StateEntry* EntryOf(lua_State* state);
    // Pushes the current state's registry entry for pointer (a table or nil); true for a table.
    bool LookUpObject(lua_State* state, void* pointer);
    static int ReleaseHook(lua_State* state, void* native, bool closing);

    // Class binding.
    void PushAccessorName(const char* name);
    void AddNativeRecord(NativeHandle function, const char* name, const char* suffix);
    static int ConstructorThunk(lua_State* state);
    // Pushes the metatable for an object of the class whose instance metatable is at meta.
    static void PushObjectMeta(lua_State* state, int meta, bool extensible);
    // Prepares a state for the object handlers of its classes.
    static void InstallHandlerMaker(lua_State* state);
    static int ObjectReadRest(lua_State* state);
    static int ObjectWriteRest(lua_State* state);
    static int ObjectTextHandler(lua_State* state);
    static int ClassReadHandler(lua_State* state);
    static int ClassWriteHandler(lua_State* state);
    static int PrintFunction(lua_State* state);

    // Bounds.
    void InstallNestingGuards(lua_State* state);
    static int NestedCall(lua_State* state);
    static int WrapCoroutine(lua_State* state);
    static void MemoryRefused(void* context, _dword size, const char* function, const char* source, int line);
    // The hook of the profiler and of the time bound.
    void UpdateHook();
    static void Hook(lua_State* state, lua_Debug* debug);
    void CheckTime(lua_State* state);
    String NestingLimitText() const;
    // Keeps the first bound hit of the run, with the script position, and pushes its text.
    void PushLimitHit(lua_State* state, const String& limit);
    void StartLimits();
    // The outermost run's status: a run that hit a bound fails with the bound's text on top.
    int FinishLimits(lua_State* state, int status);

    // Profiler.
    static void ProfileHook(lua_State* state, lua_Debug* debug);
    void EnterRecord(ProfileRecord* record);
    void EnterProfiledNative(NativeHandle function);
    void LeaveRecord(bool native);
    void FinishRecord(ProfileRecord* record);
    void CloseProfileFrames();
    static void AllocationHook(void* context, _dword size, const char* function, const char* source, int line);

    ScriptErrorCallback mErrorCallback = _null;
    Array<ConfigTree*> mConfigTrees;
    Array<StateEntry> mStates;
    lua_State* mLuaState = _null;
    bool mProfiling = false;
    int mProfileThreshold = -1;
    Hash<_qword, ProfileRecord> mProfileRecords{397};
    Stack<ProfileRecord*> mProfStack;
    int mAllocationThreshold = -1;
    Hash<String, AllocationRecord> mAllocationRecords{397};
    Stack<CallFrame> mCallFrames;
    Array<TemporaryText> mTemporaryTexts;
    // Buffers of _TEXT_BUFFER units; the first mTextsLent are held by calls in progress, in their
    // order, so a call's end gives back all of its own at once.
    Array<char16_t*> mTextBuffers;
    _dword mTextsLent = 0;
    char* mNarrowScratch = _null;
    const char* mClassName = _null;
    int mObjectRegistry = 0;
    int mAnchors = 0;
    int mClassMeta = 0;
    bool mResultLeft = false;
    String mLastError;
    String mPendingError;
    ScriptLimits mLimits;
    int mNesting = 0;  // runs, coroutines and replacements in progress inside one another
    bool mTiming = false;
    bool mTimedOut = false;
    std::chrono::steady_clock::time_point mDeadline;
    String mLimitHit;  // the first bound hit in the current outermost run
};

// The common path of the native call protocol is inline: every bound call from a script runs it
// (the compiler's own choice left the return operations of numbers and flags out of line).

inline LuaScriptManager::CallFrame& LuaScriptManager::PushFrame(lua_State* thread)
{
    CallFrame frame;
    frame.mThread = thread;
    frame.mTextBase = mTextsLent;
    mCallFrames.Push(frame);
    return mCallFrames.Top();
}

inline NativeHandle LuaScriptManager::BeginCall(NativeHandle function, lua_State* caller)
{
    lua_State* thread = PushFrame(caller != _null ? caller : mLuaState).mThread;
    if (function != _null)
        return function;
    return lua_touserdata(thread, lua_upvalueindex(1));
}

inline void LuaScriptManager::BeginAccessorCall(lua_State* caller, ScriptObject* self)
{
    EnterSelf(PushFrame(caller), self);
}

inline LuaScriptManager::CallFrame* LuaScriptManager::CurrentFrame()
{
    return mCallFrames.Length() > 0 ? &mCallFrames.Top() : _null;
}

inline ScriptObject* LuaScriptManager::GetSelf(bool peek)
{
    CallFrame* frame = CurrentFrame();
    if (frame == _null)
        return _null;
    ScriptObject* self = ObjectAt(frame->mThread, 1);
    if (!peek)
        EnterSelf(*frame, self);
    return self;
}

inline ScriptObject* LuaScriptManager::GetSelfFromWords(int position)
{
    CallFrame* frame = CurrentFrame();
    if (frame == _null)
        return _null;
    auto* self = static_cast<ScriptObject*>(RuntimeExtensions::GetBlockWord(frame->mThread, position, _OBJECT_TAG));
    EnterSelf(*frame, self);
    return self;
}

inline void LuaScriptManager::EnterSelf(CallFrame& frame, ScriptObject* self)
{
    if (self != _null) {
        frame.mSelf = self;
        self->mCallState = 2;
    }
}

inline std::int64_t LuaScriptManager::NumberToInteger(double number)
{
    if (number != number)
        return 0;  // NaN
    if (number >= 9223372036854775807.0)
        return INT64_MAX;
    if (number <= -9223372036854775808.0)
        return INT64_MIN;
    return std::int64_t(number);
}

inline int LuaScriptManager::ArgPosition(int index)
{
    CallFrame* frame = CurrentFrame();
    if (frame == _null || index < 0)
        return 0;
    int position = index + (frame->mSelf != _null ? 2 : 1);
    return position <= lua_gettop(frame->mThread) ? position : 0;
}

inline bool LuaScriptManager::GetArgBool(int index)
{
    int position = ArgPosition(index);
    return position != 0 && lua_toboolean(CurrentFrame()->mThread, position) != 0;
}

inline std::int64_t LuaScriptManager::ArgInteger(int index)
{
    int position = ArgPosition(index);
    return position != 0 ? NumberToInteger(lua_tonumber(CurrentFrame()->mThread, position)) : 0;
}

inline LuaScriptManager::CallFrame LuaScriptManager::EndFrame()
{
    CallFrame* current = CurrentFrame();
    if (current == _null) {
        CallFrame none;
        none.mThread = mLuaState;
        return none;
    }
    _dword depth = mCallFrames.Length();
    if (mTemporaryTexts.Length() > 0 && mTemporaryTexts.Last().mDepth >= depth)
        ReleaseFrameTexts(depth);
    CallFrame frame = *current;
    mTextsLent = frame.mTextBase;
    mCallFrames.Pop();
    if (frame.mSelf != _null)
        frame.mSelf->mCallState = 0;
    return frame;
}

inline int LuaScriptManager::ReturnSelf()
{
    CallFrame frame = EndFrame();
    if (!mPendingError.IsEmpty())
        return RaisePending(frame);
    lua_State* thread = frame.mThread;
    ScriptObject* self = frame.mSelf;
    // The self came from the call's first argument, which is still there.
    if (self != _null) {
        lua_pushvalue(thread, 1);
        return 1;
    }
    if (mResultLeft) {
        mResultLeft = false;
        if (thread != mLuaState)
            lua_xmove(mLuaState, thread, 1);
        return 1;
    }
    return 0;
}

[[gnu::always_inline]] inline int LuaScriptManager::ReturnBool(bool value)
{
    CallFrame frame = EndFrame();
    if (!mPendingError.IsEmpty())
        return RaisePending(frame);
    lua_pushboolean(frame.mThread, value);
    return 1;
}

[[gnu::always_inline]] inline int LuaScriptManager::ReturnInteger(std::int64_t value)
{
    CallFrame frame = EndFrame();
    if (!mPendingError.IsEmpty())
        return RaisePending(frame);
    lua_pushinteger(frame.mThread, lua_Integer(value));
    return 1;
}

[[gnu::always_inline]] inline int LuaScriptManager::ReturnDouble(double value)
{
    CallFrame frame = EndFrame();
    if (!mPendingError.IsEmpty())
        return RaisePending(frame);
    lua_pushnumber(frame.mThread, value);
    return 1;
}

} // namespace Vexel
