// LuaScriptManager: Variable <-> script values, value texts, fields, calls, print.
#include "script/lua_script_manager.h"

#include "common/engine_globals.h"
#include "common/log.h"
#include "common/memory.h"
#include "common/string_formatter.h"
#include "common/variable.h"
#include "script/runtime_extensions.h"
#include "script/script_object.h"
#include "script/script_text.h"

#include <luajit-2.1/lua.hpp>

#include <algorithm>
#include <cstring>
#include <vector>

namespace Vexel {

namespace {

// Limits of one read, so that script-built tables cannot exhaust the native stack or memory: a
// table nested deeper than this, or met again inside itself, is read as empty, and so is every value
// past the total (a few lines of script make a table whose paths number 2^64).
constexpr std::size_t _MAX_TABLE_DEPTH = 64;
constexpr std::size_t _MAX_VALUES = 65536;

// State of one whole read, handed by reference through the recursion. The path shrinks again when
// a table is done, while the value count keeps growing across all branches.
struct ReadLimits {
    std::vector<const void*> mPath;  // the tables being read, outermost first
    std::size_t mValues = 0;
};

bool IsIntegerKind(_dword kind)
{
    // Relies on the integer kinds standing next to each other between these two; a kind added in
    // that range is treated as an integer everywhere in this file.
    return kind >= Variable::_TYPE_CHAR && kind <= Variable::_TYPE_UINT64;
}

// Keeps the name across SetType, which clears the variable first.
void Retype(Variable& value, _dword type)
{
    String name = value.Name();
    value.SetType(name, type);
}

void ReadTable(LuaScriptManager& manager, lua_State* state, int index, Variable& value, ReadLimits& limits);
void ReadEntries(LuaScriptManager& manager, lua_State* state, int index, Variable& value, ReadLimits& limits);

// Fills the variable by the script value's own type and leaves the stack as it found it, which the
// lua_next loop in ReadEntries depends on.
void ReadValue(LuaScriptManager& manager, lua_State* state, int index, Variable& value, ReadLimits& limits)
{
    // A relative index would point elsewhere after the next push, so it is made absolute: with 5
    // values on the stack, -1 becomes 5. Pseudo-indices such as the registry are kept.
    index = (index < 0 && index > LUA_REGISTRYINDEX) ? lua_gettop(state) + index + 1 : index;
    // Counted before the test, so value number 65536 is still read and the next one is the first
    // to come out empty.
    if (++limits.mValues > _MAX_VALUES) {
        Retype(value, Variable::_TYPE_NONE);
        return;
    }
    switch (lua_type(state, index)) {
    case LUA_TBOOLEAN:
        Retype(value, Variable::_TYPE_BOOL);
        value.SetBool(lua_toboolean(state, index) != 0);
        return;
    case LUA_TLIGHTUSERDATA:
        Retype(value, Variable::_TYPE_OBJECT);
        value.SetPointer(lua_touserdata(state, index));
        return;
    case LUA_TNUMBER:
        Retype(value, Variable::_TYPE_DOUBLE);
        value.SetDouble(lua_tonumber(state, index));
        return;
    case LUA_TSTRING: {
        size_t length = 0;
        const char* text = lua_tolstring(state, index, &length);
        Retype(value, Variable::_TYPE_TEXT);
        value.SetText(WideText(text, int(length)));
        return;
    }
    case LUA_TTABLE:
        // A bound object is a table too, so it must be recognised first; otherwise its fields
        // would be copied as plain data instead of passing the native pointer.
        if (ScriptObject* object = LuaScriptManager::ObjectAt(state, index)) {
            Retype(value, Variable::_TYPE_OBJECT);
            value.SetPointer(object);
            return;
        }
        ReadTable(manager, state, index, value, limits);
        return;
    case LUA_TFUNCTION:
        Retype(value, Variable::_TYPE_FUNCTION);
        // luaL_ref pops the value it stores, so it gets a copy and the original stays in place.
        // The registry entry keeps the function alive until the reference is released.
        lua_pushvalue(state, index);
        value.SetFunction(_dword(luaL_ref(state, LUA_REGISTRYINDEX)));
        return;
    case LUA_TUSERDATA: {
        bool isBytes = false;
        // Two metatables are on the stack after the lookup, the userdata's own and the registered
        // one, and both are popped whatever the comparison gives. Userdata with another metatable,
        // or none, reads as empty.
        if (lua_getmetatable(state, index)) {
            luaL_getmetatable(state, "");
            isBytes = lua_rawequal(state, -1, -2) != 0 && !lua_isnil(state, -1);
            lua_pop(state, 2);
        }
        Retype(value, isBytes ? Variable::_TYPE_BYTES : Variable::_TYPE_NONE);
        if (isBytes)
            value.SetBytes(lua_touserdata(state, index), _dword(lua_objlen(state, index)));
        return;
    }
    default:
        Retype(value, Variable::_TYPE_NONE);
        return;
    }
}

// Checks the depth, the stack space and the path before the entries are read. If one of them
// fails, the variable becomes empty and the rest of the read goes on.
void ReadTable(LuaScriptManager& manager, lua_State* state, int index, Variable& value, ReadLimits& limits)
{
    // The address identifies the table, so the search finds the same table again but not another
    // one with equal contents.
    const void* identity = lua_topointer(state, index);
    if (limits.mPath.size() >= _MAX_TABLE_DEPTH || !lua_checkstack(state, 4) ||
        std::find(limits.mPath.begin(), limits.mPath.end(), identity) != limits.mPath.end()) {
        Retype(value, Variable::_TYPE_NONE);
        return;
    }
    limits.mPath.push_back(identity);
    ReadEntries(manager, state, index, value, limits);
    // Taken off the path again, so a table that two sibling fields share is read both times; only
    // a table inside itself is cut off.
    limits.mPath.pop_back();
}

// Decides between array and map, then reads the entries. The index must be absolute, since keys
// and values are pushed while it is in use; ReadValue sees to that.
void ReadEntries(LuaScriptManager& manager, lua_State* state, int index, Variable& value, ReadLimits& limits)
{
    size_t length = lua_objlen(state, index);
    size_t entries = 0;
    lua_pushnil(state);
    while (lua_next(state, index) != 0) {
        entries++;
        lua_pop(state, 1);
    }
    // More entries than the length means keys outside 1 to length. {10, 20, 30} has 3 of each and
    // is an array; {10, 20, x = 1} has length 2 but 3 entries and is a map. An empty table also
    // counts as a map.
    if (entries == 0 || entries > length) {
        Retype(value, Variable::_TYPE_MAP);
        char16_t buffer[LuaScriptManager::_TEXT_BUFFER];
        lua_pushnil(state);
        while (lua_next(state, index) != 0) {
            int keyIndex = lua_gettop(state) - 1;
            // Tests the real type, so the text key "3" stays text. A number key is formatted from
            // its value, as lua_tolstring would turn the key on the stack into a string and
            // confuse lua_next.
            bool numeric = lua_type(state, keyIndex) == LUA_TNUMBER;
            double key = numeric ? lua_tonumber(state, keyIndex) : 0;
            char16_t* allocated = _null;
            String name;
            // The key 3 is named "3" and 2.5 is named "2.5". Other keys take the text that
            // ValueText gives, for example "true" for a boolean.
            if (numeric)
                name = StringFormatter::Format(u"%.14g", key);
            else
                name = manager.ValueText(state, keyIndex, buffer, &allocated);
            Free(allocated);
            Variable& child = value.AppendChild(name, Variable::_TYPE_NONE);
            ReadValue(manager, state, -1, child, limits);
            // Set after ReadValue, because Retype clears the variable and carries over only its
            // name. PushVariable uses the numeric key to write a number back instead of a text.
            if (numeric)
                child.SetNumericKey(key);
            // Removes the value only; lua_next needs the key to find the next entry.
            lua_pop(state, 1);
        }
        return;
    }
    Retype(value, Variable::_TYPE_ARRAY);
    // All elements are made first and then filled in place. Script arrays begin at 1, so element 0
    // comes from slot 1; a gap in the script table gives an empty element.
    value.AppendElements(int(length));
    for (size_t i = 0; i < length; i++) {
        lua_rawgeti(state, index, int(i + 1));
        ReadValue(manager, state, -1, value.GetChild(_dword(i)), limits);
        lua_pop(state, 1);
    }
}

void ReadValueFresh(LuaScriptManager& manager, lua_State* state, int index, Variable& value)
{
    ReadLimits limits;
    ReadValue(manager, state, index, value, limits);
}

// Converts to the kind the variable already carries.
void ReadDirected(LuaScriptManager& manager, lua_State* state, int index, Variable& value)
{
    _dword kind = value.Kind();
    // Arrays and maps are read again by the script value's own type, so the result need not be of
    // the old kind.
    if (value.IsArray() || kind == Variable::_TYPE_MAP) {
        ReadValueFresh(manager, state, index, value);
        return;
    }
    Retype(value, kind);
    if (kind == Variable::_TYPE_BOOL) {
        // Follows the script rule that only nil and false are false: the number 0 and an empty
        // text give true.
        value.SetBool(lua_toboolean(state, index) != 0);
    } else if (IsIntegerKind(kind)) {
        // lua_tonumber also accepts a text that holds a number, so "12" gives 12, and it gives 0
        // for what it cannot convert.
        value.SetInteger(LuaScriptManager::NumberToInteger(lua_tonumber(state, index)));
    } else if (kind == Variable::_TYPE_FLOAT || kind == Variable::_TYPE_DOUBLE) {
        value.SetDouble(lua_tonumber(state, index));
    } else if (kind == Variable::_TYPE_BYTES) {
        size_t length = 0;
        // Only real strings supply bytes; any other value gives length 0. The type test also keeps
        // lua_tolstring from changing a number on the stack into a string.
        const char* bytes = lua_type(state, index) == LUA_TSTRING ? lua_tolstring(state, index, &length) : _null;
        value.SetBytes(bytes, _dword(length));
    } else if (kind == Variable::_TYPE_TEXT) {
        char16_t buffer[LuaScriptManager::_TEXT_BUFFER];
        char16_t* allocated = _null;
        // Going through ValueText lets values other than strings become text too. A number takes
        // its fixed format, so 2 arrives as "2.00000" with three spaces in front.
        value.SetText(manager.ValueText(state, index, buffer, &allocated));
        Free(allocated);
    } else {
        // The remaining kinds, such as objects and functions, have no conversion and take whatever
        // the script value is.
        ReadValueFresh(manager, state, index, value);
    }
}

} // namespace

// A null result tells the callers that this is no bound object: ReadValue then reads the table as
// data, and ValueText prints the table's own address.
ScriptObject* LuaScriptManager::ObjectAt(lua_State* state, int index)
{
    return static_cast<ScriptObject*>(RuntimeExtensions::GetUserWord(state, index, _OBJECT_TAG));
}

// The type already in the variable selects the conversion; an empty variable takes the type of the
// script value.
void LuaScriptManager::ReadVariable(lua_State* state, int index, Variable& value)
{
    if (value.Type() != Variable::_TYPE_NONE)
        ReadDirected(*this, state, index, value);
    else
        ReadValueFresh(*this, state, index, value);
}

// Leaves exactly one new value on the stack on every path, which the table loops and the argument
// counts of the callers rely on. The context is the object the value is pushed for; it affects
// object anchors and function references.
void LuaScriptManager::PushVariable(lua_State* state, const Variable& value, ScriptObject* context)
{
    // Each nested call reserves its own slots, so a deep value asks for more stack level by level.
    lua_checkstack(state, 4);
    if (value.IsArray()) {
        lua_createtable(state, int(value.ChildCount()), 0);
        for (_dword i = 0; i < value.ChildCount(); i++) {
            PushVariable(state, value.GetChild(i), context);
            lua_rawseti(state, -2, int(i + 1));
        }
        return;
    }
    _dword kind = value.Kind();
    switch (kind) {
    case Variable::_TYPE_MAP:
        lua_createtable(state, 0, int(value.ChildCount()));
        for (_dword i = 0; i < value.ChildCount(); i++) {
            const Variable& child = value.GetChild(i);
            // A key that was a number goes back as a number; as the text "3" it would no longer be
            // found under t[3].
            if (child.HasNumericKey()) {
                lua_pushnumber(state, child.NumericKey());
            } else {
                char name[_TEXT_BUFFER];
                StringEncoding::UnicodeToUTF8(name, sizeof(name), child.Name().Text());
                lua_pushstring(state, name);
            }
            PushVariable(state, child, context);
            // Takes the key and the value off the stack and leaves the new table on top for the
            // next child.
            lua_rawset(state, -3);
        }
        return;
    case Variable::_TYPE_BOOL:
        lua_pushboolean(state, value.GetBool());
        return;
    case Variable::_TYPE_FLOAT:
    case Variable::_TYPE_DOUBLE:
        lua_pushnumber(state, value.GetDouble());
        return;
    case Variable::_TYPE_BYTES:
        lua_pushlstring(state, reinterpret_cast<const char*>(value.GetBytes()), value.GetByteLength());
        return;
    case Variable::_TYPE_TEXT: {
        Utf8Text text(value.GetText());
        lua_pushlstring(state, text.Text(), text.Length());
        return;
    }
    case Variable::_TYPE_OBJECT: {
        void* pointer = value.GetPointer();
        if (pointer == _null) {
            lua_pushnil(state);
            return;
        }
        // A bound object is its table; any other pointer stays a plain pointer.
        auto* object = static_cast<ScriptObject*>(pointer);
        // The lookup leaves one value on the stack either way: the object's table when it
        // succeeds, or a value that is popped below before the plain pointer is pushed.
        if (LookUpObject(state, pointer)) {
            // With a context the object is being handed to a script, so its anchor ends and the
            // collector may delete it once no script refers to it, unless it is held. Without a
            // context the anchor stays.
            if (context != _null)
                ReleaseAnchor(object);
            return;
        }
        lua_pop(state, 1);
        lua_pushlightuserdata(state, pointer);
        return;
    }
    case Variable::_TYPE_FUNCTION: {
        int reference = int(value.GetFunction());
        lua_rawgeti(state, LUA_REGISTRYINDEX, reference);
        // The number may instead be a key in the context's own table, where an object's functions
        // are kept; CallFunction looks there too. The registry is tried first.
        if (lua_isnil(state, -1) && context != _null) {
            lua_pop(state, 1);
            if (!PushBoundTable(state, context)) {
                lua_pushnil(state);
                return;
            }
            lua_rawgeti(state, -1, reference);
            // Takes the object's table out from under the function, so that a single value
            // remains.
            lua_remove(state, -2);
            if (lua_type(state, -1) != LUA_TFUNCTION)
                Assert("lua_type( mLuaState, -1 ) == LUA_TFUNCTION", __FILE__, __LINE__);
        }
        return;
    }
    default:
        if (IsIntegerKind(kind)) {
            // Integers go over as numbers: exact up to 2^53, where the old 32-bit cut lost data.
            lua_pushnumber(state, double(value.GetInteger()));
            return;
        }
        lua_pushnil(state);
        return;
    }
}

// The result points into the caller's buffer or to allocated memory. The buffer needs room for
// _TEXT_BUFFER units, and the caller frees the allocated pointer, which is null when unused, once
// it is done with the text.
const char16_t* LuaScriptManager::ValueText(lua_State* state, int index, char16_t* buffer, char16_t** allocated)
{
    index = (index < 0 && index > LUA_REGISTRYINDEX) ? lua_gettop(state) + index + 1 : index;
    *allocated = _null;
    // Types without a case in the switch below return this empty text.
    buffer[0] = 0;
    int type = lua_type(state, index);
    if (type == LUA_TSTRING) {
        size_t length = 0;
        const char* text = lua_tolstring(state, index, &length);
        // Every UTF-8 byte gives at most one UTF-16 unit.
        if (length < _TEXT_BUFFER)
            return StringEncoding::UTF8ToUnicode(buffer, _TEXT_BUFFER, text, int(length));
        *allocated = StringEncoding::UTF8ToUnicode(_null, 0, text, int(length));
        return *allocated;
    }
    // The handler is pushed only when it exists, so the pops belong inside this branch.
    if (type == LUA_TTABLE && luaL_getmetafield(state, index, "__tostring")) {
        if (lua_isfunction(state, -1)) {
            lua_pushvalue(state, index);
            lua_call(state, 1, 1);
            if (lua_type(state, -1) == LUA_TSTRING) {
                // The value is a string now, so this call goes no deeper. It copies the text into
                // the buffer or into new memory, which is why the string may be popped before the
                // return.
                const char16_t* text = ValueText(state, -1, buffer, allocated);
                lua_pop(state, 1);
                return text;
            }
        }
        // Drops a handler that is no function or a result that is no string; the table then gets
        // its address text like any other.
        lua_pop(state, 1);
    }
    switch (type) {
    case LUA_TNIL:
        return StringFormatter::FormatTo(buffer, _TEXT_BUFFER, u"nil").Text();
    case LUA_TBOOLEAN:
        return StringFormatter::FormatTo(buffer, _TEXT_BUFFER, lua_toboolean(state, index) ? u"true" : u"false").Text();
    case LUA_TNUMBER:
        // Fixed at five decimals and at least ten characters wide: 3 becomes "3.00000" behind
        // three spaces.
        return StringFormatter::FormatTo(buffer, _TEXT_BUFFER, u"%10.5f", lua_tonumber(state, index)).Text();
    case LUA_TTABLE: {
        // A bound object shows the address of its native object, so that a script's output can be
        // matched with native addresses.
        const void* identity = ObjectAt(state, index);
        if (identity == _null)
            identity = lua_topointer(state, index);
        return PointerText(buffer, _TEXT_BUFFER, u"table", identity);
    }
    case LUA_TFUNCTION:
        return PointerText(buffer, _TEXT_BUFFER, u"function", lua_topointer(state, index));
    default:
        return buffer;
    }
}

namespace {

// Runs inside a protected call: (table, name) -> table[name], through any handlers.
int ProtectedGetField(lua_State* state)
{
    // The name on top is replaced by the field's value. An error raised in a getter ends in the
    // protected call around this function.
    lua_gettable(state, 1);
    return 1;
}

} // namespace

// Writes past all script handlers. For an object that is not bound it does nothing.
void LuaScriptManager::SetField(ScriptObject* object, const char* name, const Variable& value)
{
    lua_State* state = mLuaState;
    if (object != _null) {
        if (!PushBoundTable(state, object))
            return;
    } else {
        lua_pushvalue(state, LUA_GLOBALSINDEX);
    }
    // For a global the context is null, so an object stored there keeps its anchor and a function
    // reference is looked up in the registry only.
    PushVariable(state, value, object);
    RuntimeExtensions::SetFieldRaw(state, -2, name);
    lua_pop(state, 1);
}

void LuaScriptManager::SetField(ScriptObject* object, StringPtr name, const Variable& value)
{
    char narrow[_TEXT_BUFFER];
    StringEncoding::UnicodeToUTF8(narrow, sizeof(narrow), name.Text());
    SetField(object, narrow, value);
}

Variable LuaScriptManager::GetField(ScriptObject* object, const char* name)
{
    Variable result;
    lua_State* state = mLuaState;
    // Pushed first, because a call expects the function below its arguments. Reading through a
    // getter can raise a script error, hence the detour through a function that Run can call.
    lua_pushcfunction(state, ProtectedGetField);
    if (object != _null) {
        // Only the function was pushed so far, so one pop restores the stack and the empty
        // Variable is returned.
        if (!PushBoundTable(state, object)) {
            lua_pop(state, 1);
            return result;
        }
    } else {
        lua_pushvalue(state, LUA_GLOBALSINDEX);
    }
    lua_pushstring(state, name);
    // The two arguments are the table and the name. A getter that fails gives the same empty
    // Variable as a field that does not exist, but the failure is also logged.
    return CallAndRead(state, 2);
}

Variable LuaScriptManager::GetField(ScriptObject* object, StringPtr name)
{
    char narrow[_TEXT_BUFFER];
    StringEncoding::UnicodeToUTF8(narrow, sizeof(narrow), name.Text());
    return GetField(object, narrow);
}

void LuaScriptManager::NewGlobalObject(const char* globalName, const char* className)
{
    lua_State* state = mLuaState;
    lua_getglobal(state, className);
    if (!VEXEL_CHECK(lua_type( mLuaState, -1 ) == LUA_TTABLE)) {
        lua_pop(state, 1);
        return;
    }
    lua_getfield(state, -1, "new");
    // Drops the class table from under "new", which is then called without arguments.
    lua_remove(state, -2);
    int status = Run(state, 0);
    if (CheckResult(state, status)) {
        LogFailure();
        return;
    }
    // The new object is on top; the globals table is slid under it so that lua_setfield finds the
    // table at -2 and takes the object as the value.
    lua_pushvalue(state, LUA_GLOBALSINDEX);
    lua_insert(state, -2);
    lua_setfield(state, -2, globalName);
    lua_pop(state, 1);
}

// With an object, the function number is a key in that object's table and the table itself is
// passed as the first argument; without one, the number is a registry reference.
Variable LuaScriptManager::CallFunction(ScriptObject* object, int function, const Array<Variable>& arguments)
{
    Variable result;
    lua_State* state = mLuaState;
    if (object != _null) {
        if (!PushBoundTable(state, object))
            return result;
        lua_rawgeti(state, -1, function);
        // Swaps the two, so the function lies below the table and the table becomes the first
        // argument.
        lua_insert(state, -2);
    } else {
        lua_rawgeti(state, LUA_REGISTRYINDEX, function);
    }
    for (const Variable& argument : arguments)
        PushVariable(state, argument, object);
    // The object's table counts as an argument: a call with an object and two arguments passes 3.
    return CallAndRead(state, int(arguments.Length()) + (object != _null ? 1 : 0));
}

// Common ending of GetField and CallFunction. It expects the function and its arguments on top of
// the stack; a failed run is logged and gives the empty Variable.
Variable LuaScriptManager::CallAndRead(lua_State* state, int argumentCount)
{
    Variable result;
    int status = Run(state, argumentCount);
    if (CheckResult(state, status)) {
        LogFailure();
        return result;
    }
    // The result variable is still empty here, so the value is read by its own script type.
    ReadVariable(state, -1, result);
    lua_pop(state, 1);
    return result;
}

Variable LuaScriptManager::CallFunction(ScriptObject* object, int function, const Variable& argument)
{
    Array<Variable> arguments;
    arguments.Append(argument);
    return CallFunction(object, function, arguments);
}

Variable LuaScriptManager::CallFunction(ScriptObject* object, int function)
{
    return CallFunction(object, function, Array<Variable>());
}

// Gives both names the same function. No class may be open at this point, or they would become
// members of it instead of globals. The native handle is null because PrintFunction reads the
// script stack itself.
void LuaScriptManager::RegisterPrintFunctions()
{
    AddFunction("print", _null, PrintFunction, false);
    AddFunction("_info", _null, PrintFunction, false);
}

int LuaScriptManager::PrintFunction(lua_State* state)
{
    auto* manager = static_cast<LuaScriptManager*>(Globals().mScriptManager);
    if (manager == _null)
        return 0;
    String line;
    char16_t buffer[_TEXT_BUFFER];
    for (int i = 1, count = lua_gettop(state); i <= count; i++) {
        char16_t* allocated = _null;
        if (i > 1)
            line += u", ";
        // The text is added to the line before its memory is freed, so the buffer can serve the
        // next argument. print(true, "a") logs "true, a".
        line += manager->ValueText(state, i, buffer, &allocated);
        Free(allocated);
    }
    // The line is passed as an argument and not as the format, so a percent sign printed by a
    // script is logged as it stands.
    TraceLog(u"%ls", line.Text());
    return 0;
}

} // namespace Vexel
