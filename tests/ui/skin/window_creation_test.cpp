// Creating the main window and frame windows through the window system, and how their messages
// reach the core's hooks.
#include "common/engine_globals.h"
#include "ui/skin/frame_window.h"
#include "ui/skin/main_window.h"
#include "ui/window_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Vexel;
using VexelTest::Pump;

namespace {

// What the hooks saw; the hooks are plain functions, so they report here.
struct HookLog {
    std::vector<std::string> mCalls;
    bool mHandleMessages = false;
    bool mCreateResult = true;
    FrameWindow* mFrame = _null;
};
HookLog* sLog = _null;

FrameButton Button(int action, ScriptObject* object, const WindowRect& rect)
{
    FrameButton button;
    button.mAction = action;
    button.mButton = object;
    button.mRect = rect;
    return button;
}

std::string Narrow(const char16_t* text)
{
    std::string out;
    for (; *text != 0; text++)
        out += char(*text);
    return out;
}

class WindowCreationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sLog = &mLog;
        FrameWindow::sHooks.mOnButton = [](int action, ScriptObject* button, FrameWindow& frame) {
            sLog->mFrame = &frame;
            sLog->mCalls.push_back("button " + std::to_string(action) + (button != _null ? " object" : ""));
        };
        FrameWindow::sHooks.mOnMessage = [](const WindowMessage& message, FrameWindow&) {
            sLog->mCalls.push_back("frame message " + std::to_string(message.mMessage));
            return sLog->mHandleMessages;
        };
    }
    void TearDown() override
    {
        FrameWindow::sHooks = FrameHooks();
        sLog = _null;
    }

    std::vector<std::string> FrameButtonCalls() const
    {
        std::vector<std::string> calls;
        for (const std::string& call : mLog.mCalls)
            if (call.rfind("button", 0) == 0)
                calls.push_back(call);
        return calls;
    }

    HeadlessWindowSystem mWindows;
    HookLog mLog;
};

TEST_F(WindowCreationTest, FrameTypesGiveTheirStyles)
{
    struct Case {
        int mType;
        _dword mStyle;
        _dword mExStyle;
    };
    const Case cases[] = {
        {_FRAME_LAYERED, _STYLE_POPUP | _STYLE_SYSTEM_MENU | _STYLE_MINIMISE_BOX, _EXSTYLE_LAYERED},
        {_FRAME_NORMAL, _STYLE_POPUP | _STYLE_SYSTEM_MENU | _STYLE_MINIMISE_BOX, 0},
        {_FRAME_TOOL, _STYLE_POPUP, _EXSTYLE_TOOL_WINDOW},
        {7, 0, 0},
    };
    for (const Case& test : cases) {
        FrameWindow frame;
        ASSERT_TRUE(frame.Create(mWindows, 3, test.mType, u"Frame", 10, 20, 300, 200)) << test.mType;
        EXPECT_EQ(mWindows.Style(frame.mWindow), test.mStyle) << test.mType;
        EXPECT_EQ(mWindows.ExStyle(frame.mWindow), test.mExStyle) << test.mType;
        EXPECT_FALSE(mWindows.IsVisible(frame.mWindow));
        EXPECT_EQ(mWindows.Title(frame.mWindow), u"Frame");
        WindowRect rect;
        ASSERT_TRUE(mWindows.GetRect(frame.mWindow, rect));
        EXPECT_EQ(rect, (WindowRect{10, 20, 310, 220}));
        EXPECT_EQ(frame.mIndex, 3);
        EXPECT_EQ(frame.mType, test.mType);
        EXPECT_EQ(frame.mWidth, 300);
        EXPECT_EQ(frame.mHeight, 200);
    }
}

