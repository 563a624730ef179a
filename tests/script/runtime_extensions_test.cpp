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

} // namespace VexelTest
