// The whole path on screen: a page window record on the GTK window system, its page from a
// loopback site, the events through the message queue, and the page's calls to its top-level window.
#include "ui/gtk/web/web_test_support.h"

#include "support/test_support.h"
#include "ui/gtk/gtk_window_system.h"
#include "ui/skin/web_window.h"

namespace VexelTest {

namespace {

using namespace Vexel;

// Plays the frame's owner: it keeps each name the page hands up, copying the text at once because
// the message carries only a pointer to it.
class TopLevelProcedure : public IWindowProcedure {
public:
    bool OnMessage(const WindowMessage& message, std::intptr_t& result) override
    {
        result = 0;
        if (message.mMessage == _MSG_PAGE_SERVER_NAME)
            mNames.emplace_back(reinterpret_cast<const char16_t*>(message.mWParam));
        // Claims just the name and close messages; a close stops here with result 0 and destroys
        // nothing.
        return message.mMessage == _MSG_PAGE_SERVER_NAME || message.mMessage == _MSG_CLOSE;
    }
    std::vector<std::u16string> mNames;
};

int sResets = 0;

TEST(GtkPageWindowTest, APageStaysHiddenUntilLoadedAndTalksToItsTopLevelWindow)
{
    std::unique_ptr<GtkWindowSystem> windows = GtkWindowSystem::Create();
    ASSERT_NE(windows, nullptr);
    TestSite site;
    // The page carries one param and calls out while it is still being parsed; both are checked
    // further down.
    site.Page("/login", Html("<param name=\"libmd5\" value=\"x\"><script>"
                             "window.external.getGsName('Server 9');</script>"));

    TopLevelProcedure top;
    WindowDesc desc;
    desc.mKind = WindowKind::_FRAME;
    desc.mWidth = 500;
    desc.mHeight = 400;
    desc.mStyle = _STYLE_VISIBLE;
    desc.mProcedure = &top;
    WindowHandle frame = windows->CreateWindow(desc);
    ASSERT_NE(frame, 0u);

    WebWindow page(*windows);
    page.mOnReset = [](WebWindow&) { sResets++; };
    ASSERT_TRUE(page.Create(WebWindow::_CHILD_PAGE, frame, 0, 0, 500, 400));
    // Checked before any message is dispatched, so nothing can have shown the page yet.
    EXPECT_FALSE(windows->IsVisible(page.mWindow));
    ASSERT_TRUE(windows->Navigate(page.mWindow, Wide(site.Url("/login")).c_str()));
    // Each check first empties the window system's queue, then asks the condition. RunUntil alone
    // turns only the GTK loop, so page events posted to the queue would stay there and mReady
    // would not change.
    auto pump = [&](const std::function<bool()>& condition) {
        return RunUntil([&] {
            WindowMessage message;
            while (windows->PeekMessage(message))
                windows->Dispatch(message);
            return condition();
        });
    };
    ASSERT_TRUE(pump([&] { return page.mReady; }));
    EXPECT_EQ(sResets, 1);
    EXPECT_TRUE(windows->IsVisible(page.mWindow));
    EXPECT_EQ(Narrow(windows->PageURL(page.mWindow).Text()), site.Url("/login"));
    EXPECT_EQ(windows->ReadyState(page.mWindow), PageReadyState::_COMPLETE);
    ASSERT_TRUE(pump([&] { return !top.mNames.empty(); }));
    EXPECT_EQ(top.mNames, std::vector<std::u16string>{u"Server 9"});
    Array<PageParam> params;
    // The list is emptied before each try, so the length checked is that of a single reading.
    ASSERT_TRUE(pump([&] {
        params.Clear();
        windows->GetPageParams(page.mWindow, params);
        return params.Length() == 1;
    }));
    EXPECT_EQ(params[0].mValue, String(u"x"));
    // The page goes before the frame that is its parent.
    page.Destroy();
    windows->DestroyWindow(frame);
}

} // namespace

} // namespace VexelTest
