// The manager core: states, running, errors, print.
#include "script_fixture.h"

#include "common/byte_buffer.h"
#include "common/engine_globals.h"
#include "storage/resource_manager.h"

using namespace Vexel;

namespace VexelTest {

namespace {
// RecordError gets no context argument, so the texts it receives are collected here at namespace
// scope. They outlive a single test, which is why a test clears the vector before it installs the
// callback.
std::vector<std::string> sCallbackTexts;
void RecordError(const char16_t* text) { sCallbackTexts.push_back(Narrow(text)); }
} // namespace

TEST_F(ScriptTest, ManagerIsTheEngineSlotWhileItLives)
{
    EXPECT_EQ(Globals().mScriptManager, mManager.get());
    EXPECT_EQ(mManager->GetScriptType(), 2u);
    // Destroying the manager has to take it out of the engine slot as well, or Globals() would
    // keep pointing at a dead object.
    mManager.reset();
    EXPECT_EQ(Globals().mScriptManager, nullptr);
}

TEST_F(ScriptTest, ResultModes)
{
    EXPECT_EQ(RunNumber("return 1 + 2"), 3.0);
    // The chunk returns 5, but the discard mode drops it and the caller gets an empty Variable.
    EXPECT_TRUE(mManager->DoString(u"return 5", u"t", _RESULT_DISCARD).IsEmpty());
    lua_State* state = mManager->GetLuaState();
    int top = lua_gettop(state);
    // This mode also returns an empty Variable, but the value stays on the Lua stack: the top
    // grows by exactly one, and the caller has to pop it.
    EXPECT_TRUE(mManager->DoString(u"return 'left'", u"t", _RESULT_LEAVE).IsEmpty());
    ASSERT_EQ(lua_gettop(state), top + 1);
    EXPECT_STREQ(lua_tostring(state, -1), "left");
    lua_pop(state, 1);
}

TEST_F(ScriptTest, SyntaxErrorIsLoggedAndClearedByTheNextSuccess)
{
    LogCapture log;
    sCallbackTexts.clear();
    mManager->SetErrorCallback(RecordError);
    EXPECT_TRUE(mManager->DoString(u"x = = 1", u"broken", _RESULT_CONVERT).IsEmpty());
    EXPECT_NE(LastError().find("broken"), std::string::npos) << LastError();
    // Either parser wording passes, so the check does not depend on which one the Lua library
    // picks for the second '='.
    EXPECT_TRUE(log.TraceContains("'<eof>' expected") || log.TraceContains("unexpected symbol"));
    // One failure reaches the callback exactly once, with the same text that LastError() gives.
    ASSERT_EQ(sCallbackTexts.size(), 1u);
    EXPECT_EQ(sCallbackTexts[0], LastError());
    // LastError() describes the latest run only: a run that succeeds sets it back to empty.
    EXPECT_EQ(RunNumber("return 1"), 1.0);
    EXPECT_EQ(LastError(), "");
}

TEST_F(ScriptTest, RunErrorsCarryATraceback)
{
    EXPECT_TRUE(Run("local function inner() error('boom') end inner()").IsEmpty());
    EXPECT_NE(LastError().find("boom"), std::string::npos);
    // Lua unwinds the failed frames once an error reaches its protected call, so a traceback that
    // still shows inner() has to be taken before that happens.
    EXPECT_NE(LastError().find("stack traceback:"), std::string::npos) << LastError();
    // An error value without text still gives a message.
    Run("error({})");
    // The whole text is compared: for a table the fixed message stands alone, with no traceback
    // after it.
    EXPECT_EQ(LastError(), "(error object is a table value)");
    EXPECT_EQ(RunNumber("return 7"), 7.0) << "the manager stays usable";
}

TEST_F(ScriptTest, StatesHaveTheCompilerOffAndNoSystemLibraries)
{
    // The state the manager starts with has index 0, so the first one created here gets 1. The
    // loop below holds both to the same limits.
    int second = mManager->CreateScriptState(nullptr);
    EXPECT_EQ(second, 1);
    for (int index : {0, 1}) {
        ASSERT_TRUE(mManager->SwitchScriptState(index));
        // The inner parentheses cut jit.status() down to its first result. Without them the names
        // of the active compiler options could follow the boolean.
        EXPECT_FALSE(RunBool("return (jit.status())")) << "state " << index;
        EXPECT_TRUE(RunBool("return io == nil and os == nil and package == nil and require == nil"));
        // The bit library stays available: 6 is 110 and 3 is 011 in binary, which share only 010,
        // so the result is 2.
        EXPECT_TRUE(RunBool("return bit.band(6, 3) == 2 and string.upper('a') == 'A' and debug ~= nil"));
    }
    mManager->SwitchScriptState(0);
}

TEST_F(ScriptTest, SwitchingToAnUnknownStateFails)
{
    LogCapture log;
    lua_State* before = mManager->GetLuaState();
    // Only index 0 exists in this test, which makes 1 the lowest invalid index. A refused switch
    // returns false, logs the index and keeps the current state.
    EXPECT_FALSE(mManager->SwitchScriptState(1));
    EXPECT_TRUE(log.TraceContains("[LS] Failed to switch script state to invalid index 1"));
    EXPECT_EQ(mManager->GetLuaState(), before);
}

TEST_F(ScriptTest, StatesKeepTheirOwnGlobals)
{
    Run("shared = 'first'");
    mManager->CreateScriptState(nullptr);
    mManager->SwitchScriptState(1);
    // Globals belong to one Lua state. In state 1 'shared' is nil and converts to an empty
    // Variable, while state 0 still has its text after the switch back.
    EXPECT_TRUE(Run("return shared").IsEmpty());
    mManager->SwitchScriptState(0);
    EXPECT_EQ(RunText("return shared"), "first");
}

TEST_F(ScriptTest, CompiledConfigurationBuffersAreNeverRunAsText)
{
    LogCapture log;
    ByteBuffer buffer;
    std::string bytes = "LUC1\nran = true";
    buffer.Assign(bytes.data(), _dword(bytes.size()));
    buffer.SetName(u"conf.luc");
    // The buffer has to be refused as a whole: the result is empty, the global 'ran' stays unset
    // and the log names the buffer.
    EXPECT_TRUE(mManager->DoBuffer(buffer, _RESULT_CONVERT).IsEmpty());
    EXPECT_TRUE(Run("return ran").IsEmpty());
    EXPECT_TRUE(log.TraceContains("conf.luc"));
}

TEST_F(ScriptTest, FilesLoadAndRun)
{
    TempDir dir;
    std::string path = dir.Write("config.lua", "answer = 42\nreturn answer + 1");
    // The value the chunk returns becomes the result of DoFile: 42 + 1 = 43.
    EXPECT_EQ(mManager->DoFile(Wide(path).c_str(), _RESULT_CONVERT).GetDouble(), 43.0);
    std::string broken = dir.Write("broken.lua", "error('in file')");
    LogCapture log;
    mManager->DoFile(Wide(broken).c_str(), _RESULT_DISCARD);
    EXPECT_NE(LastError().find("broken.lua:1: in file"), std::string::npos) << LastError();
    // The log still holds the error of broken.lua. It is emptied so that the silence check below
    // covers only the calls for the missing file.
    log.Clear();
    EXPECT_TRUE(mManager->DoFile(Wide(dir / "missing.lua").c_str(), _RESULT_CONVERT).IsEmpty());
    EXPECT_EQ(mManager->LoadFile(Wide(dir / "missing.lua").c_str()), 0);
    EXPECT_TRUE(log.Trace().empty()) << "a missing file is silent";

    int function = mManager->LoadFile(Wide(path).c_str());
    ASSERT_NE(function, 0);
    // LoadFile has only compiled the chunk; this call runs it and gives the same 43 as DoFile.
    EXPECT_EQ(mManager->CallFunction(nullptr, function).GetDouble(), 43.0);
    // The reference is passed as a variable and set to 0, the value a failed load returns, so a
    // released one cannot be mistaken for a live one.
    mManager->ReleaseFunctionRef(function);
    EXPECT_EQ(function, 0);
}

TEST_F(ScriptTest, FilesComeThroughTheResourceManagerWhenThereIsOne)
{
    TempDir dir;
    std::string onDisk = dir.Write("disk.lua", "return 'disk'");
    {
        // The resource manager exists only inside this block. The script manager is never handed a
        // pointer to it, so constructing it is enough to redirect file loading, and destroying it
        // restores reading from disk.
        ResourceManager resources;
        IDataArchive* scripts = resources.CreateMemArchive(u"scripts", u"");
        ASSERT_NE(scripts, nullptr);
        std::string code = "return 'archive'";
        ASSERT_TRUE(scripts->Write(u"boot\\start.lua", code.data(), _dword(code.size()), Digest()));
        // The entry was written with a backslash and is asked for with a slash; both spellings
        // name the same script.
        EXPECT_EQ(Narrow(mManager->DoFile(u"boot/start.lua", _RESULT_CONVERT).GetText().View()), "archive");
        int function = mManager->LoadFile(u"boot/start.lua");
        ASSERT_NE(function, 0);
        EXPECT_EQ(Narrow(mManager->CallFunction(nullptr, function).GetText().View()), "archive");
        mManager->ReleaseFunctionRef(function);

        LogCapture log;
        EXPECT_TRUE(mManager->DoFile(u"boot/missing.lua", _RESULT_CONVERT).IsEmpty());
        EXPECT_EQ(mManager->LoadFile(u"boot/missing.lua"), 0);
        EXPECT_TRUE(log.Trace().empty()) << "a missing file is silent";
    }
    // Without a resource manager the disk is read directly.
    EXPECT_EQ(Narrow(mManager->DoFile(Wide(onDisk).c_str(), _RESULT_CONVERT).GetText().View()), "disk");
}

TEST_F(ScriptTest, LoadStringCompilesWithoutRunning)
{
    int function = mManager->LoadString(u"counter = (counter or 0) + 1 return counter");
    ASSERT_NE(function, 0);
    // Compiling has not touched 'counter', so it is still nil. Each call below runs the same chunk
    // on the same globals and takes it from nil to 1 and then to 2.
    EXPECT_TRUE(Run("return counter").IsEmpty());
    EXPECT_EQ(mManager->CallFunction(nullptr, function).GetDouble(), 1.0);
    EXPECT_EQ(mManager->CallFunction(nullptr, function).GetDouble(), 2.0);
    // A chunk that does not compile gives 0 instead of a reference, and the reason is left in
    // LastError().
    EXPECT_EQ(mManager->LoadString(u"return +"), 0);
    EXPECT_FALSE(LastError().empty());
}

TEST_F(ScriptTest, CallFunctionPassesArgumentsAndReportsErrors)
{
    Run("function add(a, b) return a + b end function explode() error('kaboom') end");
    Variable add = mManager->GetField(nullptr, "add");
    ASSERT_EQ(add.Kind(), Variable::_TYPE_FUNCTION);
    Array<Variable> arguments;
    for (int value : {2, 40}) {
        Variable argument(u"", Variable::_TYPE_INT32);
        argument.SetInteger(value);
        arguments.Append(argument);
    }
    // GetFunction() yields the same kind of reference that LoadString returns, so a function found
    // in a script can be called the same way: 2 + 40 = 42.
    EXPECT_EQ(mManager->CallFunction(nullptr, int(add.GetFunction()), arguments).GetDouble(), 42.0);
    Variable explode = mManager->GetField(nullptr, u"explode");
    LogCapture log;
    // An error inside the called function does not escape to the caller. It shows as an empty
    // result and a line in the log.
    EXPECT_TRUE(mManager->CallFunction(nullptr, int(explode.GetFunction())).IsEmpty());
    EXPECT_TRUE(log.TraceContains("kaboom"));
}

TEST_F(ScriptTest, PrintJoinsValueTexts)
{
    LogCapture log;
    Run("print(nil, true, 1.5, 'text', {})");
    ASSERT_FALSE(log.Trace().empty());
    const std::string& line = log.Trace().back();
    // Values are joined with a comma and a space. The number is padded to ten characters with five
    // decimals, hence the extra spaces before 1.50000. The table's address changes between runs,
    // so the expected text stops at 0x.
    EXPECT_NE(line.find("nil, true,    1.50000, text, table: 0x"), std::string::npos) << line;
    log.Clear();
    Run("_info()");
    ASSERT_EQ(log.Trace().size(), 1u);
    // The time stamp takes the first 20 characters of a line. Called without arguments, _info()
    // still logs one line, whose message is empty.
    EXPECT_EQ(log.Trace()[0].substr(20), "") << log.Trace()[0];
}

TEST_F(ScriptTest, ErrorsInsideFinalisersLeaveTheManagerUsable)
{
    // Lua 5.1 runs __gc for userdata but not for plain tables, so newproxy(true) supplies a
    // userdata with a metatable of its own. Clearing p makes it garbage, and the forced collection
    // then runs the failing finaliser.
    Run("local p = newproxy(true) getmetatable(p).__gc = function() error('gc failure') end p = nil");
    mManager->CollectGarbage();
    EXPECT_NE(LastError().find("gc failure"), std::string::npos) << LastError();
    EXPECT_EQ(RunNumber("return 5"), 5.0);
    // A failing finaliser during the collection after a failed run does not hide the run's error.
    LogCapture log;
    Run("local p = newproxy(true) getmetatable(p).__gc = function() error('gc failure') end p = nil "
        "error('run failure')");
    EXPECT_NE(LastError().find("run failure"), std::string::npos) << LastError();
    // The finaliser's failure gives way to the run's error in LastError(), but it still has to
    // appear in the log.
    EXPECT_TRUE(log.TraceContains("gc failure"));
}

} // namespace VexelTest
