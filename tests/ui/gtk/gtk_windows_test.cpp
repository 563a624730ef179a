// Windows of the GTK window system on a real X server: shown, painted, moved; the message queue's
// order; question boxes; page windows without a browser.
#include "gtk_test_support.h"

using namespace Vexel;
using namespace VexelTest;

namespace {

// Adds nothing to the fixture but a suite name of its own. The tests share the process's one
// window system, while each gets its own X client and its own list of windows to destroy.
class GtkWindowsTest : public GtkWindowTest {};

TEST_F(GtkWindowsTest, AWindowIsShownPaintedAndMoved)
{
    // The three channels differ, so a picture with red and blue swapped would not pass for this
    // colour.
    PaintingProcedure procedure(0xCC2211);
    WindowHandle window = ShowWindow(procedure, 50, 60, 200, 150);
    EXPECT_TRUE(mWindows.IsVisible(window));
    // The middle of the window: 50 + 200 / 2 = 150 and 60 + 150 / 2 = 135.
    ASSERT_TRUE(RunUntil(mWindows, [&] { return mX.Pixel(150, 135) == 0xCC2211; })) << std::hex << mX.Pixel(150, 135);
    EXPECT_NE(mX.Pixel(40, 50), 0xCC2211u) << "nothing is painted outside the window";
    mX.SaveScreen(WindowRect{0, 0, 400, 300}, "window-painted");

    // Forgets what showing the window sent, so the counts below are of this move alone.
    procedure.mSeen.clear();
    ASSERT_TRUE(mWindows.Move(window, 300, 200, 120, 90));
    EXPECT_TRUE(procedure.mSeen.empty()) << "a move reports from the loop, not from inside the call";
    WindowRect rect;
    // The window system answers with the new place at once, while the server follows later. The
    // rectangle holds edges, not sizes: 300 + 120 = 420 and 200 + 90 = 290.
    ASSERT_TRUE(mWindows.GetRect(window, rect));
    EXPECT_EQ(rect, (WindowRect{300, 200, 420, 290}));
    Pump(mWindows);
    auto moves = procedure.Seen(_MSG_MOVE);
    auto sizes = procedure.Seen(_MSG_SIZE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].mLParam, PackPair(300, 200));
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].mLParam, PackPair(120, 90));
    ASSERT_TRUE(WaitUntilAt(window, rect)) << ::testing::PrintToString(ServerRect(window));
    // Both ends of the move are checked: the new middle (300 + 60, 200 + 45) has the colour, and
    // the old middle, now uncovered, has lost it.
    ASSERT_TRUE(RunUntil(mWindows, [&] { return mX.Pixel(360, 245) == 0xCC2211 && mX.Pixel(150, 135) != 0xCC2211; }));

    // The server's report of the same place is no news.
    Settle(mWindows);
    EXPECT_EQ(procedure.Seen(_MSG_MOVE).size(), 1u);

    // The procedure reads mColor when it paints, so the new colour shows only after Invalidate has
    // brought another paint message.
    procedure.mColor = 0x1144EE;
    mWindows.Invalidate(window);
    EXPECT_TRUE(RunUntil(mWindows, [&] { return mX.Pixel(360, 245) == 0x1144EE; }));
    mWindows.Show(window, ShowCommand::_HIDE);
    EXPECT_FALSE(mWindows.IsVisible(window));
    EXPECT_TRUE(RunUntil(mWindows, [&] { return mX.Pixel(360, 245) != 0x1144EE; }));
}

