// The one table of the launcher's script API: every class, property and method is registered
// through a registrar, which binds it into a script manager and lists it (name, kind, the script
// types of its arguments) for the reference and its test, so the two cannot drift apart.
#pragma once

#include "common/string.h"
#include "script/native_thunk.h"

#include <cstdint>
#include <type_traits>
#include <vector>

namespace Vexel {

class VexelLauncherButton;

struct ScriptApiMember {
    enum Kind { _METHOD, _PROPERTY, _READ_ONLY, _WRITE_ONLY };
    const char* mClass = "";
    const char* mName = "";
    Kind mKind = _METHOD;
    std::vector<const char*> mArguments;  // script types of a method's arguments; a property's value type
    const char* mResult = "";             // a method's result type; "" when it returns the object itself
};

// A native parameter or result as scripts see it.
template <typename T>
constexpr const char* ScriptTypeName()
{
    if constexpr (std::is_same_v<T, bool>)
        return "boolean";
    else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::uint32_t>)
        return "integer";
    else if constexpr (std::is_same_v<T, double>)
        return "number";
    else if constexpr (std::is_same_v<T, StringPtr> || std::is_same_v<T, String>)
        return "text";
    else if constexpr (std::is_same_v<T, VexelLauncherButton*>)
        return "_LauncherButton";
    else if constexpr (std::is_void_v<T>)
        return "";
    else
        static_assert(sizeof(T) == 0, "a parameter type the reference cannot name");
}

class ScriptApiRegistrar {
public:
    // Binds into manager when it is given, lists into members when they are given.
    ScriptApiRegistrar(IScriptManager* manager, std::vector<ScriptApiMember>* members)
        : mManager(manager), mMembers(members)
    {
    }

    IScriptManager* Manager() const { return mManager; }

    void BeginClass(const char* className, ScriptConstructor constructor)
    {
        mClass = className;
        if (mManager != _null)
            mManager->BeginClass(className, constructor);
    }
    void EndClass()
    {
        if (mManager != _null)
            mManager->EndClass();
    }

    template <typename Class, typename R, typename... Args>
    void Method(const char* name, R (*method)(Class*, Args...))
    {
        if (mManager != _null)
            BindMethod(*mManager, name, method);
        List(name, ScriptApiMember::_METHOD, {ScriptTypeName<Args>()...}, ScriptTypeName<R>());
    }
    template <typename Class, typename R, typename V>
    void Property(const char* name, R (*getter)(Class*), void (*setter)(Class*, V))
    {
        if (mManager != _null)
            BindProperty(*mManager, name, getter, setter);
        List(name, ScriptApiMember::_PROPERTY, {ScriptTypeName<R>()}, "");
    }
    template <typename Class, typename R>
    void ReadOnlyProperty(const char* name, R (*getter)(Class*))
    {
        if (mManager != _null)
            BindReadOnlyProperty(*mManager, name, getter);
        List(name, ScriptApiMember::_READ_ONLY, {ScriptTypeName<R>()}, "");
    }
    // A member the caller binds itself (through Manager()); listed with the type of its value.
    void List(const char* name, ScriptApiMember::Kind kind, std::vector<const char*> arguments, const char* result)
    {
        if (mMembers != _null)
            mMembers->push_back(ScriptApiMember{mClass, name, kind, std::move(arguments), result});
    }

private:
    IScriptManager* mManager;
    std::vector<ScriptApiMember>* mMembers;
    const char* mClass = "";
};

} // namespace Vexel
