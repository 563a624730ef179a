// The script API reference for operators: a documented entry for each member the registration
// binds (script_api_registrar.h), put together in the registration's order with the argument
// types the binding itself declares. `vexel-launcher --api-reference` prints it; docs/script-api.md
// is its output, and a test fails when a member lacks an entry or an entry names arguments the
// member does not take.
#pragma once

#include <string>
#include <vector>

namespace Vexel {

struct ScriptApiEntry {
    const char* mClass;
    const char* mName;
    const char* mArguments;  // a method's argument names, ", " between them; a property's: ""
    const char* mMeaning;    // Markdown
    const char* mExample;    // a line of launcher script
};

const std::vector<ScriptApiEntry>& ScriptApiEntries();

// The reference in Markdown. Members without an entry, and entries whose argument names do not
// match the member's arguments, are listed in problems (as "class.name: why") when it is given.
std::string ScriptApiReference(std::vector<std::string>* problems = nullptr);

} // namespace Vexel