TEST_F(GtkWindowsTest, ChildWindowsSitInTheirParentsClientArea)
{
    PaintingProcedure parentProcedure(0x202020), childProcedure(0x22BB44);
    WindowHandle parent = ShowWindow(parentProcedure, 100, 100, 300, 200);
    WindowDesc desc = Desc(WindowKind::_GAME_HOST, &childProcedure, parent);
    // A child's place is given relative to its parent's client area, unlike the screen position of
    // a top-level window.
    desc.mX = 20;
    desc.mY = 30;
    desc.mWidth = 100;
    desc.mHeight = 50;
    WindowHandle child = mWindows.CreateWindow(desc);
    ASSERT_NE(child, 0u);
    EXPECT_EQ(mWindows.FirstChild(parent), child);
    WindowRect rect;
    ASSERT_TRUE(mWindows.GetRect(child, rect));
    // GetRect answers in screen coordinates for a child too: 100 + 20 = 120 and 100 + 30 = 130,
    // then 100 by 50 further for the far edges.
    EXPECT_EQ(rect, (WindowRect{120, 130, 220, 180}));
    EXPECT_TRUE(RunUntil(mWindows, [&] { return mX.Pixel(170, 155) == 0x22BB44; }));
    // This point is inside the parent but left of and above the child, so the child has not
    // covered more than its own rectangle.
    EXPECT_EQ(mX.Pixel(110, 110), 0x202020u);

    // The game loader draws into the host's own X window.
    _qword id = mWindows.NativeId(child);
    ASSERT_NE(id, 0u);
    XWindowAttributes attributes;
    // Asked over the test's own connection, so the answer comes from the server and not from what
    // GTK remembers.
    ASSERT_NE(XGetWindowAttributes(mX.Native(), ::Window(id), &attributes), 0);
    EXPECT_EQ(attributes.width, 100);
    EXPECT_EQ(attributes.height, 50);

    // Destroying the parent takes the child along.
    mWindows.DestroyWindow(parent);
    EXPECT_FALSE(mWindows.IsWindow(child));
}

// The game loader opens its own connection and asks for the host window at once, before this
// process's loop turns again: the window must already be on the server.
TEST_F(GtkWindowsTest, TheNativeIdOfANewGameHostIsOnTheServerAtOnce)
{
    PaintingProcedure parentProcedure(0x202020), childProcedure(0x22BB44);
    WindowHandle parent = ShowWindow(parentProcedure, 100, 100, 300, 200);
    WindowDesc desc = Desc(WindowKind::_GAME_HOST, &childProcedure, parent);
    desc.mWidth = 120;
    desc.mHeight = 80;
    WindowHandle child = mWindows.CreateWindow(desc);
    ASSERT_NE(child, 0u);
    // Nothing may run the loop between creating the child and this call. A Pump or Settle here
    // would let a late creation catch up and the test would prove nothing.
    _qword id = mWindows.NativeId(child);
    ASSERT_NE(id, 0u);
    // Xlib takes a plain function pointer as its handler, so the lambda cannot capture; a static
    // is what it can still reach. It is reset on the next line for repeated runs in one process.
    static bool sRefused;
    sRefused = false;
    // Xlib's default handler ends the process on an unknown window. This one turns that into a
    // failed check. It is process-wide, so the previous handler is put back as soon as the answer
    // is in.
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { sRefused = true; return 0; });
    XWindowAttributes attributes;
    Status found = XGetWindowAttributes(mX.Native(), ::Window(id), &attributes);
    // Brings in any error still on its way while the test's handler is in place.
    XSync(mX.Native(), False);
    XSetErrorHandler(previous);
    ASSERT_TRUE(found != 0 && !sRefused) << "the server does not know window " << id;
    EXPECT_EQ(attributes.width, 120) << "the game starts in a window of its size";
    EXPECT_EQ(attributes.height, 80);
    mWindows.DestroyWindow(parent);
}

TEST_F(GtkWindowsTest, PostedMessagesThenQuitThenTimers)
{
    PaintingProcedure procedure(0x808080);
    WindowHandle window = ShowWindow(procedure, 10, 10, 50, 50);
    ASSERT_TRUE(mWindows.SetTimer(window, 9, 10));
    // Read after SetTimer, so it is no earlier than the timer's own due time. The clock may wrap,
    // hence the signed difference in the loop: with due at 5 and the clock at 0xFFFFFFFB the
    // difference is -10, still waiting.
    _dword due = mWindows.Now() + 10;
    // Waiting returns when the timer is due: the loop blocks in GLib until then.
    while (std::int32_t(mWindows.Now() - due) < 0)
        mWindows.Wait(1000);
    // The posts and quits are interleaved, and the timer is already due, so the order they come
    // out in is the queue's own rule and not the order they went in.
    mWindows.Post(window, 2000, 1, 0);
    mWindows.PostQuit(3);
    mWindows.PostQuit(4);
    mWindows.Post(window, 2000, 2, 0);

    std::vector<std::pair<_dword, std::uintptr_t>> order;
    WindowMessage message;
    // Messages are taken but not dispatched, and other kinds are skipped. An empty queue ends the
    // loop too, so a missing message gives a short list instead of a hang.
    while (order.size() < 4 && mWindows.PeekMessage(message))
        if (message.mMessage == 2000 || message.mMessage == _MSG_QUIT || message.mMessage == _MSG_TIMER)
            order.emplace_back(message.mMessage, message.mWParam);
    // Posted messages come first in their order, even the one posted after the quits. The two
    // quits merge into one that carries the later code, 4, and the timer comes last although it
    // was due before the rest.
    EXPECT_EQ(order, (std::vector<std::pair<_dword, std::uintptr_t>>{
                         {2000, 1}, {2000, 2}, {_MSG_QUIT, 4}, {_MSG_TIMER, 9}}));
    EXPECT_TRUE(mWindows.KillTimer(window, 9));
    EXPECT_FALSE(mWindows.KillTimer(window, 9));
}

