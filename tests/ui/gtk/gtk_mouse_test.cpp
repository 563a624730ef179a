// The pointer on GTK windows, driven through the X test extension: hit testing decides between a
// move of the window, a click for the window's procedure and a press that falls through.
#include "gtk_test_support.h"

using namespace Vexel;
using namespace VexelTest;

namespace {

class GtkMouseTest : public GtkWindowTest {
protected:
    // A title bar 30 pixels high above the client area.
    static std::intptr_t TitleBar(int, int y) { return y < 30 ? _HIT_CAPTION : _HIT_CLIENT; }
};

TEST_F(GtkMouseTest, ADragOnTheCaptionMovesTheWindowAClickInTheClientAreaDoesNot)
{
    PaintingProcedure procedure(0x4060A0);
    procedure.mHitTest = TitleBar;
    WindowHandle window = ShowWindow(procedure, 100, 100, 300, 200, WindowKind::_MAIN);

    procedure.mSeen.clear();
    mX.Click(150, 200);
    ASSERT_TRUE(RunUntil(mWindows, [&] { return !procedure.Seen(_MSG_LBUTTON_UP).empty(); }));
    auto downs = procedure.Seen(_MSG_LBUTTON_DOWN);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].mLParam, PackPair(50, 100)) << "client coordinates";
    EXPECT_EQ(procedure.Seen(_MSG_LBUTTON_UP)[0].mLParam, PackPair(50, 100));
    EXPECT_TRUE(procedure.Seen(_MSG_MOVE).empty());

    procedure.mSeen.clear();
    mX.MoveTo(150, 110);
    mX.Button(true);
    // A hand moves while the program runs, not all at once before it looks.
    Settle(mWindows);
    for (int step = 1; step <= 10; step++) {
        mX.MoveTo(150 + step * 10, 110 + step * 8);
        Settle(mWindows);
    }
    const WindowRect dragged{200, 180, 500, 380};
    ASSERT_TRUE(WaitUntilAt(window, dragged)) << ::testing::PrintToString(procedure.Numbers()) << " at "
                                              << ::testing::PrintToString(ServerRect(window));
    mX.Button(false);
    Settle(mWindows);
    EXPECT_TRUE(procedure.Seen(_MSG_LBUTTON_DOWN).empty()) << "a caption press is not the window's click";
    ASSERT_FALSE(procedure.Seen(_MSG_MOVE).empty());
    EXPECT_EQ(procedure.Seen(_MSG_MOVE).back().mLParam, PackPair(200, 180));
    WindowRect rect;
    mWindows.GetRect(window, rect);
    EXPECT_EQ(rect, dragged);
    EXPECT_TRUE(RunUntil(mWindows, [&] { return mX.Pixel(480, 360) == 0x4060A0; }));
    mX.SaveScreen(WindowRect{0, 0, 600, 500}, "window-dragged");

    // A double click on the caption maximises the window, another (on the caption where the
    // server has put it) restores it.
    mX.Click(300, 190);
    mX.Click(300, 190);
    ASSERT_TRUE(WaitUntilAt(window, mWindows.WorkArea())) << ::testing::PrintToString(ServerRect(window));
    // The server sized the window; the client area takes the pointer only where GTK has laid it out
    // again, which its paint in the far corner shows.
    WindowRect area = mWindows.WorkArea();
    ASSERT_TRUE(RunUntil(mWindows, [&] { return mX.Pixel(area.mRight - 5, area.mBottom - 5) == 0x4060A0; }));
    EXPECT_EQ(mWindows.Placement(window), WindowPlacement::_MAXIMISED);
    mWindows.GetRect(window, rect);
    EXPECT_EQ(rect, mWindows.WorkArea());
    mX.Click(300, 10);
    mX.Click(300, 10);
    ASSERT_TRUE(WaitUntilAt(window, dragged)) << ::testing::PrintToString(ServerRect(window));
    EXPECT_EQ(mWindows.Placement(window), WindowPlacement::_NORMAL);
    mWindows.GetRect(window, rect);
    EXPECT_EQ(rect, dragged);
}

TEST_F(GtkMouseTest, ADoubleClickInTheClientAreaReachesTheWindow)
{
    PaintingProcedure procedure(0x4060A0);
    procedure.mHitTest = TitleBar;
    WindowHandle window = ShowWindow(procedure, 100, 100, 300, 200);
    procedure.mSeen.clear();
    mX.Click(200, 250);
    mX.Click(200, 250);
    ASSERT_TRUE(RunUntil(mWindows, [&] { return !procedure.Seen(_MSG_LBUTTON_DOUBLE).empty(); })) << ::testing::PrintToString(procedure.Numbers());
    EXPECT_EQ(procedure.Seen(_MSG_LBUTTON_DOUBLE)[0].mLParam, PackPair(100, 150));
    EXPECT_EQ(mWindows.Placement(window), WindowPlacement::_NORMAL);
    // A frame (no maximise box) stays as it is on a caption double click.
    mX.Click(200, 110);
    mX.Click(200, 110);
    Settle(mWindows);
    EXPECT_EQ(mWindows.Placement(window), WindowPlacement::_NORMAL);
}

