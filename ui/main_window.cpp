/*
 * Keeps the title-bar rows and the button row sorted while items are added, and finds or updates
 * row items by id. Destroying the record also destroys its window, if it has one.
 */
#include "ui/main_window.h"

#include <utility>

namespace Vexel {

namespace {

void InsertByOrder(Array<TitleBarItem>& row, TitleBarItem item)
{
    // The row is already sorted, so moving the new item forward from the end is enough. Adding
    // order 2 to 1, 2, 3 swaps it past the 3 and stops behind the old 2, because equal orders do
    // not swap.
    _dword index = row.Append(std::move(item));
    for (; index > 0 && row[index - 1].mOrder > row[index].mOrder; index--)
        std::swap(row[index - 1], row[index]);
}

} // namespace

void MainWindow::AddTitleBarItem(TitleBarItem item, bool rightRow)
{
    InsertByOrder(rightRow ? mRightItems : mLeftItems, std::move(item));
}

void MainWindow::AddTitleBarButton(TitleBarItem item)
{
    InsertByOrder(mButtons, std::move(item));
}

void MainWindow::UpdateTitleBarItem(int id, StringPtr url, StringPtr label, _byte showMask)
{
    for (Array<TitleBarItem>* row : {&mLeftItems, &mRightItems})
        for (TitleBarItem& item : *row) {
            if (item.mId != id)
                continue;
            if (!label.IsEmpty())
                item.mLabel = label;
            if (!url.IsEmpty())
                item.mURL = url;
            item.mShowMask = showMask;
        }
}

// The pointer leads into the row's own array, and a later insertion can move items, so it should
// not be kept across one.
const TitleBarItem* MainWindow::FindTitleBarItem(int id) const
{
    for (const Array<TitleBarItem>* row : {&mLeftItems, &mRightItems})
        for (const TitleBarItem& item : *row)
            if (item.mId == id)
                return &item;
    return _null;
}

} // namespace Vexel

namespace Vexel {

MainWindow::~MainWindow()
{
    if (mWindows != _null && mWindow != 0)
        mWindows->DestroyWindow(mWindow);
}

bool MainWindow::OnMessage(const WindowMessage&, std::intptr_t&)
{
    return false;
}

} // namespace Vexel
