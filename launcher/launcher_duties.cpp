#include "launcher/launcher_duties.h"

namespace Vexel {

bool StartupSelfCheck()
{
    return true;
}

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

void ToggleIMWindow(StringPtr, StringPtr) {}

bool OpenVideoWindow(int, int, int, int, StringPtr, StringPtr)
{
    return false;
}

void CloseIMAndVideoWindows() {}

} // namespace Vexel
