// IScriptManager: the engine's script interface. Native code runs scripts, exchanges Variable
// values with them, binds native classes and objects, and profiles calls through it.
//
// The virtual operations keep a fixed order (their slots); add new ones only at the end.
// Texts are UTF-16 unless the parameter is a narrow `const char*` (class and member names).
// A function reference is a registry reference; 0 means none.
#pragma once

#include "common/string.h"
#include "common/types.h"

struct lua_State;
struct lua_Debug;

namespace Vexel {

class ByteBuffer;
class ScriptObject;
class Variable;
template <typename T> class Array;

// The native function behind a method, accessor or global function: opaque to the manager, handed
// back to the thunk by BeginCall.
using NativeHandle = void*;
// A thunk: the lua_CFunction that reads the arguments, calls the native function and returns
// through one of the Return operations.
using ScriptThunk = int (*)(lua_State* state);
// A class constructor: creates the native object (bound by it, or by `new` when it is not).
using ScriptConstructor = ScriptObject* (*)();
using ScriptErrorCallback = void (*)(const char16_t* text);

// What a run does with the chunk's result.
enum ScriptResultMode : int {
    _RESULT_DISCARD = 0,  // pop it; the empty Variable
    _RESULT_CONVERT = 1,  // convert it into the returned Variable
    _RESULT_LEAVE = 2,    // leave it on the stack for the native call in progress to return
};

class IScriptManager {
public:
    virtual ~IScriptManager() = default;
    virtual void SetErrorCallback(ScriptErrorCallback callback) = 0;
    // A new state (existing null) or a state handed in; the result is its index.
    virtual int CreateScriptState(lua_State* existing) = 0;
    virtual bool SwitchScriptState(int index) = 0;
    virtual _dword GetScriptType() const = 0;
    virtual lua_State* GetLuaState() const = 0;
    virtual void OnStartup() = 0;
    virtual void OnShutdown() = 0;
    virtual lua_State* GetNativeState() const = 0;

    // Compile without running; the result is a function reference, 0 on failure.
    virtual int LoadString(StringPtr code) = 0;
    virtual int LoadBuffer(const ByteBuffer& buffer) = 0;
    virtual int LoadFile(StringPtr path) = 0;
    // Compile and run; the empty Variable on failure.
    virtual Variable DoString(StringPtr code, StringPtr chunkName, int resultMode) = 0;
    virtual Variable DoBuffer(const ByteBuffer& buffer, int resultMode) = 0;
    virtual Variable DoFile(StringPtr path, int resultMode) = 0;

    // Raw write of a field of the object's table, or of a global when object is null.
    virtual void SetField(ScriptObject* object, const char* name, const Variable& value) = 0;
    virtual void SetField(ScriptObject* object, StringPtr name, const Variable& value) = 0;
    // Read of a field through the getters, or of a global when object is null.
    virtual Variable GetField(ScriptObject* object, const char* name) = 0;
    virtual Variable GetField(ScriptObject* object, StringPtr name) = 0;

    // Class definition: one class open at a time, between BeginClass and EndClass.
    virtual void BeginClass(const char* className, ScriptConstructor constructor) = 0;
    virtual void EndClass() = 0;
    // With no class open this defines a global function.
    virtual void AddFunction(const char* name, NativeHandle function, ScriptThunk thunk, bool isStatic) = 0;
    virtual void AddProperty(const char* name, NativeHandle getter, ScriptThunk getterThunk,
                             NativeHandle setter, ScriptThunk setterThunk) = 0;
    virtual void AddReadOnlyProperty(const char* name, NativeHandle getter, ScriptThunk getterThunk) = 0;
    virtual void AddConstant(const char* name, const Variable& value, bool isStatic) = 0;
    virtual void NewGlobalObject(const char* globalName, const char* className) = 0;

    // Object lifetime.
    virtual ScriptObject* BindObject(const char* className, ScriptObject* object, bool extensible) = 0;
    virtual void UnbindObject(ScriptObject* object) = 0;
    virtual ScriptObject* AttachObject(ScriptObject* parent, ScriptObject* child) = 0;
    virtual ScriptObject* LockObject(ScriptObject* object) = 0;
    virtual void DetachObject(ScriptObject* parent, ScriptObject* child) = 0;
    virtual void UnlockObject(ScriptObject* object) = 0;
    virtual ScriptObject* HoldObject(ScriptObject* object) = 0;
    virtual void ReleaseObject(ScriptObject* object) = 0;