TEST_F(GtkMouseTest, MovesAndLeavingAreReported)
{
    PaintingProcedure procedure(0x4060A0);
    ShowWindow(procedure, 100, 100, 200, 100);
    procedure.mSeen.clear();
    mX.MoveTo(150, 150);
    mX.MoveTo(160, 155);
    ASSERT_TRUE(RunUntil(mWindows, [&] {
        auto moves = procedure.Seen(_MSG_MOUSE_MOVE);
        return !moves.empty() && moves.back().mLParam == PackPair(60, 55);
    }));
    mX.MoveTo(500, 500);
    EXPECT_TRUE(RunUntil(mWindows, [&] { return !procedure.Seen(_MSG_MOUSE_LEAVE).empty(); }));
}

TEST_F(GtkMouseTest, PressesOutsideAShapeGoToTheWindowBelow)
{
    PaintingProcedure below(0x30A030), shaped(0xA03030);
    WindowHandle back = ShowWindow(below, 100, 100, 300, 200);
    WindowHandle front = ShowWindow(shaped, 100, 100, 300, 200);
    Array<WindowRect> shape;
    shape.Append(WindowRect{0, 0, 100, 200});
    ASSERT_TRUE(mWindows.SetShape(front, shape));
    ASSERT_TRUE(RunUntil(mWindows, [&] { return mX.Pixel(300, 200) == 0x30A030 && mX.Pixel(150, 200) == 0xA03030; })) << std::hex << mX.Pixel(300, 200) << " " << mX.Pixel(150, 200);
    mX.SaveScreen(WindowRect{50, 50, 450, 350}, "shaped-window");

    below.mSeen.clear();
    shaped.mSeen.clear();
    mX.Click(300, 200);
    mX.Click(150, 200);
    ASSERT_TRUE(RunUntil(mWindows, [&] { return !shaped.Seen(_MSG_LBUTTON_UP).empty(); }));
    ASSERT_EQ(below.Seen(_MSG_LBUTTON_DOWN).size(), 1u);
    EXPECT_EQ(below.Seen(_MSG_LBUTTON_DOWN)[0].mLParam, PackPair(200, 100));
    ASSERT_EQ(shaped.Seen(_MSG_LBUTTON_DOWN).size(), 1u);
    EXPECT_EQ(shaped.Seen(_MSG_LBUTTON_DOWN)[0].mLParam, PackPair(50, 100));
    (void)back;
}

TEST_F(GtkMouseTest, ALayeredWindowWithoutCompositorIsShapedByItsAlpha)
{
    PaintingProcedure below(0x30A030);
    ShowWindow(below, 100, 100, 300, 200);
    // Opaque on the left half, see-through on the right.
    RecordingProcedure layered;
    int paints = 0;
    layered.mHandler = [&](const WindowMessage& message, std::intptr_t&) {
        if (message.mMessage != _MSG_PAINT)
            return false;
        auto* cr = reinterpret_cast<cairo_t*>(message.mWParam);
        cairo_set_source_rgba(cr, 0.8, 0.2, 0.6, 1.0);
        cairo_rectangle(cr, 0, 0, 150, 200);
        cairo_fill(cr);
        paints++;
        return true;
    };
    WindowHandle window =
        mWindows.CreateWindow(PlacedDesc(layered, 100, 100, 300, 200, WindowKind::_FRAME, _STYLE_POPUP, _EXSTYLE_LAYERED));
    mMade.push_back(window);
    mWindows.Show(window, ShowCommand::_SHOW);
    ASSERT_TRUE(RunUntil(mWindows, [&] { return paints > 0 && mX.Pixel(150, 200) == 0xCC3399; }));
    EXPECT_TRUE(RunUntil(mWindows, [&] { return mX.Pixel(350, 200) == 0x30A030; })) << "the clear part shows through";
    mX.SaveScreen(WindowRect{50, 50, 450, 350}, "layered-window");
    below.mSeen.clear();
    layered.mSeen.clear();
    mX.Click(350, 200);
    ASSERT_TRUE(RunUntil(mWindows, [&] { return !below.Seen(_MSG_LBUTTON_UP).empty(); }));
    for (const WindowMessage& message : layered.mSeen)
        EXPECT_NE(message.mMessage, _MSG_LBUTTON_DOWN);
}

} // namespace
