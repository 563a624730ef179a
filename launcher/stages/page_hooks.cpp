// What the core does when its pages move: the navigation, load and reset hooks of the page windows
// and the parameter poll that takes the game's parameters from the game page.
#include "common/log.h"
#include "common/log_url.h"
#include "launcher/core/launcher_duties.h"
#include "launcher/core/web_window_list.h"
#include "launcher/stages/stage_actions.h"
#include "platform/file.h"
#include "ui/skin/frame_window.h"
#include "ui/skin/main_window.h"
#include "ui/skin/web_window.h"

#include <limits>

namespace Vexel {

namespace {

// The leading decimal number of a text ("900", " -3", "12MB"); 0 without one. Saturates instead
// of overflowing.
int LeadingInteger(StringPtr text)
{
    const char16_t* at = text.Text();
    while (*at == u' ' || *at == u'\t')
        at++;
    bool negative = *at == u'-';
    if (*at == u'-' || *at == u'+')
        at++;
    long long value = 0;
    for (; *at >= u'0' && *at <= u'9'; at++)
        value = std::min<long long>(value * 10 + (*at - u'0'), std::numeric_limits<int>::max());
    return int(negative ? -value : value);
}

// The value of the last pair with this name (case-sensitive); "" when none.
StringPtr LastValue(const Array<PageParam>& pairs, StringPtr name)
{
    StringPtr value;
    for (const PageParam& pair : pairs)
        if (pair.mName == name)
            value = pair.mValue;
    return value;
}

// Not all parameters are there yet: reload the page once it has kept us waiting for appTimeout.
void WaitForParameters(WebWindow& page)
{
    LauncherCore& core = Core();
    IWindowSystem& windows = Windows();
    _dword now = windows.Now();
    if (core.mParamWaitStart == 0) {
        // 0 means "not waiting", so a tick of exactly 0 counts as 1.
        core.mParamWaitStart = now != 0 ? now : 1;
        return;
    }
    if (now - core.mParamWaitStart <= _dword(State().mAppTimeout))
        return;
    core.mParamWaitStart = 0;
    String url = windows.PageURL(page.mWindow);
    TraceLog(u"[MC] Timeout of getting game param, refresh %ls", LogURL(url).Text());
    if (StartsWithAny(url, State().mFrameURLs))
        core.mGameStage = GamePageStage::_NONE;
    else
        windows.Reload(page.mWindow);
}

void TakeParameters(WebWindow& page, const Array<PageParam>& pairs, StringPtr digest, StringPtr loaderURL)
{
    LauncherCore& core = Core();
    LauncherState& state = State();
    String pageURL = Windows().PageURL(page.mWindow);
    core.mGameStage = GamePageStage::_PARAMS;
    if (!state.mInfoServer[0].IsEmpty())
        RequestServerInfo(Context(), pageURL);
    else
        StartInstallerDownload(Context());
    if (!state.mLoaderFile.IsEmpty() && FileExists(state.mLoaderFile)) {
        TraceLog(u"[MC] Use local loader: %ls", state.mLoaderFile.Text());
        SetLoaderSource(Context(), String(_LOCAL_LOADER_SOURCE) + state.mLoaderFile, u"");
    } else {
        TraceLog(u"[MC] Use remote loader: %ls, %ls", LogURL(loaderURL).Text(), digest.Text());
        SetLoaderSource(Context(), loaderURL, digest);
    }
    int size = LeadingInteger(LastValue(pairs, u"size"));
    ChooseDataDirectory(Context(), state.mAppName, size != 0 ? size : state.mAppSize, state.mUseCurrentPath);
    for (const PageParam& pair : pairs)
        if (pair.mName.StartsWith(u"param"))
            AddLoaderParameter(Context(), pair.mName, pair.mValue);
    core.mGamePage = &page;
    Windows().PostQuit(0);
}

} // namespace

void InstallPageHooks(WebWindow& page)
{
    page.mOnLoad = OnPageLoad;
    page.mOnNavigate = OnPageNavigate;
    page.mOnReset = OnPageReset;
}

void OnPageNavigate(WebWindow& page)
{
    LauncherCore& core = Core();
    LauncherState& state = State();
    IWindowSystem& windows = Windows();
    FrameWindow* launcher = core.mLauncherWindow;
    if (launcher != _null && launcher->mAttached != 0 && IsShown(launcher->mWindow)) {
        launcher->mFollow = true;
        launcher->PlaceAttached();
    }
    String url = windows.PageURL(page.mWindow);
    if (url.IsEmpty())
        return;
    bool quiet = StartsWithAny(url, state.mQuietURLs);
    if (!quiet && !core.mLeftLauncher)
        page.ShowPage(false);
    if (url == core.mCurrentURL)
        return;
    if (quiet && core.mGameStage != GamePageStage::_PARAMS) {
        TraceLog(u"[MC] Found game url, %ls", LogURL(url).Text());
        core.mGameStage = GamePageStage::_FOUND;
    }
    core.mCurrentURL = url;
    if (IsShown(MainHandle()))
        return;
    if (state.mMcType != McType::_LAUNCHER_PAGE || StartsWithAny(url, state.mFrameURLs))
        return;
    if (!core.mLeftLauncher && quiet) {
        core.mGamePage = &page;
        core.mLeftLauncher = true;
        windows.PostQuit(0);
    }
}

void OnPageLoad(WebWindow& page)
{
    if (&page == Core().mGamePage)
        return;
    TraceLog(u"[MC] Onload called");
    page.HidePage();
}

void OnPageReset(WebWindow&)
{
    // The page covers the logo from now on.
    if (MainWindow* main = State().mMainWindow)
        main->mShowLogo = false;
}

bool ParameterPoll(_dword)
{
    LauncherCore& core = Core();
    WebWindow* page = FindWebWindow(Context(), _MAIN_WEB_WINDOW_ID);
    if (core.mGameStage != GamePageStage::_FOUND || page == _null)
        return true;
    Array<PageParam> pairs;
    Windows().GetPageParams(page->mWindow, pairs);
    if (pairs.Length() < 2) {
        WaitForParameters(*page);
        return true;
    }
    StringPtr digest = LastValue(pairs, u"libmd5");
    StringPtr loaderURL = LastValue(pairs, u"liburl");
    if (!digest.IsEmpty() && !loaderURL.IsEmpty())
        TakeParameters(*page, pairs, digest, loaderURL);
    return true;
}

} // namespace Vexel