    // The native call protocol: every thunk starts with BeginCall (given the calling thread, which
    // may be a coroutine) and ends with one Return operation.
    virtual ScriptObject* GetSelf(bool peek) = 0;
    virtual NativeHandle BeginCall(NativeHandle function, lua_State* caller) = 0;
    virtual _dword ReservedQuery(_dword argument) = 0;

    // Functions kept for native code.
    virtual int CreateFunction(NativeHandle function, ScriptThunk thunk) = 0;
    virtual int StoreArgFunction(ScriptObject* object, int key, int argIndex) = 0;
    virtual int RefArgFunction(int argIndex) = 0;
    virtual void ClearObjectFunction(ScriptObject* object, int& key) = 0;
    virtual void ReleaseFunctionRef(int& reference) = 0;
    virtual int MoveFunctionRef(ScriptObject* object, int key, int reference) = 0;

    // Arguments of the native call in progress; index 0 is the first argument after self. A
    // missing argument gives the default (false, 0, the empty text, null, the empty Variable).
    virtual int GetArgCount() = 0;
    virtual bool GetArgBool(int index) = 0;
    virtual char16_t GetArgChar(int index) = 0;
    virtual std::int8_t GetArgInt8(int index) = 0;
    virtual std::int16_t GetArgInt16(int index) = 0;
    virtual std::int32_t GetArgInt32(int index) = 0;
    virtual std::int64_t GetArgInt64(int index) = 0;
    virtual std::uint8_t GetArgUInt8(int index) = 0;
    virtual std::uint16_t GetArgUInt16(int index) = 0;
    virtual std::uint32_t GetArgUInt32(int index) = 0;
    virtual std::uint64_t GetArgUInt64(int index) = 0;
    virtual float GetArgFloat(int index) = 0;
    virtual double GetArgDouble(int index) = 0;
    // Valid until the call returns.
    virtual const char16_t* GetArgString(int index) = 0;
    virtual ScriptObject* GetArgObject(int index) = 0;
    virtual Variable GetArgVariable(int index) = 0;

    // Each ends the call frame, raises a pending error, or pushes the value; the result is the
    // thunk's number of results.
    virtual int ReturnVariable(const Variable& value) = 0;
    virtual int ReturnSelf() = 0;
    virtual int ReturnBool(bool value) = 0;
    virtual int ReturnChar(char16_t value) = 0;
    virtual int ReturnInt8(std::int8_t value) = 0;
    virtual int ReturnInt16(std::int16_t value) = 0;
    virtual int ReturnInt32(std::int32_t value) = 0;
    virtual int ReturnInt64(std::int64_t value) = 0;
    virtual int ReturnUInt8(std::uint8_t value) = 0;
    virtual int ReturnUInt16(std::uint16_t value) = 0;
    virtual int ReturnUInt32(std::uint32_t value) = 0;
    virtual int ReturnUInt64(std::uint64_t value) = 0;
    virtual int ReturnFloat(float value) = 0;
    virtual int ReturnDouble(double value) = 0;
    virtual int ReturnString(StringPtr value) = 0;
    virtual int ReturnObject(ScriptObject* object) = 0;
    // The error raised in the calling script when the current native call returns.
    virtual void SetError(StringPtr text) = 0;

    virtual Variable CallFunction(ScriptObject* object, int function, const Array<Variable>& arguments) = 0;
    virtual Variable CallFunction(ScriptObject* object, int function, const Variable& argument) = 0;
    virtual Variable CallFunction(ScriptObject* object, int function) = 0;

    // Profiler and allocation report.
    virtual void EnableProfiler(bool enable) = 0;
    virtual void DumpProfile() = 0;
    virtual void SetProfileThreshold(int milliseconds) = 0;
    virtual int GetProfileThreshold() const = 0;
    virtual bool IsProfilerEnabled() const = 0;
    virtual void EnterNative(NativeHandle function) = 0;
    virtual void LeaveNative() = 0;
    virtual void TrackAllocations(int threshold) = 0;

    virtual void ReportError(StringPtr text) = 0;
    virtual StringPtr GetLastError() const = 0;
    virtual void CollectGarbage() = 0;

    // Writes a configuration tree as script text ("_G.<name> = {...}"); tree is the handle that
    // loading a compiled configuration buffer stores in the global "<name>_host".
    virtual bool SaveConfig(const void* tree, StringPtr name, StringPtr path) = 0;

    // Where the innermost running script function is, "file:line" (a chunk from text in its short
    // form); empty when no script runs. For messages about the call a native function serves.
    virtual String ScriptPosition() = 0;
};

} // namespace Vexel