TEST_F(WindowCreationTest, FrameCreationCallsOnCreateOnceAndRefusesASecondWindow)
{
    FrameWindow frame;
    frame.mOnCreate = [](FrameWindow& created) {
        sLog->mCalls.push_back("create " + std::to_string(created.mIndex));
        return sLog->mCreateResult;
    };
    mLog.mCreateResult = false;
    EXPECT_FALSE(frame.Create(mWindows, 2, _FRAME_NORMAL, u"", 0, 0, 100, 100)) << "onCreate's answer";
    WindowHandle first = frame.mWindow;
    EXPECT_TRUE(mWindows.IsWindow(first));
    EXPECT_FALSE(frame.Create(mWindows, 2, _FRAME_NORMAL, u"", 0, 0, 100, 100));
    EXPECT_EQ(frame.mWindow, first);
    EXPECT_EQ(mLog.mCalls, (std::vector<std::string>{"create 2"}));

    frame.mOnDestroy = [] { sLog->mCalls.push_back("destroy"); };
    frame.Destroy();
    EXPECT_FALSE(mWindows.IsWindow(first));
    EXPECT_EQ(frame.mWindow, 0u);
    frame.Destroy();
    EXPECT_EQ(mLog.mCalls, (std::vector<std::string>{"create 2", "destroy"}));
}

TEST_F(WindowCreationTest, AButtonIsClickedOnlyByAPressAndReleaseOverIt)
{
    FrameWindow frame;
    ASSERT_TRUE(frame.Create(mWindows, 0, _FRAME_LAYERED, u"", 0, 0, 400, 300));
    ScriptObject* object = reinterpret_cast<ScriptObject*>(&frame);  // only compared, never used
    frame.mButtons.Append(Button(_BUTTON_USER, object, WindowRect{10, 10, 50, 30}));
    frame.mButtons.Append(Button(_BUTTON_CLOSE, _null, WindowRect{100, 10, 120, 30}));

    struct Case {
        const char* mName;
        int mDownX, mDownY, mUpX, mUpY;
        std::vector<std::string> mExpected;
    };
    const Case cases[] = {
        {"press and release on the user button", 20, 20, 40, 25, {"button 2 object"}},
        {"press and release on the close button", 110, 20, 110, 20, {"button 0"}},
        {"released outside", 20, 20, 70, 20, {}},
        {"pressed outside, released on it", 70, 20, 20, 20, {}},
        {"pressed on one, released on the other", 20, 20, 110, 20, {}},
        {"on the edge is not inside", 10, 20, 10, 20, {}},
    };
    for (const Case& test : cases) {
        mLog.mCalls.clear();
        mWindows.Post(frame.mWindow, _MSG_LBUTTON_DOWN, 0, PackPair(test.mDownX, test.mDownY));
        mWindows.Post(frame.mWindow, _MSG_LBUTTON_UP, 0, PackPair(test.mUpX, test.mUpY));
        Pump(mWindows);
        EXPECT_EQ(FrameButtonCalls(), test.mExpected) << test.mName;
    }
    EXPECT_EQ(mLog.mFrame, &frame);
    EXPECT_EQ(frame.mButtons[0].mState, 0);
    EXPECT_EQ(frame.mButtons[1].mState, 0);
}

TEST_F(WindowCreationTest, FrameHookComesFirstAndAnUnhandledCloseOnlyHides)
{
    FrameWindow frame;
    ASSERT_TRUE(frame.Create(mWindows, 1, _FRAME_NORMAL, u"", 0, 0, 400, 300));
    frame.mButtons.Append(Button(_BUTTON_MINIMISE, _null, WindowRect{10, 10, 50, 30}));
    mWindows.Show(frame.mWindow, ShowCommand::_SHOW);

    mLog.mHandleMessages = true;
    mWindows.Post(frame.mWindow, _MSG_LBUTTON_DOWN, 0, PackPair(20, 20));
    mWindows.Post(frame.mWindow, _MSG_LBUTTON_UP, 0, PackPair(20, 20));
    mWindows.RequestClose(frame.mWindow);
    Pump(mWindows);
    EXPECT_EQ(mLog.mCalls, (std::vector<std::string>{"frame message 513", "frame message 514", "frame message 16"}));
    EXPECT_TRUE(mWindows.IsVisible(frame.mWindow)) << "the hook handled the close";

    mLog.mHandleMessages = false;
    mWindows.RequestClose(frame.mWindow);
    Pump(mWindows);
    EXPECT_TRUE(mWindows.IsWindow(frame.mWindow));
    EXPECT_FALSE(mWindows.IsVisible(frame.mWindow));
}

