// Starting other programs: plainly, from checked bytes, and through the desktop's opener. Commands are split
// into arguments by the engine's command-line rules and started directly, never through a shell,
// so no text handed in can run anything but the program it names. Each returns true when the
// program started; none waits for it to end.
#pragma once

#include "common/byte_buffer.h"
#include "common/string.h"

namespace Vexel {

// The first argument names the program: a path, a file in directory (the current directory when
// directory is empty), or a program on the PATH. It runs in directory with this process's
// environment and no file handles besides standard input, output and error.
bool StartProcess(StringPtr commandLine, StringPtr directory);
// Starts the program held in bytes from a sealed memory file (fexecve), never from a path, so
// what runs is exactly what the caller checked. The command line is split as above; its first
// argument names the program, which also takes it for its own path (system_info.h,
// GetModulePath). It runs as this user, in this directory, with this environment. The child's id,
// or -1 with one trace line. Nothing here needs root: what the launcher installs goes to the
// player's own folders.
int StartProgramBytes(const ByteBuffer& bytes, StringPtr commandLine);
// True once the child has ended, with its exit status (-1 when a signal ended it); with wait set
// it waits for that.
bool ProgramEnded(int child, bool wait, int& exitCode);
// StartProgramBytes, leaving the child's end to a thread of its own; true when it started.
bool RunProgramBytes(const ByteBuffer& bytes, StringPtr commandLine);
// An executable file is started with parameters; anything else is opened with xdg-open.
bool RunProgram(StringPtr file, StringPtr parameters);
// Runs the program, waits for it and gives what it wrote to standard output (up to 64 KiB, UTF-8
// as UTF-16); false when it cannot start or does not exit with 0.
bool ReadProgramOutput(StringPtr commandLine, String& output);
// Opens the first argument of commandLine (a URL, say) with xdg-open, as one argument. xdg-open
// takes one target, so further arguments are not passed on. False for an empty command line.
bool OpenWithShell(StringPtr commandLine);
// Replaces this process by program, given the arguments this process was started with (its own
// name aside) and its environment. Returns only when program cannot be started.
bool ReplaceProcess(StringPtr program);

} // namespace Vexel
