#include "launcher/launcher_duties.h"

namespace Vexel {

bool StartupSelfCheck()
{
    return true;
}

bool NpapiPluginPresent()
{
    return true;
}

bool ActiveXPluginPresent()
{
    return true;
}

void InstallNpapiPlugin() {}

void InstallActiveXPlugin() {}

void StartInstallerDownload() {}

bool RunPluginSetup()
{
    return false;
}

void StartHallDownload() {}

bool PollHallDownload()
{
    return false;
}

void CheckForUpdate() {}

void CopyOverOld(StringPtr) {}

void DeleteCopy(StringPtr) {}

void StopDownloadSlot() {}

void CleanCache() {}

bool InstallPreloadPack(StringPtr)
{
    return false;
}

void RequestServerInfo(StringPtr) {}

void PollServerInfo() {}

void ToggleIMWindow(StringPtr, StringPtr) {}

bool OpenVideoWindow(int, int, int, int, StringPtr, StringPtr)
{
    return false;
}

void CloseIMAndVideoWindows() {}

bool CreatePlatformClient(StringPtr)
{
    return false;
}

void HandlePlatformEvent(const WindowMessage&) {}

} // namespace Vexel