TEST_F(GtkWindowsTest, SendReachesTheProcedureAtOnceAndAnUnhandledCloseDestroys)
{
    PaintingProcedure procedure(0x808080);
    WindowHandle window = ShowWindow(procedure, 10, 10, 50, 50);
    procedure.mSeen.clear();
    // The painting procedure does not handle 2001, so the sender gets 0 back.
    EXPECT_EQ(mWindows.Send(window, 2001, 0, 0), 0);
    ASSERT_EQ(procedure.Numbers(), (std::vector<_dword>{2001}));
    // The user's close button: the window manager's delete request.
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    // Freeing the event also drops a reference to its window, so the event is given one of its
    // own. Without it the free would take the reference GTK holds.
    event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(mWindows.ShellWidget(window))));
    gtk_main_do_event(event);
    gdk_event_free(event);
    EXPECT_TRUE(mWindows.IsWindow(window)) << "the close waits in the queue";
    // Dispatching the queued close is what destroys the window: the procedure sees the message,
    // leaves it unhandled, and the default takes over.
    EXPECT_TRUE(RunUntil(mWindows, [&] { return !mWindows.IsWindow(window); }));
    EXPECT_EQ(procedure.Seen(_MSG_CLOSE).size(), 1u);
}

TEST_F(GtkWindowsTest, MaximiseFillsTheWorkAreaAndRestoreGoesBack)
{
    PaintingProcedure procedure(0x336699);
    WindowHandle window = ShowWindow(procedure, 40, 50, 300, 200, WindowKind::_MAIN);
    ASSERT_TRUE(mWindows.Show(window, ShowCommand::_MAXIMISE));
    EXPECT_EQ(mWindows.Placement(window), WindowPlacement::_MAXIMISED);
    WindowRect rect;
    mWindows.GetRect(window, rect);
    EXPECT_EQ(rect, mWindows.WorkArea());
    EXPECT_TRUE(WaitUntilAt(window, mWindows.WorkArea())) << ::testing::PrintToString(ServerRect(window));
    // Five pixels in from the work area's far corner is outside the normal rectangle, so the same
    // spot tells the maximised window here from the restored one at the end.
    EXPECT_TRUE(RunUntil(mWindows, [&] { return mX.Pixel(mWindows.WorkArea().mRight - 5, mWindows.WorkArea().mBottom - 5) == 0x336699; }));
    ASSERT_TRUE(mWindows.Show(window, ShowCommand::_RESTORE));
    const WindowRect normal{40, 50, 340, 250};
    mWindows.GetRect(window, rect);
    EXPECT_EQ(rect, normal);
    // The server's reports of the maximised size, taken in after the restore, do not undo it.
    EXPECT_TRUE(WaitUntilAt(window, normal)) << ::testing::PrintToString(ServerRect(window));
    Settle(mWindows);
    mWindows.GetRect(window, rect);
    // Checked a second time after Settle, because a late report of the larger size would only
    // overwrite the rectangle once the loop had taken it in.
    EXPECT_EQ(rect, normal);
    EXPECT_TRUE(RunUntil(mWindows, [&] { return mX.Pixel(mWindows.WorkArea().mRight - 5, mWindows.WorkArea().mBottom - 5) != 0x336699; }));
}

