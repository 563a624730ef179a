/*
 * Works out where the launcher's skinned controls lie on the screen without looking at its pixels.
 * Load fills a main-window model from the JSON that --check prints and keeps the report. ItemRect
 * has the title-bar painter lay the model out and reads back the hit rectangles, while
 * FrameControl takes its rectangles straight from the report. Load has to succeed before either is
 * of use.
 */
#include "e2e/launcher_skin.h"

#include "e2e/child_process.h"
#include "support/test_support.h"
#include "ui/paint/title_bar_painter.h"

#include <cairo.h>

namespace VexelTest {

namespace {

using nlohmann::json;

// A blank picture of the size the report gives: the layout needs only the sizes.
Vexel::ImagePtr Blank(const json& size)
{
    // Anything but an array of two, JSON null included, gives a null picture.
    if (!size.is_array() || size.size() != 2)
        return nullptr;
    return std::make_shared<Vexel::Image>(size[0].get<int>(), size[1].get<int>());
}

// Keeps the order of the report's row, since the layout goes by these items. The images array
// holds the normal, hover and pressed pictures, in that order.
Vexel::Array<Vexel::TitleBarItem> Items(const json& row)
{
    Vexel::Array<Vexel::TitleBarItem> items;
    for (const json& entry : row) {
        Vexel::TitleBarItem item;
        item.mId = entry["id"];
        item.mOrder = entry["order"];
        item.mShowMask = entry["showMask"];
        item.mLabel = Wide(entry["label"].get<std::string>()).c_str();
        item.mLabelOffset = entry["labelOffset"];
        item.mNormal = Blank(entry["images"][0]);
        item.mHover = Blank(entry["images"][1]);
        item.mPressed = Blank(entry["images"][2]);
        item.mLabelBack = Blank(entry["labelBack"]);
        item.mLabelBackHover = Blank(entry["labelBackHover"]);
        items.Append(item);
    }
    return items;
}

} // namespace

bool LauncherSkin::Load(const std::string& program)
{
    TempDir scratch;
    ChildProcess check;
    // The order matters: the exit code is asked for only once the program has started and ended.
    if (!check.Start({program, "--check"}, "", {}, scratch / "out", scratch / "err") || !check.WaitForExit() ||
        check.ExitCode() != 0) {
        mError = program + " --check failed: " + check.Errors();
        return false;
    }
    // With exceptions turned off, malformed JSON comes back as a discarded value, so it ends in
    // mError and not in a throw.
    mReport = json::parse(check.Output(), nullptr, false);
    if (mReport.is_discarded() || !mReport.contains("mainWindow")) {
        mError = program + " --check gave no configuration: " + check.Output();
        return false;
    }
    const json& main = mReport["mainWindow"];
    mMainWindow.mBorderWidth = main["borderWidth"];
    const json& margins = main["menuMargins"];
    mMainWindow.mMenuTop = margins[0];
    mMainWindow.mMenuLeft = margins[1];
    mMainWindow.mMenuRight = margins[2];
    mMainWindow.mMenuGap = margins[3];
    mMainWindow.mTitleLeft = Blank(main["titleBar"][0]);
    mMainWindow.mTitleMiddle = Blank(main["titleBar"][1]);
    mMainWindow.mTitleRight = Blank(main["titleBar"][2]);
    mMainWindow.mIcon = Blank(main["icon"]);
    mMainWindow.mLeftItems = Items(main["leftItems"]);
    mMainWindow.mRightItems = Items(main["rightItems"]);
    mMainWindow.mButtons = Items(main["buttons"]);
    // ItemRect would have no title bar to lay out, so this counts as a failed load.
    if (!mMainWindow.HasCustomTitleBar()) {
        mError = "the launcher's script draws no title bar of its own";
        return false;
    }
    return true;
}

void LauncherSkin::UpdateItem(int id, const std::string& label, Vexel::_byte showMask)
{
    // Only the model changes here; rectangles follow at the next ItemRect, which paints afresh.
    mMainWindow.UpdateTitleBarItem(id, u"", Wide(label).c_str(), showMask);
}

bool LauncherSkin::ItemRect(int id, const XWindow& main, int areaWidth, int areaHeight, Vexel::WindowRect& rect)
{
    // Only sizes are compared: a 1920 x 1040 window in a 1920 x 1040 work area counts as
    // maximised, wherever it stands, and a 1919 x 1040 one does not.
    bool maximised = main.mWidth == areaWidth && main.mHeight == areaHeight;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, main.mWidth, main.mHeight);
    cairo_t* context = cairo_create(surface);
    // Painted for its side effect of setting mHitRect on the model's items. The pixels are never
    // read, so the surface can go at once.
    Vexel::PaintTitleBar(context, mMainWindow, main.mWidth, main.mHeight, maximised);
    cairo_destroy(context);
    cairo_surface_destroy(surface);
    const Vexel::TitleBarItem* item = mMainWindow.FindTitleBarItem(id);
    // Window buttons are searched only when the lookup above found nothing. Hidden ones are passed
    // over, and the first drawn button with the id wins.
    for (const Vexel::TitleBarItem& button : mMainWindow.mButtons)
        if (item == nullptr && button.mId == id && button.mHitRect != Vexel::TitleBarItem::_HIDDEN_RECT)
            item = &button;
    if (item == nullptr || item->mHitRect == Vexel::TitleBarItem::_HIDDEN_RECT)
        return false;
    const Vexel::WindowRect& hit = item->mHitRect;
    // Hit rectangles count from the window's corner: with the window at 100, 50, a hit from 10, 5
    // to 40, 25 becomes 110, 55 to 140, 75.
    rect = Vexel::WindowRect{main.mX + hit.mLeft, main.mY + hit.mTop, main.mX + hit.mRight, main.mY + hit.mBottom};
    return true;
}

// Matches the report's own index field, not the place in the array. The pointer leads into
// mReport, so another Load makes it stale.
const json* LauncherSkin::Frame(int frameIndex) const
{
    if (mReport.contains("frames"))
        for (const json& frame : mReport["frames"])
            if (frame["index"] == frameIndex)
                return &frame;
    return nullptr;
}

Vexel::WindowRect LauncherSkin::FrameControl(int frameIndex, const std::string& kind, int number,
                                             const XWindow& frame) const
{
    const json* report = Frame(frameIndex);
    // number counts from 0: with two buttons, 2 is already past the end and gives the hidden
    // rectangle, as an unknown frame or kind does.
    if (report == nullptr || !report->contains(kind) || int((*report)[kind].size()) <= number)
        return Vexel::TitleBarItem::_HIDDEN_RECT;
    const json& place = (*report)[kind][std::size_t(number)]["rect"];
    // The report gives left, top, width and height, while the result holds edges: 10, 20, 80, 24
    // in a frame window at 300, 200 becomes 310, 220 to 390, 244.
    int x = frame.mX + place[0].get<int>(), y = frame.mY + place[1].get<int>();
    return Vexel::WindowRect{x, y, x + place[2].get<int>(), y + place[3].get<int>()};
}

} // namespace VexelTest