TEST_F(WindowCreationTest, TheAttachedWindowFollowsOnlyWhileFollowIsOn)
{
    FrameWindow frame;
    ASSERT_TRUE(frame.Create(mWindows, 0, _FRAME_LAYERED, u"", 100, 100, 400, 300));
    VexelTest::RecordingProcedure pageProcedure;
    WindowHandle page = mWindows.CreateWindow(VexelTest::Desc(WindowKind::_PAGE, &pageProcedure));
    frame.AttachWindow(page, 20, 30, 200, 100);
    EXPECT_FALSE(frame.mFollow);

    auto pageRect = [&] {
        WindowRect rect;
        mWindows.GetRect(page, rect);
        return rect;
    };
    WindowRect before = pageRect();
    mWindows.Move(frame.mWindow, 150, 100, 400, 300);
    Pump(mWindows);
    EXPECT_EQ(pageRect(), before) << "not following until the page is ready";

    frame.mFollow = true;
    mWindows.Move(frame.mWindow, 200, 120, 400, 300);
    Pump(mWindows);
    EXPECT_EQ(pageRect(), (WindowRect{220, 150, 420, 250}));
}

// The main window's hooks report into the same log.
WindowHooks RecordingHooks()
{
    WindowHooks hooks;
    hooks.mOnCreate = [] {
        sLog->mCalls.push_back("create");
        return sLog->mCreateResult;
    };
    hooks.mOnDestroy = [] { sLog->mCalls.push_back("destroy"); };
    hooks.mOnMessage = [](const WindowMessage& message, std::intptr_t&) {
        sLog->mCalls.push_back("message " + std::to_string(message.mMessage));
        return sLog->mHandleMessages;
    };
    hooks.mOnCommand = [](int id, const char16_t* caption, const char16_t* url) {
        sLog->mCalls.push_back("command " + std::to_string(id) + " '" + Narrow(caption) + "' '" + Narrow(url) + "'");
    };
    return hooks;
}

TEST_F(WindowCreationTest, MainWindowIsCentredHiddenWithItsMenuBar)
{
    mWindows.SetScreen(WindowRect{0, 0, 1920, 1080}, WindowRect{0, 40, 1920, 1080});
    MainWindow window;
    window.mHooks = RecordingHooks();
    window.mMenuBarItems.Append(MenuBarItem{1000, u"Game", u"", false, nullptr});
    window.mMenuBarItems.Append(MenuBarItem{5, u"Forum", u"http://forum.test/", true, nullptr});
    ASSERT_TRUE(window.Create(mWindows, 1200, 900, u"Launcher", _MAIN_CAPTION | 0x71));
    EXPECT_EQ(mLog.mCalls, (std::vector<std::string>{"create"}));
    EXPECT_EQ(Globals().mMainWindow, &window);
    EXPECT_FALSE(mWindows.IsVisible(window.mWindow));
    EXPECT_EQ(mWindows.Title(window.mWindow), u"Launcher");
    WindowRect rect;
    ASSERT_TRUE(mWindows.GetRect(window.mWindow, rect));
    EXPECT_EQ(rect, (WindowRect{360, 110, 1560, 1010}));
    EXPECT_EQ(mWindows.Style(window.mWindow),
              _STYLE_CAPTION | _STYLE_SYSTEM_MENU | _STYLE_MAXIMISE_BOX | _STYLE_MINIMISE_BOX | _STYLE_SIZING_FRAME);
    std::vector<HeadlessWindowSystem::MenuItem> menu = mWindows.MenuBar(window.mWindow);
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_EQ(menu[0].mId, 1000);
    EXPECT_FALSE(menu[0].mRightJustify);
    EXPECT_EQ(menu[1].mCaption, u"Forum");
    EXPECT_TRUE(menu[1].mRightJustify);
    EXPECT_FALSE(window.Create(mWindows, 1200, 900, u"Launcher", 0)) << "one window per record";

    window.Destroy();
    EXPECT_EQ(Globals().mMainWindow, nullptr);
    EXPECT_EQ(mLog.mCalls, (std::vector<std::string>{"create", "destroy"}));
}