TEST_F(GtkWindowsTest, AQuestionBoxBelongsToTheWindowUnderItsOwnerIsCentredFocusedAndAnsweredByItsButton)
{
    PaintingProcedure procedure(0x808080), pageProcedure(0x404040);
    WindowHandle window = ShowWindow(procedure, 300, 200, 600, 400);
    // A pop-up page over the window, tied to it: the question asked from the page is the window's.
    WindowDesc desc = PlacedDesc(pageProcedure, 350, 250, 200, 100, WindowKind::_FRAME, _STYLE_POPUP, _EXSTYLE_TOOL_WINDOW);
    // PlacedDesc sets no owner, so the page is described and created by hand here, and added to
    // mMade for TearDown to destroy.
    desc.mOwner = window;
    WindowHandle page = mWindows.CreateWindow(desc);
    mMade.push_back(page);
    mWindows.Show(page, ShowCommand::_SHOW);
    ASSERT_TRUE(RunUntil(mWindows, [&] { return pageProcedure.mPaints > 0; }));
    mWindows.Focus(page);
    // Carries what the timer's callback sees of the box to the checks after Ask, when the box is
    // no longer there to look at. The callback is a plain function pointer, so it reaches this
    // through a static.
    struct Seen {
        XClient* mX;
        GtkWindow* mParent = nullptr;
        int mCentreX = 0, mCentreY = 0;
        bool mFocused = false;
    };
    static Seen sSeen;
    sSeen = Seen{&mX};
    // The user clicks "Cancel" once the box shows; the question runs its own loop meanwhile.
    guint clicker = g_timeout_add(20, +[](gpointer) -> gboolean {
        GList* windows = gtk_window_list_toplevels();
        GtkWidget* dialog = nullptr;
        for (GList* item = windows; item != nullptr; item = item->next)
            if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_mapped(GTK_WIDGET(item->data)))
                dialog = GTK_WIDGET(item->data);
        // Only the list is freed; the windows in it still belong to GTK.
        g_list_free(windows);
        // Mapped in GTK is not yet on the server, where the click goes.
        if (dialog == nullptr || !VexelTest::Viewable(sSeen.mX->Native(), gdk_x11_window_get_xid(gtk_widget_get_window(dialog))))
            return G_SOURCE_CONTINUE;
        // Until GTK has laid the box out, the button's allocation is a placeholder of one pixel,
        // and a click worked out from it would miss.
        GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
        if (button == nullptr || !gtk_widget_get_mapped(button) || gtk_widget_get_allocated_width(button) <= 1)
            return G_SOURCE_CONTINUE;
        // The server's focus and place of the box, as the player sees it.
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(sSeen.mX->Native(), &focus, &revert);
        unsigned long box = gdk_x11_window_get_xid(gtk_widget_get_window(dialog));
        // The focus comes from the server after the box is mapped, so the timer tries again 20 ms
        // later until it has arrived.
        if (focus != box)
            return G_SOURCE_CONTINUE;
        sSeen.mFocused = true;
        sSeen.mParent = gtk_window_get_transient_for(GTK_WINDOW(dialog));
        WindowRect rect;
        VexelTest::ServerRect(sSeen.mX->Native(), box, rect);
        sSeen.mCentreX = (rect.mLeft + rect.mRight) / 2;
        sSeen.mCentreY = (rect.mTop + rect.mBottom) / 2;
        int x = 0, y = 0;
        // A GtkButton draws in its parent's window, so this origin is that window's, and the
        // allocation is the offset inside it. With an origin of (500, 350) and a 100 by 30 button
        // at (20, 80), the click goes to (570, 445).
        gdk_window_get_origin(gtk_widget_get_window(button), &x, &y);
        GtkAllocation allocation;
        gtk_widget_get_allocation(button, &allocation);
        sSeen.mX->Click(x + allocation.x + allocation.width / 2, y + allocation.y + allocation.height / 2);
        return G_SOURCE_REMOVE;
    }, nullptr);
    // Returns only when the box is answered, so the clicking timer has to be set up before it.
    QuestionAnswer answer = mWindows.Ask(page, u"Leave the game?", u"Vexel", QuestionButtons::_OK_CANCEL,
                                         QuestionIcon::_QUESTION);
    (void)clicker;
    EXPECT_EQ(answer, QuestionAnswer::_CANCEL);
    EXPECT_TRUE(sSeen.mFocused);
    EXPECT_EQ(sSeen.mParent, GTK_WINDOW(mWindows.ShellWidget(window))) << "the window under the page owns the box";
    // The owner's centre: 300 + 600 / 2 = 600 and 200 + 400 / 2 = 400. The page's own centre would
    // be (450, 300), so this also shows which window the box was centred on. The two pixels allow
    // for halving odd sizes.
    EXPECT_NEAR(sSeen.mCentreX, 600, 2);
    EXPECT_NEAR(sSeen.mCentreY, 400, 2);
}

