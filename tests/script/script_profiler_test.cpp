// The call profiler and the allocation report.
#include "script_fixture.h"

#include "script/script_profiler.h"

#include <algorithm>

using namespace Vexel;

namespace VexelTest {

namespace {

// Busy for at least the given milliseconds of the profiler's own clock.
void Spin(int milliseconds)
{
    // Waiting on the profiler's own clock makes sure that a spin of 25 ms is also measured as at
    // least 25 ms; another clock could disagree by a little.
    _qword start = ProfileCounter();
    while (CounterToMilliseconds(ProfileCounter() - start) < milliseconds) {
    }
}

std::size_t CountLines(const LogCapture& log, const std::string& text)
{
    // Counts lines, not occurrences: a line that holds the text twice still counts once.
    return std::count_if(log.Trace().begin(), log.Trace().end(),
                         [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// The message of a captured line, without its time stamp.
std::string Message(const std::string& line)
{
    // An empty message leaves a line of exactly 20 characters, which gives "". A shorter line is
    // returned whole, because substr would throw for a start beyond the end.
    return line.size() >= 20 ? line.substr(20) : line;
}

} // namespace

TEST_F(ScriptTest, SlowCallsAreReportedOverTheThreshold)
{
    mManager->EnableProfiler(true);
    mManager->SetProfileThreshold(10);
    EXPECT_EQ(mManager->GetProfileThreshold(), 10);
    BindFunction(*mManager, "spin", Spin);
    LogCapture log;
    Run("function slow() spin(25) end\nslow()\nslow()");
    // slow() runs twice and takes at least 25 ms each time against a threshold of 10, so both
    // calls are reported. The spin inside each one is over the threshold too and gets its own
    // line. A script function is shown with the line that defines it, a native one with empty
    // brackets.
    EXPECT_EQ(CountLines(log, "  [Lua], slow, ([string \"test\"]:1), cost "), 2u);
    EXPECT_EQ(CountLines(log, "  [C], spin, (), cost "), 2u);
    const auto& lines = log.Trace();
    auto warning = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("[LS] Cost too much time, threshold is 10 ms") != std::string::npos;
    });
    ASSERT_NE(warning, lines.end());
    // A report has its heading, an empty line, one more line and a closing empty line. The bounds
    // check comes first because warning[3] is read below.
    ASSERT_LT(warning + 3, lines.end());
    EXPECT_EQ(Message(warning[1]), "");
    EXPECT_EQ(Message(warning[3]), "");
}

TEST_F(ScriptTest, InterruptedCallsAreStillCounted)
{
    mManager->EnableProfiler(true);
    // error() leaves failing() without a normal return, yet the call must still be closed and
    // counted.
    Run("function failing() error('stop') end\nfailing()");
    EXPECT_FALSE(LastError().empty());
    LogCapture log;
    mManager->DumpProfile();
    // A dump holds two lists, one with total and one with average cost, so a function appears once
    // in each.
    EXPECT_EQ(CountLines(log, "  [Lua], failing, ([string \"test\"]:1), called 1 time(s), total call cost "), 1u);
    EXPECT_EQ(CountLines(log, "  [Lua], failing, ([string \"test\"]:1), called 1 time(s), avg call cost "), 1u);
    log.Clear();
    mManager->DumpProfile();
    EXPECT_EQ(CountLines(log, "failing"), 0u) << "a dump resets the counts";
}

TEST_F(ScriptTest, DumpListsAtMostOneHundredEntries)
{
    mManager->EnableProfiler(true);
    std::string code;
    for (int i = 1; i <= 150; i++)
        code += "function f" + std::to_string(i) + "() end\n";
    for (int i = 1; i <= 150; i++)
        code += "f" + std::to_string(i) + "()\n";
    Run(code);
    LogCapture log;
    mManager->DumpProfile();
    // Of the 150 functions called, each of the two lists shows 100 and sums up the other 50 in one
    // line. That makes 200 entries and two closing lines.
    EXPECT_EQ(CountLines(log, "  [Lua], f"), 200u);
    EXPECT_EQ(CountLines(log, "  50 more ..."), 2u);
    ASSERT_GE(log.Trace().size(), 3u);
    EXPECT_EQ(Message(log.Trace().front()), "[LS] Dump lua profile Begin");
    EXPECT_EQ(Message(log.Trace().back()), "[LS] Dump lua profile finished");
}

TEST_F(ScriptTest, NativeCallsAreProfiledUnderTheirClassNames)
{
    // Assigning the new manager directly would construct it while the old one still lived, and the
    // old one's destruction would come last and could clear the engine slot. Resetting first keeps
    // the two lifetimes apart.
    mManager.reset();
    mManager = std::make_unique<LuaScriptManager>();
    mManager->EnableProfiler(true);
    RegisterWidget(*mManager);
    // One line of script uses the constructor, the setter, the getter and a method once each.
    // Reads and writes of a property are separate entries, told apart by (get) and (set).
    Run("local w = Widget.new() w.width = 3 local x = w.width w:half(2)");
    LogCapture log;
    mManager->DumpProfile();
    for (const char* name : {"[C], Widget.new, (), called 1", "[C], Widget.width(set), (), called 1",
                             "[C], Widget.width(get), (), called 1", "[C], Widget.half, (), called 1"})
        EXPECT_EQ(CountLines(log, name), 1u) << name;
    EXPECT_EQ(CountLines(log, "object handlers"), 0u) << "the engine's own handlers are no script's work";
    // A native call that fails into a script's pcall still closes its record.
    log.Clear();
    // Each failure jumps from the native call straight to pcall. Were its record left open, the
    // calls after it would be booked in the wrong place, so after() checks that later calls are
    // still recorded, once per list.
    Run("local w = Widget.new() for i = 1, 3 do pcall(w.fail, w) end local function after() end after()");
    mManager->DumpProfile();
    EXPECT_EQ(CountLines(log, "[C], Widget.fail, (), called 3"), 1u);
    EXPECT_EQ(CountLines(log, "[Lua], after, "), 2u);
    // The streamed front() is evaluated only when the check fails, which means that the list has
    // an element.
    EXPECT_TRUE(log.Errors().empty()) << log.Errors().front();
}

TEST_F(ScriptTest, AllocationReportListsPositionsOverTheThreshold)
{
    mManager->TrackAllocations(4096);
    Run("local big = {}\nfor i = 1, 64 do big[i] = string.rep('x', 256) .. i end\nlocal small = { 1 }");
    LogCapture log;
    // A threshold of 0 ends the tracking and writes the report.
    mManager->TrackAllocations(0);
    ASSERT_GE(log.Trace().size(), 3u);
    EXPECT_EQ(Message(log.Trace()[0]), "[LS] Dump Lua Alloc Begin");
    EXPECT_EQ(Message(log.Trace()[1]), "[LS] Order by total alloc size (byte)");
    EXPECT_EQ(Message(log.Trace().back()), "[LS] Dump Lua Alloc End");
    EXPECT_EQ(CountLines(log, "[string \"test\"]:2:\t\t"), 1u);
    EXPECT_EQ(CountLines(log, "[string \"test\"]:3:"), 0u);
    // The entries lie between the two heading lines and the end line. Each is a position, two tabs
    // and a byte count, so the number starts two characters after the first tab.
    for (std::size_t i = 2; i + 1 < log.Trace().size(); i++) {
        std::string message = Message(log.Trace()[i]);
        std::size_t tab = message.find("\t\t");
        ASSERT_NE(tab, std::string::npos) << message;
        EXPECT_GE(std::stoul(message.substr(tab + 2)), 4096u) << message;
    }
    log.Clear();
    mManager->TrackAllocations(0);
    EXPECT_TRUE(log.Trace().empty()) << "nothing to end";
}

} // namespace VexelTest