TEST_F(WindowCreationTest, MainWindowOptionsChooseTheStyle)
{
    struct Case {
        _dword mOptions;
        bool mCustomTitleBar;
        _dword mStyle;
        _dword mExStyle;
    };
    const Case cases[] = {
        {0x70, false, _STYLE_POPUP | _STYLE_SYSTEM_MENU | _STYLE_MAXIMISE_BOX | _STYLE_MINIMISE_BOX | _STYLE_SIZING_FRAME, 0},
        {0x71, true, _STYLE_CAPTION | _STYLE_SIZING_FRAME, 0},
        {_MAIN_NOT_RESIZABLE | _MAIN_TOPMOST | _MAIN_TOOL_WINDOW, false, _STYLE_POPUP,
         _EXSTYLE_TOPMOST | _EXSTYLE_APP_WINDOW | _EXSTYLE_TOOL_WINDOW},
        {_MAIN_PLAIN_CHILD | 0xF1, false, _STYLE_CHILD | _STYLE_VISIBLE, 0},
    };
    for (const Case& test : cases) {
        MainWindow window;
        if (test.mCustomTitleBar)
            window.mTitleLeft = std::shared_ptr<Image>(reinterpret_cast<Image*>(&window), [](Image*) {});
        ASSERT_TRUE(window.Create(mWindows, 800, 600, u"", test.mOptions));
        EXPECT_EQ(mWindows.Style(window.mWindow), test.mStyle) << std::hex << test.mOptions;
        EXPECT_EQ(mWindows.ExStyle(window.mWindow), test.mExStyle) << std::hex << test.mOptions;
        EXPECT_EQ(window.mResizable, (test.mOptions & _MAIN_NOT_RESIZABLE) == 0);
    }
    EXPECT_EQ(Globals().mMainWindow, nullptr) << "a record that goes takes the engine's pointer with it";
}

TEST_F(WindowCreationTest, CommandsCarryTheirItemsTextsAndOtherMessagesGoToTheHook)
{
    MainWindow window;
    window.mHooks = RecordingHooks();
    window.mMenuBarItems.Append(MenuBarItem{7, u"Forum", u"http://forum.test/", false, nullptr});
    TitleBarItem item;
    item.mId = 1001;
    item.mURL = u"http://refresh.test/";
    item.mLabel = u"Refresh";
    window.AddTitleBarItem(item, true);
    ASSERT_TRUE(window.Create(mWindows, 800, 600, u"", 0x71));
    mLog.mCalls.clear();

    mWindows.ChooseMenuItem(window.mWindow, 7);
    mWindows.Post(window.mWindow, _MSG_COMMAND, 1001, 0);
    mWindows.Post(window.mWindow, _MSG_COMMAND, 4242, 0);
    mWindows.Post(window.mWindow, _MSG_USER + 5, 1, 2);
    Pump(mWindows);
    EXPECT_EQ(mLog.mCalls, (std::vector<std::string>{"command 7 'Forum' 'http://forum.test/'",
                                                      "command 1001 '' 'http://refresh.test/'", "command 4242 '' ''",
                                                      "message 1029"}));

    mLog.mCalls.clear();
    mWindows.RequestClose(window.mWindow);
    Pump(mWindows);
    EXPECT_EQ(mLog.mCalls, (std::vector<std::string>{"message 16"}));
    EXPECT_TRUE(mWindows.IsWindow(window.mWindow)) << "an unhandled close keeps the main window";
}

} // namespace