TEST_F(GtkWindowsTest, AToolWindowGivenAnOwnerLaterIsTiedToItAndShowsOverItWithTheKeyboard)
{
    // Made before the window that comes to own it, as the launcher makes its frames before the main
    // window: on the server it starts below that window.
    PaintingProcedure frameProcedure(0x22BB44), mainProcedure(0x808080);
    // Created but not shown; ShowWindow would map it and spoil the order this test is about.
    WindowHandle frame =
        mWindows.CreateWindow(PlacedDesc(frameProcedure, 250, 200, 200, 100, WindowKind::_FRAME, _STYLE_POPUP, _EXSTYLE_TOOL_WINDOW));
    mMade.push_back(frame);
    WindowHandle main = ShowWindow(mainProcedure, 100, 100, 500, 300, WindowKind::_MAIN);
    ASSERT_TRUE(mWindows.SetOwner(frame, main));
    mWindows.Show(frame, ShowCommand::_SHOW);
    mWindows.Focus(frame);
    ::Window owner = 0;
    EXPECT_TRUE(RunUntil(mWindows, [&] {
        // Reads the hint back from the server. The call returns 0 while the window has none, so
        // owner is compared only once it has been filled in.
        return XGetTransientForHint(mX.Native(), XWindowOf(frame), &owner) != 0 && owner == XWindowOf(main);
    })) << "the window manager is told whose the window is";
    // The frame's middle, 250 + 100 and 200 + 50, also lies inside the main window, so the colour
    // there tells which of the two is on top.
    EXPECT_TRUE(RunUntil(mWindows, [&] { return mX.Pixel(350, 250) == 0x22BB44; })) << "it shows over its owner";
    EXPECT_TRUE(RunUntil(mWindows, [&] {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(mX.Native(), &focus, &revert);
        return focus == XWindowOf(frame);
    })) << "the keys go to it";

    ASSERT_TRUE(mWindows.SetOwner(frame, 0));
    // Taking the owner away has to remove the hint from the server, not just stop using it.
    EXPECT_TRUE(RunUntil(mWindows, [&] { return XGetTransientForHint(mX.Native(), XWindowOf(frame), &owner) == 0; }));
}

TEST_F(GtkWindowsTest, APageWindowWithoutBrowserStaysEmpty)
{
    PaintingProcedure procedure(0x808080);
    WindowHandle main = ShowWindow(procedure, 10, 10, 200, 200, WindowKind::_MAIN);
    WindowDesc desc = Desc(WindowKind::_PAGE, nullptr, main);
    desc.mWidth = 100;
    desc.mHeight = 100;
    WindowHandle page = mWindows.CreateWindow(desc);
    ASSERT_NE(page, 0u);
    // Succeeds with no browser behind the page, as does GetPageParams below, which yields an empty
    // list instead of failing.
    EXPECT_TRUE(mWindows.DisablePageFeatures(page, _PAGE_ALL_FEATURES));
    Array<PageParam> params;
    EXPECT_TRUE(mWindows.GetPageParams(page, params));
    EXPECT_EQ(params.Length(), 0u);
    EXPECT_EQ(mWindows.ReadyState(page), PageReadyState::_UNINITIALISED);
    EXPECT_FALSE(mWindows.DisablePageFeatures(main, _PAGE_ALL_FEATURES)) << "only page windows have features";
    // The page moves out to a pop-up of its own and back.
    EXPECT_TRUE(mWindows.SetParent(page, 0));
    // Only a top-level window has a shell widget, so this shows the page standing alone, and the
    // null further down shows it is a child again.
    EXPECT_NE(mWindows.ShellWidget(page), nullptr);
    EXPECT_TRUE(mWindows.SetParent(page, main));
    EXPECT_EQ(mWindows.ShellWidget(page), nullptr);
    EXPECT_EQ(mWindows.FirstChild(main), page);
    // Allowing this would close a loop in the tree, since the page is already a child of main.
    EXPECT_FALSE(mWindows.SetParent(main, page)) << "a window cannot go into its own child";
}

