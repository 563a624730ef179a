#include "launcher/core/launcher_state.h"

namespace Vexel {

LauncherState::LauncherState()
    : mCleanCaption(u"Clean cache"),
      mCleanText(u"Delete the game's cached files? They are downloaded again when needed."),
      mPrompts{u"Do you want to quit?", u"Messages", u"The boss key needs Ctrl, Alt or Shift.",
               u"You are already on this server. Connect to it again?"}
{
}

void LauncherState::SetFileOperation(FileOperation operation, StringPtr path)
{
    mFileOp = operation;
    mFileOpPath = path;
    mFileOpPath.Trim(u" \t");
}

} // namespace Vexel
