/*
 * Turns the script's settings into what the window system needs for its pages: a list of
 * addresses, two colours and an optional error page. The launcher state must already be filled by
 * the script when ApplyPageSettings runs. ApplyPageCompositing reads "mc.cfg" from the current
 * directory, so it belongs after the working directory is entered.
 */
#include "launcher/startup/page_settings.h"

#include "common/byte_buffer.h"
#include "common/log.h"
#include "launcher/core/launcher_state.h"
#include "launcher/startup/log_route.h"
#include "platform/module_resource.h"
#include "platform/native_path.h"
#include "ui/skin/main_window.h"

#include <string>

namespace Vexel {

Array<String> OperatorAddresses(const LauncherState& state)
{
    Array<String> addresses;
    // Unset single addresses are left out; the lists below are copied as they are, and duplicates
    // stay.
    for (const String* address : {&state.mStartURL, &state.mPageURL, &state.mInfoServer[0], &state.mExitURL,
                                  &state.mPluginURL, &state.mMcURL, &state.mChannelURL, &state.mHallURL})
        if (!address->IsEmpty())
            addresses.Append(*address);
    for (const Array<String>* list : {&state.mFrameURLs, &state.mQuietURLs, &state.mPageOrigins})
        for (const String& address : *list)
            addresses.Append(address);
    return addresses;
}

void ApplyPageSettings(IWindowSystem& windows, const LauncherState& state, const MainWindow& main)
{
    windows.SetPageOrigins(OperatorAddresses(state));
    ByteBuffer page;
    String operatorPage;
    if (LoadModuleResource(_null, _ERROR_PAGE_RESOURCE, page) && page.Size() > 0) {
        // The copy adds the terminating zero that c_str() needs; the text therefore ends at the
        // first zero byte in the resource.
        std::string text(reinterpret_cast<const char*>(page.Data()), page.Size());
        operatorPage = WideText(text.c_str());
        TraceLog(u"[MC] Error page from the program's resources");
    }
    // Text in the background's own colour would not be read.
    _dword background = main.mBorderColor & 0xFFFFFF;
    // The mask drops the top byte, so colours that differ only there count as equal. A background
    // of 0x102030 with the same text colour gives text 0xEFDFCF.
    _dword text = main.mTitleColor & 0xFFFFFF;
    if (text == background)
        text = background ^ 0xFFFFFF;
    windows.SetPageErrorLook(background, text, operatorPage);
}

void ApplyPageCompositing(IWindowSystem& windows)
{
    if (!McConfigHas(u"nocompositing"))
        return;
    TraceLog(u"[MC] Pages are drawn without compositing");
    windows.SetPageCompositing(false);
}

} // namespace Vexel
