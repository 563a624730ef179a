#include "launcher/script_api/vexel_launcher_actions.h"

#include "common/array.h"
#include "common/byte_buffer.h"
#include "common/log.h"
#include "common/packing.h"
#include "common/string_formatter.h"
#include "launcher/install/install_files.h"
#include "platform/default_browser.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/module_resource.h"
#include "platform/process.h"

namespace Vexel {

namespace {

const char16_t _LAUNCHER_MARKER[] = u"[VEXEL-3D]";

// The url as one quoted argument of a command line. The command-line rules have no escape for a
// quote, so a quote inside is written the way URLs write it.
String QuotedArgument(StringPtr url)
{
    String argument(url);
    argument.Replace(u"\"", u"%22");
    String quoted(u"\"");
    quoted += argument;
    quoted += u'"';
    return quoted;
}

// Starts the browser program named first in its command with url as its argument, the marker
// variable removed for the start only.
bool StartBrowserDirectly(StringPtr browserCommand, StringPtr url)
{
    Array<String> words;
    StringFormatter::SplitCommandLine(browserCommand, words);
    if (words.Length() == 0)
        return false;
    String commandLine = QuotedArgument(words[0]);
    commandLine += u' ';
    commandLine += QuotedArgument(url);
    String marker;
    bool hadMarker = GetEnvironmentText(_LAUNCHER_MARKER, marker);
    if (hadMarker)
        RemoveEnvironment(_LAUNCHER_MARKER);
    bool started = StartProcess(commandLine, u"");
    if (hadMarker)
        SetEnvironmentText(_LAUNCHER_MARKER, marker);
    return started;
}

} // namespace

bool OpenInBrowser(StringPtr url)
{
    if (url.IsEmpty())
        return false;
    String browser = GetDefaultBrowserCommand();
    StringPtr command(browser.Text());
    if (command.IndexOf(u"360se.exe", true) >= 0 || command.IndexOf(u"iexplore.exe", true) >= 0)
        return StartBrowserDirectly(command, url);
    return OpenURL(url);
}

bool OpenURL(StringPtr url)
{
    return !url.IsEmpty() && OpenWithShell(QuotedArgument(url));
}

} // namespace Vexel

namespace Vexel {

String LoaderTarget(const LauncherState& state, StringPtr name, bool dataDirectory)
{
    String target = ComputeInstallDir(state);
    target += u"/";
    if (dataDirectory)
        target += u"data/";
    target += StringFormatter::GetFileName(name, true);
    return target;
}

bool WriteLoaderResource(StringPtr name, StringPtr target)
{
    ByteBuffer loader;
    if (!LoadModuleResource(_null, name, loader)) {
        TraceLog(u"[MC] No loader resource %ls", name.Text());
        return false;
    }
    if (!UnpackBuffer(loader) || !CreateDirectories(StringFormatter::GetDirectory(target, true)) ||
        !WriteBufferToFile(loader.Data(), loader.Size(), target)) {
        TraceLog(u"[MC] Failed to create loader file %ls", target.Text());
        return false;
    }
    return true;
}

} // namespace Vexel