TEST_F(GtkWindowsTest, MenuBarItemsPostTheirCommands)
{
    PaintingProcedure procedure(0x808080);
    WindowHandle window = ShowWindow(procedure, 10, 10, 300, 200, WindowKind::_MAIN);
    int before = 0, height = 0;
    mWindows.GetClientSize(window, before, height);
    // With no menu bar yet, the client area has the full height of the window.
    EXPECT_EQ(height, 200);
    ASSERT_TRUE(mWindows.AddMenuBarItem(window, 1001, u"Refresh", nullptr, false));
    ASSERT_TRUE(mWindows.AddMenuBarItem(window, 7, u"Help", nullptr, true));
    mWindows.GetClientSize(window, before, height);
    EXPECT_LT(height, 200) << "the menu bar takes its height from the client area";
    procedure.mSeen.clear();
    GtkWidget* shell = mWindows.ShellWidget(window);
    // Activate the items as a click would.
    std::vector<GtkWidget*> items;
    // Walks the widget tree and keeps the menu items. It is a std::function so that the plain
    // callback GTK wants can be handed its address and call it again for each child. Menu items
    // are tested for first because they are containers themselves and would otherwise be walked
    // into.
    std::function<void(GtkWidget*)> collect = [&](GtkWidget* widget) {
        if (GTK_IS_MENU_ITEM(widget))
            items.push_back(widget);
        else if (GTK_IS_CONTAINER(widget))
            gtk_container_foreach(GTK_CONTAINER(widget), [](GtkWidget* child, gpointer data) {
                (*static_cast<std::function<void(GtkWidget*)>*>(data))(child);
            }, &collect);
    };
    collect(shell);
    ASSERT_EQ(items.size(), 2u);
    for (GtkWidget* item : items)
        gtk_menu_item_activate(GTK_MENU_ITEM(item));
    // Activating an item only posts its command, so the queue has to run before the procedure has
    // seen any.
    Pump(mWindows);
    auto commands = procedure.Seen(_MSG_COMMAND);
    ASSERT_EQ(commands.size(), 2u);
    // The item's number travels in mWParam, and the commands arrive in the order the items were
    // activated.
    EXPECT_EQ(commands[0].mWParam, 1001u);
    EXPECT_EQ(commands[1].mWParam, 7u);
    EXPECT_TRUE(mWindows.RemoveMenuBar(window));
    EXPECT_FALSE(mWindows.RemoveMenuBar(window));
}

TEST_F(GtkWindowsTest, AWindowWithACaptionGetsTheStandardTitleBarUnlessItsRecordDrawsItsOwn)
{
    PaintingProcedure procedure(0x808080);
    WindowHandle window = ShowWindow(procedure, 40, 40, 300, 200, WindowKind::_MAIN, _STYLE_CAPTION);
    GtkWindow* shell = GTK_WINDOW(mWindows.ShellWidget(window));
    EXPECT_TRUE(gtk_window_get_decorated(shell)) << "no custom title bar: the manager's standard one";
    // Non-empty insets alone take the manager's title bar away, and the empty rectangle below
    // brings it back, on the same shell widget.
    ASSERT_TRUE(mWindows.SetFrameInsets(window, WindowRect{2, 50, 2, 2}));
    EXPECT_FALSE(gtk_window_get_decorated(shell)) << "the record draws its own title bar and border";
    ASSERT_TRUE(mWindows.SetFrameInsets(window, WindowRect()));
    EXPECT_TRUE(gtk_window_get_decorated(shell));
    PaintingProcedure popupProcedure(0x808080);
    WindowHandle popup = ShowWindow(popupProcedure, 400, 40, 100, 100, WindowKind::_MAIN, _STYLE_POPUP);
    EXPECT_FALSE(gtk_window_get_decorated(GTK_WINDOW(mWindows.ShellWidget(popup)))) << "a pop-up has no caption";
}

