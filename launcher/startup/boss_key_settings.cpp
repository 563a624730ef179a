/*
 * Packs the boss key and its on/off flag byte by byte into a file in whatever directory is current
 * at the call, so the layout does not depend on the machine's byte order.
 */
#include "launcher/startup/boss_key_settings.h"

#include "common/log.h"
#include "launcher/core/launcher_state.h"
#include "platform/file.h"

namespace Vexel {

namespace {

constexpr const char16_t* _SETTINGS_FILE = u"mcconfig.ini";
constexpr _dword _SETTINGS_SIZE = 8;

} // namespace

void ReadBossKeySettings(LauncherState& state)
{
    File file;
    if (!file.Open(_SETTINGS_FILE))
        return;
    _byte bytes[_SETTINGS_SIZE] = {};
    _dword read = 0;
    if (!file.Read(bytes, _SETTINGS_SIZE, &read) || read < _SETTINGS_SIZE)
        return;
    // The bytes 41 02 00 00 give 0x0241: key 0x41 with modifier bits 0x02. The shifts are done on
    // unsigned values, so a top byte of 0x80 or more does not overflow a signed int.
    state.mBossKey = int(_dword(bytes[0]) | (_dword(bytes[1]) << 8) | (_dword(bytes[2]) << 16) | (_dword(bytes[3]) << 24));
    state.mBossKeyEnabled = bytes[4] != 0;
}

bool WriteBossKeySettings(const LauncherState& state)
{
    _dword key = _dword(state.mBossKey);
    _byte bytes[_SETTINGS_SIZE] = {_byte(key), _byte(key >> 8), _byte(key >> 16), _byte(key >> 24),
                                   _byte(state.mBossKeyEnabled ? 1 : 0), 0, 0, 0};
    // The file is replaced whole, so a failed write keeps the old settings instead of a torn file.
    if (!WriteBufferToFile(bytes, _SETTINGS_SIZE, _SETTINGS_FILE)) {
        TraceLog(u"[MC] Cannot write boss key settings to %ls", _SETTINGS_FILE);
        return false;
    }
    return true;
}

} // namespace Vexel
