// A script manager with a small bound class, shared by the script engine's tests.
#pragma once

#include "common/variable.h"
#include "script/lua_script_manager.h"
#include "script/native_thunk.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <luajit-2.1/lua.hpp>

#include <memory>
#include <string>

namespace VexelTest {

// Counts its live instances so tests can see the collector delete them.
class Widget : public Vexel::ScriptObject {
public:
    Widget() { sAlive++; }
    ~Widget() override { sAlive--; }
    static inline int sAlive = 0;

    int mWidth = 100;
    std::u16string mTitle = u"untitled";
    bool mFlag = false;
    int mCalls = 0;
};

inline Vexel::ScriptObject* CreateWidget() { return new Widget; }

inline int WidgetWidth(Widget* self) { return self->mWidth; }
inline void SetWidgetWidth(Widget* self, int width) { self->mWidth = width; }
inline Vexel::String WidgetTitle(Widget* self) { return Vexel::String(self->mTitle.c_str()); }
// Takes an integer, a text and a boolean; returns the text it stored.
inline Vexel::String WidgetConfigure(Widget* self, int width, Vexel::StringPtr title, bool flag)
{
    self->mCalls++;
    self->mWidth = width;
    self->mTitle = std::u16string(title.View());
    self->mFlag = flag;
    return Vexel::String(title);
}
// Fails with a text that carries format characters.
inline void WidgetFail(Widget*) { Vexel::Globals().mScriptManager->SetError(u"bad %d %s value"); }
// A child object made by native code, anchored until it is returned.
inline Widget* WidgetMakeChild(Widget*)
{
    auto* child = new Widget;
    Vexel::Globals().mScriptManager->BindObject("Widget", child, false);
    return child;
}
inline double WidgetHalf(Widget*, double value) { return value / 2; }
inline Vexel::String WidgetJoin(Widget*, Vexel::StringPtr first, Vexel::StringPtr second)
{
    return Vexel::String((std::u16string(first.View()) + u"+" + std::u16string(second.View())).c_str());
}
// A getter that fails instead of answering.
inline int WidgetBroken(Widget*)
{
    Vexel::Globals().mScriptManager->SetError(u"no size yet");
    return 0;
}

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Widget::sAlive = 0;
        mManager = std::make_unique<Vexel::LuaScriptManager>();
        mManager->RegisterPrintFunctions();
        RegisterWidget(*mManager);
    }
    void TearDown() override
    {
        mManager.reset();
        EXPECT_EQ(Widget::sAlive, 0) << "closing the state deletes every unheld object";
    }

    static void RegisterWidget(Vexel::LuaScriptManager& manager)
    {
        manager.BeginClass("Widget", CreateWidget);
        Vexel::BindProperty(manager, "width", WidgetWidth, SetWidgetWidth);
        Vexel::BindReadOnlyProperty(manager, "title", WidgetTitle);
        Vexel::BindReadOnlyProperty(manager, "broken", WidgetBroken);
        Vexel::BindMethod(manager, "configure", WidgetConfigure);
        Vexel::BindMethod(manager, "fail", WidgetFail);
        Vexel::BindMethod(manager, "makeChild", WidgetMakeChild);
        Vexel::BindMethod(manager, "half", WidgetHalf);
        Vexel::BindMethod(manager, "join", WidgetJoin);
        Vexel::Variable typeName(u"", Vexel::Variable::_TYPE_TEXT);
        typeName.SetText(u"Widget");
        manager.AddConstant("typestr", typeName, true);
        manager.EndClass();
    }

    // Runs code and converts its result.
    Vexel::Variable Run(const std::string& code)
    {
        return mManager->DoString(Wide(code).c_str(), u"test", Vexel::_RESULT_CONVERT);
    }
    std::string RunText(const std::string& code) { return Narrow(Run(code).GetText().View()); }
    double RunNumber(const std::string& code) { return Run(code).GetDouble(); }
    bool RunBool(const std::string& code) { return Run(code).GetBool(); }
    std::string LastError() const { return Narrow(mManager->GetLastError().View()); }

    std::unique_ptr<Vexel::LuaScriptManager> mManager;
};

} // namespace VexelTest
