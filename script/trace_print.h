// The global functions `print` and `_info` as the launcher's scripts have them: each argument as
// text (strings and numbers; any other value counts as ""), joined with ", " and written verbatim
// as one trace line. (LuaScriptManager::RegisterPrintFunctions writes every value.)
#pragma once

namespace Vexel {

class IScriptManager;

void RegisterTracePrintFunctions(IScriptManager& manager);

} // namespace Vexel
