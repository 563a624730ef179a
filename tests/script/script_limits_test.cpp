// The time, memory and nesting bounds: a script that runs away ends in a script error naming the
// bound and the position, and the engine stays usable afterwards.
#include "script_fixture.h"

namespace VexelTest {

namespace {

// mError is compared as a prefix, so any text after it is left open.
struct RunawayCase {
    const char* mName;
    Vexel::ScriptLimits mLimits;
    const char* mCode;
    const char* mError;  // the start of the run's error
};

// A zero turns that bound off, which is why the cases with Limits(0, 0) can end only at the
// nesting bound. The memory is in bytes: 64 << 20 is 64 MiB.
Vexel::ScriptLimits Limits(double seconds, Vexel::_qword memory)
{
    Vexel::ScriptLimits limits;
    limits.mSeconds = seconds;
    limits.mMemory = memory;
    return limits;
}

const RunawayCase _RUNAWAYS[] = {
    {"endless loop", Limits(0.2, 0), "local x = 0\nwhile true do x = x + 1 end",
     "[string \"test\"]:2: script time limit of 0.2 s reached"},
    {"loop that catches its errors", Limits(0.2, 0),
     "local n = 0\nwhile true do\npcall(function() while true do n = n + 1 end end)\nend",
     "[string \"test\"]:3: script time limit of 0.2 s reached"},
    {"endless loop in a coroutine", Limits(0.2, 0),
     "local co = coroutine.create(function()\nwhile true do end\nend)\ncoroutine.resume(co)\nwhile true do end",
     "[string \"test\"]:2: script time limit of 0.2 s reached"},
    {"endless allocation", Limits(0, 64 << 20),
     "local t = {}\nfor i = 1, 1e9 do t[i] = string.rep('x', 1000) .. i end",
     "[string \"test\"]:2: script memory limit of 64 MiB reached"},
    {"allocation whose error is caught", Limits(0, 64 << 20),
     "local t = {}\nlocal ok = pcall(function()\nfor i = 1, 1e9 do t[i] = string.rep('x', 1000) .. i end\nend)\nt = nil",
     "[string \"test\"]:3: script memory limit of 64 MiB reached"},
    {"endless coroutine nesting", Limits(0, 0),
     "local function f()\nlocal deeper = coroutine.wrap(f)()\nreturn deeper\nend\nf()",
     "[string \"test\"]:2: script nesting limit of 200 levels reached"},
    {"nesting whose errors are dropped", Limits(0, 0),
     "local function f()\ncoroutine.resume(coroutine.create(f))\nend\nf()",
     "[string \"test\"]:2: script nesting limit of 200 levels reached"},
    {"endless replacement nesting", Limits(0, 0),
     "local function f(s)\nreturn (s:gsub('.', f))\nend\nf('ab')",
     "[string \"test\"]:2: script nesting limit of 200 levels reached"},
};

} // namespace

TEST_F(ScriptTest, RunawayScriptsEndInAnErrorNamingTheBound)
{
    // One manager runs all cases in turn, so a state damaged by one runaway would make the next
    // checks fail.
    for (const RunawayCase& runaway : _RUNAWAYS) {
        SCOPED_TRACE(runaway.mName);
        // The limits stay set for the small script below, which must therefore fit within the same
        // bounds.
        mManager->SetLimits(runaway.mLimits);
        Run(runaway.mCode);
        std::string error = Narrow(mManager->GetLastError().View());
        EXPECT_EQ(error.substr(0, std::string(runaway.mError).size()), runaway.mError) << error;
        // The bound belongs to the run that hit it: the next run starts afresh.
        EXPECT_EQ(RunNumber("local t = {} for i = 1, 1000 do t[i] = ('y'):rep(100) end return #t"), 1000);
        // A run that succeeds clears the error of the one before it.
        EXPECT_EQ(Narrow(mManager->GetLastError().View()), "");
    }
}

// The sum is 1 + 2 + 3 from the generator, 1 + 1 = 2 from the first resume, 10 * 2 = 20 from the
// second, and 150 from nest, which goes 150 coroutines deep and stays under the limit of 200.
// Together that is 178.
TEST_F(ScriptTest, WorkWithinTheBoundsRuns)
{
    Vexel::ScriptLimits limits = Limits(30, 64 << 20);
    mManager->SetLimits(limits);
    // Generators yield through the guarded resume and wrap; nesting below the bound is fine.
    EXPECT_EQ(RunNumber("local gen = coroutine.wrap(function() for i = 1, 3 do coroutine.yield(i) end end)\n"
                        "local co = coroutine.create(function(a) local b = coroutine.yield(a + 1) return b * 2 end)\n"
                        "local _, first = coroutine.resume(co, 1)\n"
                        "local _, second = coroutine.resume(co, 10)\n"
                        "local function nest(n) if n == 0 then return 0 end\n"
                        "  return coroutine.wrap(function() return nest(n - 1) + 1 end)() end\n"
                        "return gen() + gen() + gen() + first + second + nest(150)"),
              1 + 2 + 3 + 2 + 20 + 150);
    // gsub also returns the number of replacements, and the extra parentheses drop it. Its
    // callback runs under the nesting guard and must still deliver its result.
    EXPECT_EQ(RunText("return (('abc'):gsub('%w', function(c) return c:upper() end))"), "ABC");
    // Level 0 keeps error from adding a position, so the message is exactly "inside".
    EXPECT_EQ(RunText("local ok, e = coroutine.resume(coroutine.create(function() error('inside', 0) end))\n"
                      "return tostring(ok) .. ' ' .. e"),
              "false inside")
        << "errors inside a coroutine still come back from resume";
    EXPECT_EQ(Narrow(mManager->GetLastError().View()), "");
}

} // namespace VexelTest
