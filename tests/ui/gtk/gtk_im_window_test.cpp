// The IM window on a real X server: its border, title bar and close button drawn around its page,
// the page's view inside them, and the close button hiding the window.
#include "gtk_test_support.h"

#include "ui/skin/web_window.h"

using namespace Vexel;
using namespace VexelTest;

namespace {

ImagePtr Solid(int width, int height, unsigned colour)
{
    auto image = std::make_shared<Image>(width, height);
    for (int i = 0; i < width * height; i++)
        image->Pixels()[i] = 0xFF000000u | colour;
    return image;
}

// The widget the client area gives its whole inside: the page's view.
GtkWidget* PageView(GtkWidget* client)
{
    GList* children = gtk_container_get_children(GTK_CONTAINER(client));
    GtkWidget* view = children != nullptr ? GTK_WIDGET(children->data) : nullptr;
    g_list_free(children);
    return view;
}

class GtkIMWindowTest : public GtkWindowTest {};

TEST_F(GtkIMWindowTest, TheTitleBarBorderAndCloseButtonShowAroundThePageAndTheButtonHidesIt)
{
    constexpr int _X = 200, _Y = 150, _WIDTH = 300, _HEIGHT = 240, _TITLE = 30, _B = WebWindow::_DIALOG_FRAME_WIDTH;
    constexpr unsigned _BORDER = 0x2A2726, _BACK = 0x4A3C30, _CLOSE = 0xB03020, _CLOSE_HOVER = 0x30B020;
    WebWindow im(mWindows);
    ASSERT_TRUE(im.Create(WebWindow::_IM, 0, _X, _Y, _WIDTH, _HEIGHT));
    im.mBorderColor = _BORDER;
    im.mCloseHides = true;
    // The close button 16 x 16, 3 below the border's top and 4 inside its right.
    im.SetTitleBar(Solid(_WIDTH, _TITLE, _BACK), Solid(16, 16, _CLOSE), Solid(16, 16, _CLOSE_HOVER), 3, 4);
    mMade.push_back(im.mWindow);
    im.ShowPage(true);
    const int closeX = _X + _WIDTH - _B - 4 - 8, closeY = _Y + _B + 3 + 8;
    ASSERT_TRUE(RunUntil(mWindows, [&] { return mX.Pixel(closeX, closeY) == _CLOSE; })) << std::hex << mX.Pixel(closeX, closeY);
    mX.SaveScreen(WindowRect{_X - 10, _Y - 10, _X + _WIDTH + 10, _Y + _HEIGHT + 10}, "im-window");

    for (auto [x, y] : {std::pair{_X, _Y}, {_X + _WIDTH - 1, _Y + _HEIGHT / 2}, {_X + _WIDTH / 2, _Y + _HEIGHT - 1},
                        {_X + 1, _Y + _HEIGHT - 2}})
        EXPECT_EQ(mX.Pixel(x, y), _BORDER) << "border at " << x << ", " << y;
    EXPECT_EQ(mX.Pixel(_X + _WIDTH / 2, _Y + _B + 2), _BACK) << "title bar";
    // The page lies inside the border, below the title bar, and nothing of it covers them.
    GtkWidget* view = PageView(mWindows.ClientWidget(im.mWindow));
    ASSERT_NE(view, nullptr);
    GtkAllocation allocation;
    gtk_widget_get_allocation(view, &allocation);
    EXPECT_EQ(allocation.x, _B);
    EXPECT_EQ(allocation.y, _B + _TITLE);
    EXPECT_EQ(allocation.width, _WIDTH - 2 * _B);
    EXPECT_EQ(allocation.height, _HEIGHT - 2 * _B - _TITLE);

    // A window of its own for the window manager: no transient tie to an owner, which some managers
    // follow to minimise the owner with it; the title bar is its own, not the manager's.
    ::Window owner = 0;
    GdkWindow* shell = gtk_widget_get_window(mWindows.ShellWidget(im.mWindow));
    EXPECT_EQ(XGetTransientForHint(mX.Native(), gdk_x11_window_get_xid(shell), &owner), 0);
    EXPECT_FALSE(gtk_window_get_decorated(GTK_WINDOW(mWindows.ShellWidget(im.mWindow))));

    // The button lights up under the pointer and hides the window when pressed.
    mX.MoveTo(closeX, closeY);
    EXPECT_TRUE(RunUntil(mWindows, [&] { return mX.Pixel(closeX, closeY) == _CLOSE_HOVER; }));
    mX.Click(closeX, closeY);
    EXPECT_TRUE(RunUntil(mWindows, [&] { return !mWindows.IsVisible(im.mWindow); }));
    EXPECT_TRUE(mWindows.IsWindow(im.mWindow)) << "the IM window hides, it is not closed";
    EXPECT_TRUE(RunUntil(mWindows, [&] { return mX.Pixel(closeX, closeY) != _CLOSE_HOVER; }));
    mMade.pop_back();  // the record destroys its window
}

} // namespace
