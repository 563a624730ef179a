// The window system kept in memory: windows, visibility, placement and messages without a display.
//
// Tests and headless runs drive from outside what a user or a web site would do: load a page into a
// page window, press the hot key, click the tray icon, close a window, answer question boxes. Each
// of these posts its messages, so the core sees them from its message loop exactly as it would on
// a real display. The clock that runs the timers is given at construction so that tests can move it.
#pragma once

#include "ui/window_system/window_system_base.h"

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Vexel {

class HeadlessWindowSystem : public WindowSystemBase {
public:
    explicit HeadlessWindowSystem(Clock clock = {});

    _qword NativeId(WindowHandle window) const override;

    WindowRect ScreenRect() const override { return mScreen; }
    WindowRect WorkArea() const override { return mWorkArea; }
    void Update(WindowHandle window) override;
    void Flash(WindowHandle window) override;
    void Invalidate(WindowHandle window) override;

    // Only timers can bring a message without someone acting: on the system clock this sleeps
    // until the next one is due (at most the time given); on a clock given at construction it
    // returns at once, since that clock moves only when its owner moves it.
    void Wait(_dword milliseconds) override;

    bool AddMenuBarItem(WindowHandle window, int id, StringPtr caption, const ImagePtr& picture,
                        bool rightJustify) override;
    bool RemoveMenuBar(WindowHandle window) override;

    bool RegisterHotKey(WindowHandle window, int id, _dword key) override;
    bool UnregisterHotKey(WindowHandle window, int id) override;

    bool AddTrayIcon(WindowHandle window, StringPtr tip) override;
    bool RemoveTrayIcon(WindowHandle window) override;

    // Answers with the next scripted answer; without one the box counts as failed.
    QuestionAnswer Ask(WindowHandle owner, StringPtr text, StringPtr caption, QuestionButtons buttons,
                       QuestionIcon icon) override;

    bool Navigate(WindowHandle page, StringPtr url) override;
    bool Reload(WindowHandle page) override;
    bool StopLoading(WindowHandle page) override;
    String PageURL(WindowHandle page) const override;
    PageReadyState ReadyState(WindowHandle page) const override;
    bool DisablePageFeatures(WindowHandle page, _dword features) override;
    bool GetPageParams(WindowHandle page, Array<PageParam>& params) const override;
    // Answers with the cookies a test gave for exactly this address; false for any other.
    bool QueryPageCookies(StringPtr url, CookieAnswer answer) override;

    // The outside world, for tests.
    void SetScreen(const WindowRect& screen, const WindowRect& workArea);
    // The user's close button: posts _MSG_CLOSE.
    bool RequestClose(WindowHandle window);
    struct MenuItem {
        int mId;
        String mCaption;
        bool mPicture;
        bool mRightJustify;
    };
    // The window's menu bar items, in the order added.
    std::vector<MenuItem> MenuBar(WindowHandle window) const;
    // The user chooses a menu bar item: posts _MSG_COMMAND; false when the window has no such item.
    bool ChooseMenuItem(WindowHandle window, int id);
    // Posts _MSG_HOT_KEY to the window that registered the key; false when none did.
    bool PressHotKey(_dword key);
    // Another program holds the key: registering it fails.
    void TakeHotKey(_dword key) { mTakenHotKeys.push_back(key); }
    // A left click on the window's tray icon: posts _MSG_TRAY (0, _MSG_LBUTTON_DOWN).
    bool ClickTray(WindowHandle window);
    bool HasTrayIcon(WindowHandle window) const;
    ImagePtr Icon(WindowHandle window) const;
    String TrayTip(WindowHandle window) const;
    _dword FlashCount(WindowHandle window) const;
    // How often the window was marked for painting.
    _dword InvalidateCount(WindowHandle window) const;
    CursorShape Cursor(WindowHandle window) const;
    Array<WindowRect> Shape(WindowHandle window) const;
    // The minimum size given, (0, 0) without one.
    WindowRect MinSize(WindowHandle window) const;

    struct Question {
        WindowHandle mOwner;
        String mText;
        String mCaption;
        QuestionButtons mButtons;
        QuestionIcon mIcon;
    };
    void QueueAnswer(QuestionAnswer answer) { mAnswers.push_back(answer); }
    const std::vector<Question>& Questions() const { return mQuestions; }

    // A page load, one event at a time (each posts its page event) or all four at once.
    bool StartPageLoad(WindowHandle page, StringPtr url);
    bool CommitPageLoad(WindowHandle page);
    bool BeginPageScripts(WindowHandle page);
    // The page's "param" elements (its frames' included), in document order.
    bool FinishPageLoad(WindowHandle page, const Array<PageParam>& elements);
    bool FailPageLoad(WindowHandle page);
    bool LoadPage(WindowHandle page, StringPtr url, const Array<PageParam>& elements);
    // The cookies the site set for an address, as QueryPageCookies answers them.
    void SetPageCookies(StringPtr url, const Array<PageCookie>& cookies) { mCookies[url.Text()] = cookies; }
    // What the core asked of a page window.
    std::vector<String> Navigations(WindowHandle page) const;
    _dword ReloadCount(WindowHandle page) const;
    _dword StopCount(WindowHandle page) const;
    _dword PageFeatures(WindowHandle page) const;

private:
    struct Window : WindowRecord {
        std::vector<MenuItem> mMenuBar;
        bool mTrayIcon = false;
        String mTrayTip;
        _dword mFlashes = 0;
        _dword mInvalidations = 0;
        // Page windows.
        String mURL;
        String mLoadingURL;
        PageReadyState mReadyState = PageReadyState::_UNINITIALISED;
        _dword mFeatures = _PAGE_ALL_FEATURES;
        PageParams mParams;
        std::vector<String> mNavigations;
        _dword mReloads = 0;
        _dword mStops = 0;
    };

    std::unique_ptr<WindowRecord> NewRecord() const override { return std::make_unique<Window>(); }
    Window* Find(WindowHandle window) { return static_cast<Window*>(Record(window)); }
    const Window* Find(WindowHandle window) const { return static_cast<const Window*>(Record(window)); }
    Window* FindPage(WindowHandle page) { return const_cast<Window*>(std::as_const(*this).FindPage(page)); }
    const Window* FindPage(WindowHandle page) const { return static_cast<const Window*>(PageRecord(page)); }
    // A page event that changes the page window's record when it is taken.
    bool PostChange(WindowHandle page, _dword message, std::function<void(Window&)> change);

    std::map<std::u16string, Array<PageCookie>> mCookies;
    std::vector<_dword> mTakenHotKeys;
    std::deque<QuestionAnswer> mAnswers;
    std::vector<Question> mQuestions;
    WindowRect mScreen{0, 0, 1920, 1080};
    WindowRect mWorkArea{0, 0, 1920, 1040};
};

} // namespace Vexel
