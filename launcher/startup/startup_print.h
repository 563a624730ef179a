// The launcher scripts' global functions `print` and `_info`: each argument as text (strings and
// numbers; any other value counts as ""), joined with ", " and written verbatim as one trace line.
#pragma once

namespace Vexel {

class IScriptManager;

void RegisterLauncherPrintFunctions(IScriptManager& manager);

} // namespace Vexel
