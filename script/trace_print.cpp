/*
 * Registers one thunk under two global names; it builds a line from the script's arguments
 * straight off the Lua stack, outside the manager's BeginCall/Return protocol.
 */
#include "script/trace_print.h"

#include "common/log.h"
#include "common/string.h"
#include "platform/native_path.h"
#include "script/script_manager.h"

#include <luajit-2.1/lua.hpp>

namespace Vexel {

namespace {

int PrintLine(lua_State* state)
{
    String line;
    for (int i = 1, count = lua_gettop(state); i <= count; i++) {
        if (i > 1)
            line += u", ";
        int type = lua_type(state, i);
        // The separator is already added, so a skipped value leaves a gap: ("a", nil, 3) gives "a,
        // , 3".
        if (type != LUA_TSTRING && type != LUA_TNUMBER)
            continue;
        // A copy is converted, so a number argument stays a number.
        lua_pushvalue(state, i);
        line += WideText(lua_tostring(state, -1));
        lua_pop(state, 1);
    }
    // Passed as an argument, not as the format, so a % in script text stays literal.
    TraceLog(u"%ls", line.Text());
    return 0;
}

} // namespace

// Call with no class open, or AddFunction does not define globals.
void RegisterTracePrintFunctions(IScriptManager& manager)
{
    manager.AddFunction("print", _null, PrintLine, false);
    manager.AddFunction("_info", _null, PrintLine, false);
}

} // namespace Vexel
