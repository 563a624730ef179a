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

void SetLoaderSource(StringPtr, StringPtr) {}

void ChooseDataDirectory(StringPtr, int, bool) {}

void AddLoaderParameter(StringPtr, StringPtr) {}

bool InitialiseLoader(WindowHandle)
{
    return false;
}

bool PollLoaderDownload()
{
    return false;
}

bool VerifyAndLoadLoader()
{
    return false;
}

bool LoaderLoaded()
{
    return false;
}

void LoaderStep() {}

std::intptr_t ForwardToLoader(const WindowMessage&)
{
    return 0;
}

void UnloadLoader() {}

bool CreatePlatformClient(StringPtr)
{
    return false;
}

void HandlePlatformEvent(const WindowMessage&) {}

} // namespace Vexel
