// "mcconfig.ini": the boss key's settings, 8 bytes in the working directory - the key (32-bit
// little-endian, virtual key in bits 0-7, modifiers in bits 8-15), whether it is on (0 or 1), 3
// bytes of padding.
#pragma once

namespace Vexel {

class LauncherState;

// Fills LauncherState's bossKey and bossKeyEnabled; leaves both when the file is missing or short.
void ReadBossKeySettings(LauncherState& state);
// Writes the two values; false (and nothing half-written) when the file cannot be written.
bool WriteBossKeySettings(const LauncherState& state);

} // namespace Vexel
