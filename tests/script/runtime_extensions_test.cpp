// The runtime additions as script code observes them.
#include "script_fixture.h"

#include "script/runtime_extensions.h"

using namespace Vexel;

namespace VexelTest {

TEST_F(ScriptTest, RawFieldWritesBypassTheWriteHandler)
{
    lua_State* state = mManager->GetLuaState();
    Run("guarded = setmetatable({}, {__newindex = function() error('handler ran') end})"
        "w = Widget.new()");
    lua_getglobal(state, "guarded");
    lua_pushinteger(state, 7);
    RuntimeExtensions::SetFieldRaw(state, -2, "answer");
    lua_pop(state, 1);
    EXPECT_EQ(RunNumber("return guarded.answer"), 7.0);
    EXPECT_TRUE(LastError().empty()) << LastError();

    // On an object the setter does not run, and the plain field now hides the getter.
    auto* widget = static_cast<Widget*>(mManager->GetField(nullptr, "w").GetPointer());
    ASSERT_NE(widget, nullptr);
    lua_getglobal(state, "w");
    lua_pushinteger(state, 5);
    RuntimeExtensions::SetFieldRaw(state, -2, "width");
    lua_pop(state, 1);
    EXPECT_EQ(widget->mWidth, 100);
    EXPECT_EQ(RunNumber("return w.width"), 5.0);
    EXPECT_EQ(lua_gettop(state), 0);
}

TEST_F(ScriptTest, NoNameAScriptIsHandedReachesAnObjectsWords)
{
    // The words block sits under a string key. A fixed string could arrive as a key in data a
    // script copies onto an object (a page's parameters); overwriting the block would let the
    // native object be deleted while its table is in use. Each state makes its own key.
    const std::string findKey = "for k in pairs(Widget.new()) do if type(k) == 'string' then return k end end";
    std::string first = RunText(findKey);
    ASSERT_FALSE(first.empty()) << "the block is found under a string key";
    int firstState = 0;
    int secondState = mManager->CreateScriptState(nullptr);
    ASSERT_TRUE(mManager->SwitchScriptState(secondState));
    RegisterWidget(*mManager);
    std::string second = RunText(findKey);
    EXPECT_NE(first, second);

    ASSERT_TRUE(mManager->SwitchScriptState(firstState));
    lua_State* state = mManager->GetLuaState();
    Run("w = Widget.new() collectgarbage()");
    int alive = Widget::sAlive;
    lua_newtable(state);
    lua_pushlstring(state, second.data(), second.size());
    lua_pushstring(state, "copied");
    lua_rawset(state, -3);
    lua_setglobal(state, "params");
    Run("params.width = 3 for k, v in pairs(params) do w[k] = v end params = nil collectgarbage()");
    EXPECT_EQ(LastError(), "");
    EXPECT_EQ(Widget::sAlive, alive) << "the object kept its words";
    EXPECT_EQ(RunNumber("return w.width"), 3.0);
    EXPECT_EQ(static_cast<Widget*>(mManager->GetField(nullptr, "w").GetPointer())->mWidth, 3);
}

} // namespace VexelTest
