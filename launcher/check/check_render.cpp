/*
 * Paints the windows of a launcher state off screen and saves each picture as a PNG file.
 * RenderSkin makes the output folder when needed, then hands the main window and the existing
 * frame windows one by one to Write, which adds one line to either the written or the error text.
 * Only a folder that cannot be made stops the run early; a failed picture just turns the result
 * false.
 */
#include "launcher/check/check_render.h"

#include "common/string_formatter.h"
#include "platform/file.h"
#include "platform/native_path.h"
#include "ui/paint/painter.h"
#include "ui/paint/window_render.h"
#include "ui/skin/frame_window.h"
#include "ui/skin/main_window.h"

namespace Vexel {

namespace {

// Indexed by frame number, so the order matters: entry 6 gives the file name frame6-progress.png.
constexpr const char16_t* _FRAME_NAMES[_FRAME_COUNT] = {u"launcher", u"server",      u"boss-key", u"confirm",
                                                       u"plugin",   u"plugin-done", u"progress"};

bool Write(IWindowSystem& windows, WindowHandle window, StringPtr path, std::string& written, std::string& errors)
{
    ImagePtr picture = RenderWindow(windows, window);
    if (picture == _null) {
        errors += NarrowText(path) + ": not written, the window has no area\n";
        return false;
    }
    if (!WritePng(*picture, path)) {
        errors += NarrowText(path) + ": cannot be written\n";
        return false;
    }
    written += NarrowText(path) + " (" + std::to_string(picture->Width()) + " x " + std::to_string(picture->Height()) +
               ")\n";
    return true;
}

} // namespace

bool RenderSkin(IWindowSystem& windows, LauncherState& state, StringPtr directory, std::string& written,
                std::string& errors)
{
    if (!DirectoryExists(directory) && !CreateDirectories(directory)) {
        errors += NarrowText(directory) + ": cannot be made\n";
        return false;
    }
    String folder(directory);
    if (folder[folder.Length() - 1] != u'/')
        folder += u'/';
    // Joined with &= below, which still calls Write after an earlier failure, so one run reports
    // all pictures.
    bool succeeded = true;
    if (MainWindow* main = state.mMainWindow) {
        // Create runs only when there is no window yet, so made marks a window that must be
        // destroyed here. The maximise flag is masked out to keep the configured size.
        bool made = main->mWindow == 0 &&
                    main->Create(windows, state.mWidth, state.mHeight, state.mTitle,
                                 state.mWindowFlags & ~_MAIN_MAXIMISE_AT_START);
        // What a player first sees: the logo while the first page loads.
        main->mShowLogo = true;
        succeeded &= Write(windows, main->mWindow, folder + u"main.png", written, errors);
        main->mShowLogo = false;
        // The window goes with the check's window system; the record stays with the state.
        if (made)
            main->Destroy();
    }
    for (int index = 0; index < _FRAME_COUNT; index++)
        if (const FrameWindow* frame = state.mFrames[index]; frame != _null && frame->mWindow != 0)
            succeeded &= Write(windows, frame->mWindow,
                               folder + StringFormatter::Format(u"frame%d-%ls.png", index, _FRAME_NAMES[index]), written,
                               errors);
    return succeeded;
}

} // namespace Vexel
