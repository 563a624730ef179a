// Thunks for native functions of the usual shapes, written once for every bound class.
//
// A method is a plain function taking the object first: `int Width(Widget* self)`,
// `void SetWidth(Widget* self, int width)`. BindMethod and friends register it with a thunk that
// follows the native call protocol: BeginCall, GetSelf (a call without a self of the right class
// does nothing and returns nothing), EnterNative, the typed argument getters, one Return
// operation, LeaveNative. A method returning void returns its object. Property accessors are
// called by the object handlers as (object, words) and (object, value, words): the object's words
// block, which a table read in the handler found, gives the accessor its object more cheaply than
// asking the runtime for the table's words, and with every position fixed an accessor opens its
// frame with its self known and reads a number or flag straight from the stack.
#pragma once

#include "common/engine_globals.h"
#include "common/string.h"
#include "common/variable.h"
#include "script/lua_script_manager.h"
#include "script/runtime_extensions.h"
#include "script/script_object.h"

#include <cstdint>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include <luajit-2.1/lua.hpp>

namespace Vexel {

namespace NativeThunk {

// The object as a Class, or null. Most objects are of exactly the class asked for, and comparing
// types is much cheaper than the search of a cast, and the check is inline in every thunk.
template <typename Class>
[[gnu::always_inline]] inline Class* ObjectAs(ScriptObject* object)
{
    if (object != _null && typeid(*object) == typeid(Class))
        return static_cast<Class*>(object);
    return dynamic_cast<Class*>(object);
}

template <typename T>
T ReadArg(LuaScriptManager& manager, int index)
{
    if constexpr (std::is_same_v<T, bool>)
        return manager.GetArgBool(index);
    else if constexpr (std::is_same_v<T, char16_t>)
        return manager.GetArgChar(index);
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return manager.GetArgInt32(index);
    else if constexpr (std::is_same_v<T, std::uint32_t>)
        return manager.GetArgUInt32(index);
    else if constexpr (std::is_same_v<T, std::int64_t>)
        return manager.GetArgInt64(index);
    else if constexpr (std::is_same_v<T, std::uint64_t>)
        return manager.GetArgUInt64(index);
    else if constexpr (std::is_same_v<T, float>)
        return manager.GetArgFloat(index);
    else if constexpr (std::is_same_v<T, double>)
        return manager.GetArgDouble(index);
    else if constexpr (std::is_same_v<T, StringPtr> || std::is_same_v<T, const char16_t*>)
        return manager.GetArgString(index);
    else if constexpr (std::is_same_v<std::decay_t<T>, Variable>)
        return manager.GetArgVariable(index);
    else if constexpr (std::is_pointer_v<T> && std::is_base_of_v<ScriptObject, std::remove_pointer_t<T>>)
        return ObjectAs<std::remove_pointer_t<T>>(manager.GetArgObject(index));
    else
        static_assert(sizeof(T) == 0, "no script argument getter for this type");
}

template <typename R>
int Return(LuaScriptManager& manager, const R& value)
{
    if constexpr (std::is_same_v<R, bool>)
        return manager.ReturnBool(value);
    else if constexpr (std::is_same_v<R, char16_t>)
        return manager.ReturnChar(value);
    else if constexpr (std::is_same_v<R, std::int32_t>)
        return manager.ReturnInt32(value);
    else if constexpr (std::is_same_v<R, std::uint32_t>)
        return manager.ReturnUInt32(value);
    else if constexpr (std::is_same_v<R, std::int64_t>)
        return manager.ReturnInt64(value);
    else if constexpr (std::is_same_v<R, std::uint64_t>)
        return manager.ReturnUInt64(value);
    else if constexpr (std::is_same_v<R, float>)
        return manager.ReturnFloat(value);
    else if constexpr (std::is_same_v<R, double>)
        return manager.ReturnDouble(value);
    else if constexpr (std::is_same_v<R, String> || std::is_same_v<R, StringPtr> || std::is_same_v<R, const char16_t*>)
        return manager.ReturnString(value);
    else if constexpr (std::is_same_v<R, Variable>)
        return manager.ReturnVariable(value);
    else if constexpr (std::is_pointer_v<R> && std::is_base_of_v<ScriptObject, std::remove_pointer_t<R>>)
        return manager.ReturnObject(value);
    else
        static_assert(sizeof(R) == 0, "no script return operation for this type");
}

// Calls the native function with the arguments read by index and returns its result; a void
// function returns its object (or nothing, without one).
template <typename R, typename... Args, typename Call, std::size_t... I>
int Invoke(LuaScriptManager& manager, Call call, std::index_sequence<I...>)
{
    if constexpr (std::is_void_v<R>) {
        call(ReadArg<Args>(manager, int(I))...);
        return manager.ReturnSelf();
    } else {
        return Return<R>(manager, call(ReadArg<Args>(manager, int(I))...));
    }
}

// The positions of the words block in the calls of a getter and of a setter.
constexpr int _GETTER_WORDS = 2;
constexpr int _SETTER_WORDS = 3;

// The native call protocol around body(manager, handle, self). Class is the class whose object
// must be the self (a call without one does nothing and returns nothing), or void for a function.
// An accessor takes its self from the words block at WordsPosition; others from the first argument.
template <typename Class, int WordsPosition = 0, typename Body>
int NativeCall(lua_State* state, Body body)
{
    IScriptManager* current = Globals().mScriptManager;
    if (current == _null)
        return 0;  // a state handed in outlived its manager
    LuaScriptManager& manager = static_cast<LuaScriptManager&>(*current);
    NativeHandle handle = manager.BeginCall(_null, state);
    if (handle == _null) {
        manager.SetError(u"Internal Error : function empty");
        return manager.ReturnSelf();
    }
    Class* self = _null;
    if constexpr (!std::is_void_v<Class>) {
        if constexpr (WordsPosition != 0)
            self = ObjectAs<Class>(manager.GetSelfFromWords(WordsPosition));
        else
            self = ObjectAs<Class>(manager.GetSelf(false));
        if (self == _null)
            return manager.ReturnSelf();
    }
    manager.EnterNative(handle);
    int results = body(manager, handle, self);
    manager.LeaveNative();
    return results;
}

// The protocol above for an accessor called by the object handlers, with its words block at
// WordsPosition. A missing handle or object takes the general path, which reports or ignores it.
template <typename Class, int WordsPosition, typename Body>
[[gnu::always_inline]] inline int AccessorCall(lua_State* state, Body body)
{
    IScriptManager* current = Globals().mScriptManager;
    if (current == _null)
        return 0;
    LuaScriptManager& manager = static_cast<LuaScriptManager&>(*current);
    auto handle = static_cast<NativeHandle>(lua_touserdata(state, lua_upvalueindex(1)));
    Class* self = _null;
    if (handle != _null)
        self = ObjectAs<Class>(static_cast<ScriptObject*>(
            RuntimeExtensions::GetBlockWord(state, WordsPosition, LuaScriptManager::_OBJECT_TAG)));
    if (self == _null)
        return NativeCall<Class, WordsPosition>(state, body);
    manager.BeginAccessorCall(state, self);
    manager.EnterNative(handle);
    int results = body(manager, handle, self);
    manager.LeaveNative();
    return results;
}

// A setter's value (at position 2, its frame having a self): numbers and flags as the typed
// getters convert them, other kinds through those getters.
template <typename V>
V ReadSetterValue(LuaScriptManager& manager, lua_State* state)
{
    if constexpr (std::is_same_v<V, bool>)
        return lua_toboolean(state, 2) != 0;
    else if constexpr (std::is_same_v<V, char16_t> || std::is_same_v<V, std::int32_t> ||
                       std::is_same_v<V, std::uint32_t> || std::is_same_v<V, std::int64_t>)
        return V(LuaScriptManager::NumberToInteger(lua_tonumber(state, 2)));
    else if constexpr (std::is_same_v<V, double> || std::is_same_v<V, float>)
        return V(lua_tonumber(state, 2));
    else
        return ReadArg<V>(manager, 0);
}

// The body of a method's call: the native method on self, with the arguments read by index.
template <typename Class, typename R, typename... Args>
int CallMethod(LuaScriptManager& manager, NativeHandle handle, Class* self)
{
    auto method = reinterpret_cast<R (*)(Class*, Args...)>(handle);
    return Invoke<R, Args...>(manager, [&](auto&&... args) { return method(self, args...); },
                              std::index_sequence_for<Args...>());
}

template <typename Class, typename R, typename... Args>
int MethodThunk(lua_State* state)
{
    return NativeCall<Class>(state, CallMethod<Class, R, Args...>);
}

// A property getter: a method without arguments whose self comes from the words block.
template <typename Class, typename R>
int GetterThunk(lua_State* state)
{
    return AccessorCall<Class, _GETTER_WORDS>(state, CallMethod<Class, R>);
}

// A property setter: like a void method with its self from the words block, but it answers true
// (a non-nil result ends the write), which is cheaper than looking up its object's table.
template <typename Class, typename V>
int SetterThunk(lua_State* state)
{
    return AccessorCall<Class, _SETTER_WORDS>(state, [state](LuaScriptManager& manager, NativeHandle handle, Class* self) {
        reinterpret_cast<void (*)(Class*, V)>(handle)(self, ReadSetterValue<V>(manager, state));
        return manager.ReturnBool(true);
    });
}

template <typename R, typename... Args>
int FunctionThunk(lua_State* state)
{
    return NativeCall<void>(state, [](LuaScriptManager& manager, NativeHandle handle, void*) {
        auto function = reinterpret_cast<R (*)(Args...)>(handle);
        return Invoke<R, Args...>(manager, function, std::index_sequence_for<Args...>());
    });
}

} // namespace NativeThunk

template <typename Class, typename R, typename... Args>
void BindMethod(IScriptManager& manager, const char* name, R (*method)(Class*, Args...))
{
    manager.AddFunction(name, reinterpret_cast<NativeHandle>(method), &NativeThunk::MethodThunk<Class, R, Args...>, false);
}

// A function without self: a static member of the open class, or a global with no class open.
template <typename R, typename... Args>
void BindFunction(IScriptManager& manager, const char* name, R (*function)(Args...))
{
    manager.AddFunction(name, reinterpret_cast<NativeHandle>(function), &NativeThunk::FunctionThunk<R, Args...>, true);
}

template <typename Class, typename R, typename V>
void BindProperty(IScriptManager& manager, const char* name, R (*getter)(Class*), void (*setter)(Class*, V))
{
    manager.AddProperty(name, reinterpret_cast<NativeHandle>(getter), &NativeThunk::GetterThunk<Class, R>,
                        reinterpret_cast<NativeHandle>(setter), &NativeThunk::SetterThunk<Class, V>);
}

template <typename Class, typename R>
void BindReadOnlyProperty(IScriptManager& manager, const char* name, R (*getter)(Class*))
{
    manager.AddReadOnlyProperty(name, reinterpret_cast<NativeHandle>(getter), &NativeThunk::GetterThunk<Class, R>);
}

} // namespace Vexel
