// Facts about the program, the user and the machine.
#pragma once

#include "common/array.h"
#include "common/string.h"

namespace Vexel {

// The program file's full path; "" when it cannot be read.
String GetModulePath();
// The user's home directory ($HOME); "" when unknown. Nothing is created.
String GetProfileDirectory();
// $XDG_DATA_HOME, else ~/.local/share.
String GetLocalDataDirectory();
// $XDG_CONFIG_HOME, else ~/.config.
String GetConfigDirectory();
// $XDG_CACHE_HOME, else ~/.cache.
String GetCacheDirectory();
// The XDG desktop directory (XDG_DESKTOP_DIR in user-dirs.dirs), else ~/Desktop.
String GetDesktopDirectory();
// Where game data may go, in order of preference: the profile folder, then the mount point of each
// other volume the player mounted (below /media, /run/media or /mnt) that the player can write, in
// mount order (pseudo file systems and read-only mounts skipped, one entry per volume). The root of
// a system file system (/, /usr, /var, ...) is never one of them.
Array<String> ListDataVolumes();
// True for /mnt and a path below /media, /run/media or /mnt: where desktops and players mount their
// volumes.
bool IsPlayerMountPoint(StringPtr path);
// The hardware address "XX:XX:XX:XX:XX:XX" of the interface that carries the first IPv4 address of
// the host name; "" when there is no such interface.
String GetMACAddress();
// True on the thread recorded as the engine's main thread.
bool IsMainThread();
// True when a debugger (any tracer) is attached to this process.
bool IsDebuggerAttached();
// A monotonic counter and the milliseconds between two of its readings.
_qword GetPerformanceCounter();
double ElapsedMilliseconds(_qword start, _qword end);

} // namespace Vexel
