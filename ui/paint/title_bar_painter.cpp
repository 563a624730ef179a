#include "ui/paint/title_bar_painter.h"

#include "ui/paint/painter.h"
#include "ui/paint/text_painter.h"

#include <algorithm>

namespace Vexel {

namespace {

// Room right of a label's outline, part of the label's area.
constexpr int _LABEL_PADDING = 15;

struct Row {
    MainWindow& mWindow;
    cairo_t* mContext;
    _byte mMask;  // the present state: shown items share a bit with it

    TextFont Font() const { return TextFont{mWindow.mMenuFont, mWindow.mMenuFontSize, FontSizeKind::_EM}; }

    const Image* StateImage(const TitleBarItem& item) const
    {
        return (item.mState == 1 ? item.mHover : item.mNormal).get();
    }

    // The blink covers the item with its label background on every other step.
    bool Covered(const TitleBarItem& item, bool rightRow) const
    {
        return rightRow && mWindow.mBlinkItem != 0 && item.mId == mWindow.mBlinkItem && mWindow.mBlinkCount % 2 == 1;
    }

    // Skipped items draw nothing and keep their place; hidden ones lose their hit rectangle.
    bool Visible(TitleBarItem& item) const
    {
        if (StateImage(item) == _null && item.mLabel.IsEmpty())
            return false;
        if ((item.mShowMask & mMask) == 0) {
            item.mHitRect = TitleBarItem::_HIDDEN_RECT;
            return false;
        }
        return true;
    }

    // The image at (x, y), the label area (x + w, labelWidth wide) and the hit rectangle.
    void Draw(TitleBarItem& item, int x, int y, int labelWidth, TextSize text, bool covered)
    {
        const Image* image = StateImage(item);
        int w = ImageWidth(image), h = ImageHeight(image);
        item.mHitRect = WindowRect{x, y, x + w + labelWidth, y + std::max(h, text.mHeight)};
        const Image* back = (item.mState == 1 ? item.mLabelBackHover : item.mLabelBack).get();
        if (covered) {
            DrawImage(mContext, back, x, y, item.mHitRect.Width(), ImageHeight(back));
            return;
        }
        DrawImage(mContext, image, x, y);
        if (item.mLabel.IsEmpty())
            return;
        DrawImage(mContext, back, x + w, y, labelWidth, image != _null ? h : ImageHeight(back));
        DrawText(mContext, item.mLabel, Font(), item.mState == 1 ? mWindow.mMenuHoverColor : mWindow.mMenuColor,
                 x + w, y + item.mLabelOffset);
    }

    TextSize Measure(const TitleBarItem& item) const
    {
        return item.mLabel.IsEmpty() ? TextSize{} : MeasureText(item.mLabel, Font());
    }

    void LeftToRight(Array<TitleBarItem>& items, int x, int y)
    {
        for (TitleBarItem& item : items) {
            if (!Visible(item))
                continue;
            x += mWindow.mMenuGap;
            TextSize text = Measure(item);
            int labelWidth = item.mLabel.IsEmpty() ? 0 : text.mWidth + _LABEL_PADDING;
            Draw(item, x, y, labelWidth, text, false);
            x = item.mHitRect.mRight;
        }
    }

    void RightToLeft(Array<TitleBarItem>& items, int x, int y, bool rightRow)
    {
        for (TitleBarItem& item : items) {
            if (!Visible(item))
                continue;
            TextSize text = Measure(item);
            int labelWidth = item.mLabel.IsEmpty() ? 0 : text.mWidth + _LABEL_PADDING;
            int w = ImageWidth(StateImage(item));
            int left = x - mWindow.mMenuGap - labelWidth - w;
            Draw(item, left, y, labelWidth, text, Covered(item, rightRow));
            x = left;
        }
    }
};

} // namespace

int TitleBarEdge(const MainWindow& window, bool maximised)
{
    return maximised ? 0 : window.mBorderWidth;
}

void PaintTitleBar(cairo_t* context, MainWindow& window, int width, int height, bool maximised)
{
    const Image* left = window.mTitleLeft.get();
    if (left == _null)
        return;
    int e = TitleBarEdge(window, maximised);
    if (e > 0) {
        FillRect(context, WindowRect{0, 0, width, e}, window.mBorderColor);
        FillRect(context, WindowRect{0, 0, e, height}, window.mBorderColor);
        FillRect(context, WindowRect{width - e, 0, width, height}, window.mBorderColor);
        FillRect(context, WindowRect{0, height - e, width, height}, window.mBorderColor);
    }
    const Image* middle = window.mTitleMiddle.get();
    const Image* right = window.mTitleRight.get();
    DrawImage(context, left, e, e);
    int middleWidth = ImageWidth(middle);
    if (middleWidth > 0) {
        int free = width - 2 * e - ImageWidth(right) - left->Width();
        // n + 1 tiles, where n whole tiles fit; none when not even the ends fit.
        if (free >= 0)
            for (int tile = 0; tile <= free / middleWidth; tile++)
                DrawImage(context, middle, e + left->Width() + tile * middleWidth, e);
    }
    DrawImage(context, right, width - ImageWidth(right) - e, e);
    const Image* icon = window.mIcon.get();
    DrawImage(context, icon, e + 4, e + 4);
    if (!window.mTitleFont.IsEmpty() && window.mWindows != _null) {
        String title = window.mWindows->Title(window.mWindow);
        if (title.Length() > MainWindow::_MAX_TITLE)
            title = String(title.Text(), MainWindow::_MAX_TITLE);
        int textLeft = e + 8 + ImageWidth(icon);
        DrawText(context, title, TextFont{window.mTitleFont, 0, FontSizeKind::_EM}, window.mTitleColor,
                 WindowRect{textLeft, e + 4, width - 2 * e, e + window.mMenuTop}, 0, false);
    }
    Row row{window, context, maximised ? _SHOW_WHEN_MAXIMISED : _SHOW_WHEN_NORMAL};
    row.RightToLeft(window.mButtons, width - e, e, false);
    row.LeftToRight(window.mLeftItems, e + window.mMenuLeft, e + window.mMenuTop);
    row.RightToLeft(window.mRightItems, width - window.mMenuRight - e, e + window.mMenuTop, true);
}

} // namespace Vexel