TEST_F(GtkWindowsTest, AMenuBarLiesInsideTheFrameTheRecordDrawsWhichKeepsEveryEdge)
{
    constexpr int _X = 40, _Y = 40, _WIDTH = 320, _HEIGHT = 220;
    // Used as thicknesses of the four edges, not as a place: 3 left, 30 top, 3 right, 3 bottom.
    // Together they take 6 from the width and 33 from the height, the numbers used below.
    const WindowRect frame{3, 30, 3, 3};
    PaintingProcedure procedure(0x806142);
    std::vector<std::pair<int, int>> hits;
    // Notes every point the window is asked about, so the edge checks at the end can look for
    // theirs.
    procedure.mHitTest = [&](int x, int y) {
        hits.push_back({x, y});
        return _HIT_CLIENT;
    };
    WindowHandle window = ShowWindow(procedure, _X, _Y, _WIDTH, _HEIGHT, WindowKind::_MAIN);
    ASSERT_TRUE(mWindows.SetFrameInsets(window, frame));
    ASSERT_TRUE(mWindows.AddMenuBarItem(window, 1001, u"Refresh", nullptr, false));
    // An opaque picture in a single colour that differs from the window's own, so finding 0x10C020
    // on the screen means the picture was drawn.
    auto picture = std::make_shared<Image>(20, 14);
    for (int i = 0; i < 20 * 14; i++)
        picture->Pixels()[i] = 0xFF10C020;
    ASSERT_TRUE(mWindows.AddMenuBarItem(window, 7, u"", picture, true));
    Settle(mWindows);
    mWindows.Invalidate(window);
    // The bar spans the inside of the frame right below its top; the client area starts below it.
    GList* children = gtk_container_get_children(GTK_CONTAINER(mWindows.ClientWidget(window)));
    // The bar is the client widget's only child here, which is how the test gets hold of it.
    ASSERT_EQ(g_list_length(children), 1u);
    GtkWidget* bar = GTK_WIDGET(children->data);
    g_list_free(children);
    // The bar gets its size on a later turn of the loop; reading the allocation earlier would give
    // numbers from before the layout.
    ASSERT_TRUE(RunUntil(mWindows, [&] { return gtk_widget_get_allocated_width(bar) == _WIDTH - 6; }));
    GtkAllocation allocation;
    gtk_widget_get_allocation(bar, &allocation);
    EXPECT_EQ(allocation.x, frame.mLeft);
    EXPECT_EQ(allocation.y, frame.mTop);
    int width = 0, height = 0;
    mWindows.GetClientSize(window, width, height);
    EXPECT_EQ(width, _WIDTH - 6);
    // The frame and the bar both come off the height: a bar 24 high would leave 220 - 33 - 24 =
    // 163.
    EXPECT_EQ(height, _HEIGHT - 33 - allocation.height);
    // The picture item shows its picture; the frame's rows stay the window's own drawing.
    EXPECT_TRUE(RunUntil(mWindows, [&] {
        // Scans the bar's middle row from x = 200 to 356, because the exact place of the picture
        // depends on the item's padding and alignment.
        for (int x = _X + _WIDTH / 2; x < _X + _WIDTH - 3; x++)
            if (mX.Pixel(x, _Y + 30 + allocation.height / 2) == 0x10C020)
                return true;
        return false;
    })) << "the picture item";
    mX.SaveScreen(WindowRect{0, 0, 400, 300}, "menu-bar-in-frame");
    // One point in each strip of the frame: (41, 80) left, (358, 80) right, (200, 259) bottom and
    // (200, 50) top. A bar or client widget that spread over the frame would change one of them.
    for (auto [x, y] : {std::pair{_X + 1, _Y + 40}, {_X + _WIDTH - 2, _Y + 40}, {_X + _WIDTH / 2, _Y + _HEIGHT - 1},
                        {_X + _WIDTH / 2, _Y + 10}})
        EXPECT_EQ(mX.Pixel(x, y), 0x806142u) << x << ", " << y;
    // Every edge reaches the window's hit test, the bottom one too.
    for (std::pair<int, int> edge : {std::pair{0, 100}, {_WIDTH - 1, 100}, {160, 0}, {160, _HEIGHT - 1}}) {
        // Emptied for each edge, so a point noted in an earlier round cannot count for this one.
        hits.clear();
        // The edges are window coordinates and the pointer needs the screen's: (319, 100) becomes
        // (359, 140).
        mX.MoveTo(_X + edge.first, _Y + edge.second);
        mX.Button(true);
        mX.Button(false);
        // The pointer's way there may ask about other points as well, so the list is searched for
        // the exact one.
        EXPECT_TRUE(RunUntil(mWindows, [&] { return std::find(hits.begin(), hits.end(), edge) != hits.end(); }))
            << edge.first << ", " << edge.second;
    }
}

} // namespace
