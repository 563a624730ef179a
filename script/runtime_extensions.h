// The runtime additions that the binding code relies on, emulated on the stock LuaJIT runtime.
//
// - Table user words: two host words per table (a tag and a pointer). They live in a small
//   "sentinel" userdata stored in the table under a private key (a random string for each state).
// - Table link: a table consulted for keys missing in the table, before its metatable's handler.
//   Stored under another private light-userdata key; the object handlers follow it.
// - Release hook: the sentinel has a __gc metamethod, and its environment is the table, so the
//   table is kept through finalisation. The hook decides: 0 keeps the table (a new sentinel is
//   made, since a userdata is finalised once), anything else lets it go. Closing the state runs
//   every sentinel's hook with the closing flag set.
// - Raw field write: a field stored by name without the table's "__newindex" handler.
// - Allocation hook and memory bound: a wrapping allocator that counts what the runtime holds, asks
//   the debug interface for the current position and refuses growth past the bound.
#pragma once

#include "common/types.h"

struct lua_State;
struct lua_Debug;

namespace Vexel::RuntimeExtensions {

// Called with the table's second user word; the result 0 keeps the table alive.
using ReleaseHook = int (*)(lua_State* state, void* pointer, bool closing);
using AllocationHook = void (*)(void* context, _dword size, const char* function, const char* source, int line);

// The chunk name of script code that the engine itself runs (the object handlers): the profiler and
// the allocation report leave its frames out.
inline constexpr char _ENGINE_CHUNK[] = "=[object handlers]";

// Prepares a new state for the additions below.
void Install(lua_State* state);
// Sets the closing flag seen by release hooks; call just before lua_close.
void MarkClosing(lua_State* state);

// Sets the user words of the table at index; the hook is called when the table is collected.
void SetUserWords(lua_State* state, int index, _dword tag, void* pointer, ReleaseHook hook);
// The second word of the table at index when its first word is tag, else null.
void* GetUserWord(lua_State* state, int index, _dword tag);
// Pushes the key under which a table keeps its words block.
void PushWordsKey(lua_State* state);
// The second word of the words block at index when its first word is tag, else null. The value
// must be what a table keeps under the words key (a block, or nil for a table without words).
void* GetBlockWord(lua_State* state, int index, _dword tag);
// Zeroes both words: the table is no longer tagged and its hook is never called.
void ClearUserWords(lua_State* state, int index);

// Pops a table (or nil) and makes it the link of the table at index.
void SetLink(lua_State* state, int index);
// Pushes the link of the table at index, or nil.
void PushLink(lua_State* state, int index);
// Pushes the key under which a table keeps its link (for handlers in script code).
void PushLinkKey(lua_State* state);

// Pops a value and stores it in the table at index under name, bypassing "__newindex".
void SetFieldRaw(lua_State* state, int index, const char* name);

// The innermost script position on the state's stack (engine handlers and library functions
// skipped); false, leaving the outputs alone, when no script function runs. The texts point into
// debug.
bool FindScriptPosition(lua_State* state, lua_Debug& debug, const char*& function, const char*& source, int& line);

// Installs (hook not null) or removes the allocation hook of the state.
void SetAllocationHook(lua_State* state, AllocationHook hook, void* context);
// Bounds the bytes the runtime may hold (0: no bound). Growth past it fails as the runtime's own
// out-of-memory error, after refused (when not null) was told the size and the script position.
void SetMemoryLimit(lua_State* state, _qword bytes, AllocationHook refused, void* context);
// Puts the runtime's own allocator back; call before lua_close, the wrapper does not outlive it.
void RemoveAllocationWrapper(lua_State* state);

} // namespace Vexel::RuntimeExtensions
