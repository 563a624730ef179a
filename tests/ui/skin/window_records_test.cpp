// The window records: title-bar rows, the command list, frame windows and their controls.
#include "ui/skin/command_list.h"
#include "ui/skin/frame_window.h"
#include "ui/skin/main_window.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Vexel;

namespace {

// Checks how the main window, the command list and the frame window store, find and change their
// records, without drawing anything. Tests build records through Item and Label, hand them to the
// object under test and read its public arrays back. Ids reduces a title-bar row to its ids, so a
// whole order is compared in one step. Each test makes its own window or list, so nothing carries
// over from one to the next.
TitleBarItem Item(int id, _word order, const char16_t* label = u"", _byte mask = _SHOW_ALWAYS)
{
    TitleBarItem item;
    item.mId = id;
    item.mOrder = order;
    item.mLabel = label;
    item.mShowMask = mask;
    return item;
}

std::vector<int> Ids(const Array<TitleBarItem>& row)
{
    std::vector<int> ids;
    for (const TitleBarItem& item : row)
        ids.push_back(item.mId);
    return ids;
}

// The built-in skin's buttons: tray 4, minimise 3, maximise 2, restore 2, close 1. The row is drawn
// from the right, smallest order first: close rightmost, then maximise or restore, minimise, tray.
TEST(MainWindowTest, RowsStaySortedByOrder)
{
    MainWindow window;
    window.AddTitleBarButton(Item(_CMD_TRAY, 4));
    window.AddTitleBarButton(Item(_CMD_MINIMISE, 3));
    window.AddTitleBarButton(Item(_CMD_MAXIMISE, 2, u"", 254));
    window.AddTitleBarButton(Item(_CMD_RESTORE, 2, u"", 253));
    window.AddTitleBarButton(Item(_CMD_CLOSE, 1));
    // Maximise and restore share order 2 and come out as they were added, so an equal order goes
    // behind the one already there. Orders 4, 3, 2, 2, 1 end as 1, 2, 2, 3, 4.
    EXPECT_EQ(Ids(window.mButtons), (std::vector<int>{_CMD_CLOSE, _CMD_MAXIMISE, _CMD_RESTORE, _CMD_MINIMISE, _CMD_TRAY}));

    // The last argument picks the row: false is the left one, true the right one.
    window.AddTitleBarItem(Item(1, 5), false);
    window.AddTitleBarItem(Item(2, 0), false);
    // The top 16-bit value has to sort as unsigned: read as signed it would be -1 and come before
    // the 7 added next.
    window.AddTitleBarItem(Item(3, 65535), true);
    window.AddTitleBarItem(Item(4, 7), true);
    EXPECT_EQ(Ids(window.mLeftItems), (std::vector<int>{2, 1}));
    EXPECT_EQ(Ids(window.mRightItems), (std::vector<int>{4, 3}));
    EXPECT_EQ(window.mLeftItems[0].mHitRect, TitleBarItem::_HIDDEN_RECT) << "not drawn yet";
}

TEST(MainWindowTest, UpdateTouchesEveryMenuItemWithTheIdButNoButton)
{
    MainWindow window;
    window.AddTitleBarItem(Item(_CMD_IM, 1, u"IM", _SHOW_NEVER), false);
    window.AddTitleBarItem(Item(_CMD_IM, 2, u"IM", _SHOW_NEVER), true);
    window.AddTitleBarItem(Item(_CMD_BOSS, 3, u"Boss"), true);
    // This button shares its id with two menu items, so the mask check on mButtons below shows
    // that the update passes it by.
    window.AddTitleBarButton(Item(_CMD_IM, 1, u"", _SHOW_NEVER));

    window.UpdateTitleBarItem(_CMD_IM, u"", u"Server 1", _SHOW_ALWAYS);
    for (const TitleBarItem* item : {&window.mLeftItems[0], &window.mRightItems[0]}) {
        EXPECT_EQ(item->mLabel, String(u"Server 1"));
        EXPECT_EQ(item->mShowMask, _SHOW_ALWAYS);
        EXPECT_EQ(item->mURL, String());
    }
    EXPECT_EQ(window.mRightItems[1].mLabel, String(u"Boss"));
    EXPECT_EQ(window.mButtons[0].mShowMask, _SHOW_NEVER);

    // Empty texts leave the old ones; the mask is always taken.
    window.UpdateTitleBarItem(_CMD_IM, u"http://127.0.0.1/im", u"", _SHOW_NEVER);
    EXPECT_EQ(window.mLeftItems[0].mLabel, String(u"Server 1"));
    EXPECT_EQ(window.mLeftItems[0].mURL, String(u"http://127.0.0.1/im"));
    EXPECT_EQ(window.mLeftItems[0].mShowMask, _SHOW_NEVER);

    // The results are compared by address: the lookup returns the stored item itself, not a copy.
    // The id is in both rows, so this also fixes which row is searched first.
    EXPECT_EQ(window.FindTitleBarItem(_CMD_IM), &window.mLeftItems[0]) << "the left row first";
    EXPECT_EQ(window.FindTitleBarItem(_CMD_BOSS), &window.mRightItems[1]);
    EXPECT_EQ(window.FindTitleBarItem(_CMD_CLOSE), nullptr);
}

TEST(CommandListTest, OnlyPlainMenusBecomeMenuBarItemsInTheirOrder)
{
    CommandList commands;
    // The fifth argument comes back as mRightJustify. A true sixth argument keeps an entry out of
    // the menu bar, so of these five the first, third and fourth are expected.
    commands.Register(_CMD_GAME, u"Game", u"", 0, false, false);
    commands.Register(_CMD_IM, u"", u"http://127.0.0.1/im", 0, false, true);
    commands.Register(5, u"Forum", u"http://127.0.0.1/forum", 0, true, false);
    commands.Register(6, u"Help", u"http://127.0.0.1/help", 0, true, false);
    commands.Register(_CMD_REFRESH, u"", u"", 0, false, true);
    EXPECT_EQ(commands.Entries().Length(), 5u);

    // Taking the entries also drops the two that are not returned, so anything needed from Entries
    // has to be read before this call.
    Array<CommandEntry> menuBar = commands.TakeMenuBarEntries();
    ASSERT_EQ(menuBar.Length(), 3u);
    EXPECT_EQ(menuBar[0].mId, _CMD_GAME);
    EXPECT_EQ(menuBar[1].mId, 5);
    EXPECT_EQ(menuBar[1].mURL, String(u"http://127.0.0.1/forum"));
    EXPECT_TRUE(menuBar[1].mRightJustify);
    EXPECT_EQ(menuBar[2].mId, 6);
    EXPECT_EQ(commands.Entries().Length(), 0u) << "the list is emptied";
}

FrameLabel Label(int id, const char16_t* text)
{
    FrameLabel label;
    label.mId = id;
    label.mText = text;
    return label;
}

TEST(FrameWindowTest, ControlsAreFoundByTheirFirstId)
{
    FrameWindow frame;
    // Ids need not be unique: two labels carry 0, and a change by id reaches the first one added.
    frame.mLabels.Append(Label(0, u"first"));
    frame.mLabels.Append(Label(0, u"second"));
    frame.mLabels.Append(Label(1, u"other"));
    EXPECT_TRUE(frame.SetLabelText(0, u"changed"));
    EXPECT_EQ(frame.mLabels[0].mText, String(u"changed"));
    EXPECT_EQ(frame.mLabels[1].mText, String(u"second"));
    EXPECT_FALSE(frame.SetLabelText(7, u"none"));

    EXPECT_FALSE(frame.SetProgress(0, 0.5f)) << "no bar yet";
    // A default-made bar answers to id 0, which is why the same call that failed above now
    // succeeds.
    frame.mProgressBars.Append(FrameProgressBar{});
    EXPECT_TRUE(frame.SetProgress(0, 0.95f));
    EXPECT_FLOAT_EQ(frame.FindProgressBar(0)->mValue, 0.95f);

    // A missing control is a null pointer, not an error, so callers have to test the result before
    // using it.
    EXPECT_EQ(frame.FindComboBox(0), nullptr);
    EXPECT_EQ(frame.FindCheckBox(0), nullptr);
    EXPECT_EQ(frame.FindHotKeyBox(0), nullptr);
}

TEST(FrameWindowTest, AttachingKeepsTheOldOffsetOrSizeWhenGivenZeros)
{
    FrameWindow frame;
    EXPECT_TRUE(frame.mFollow);
    frame.AttachWindow(5, 10, 20, 300, 200);
    EXPECT_FALSE(frame.mFollow) << "it follows once the attached page is ready";
    // A pair of zeros means "not given", for the offset and for the size separately. The attached
    // handle is replaced regardless.
    frame.AttachWindow(6, 0, 0, 0, 0);
    EXPECT_EQ(frame.mAttached, 6u);
    EXPECT_EQ(frame.mAttachX, 10);
    EXPECT_EQ(frame.mAttachY, 20);
    EXPECT_EQ(frame.mAttachWidth, 300);
    EXPECT_EQ(frame.mAttachHeight, 200);
    // One zero beside a non-zero value is a real offset: (0, 5) replaces (10, 20). Testing each
    // coordinate alone would wrongly keep x at 10.
    frame.AttachWindow(6, 0, 5, 0, 0);
    EXPECT_EQ(frame.mAttachX, 0);
    EXPECT_EQ(frame.mAttachY, 5);
}

} // namespace
