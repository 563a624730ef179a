// LuaScriptManager: the time, memory and nesting bounds of scripts.
//
// Time: a count hook looks at the clock every few thousand instructions of the outermost run; past
// the deadline it raises an error at every instruction, so a script that catches the error cannot
// go on. Memory: while a run is in progress the runtime's allocator is wrapped and refuses growth
// past the bound, which the runtime reports as its out-of-memory error; outside runs the engine's
// own calls into the runtime are unprotected, so there a refusal would end the process. Nesting: each engine run, coroutine resume and
// replacement with a function counts one level; the runtime itself would nest these on the
// native stack until the process crashes. A run that hit any bound fails with the first bound's
// text, even when the script caught the error on its way.
#include "script/lua_script_manager.h"

#include "common/engine_globals.h"
#include "common/string_formatter.h"
#include "script/runtime_extensions.h"
#include "script/script_text.h"

namespace Vexel {

namespace {

// Instructions between two looks at the clock.
constexpr int _TIME_CHECK_INSTRUCTIONS = 4096;

LuaScriptManager* CurrentManager()
{
    return static_cast<LuaScriptManager*>(Globals().mScriptManager);
}

// "file:line: ", or nothing without a line.
String PositionPrefix(const char* source, int line)
{
    return line >= 0 ? WideText(source) + StringFormatter::Format(u":%d: ", line) : String();
}

// The same for the innermost script position.
String PositionPrefix(lua_State* state)
{
    lua_Debug debug;
    const char* function = "";
    const char* source = "";
    int line = -1;
    RuntimeExtensions::FindScriptPosition(state, debug, function, source, line);
    return PositionPrefix(source, line);
}

// Replaces the library function table.name with a guard that runs it as one nesting level.
void GuardFunction(lua_State* state, const char* table, const char* name, lua_CFunction guard)
{
    lua_getglobal(state, table);
    if (lua_istable(state, -1)) {
        lua_getfield(state, -1, name);
        if (lua_isfunction(state, -1)) {
            lua_pushcclosure(state, guard, 1);
            lua_setfield(state, -2, name);
        } else {
            lua_pop(state, 1);
        }
    }
    lua_pop(state, 1);
}

} // namespace

void LuaScriptManager::SetLimits(const ScriptLimits& limits)
{
    mLimits = limits;
}

void LuaScriptManager::InstallNestingGuards(lua_State* state)
{
    GuardFunction(state, "coroutine", "resume", NestedCall);
    GuardFunction(state, "coroutine", "wrap", WrapCoroutine);
    GuardFunction(state, "string", "gsub", NestedCall);
}

int LuaScriptManager::NestedCall(lua_State* state)
{
    LuaScriptManager* manager = CurrentManager();
    if (manager != _null) {
        if (manager->mLimits.mNesting > 0 && manager->mNesting >= manager->mLimits.mNesting) {
            manager->PushLimitHit(state, manager->NestingLimitText());
            return lua_error(state);
        }
        manager->mNesting++;
    }
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_insert(state, 1);
    // Protected, so the level is given back however the call ends; its error goes on unchanged.
    int status = lua_pcall(state, lua_gettop(state) - 1, LUA_MULTRET, 0);
    if (manager != _null)
        manager->mNesting--;
    if (status != 0)
        return lua_error(state);
    return lua_gettop(state);
}

int LuaScriptManager::WrapCoroutine(lua_State* state)
{
    lua_pushvalue(state, lua_upvalueindex(1));
    lua_insert(state, 1);
    lua_call(state, lua_gettop(state) - 1, 1);
    // The function that resumes the coroutine counts a level each time it is called.
    lua_pushcclosure(state, NestedCall, 1);
    return 1;
}

void LuaScriptManager::MemoryRefused(void* context, _dword, const char*, const char* source, int line)
{
    auto* manager = static_cast<LuaScriptManager*>(context);
    if (!manager->mLimitHit.IsEmpty())
        return;
    manager->mLimitHit = PositionPrefix(source, line) + StringFormatter::Format(u"script memory limit of %llu MiB reached",
                                                            (unsigned long long)(manager->mLimits.mMemory >> 20));
}

void LuaScriptManager::UpdateHook()
{
    int mask = mProfiling ? (LUA_MASKCALL | LUA_MASKRET) : 0;
    if (mTiming)
        mask |= LUA_MASKCOUNT;
    lua_sethook(mLuaState, mask != 0 ? Hook : _null, mask, mTimedOut ? 1 : _TIME_CHECK_INSTRUCTIONS);
}

void LuaScriptManager::Hook(lua_State* state, lua_Debug* debug)
{
    if (debug->event != LUA_HOOKCOUNT) {
        ProfileHook(state, debug);
        return;
    }
    if (LuaScriptManager* manager = CurrentManager())
        manager->CheckTime(state);
}

void LuaScriptManager::CheckTime(lua_State* state)
{
    if (!mTiming)
        return;
    if (!mTimedOut) {
        if (std::chrono::steady_clock::now() < mDeadline)
            return;
        mTimedOut = true;
        UpdateHook();
    }
    PushLimitHit(state, StringFormatter::Format(u"script time limit of %g s reached", mLimits.mSeconds));
    lua_error(state);
}

String LuaScriptManager::NestingLimitText() const
{
    return StringFormatter::Format(u"script nesting limit of %d levels reached", mLimits.mNesting);
}

void LuaScriptManager::PushLimitHit(lua_State* state, const String& limit)
{
    if (mLimitHit.IsEmpty())
        mLimitHit = PositionPrefix(state) + limit;
    Utf8Text text(mLimitHit);
    lua_pushstring(state, text.Text());
}

void LuaScriptManager::StartLimits()
{
    mLimitHit.Clear();
    if (mLimits.mMemory != 0)
        RuntimeExtensions::SetMemoryLimit(mLuaState, mLimits.mMemory, MemoryRefused, this);
    mTimedOut = false;
    mTiming = mLimits.mSeconds > 0;
    if (mTiming) {
        mDeadline = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(mLimits.mSeconds));
        UpdateHook();
    }
}

int LuaScriptManager::FinishLimits(lua_State* state, int status)
{
    if (mLimits.mMemory != 0)
        RuntimeExtensions::SetMemoryLimit(mLuaState, 0, _null, _null);
    if (mTiming) {
        mTiming = false;
        mTimedOut = false;
        UpdateHook();
    }
    if (mLimitHit.IsEmpty())
        return status;
    lua_pop(state, 1);  // the result or the error
    Utf8Text text(mLimitHit);
    lua_pushstring(state, text.Text());
    return LUA_ERRRUN;
}

} // namespace Vexel
