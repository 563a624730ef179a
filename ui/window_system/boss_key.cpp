/*
 * Swaps the window's boss key, dropping the old registration first because both use one id.
 */
#include "ui/window_system/boss_key.h"

namespace Vexel {

bool SetBossHotKey(IWindowSystem& windows, WindowHandle window, _dword key)
{
    windows.UnregisterHotKey(window, _BOSS_HOT_KEY_ID);
    return key != 0 && windows.RegisterHotKey(window, _BOSS_HOT_KEY_ID, key);
}

} // namespace Vexel
