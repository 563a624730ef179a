// Script binding speed: each bound operation against a raw lua_CFunction doing the same native
// work, both timed in the same iteration on the thread's CPU clock (other processes share the
// machine). The counter "ratio" is bound time / raw time.
#include "common/memory.h"
#include "common/variable.h"
#include "script/lua_script_manager.h"
#include "script/native_thunk.h"

#include <benchmark/benchmark.h>
#include <luajit-2.1/lua.hpp>

#include <ctime>
#include <string>

using namespace Vexel;

namespace {

// Calls per timed loop.
constexpr int _CALLS = 2000;

// The native object behind both sides of each comparison. The bound and the raw calls end in the
// same reads and writes of these plain fields, so what differs between their times is the way from
// Lua to here and back.
class Widget : public ScriptObject {
public:
    int mWidth = 0;
    char16_t mTitle[64] = {};
    bool mFlag = false;
};

ScriptObject* CreateWidget() { return new Widget; }
// The accessors are free functions that take the object first, the form in which the fixture hands
// them to BindProperty and BindMethod. The raw functions call the same ones.
int Width(Widget* self) { return self->mWidth; }
void SetWidth(Widget* self, int width) { self->mWidth = width; }
// Stores only the first character of the title, so the call's cost stays in passing the arguments.
// An empty title stores its terminator.
void Configure(Widget* self, int width, StringPtr title, bool flag)
{
    self->mWidth = width;
    self->mTitle[0] = title[0];
    self->mFlag = flag;
}

// A lua_CFunction receives nothing but the lua_State, so the raw functions reach the manager
// through Globals(). The cast is unchecked: the global script manager must be a LuaScriptManager.
LuaScriptManager* Manager() { return static_cast<LuaScriptManager*>(Globals().mScriptManager); }

// The dynamic_cast yields null both for a null object and for one of another class, so each caller
// needs a single test before using the result.
Widget* RawSelf(lua_State* state)
{
    return dynamic_cast<Widget*>(LuaScriptManager::ObjectAt(state, 1));
}

int RawGetWidth(lua_State* state)
{
    Widget* self = RawSelf(state);
    lua_pushinteger(state, self != nullptr ? Width(self) : 0);
    return 1;
}

int RawSetWidth(lua_State* state)
{
    if (Widget* self = RawSelf(state))
        SetWidth(self, int(lua_tointeger(state, 2)));
    return 0;
}

int RawConfigure(lua_State* state)
{
    Widget* self = RawSelf(state);
    if (self == nullptr)
        return 0;
    // The title may refer to this buffer or to the allocation, so Configure has to run before
    // Free.
    char16_t buffer[LuaScriptManager::_TEXT_BUFFER];
    char16_t* allocated = nullptr;
    const char16_t* title = Manager()->ValueText(state, 3, buffer, &allocated);
    Configure(self, int(lua_tointeger(state, 2)), title, lua_toboolean(state, 4) != 0);
    Free(allocated);
    return 0;
}

int RawNew(lua_State* state)
{
    auto* widget = new Widget;
    Manager()->BindObject("Widget", widget, false);
    // The table goes onto the Lua stack before the anchor is released, so a reference that Lua can
    // see holds it by then and the collector cannot take it in between.
    Manager()->PushBoundTable(state, widget);
    Manager()->ReleaseAnchor(widget);
    return 1;
}

struct Fixture {
    Fixture()
    {
        mManager.BeginClass("Widget", CreateWidget);
        BindProperty(mManager, "width", Width, SetWidth);
        BindMethod(mManager, "configure", Configure);
        mManager.EndClass();
        lua_State* state = mManager.GetLuaState();
        lua_register(state, "rawGetWidth", RawGetWidth);
        lua_register(state, "rawSetWidth", RawSetWidth);
        lua_register(state, "rawConfigure", RawConfigure);
        lua_register(state, "rawNew", RawNew);
        // Runs after EndClass because it needs the finished class. The object stays in the global
        // w, which the chunks built by Loop pick up.
        mManager.DoString(u"w = Widget.new()", u"bench", _RESULT_DISCARD);
    }

    // A function running body _CALLS times, kept in the registry.
    int Loop(const std::string& body)
    {
        // "local w = w" copies the global into an upvalue, so finding the object costs no global
        // lookup in each pass. The body "w.width = i" becomes "for i = 1, 2000 do w.width = i end"
        // inside the returned function, which is compiled once, before any timing.
        std::string code = "local w = w return function() for i = 1, " + std::to_string(_CALLS) + " do " + body + " end end";
        std::u16string wide(code.begin(), code.end());
        lua_State* state = mManager.GetLuaState();
        // _RESULT_LEAVE keeps the returned function on the Lua stack, where luaL_ref pops it and
        // gives back the registry key that Time needs.
        mManager.DoString(wide.c_str(), u"bench", _RESULT_LEAVE);
        return luaL_ref(state, LUA_REGISTRYINDEX);
    }

    static _qword ThreadNanoseconds()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return _qword(now.tv_sec) * 1000000000ull + _qword(now.tv_nsec);
    }

    // Fetching the function and entering it are timed too, but happen once per 2,000 calls.
    // lua_call is unprotected, so a loop body must not raise an error.
    _qword Time(int loop)
    {
        lua_State* state = mManager.GetLuaState();
        _qword start = ThreadNanoseconds();
        lua_rawgeti(state, LUA_REGISTRYINDEX, loop);
        lua_call(state, 0, 0);
        return ThreadNanoseconds() - start;
    }

    LuaScriptManager mManager;
};

void Compare(benchmark::State& state, const char* bound, const char* raw)
{
    Fixture fixture;
    int boundLoop = fixture.Loop(bound);
    int rawLoop = fixture.Loop(raw);
    _qword boundTotal = 0;
    _qword rawTotal = 0;
    for (auto _ : state) {
        boundTotal += fixture.Time(boundLoop);
        rawTotal += fixture.Time(rawLoop);
    }
    // With 3 iterations this is 6,000 calls, so a total of 600,000 ns is reported as 100 ns per
    // call.
    double calls = double(state.iterations()) * _CALLS;
    state.counters["bound_ns"] = double(boundTotal) / calls;
    state.counters["raw_ns"] = double(rawTotal) / calls;
    state.counters["ratio"] = rawTotal > 0 ? double(boundTotal) / double(rawTotal) : 0;
}

void PropertyRead(benchmark::State& state) { Compare(state, "local x = w.width", "local x = rawGetWidth(w)"); }
void PropertyWrite(benchmark::State& state) { Compare(state, "w.width = i", "rawSetWidth(w, i)"); }
void MethodCall(benchmark::State& state)
{
    Compare(state, "w:configure(i, 'title', true)", "rawConfigure(w, i, 'title', true)");
}
// Each object becomes garbage at the end of its pass, so the collector work that the allocations
// trigger falls inside the timed loops.
void NewObject(benchmark::State& state) { Compare(state, "local o = Widget.new()", "local o = rawNew()"); }

BENCHMARK(PropertyRead);
BENCHMARK(PropertyWrite);
BENCHMARK(MethodCall);
BENCHMARK(NewObject);

} // namespace
