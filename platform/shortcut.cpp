#include "platform/shortcut.h"

#include "common/array.h"
#include "common/string_formatter.h"
#include "platform/file.h"
#include "platform/native_path.h"
#include "platform/process.h"
#include "platform/system_info.h"

#include <string>
#include <sys/stat.h>
#include <vector>

namespace Vexel {

namespace {

// A string value: line breaks and tabs as escapes, so one value stays on one line.
std::string EscapeValue(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out;
}

// One Exec argument: in double quotes with '"', '`', '$' and '\' escaped, '%' doubled (it starts
// field codes); the whole Exec value is then escaped as a string value.
std::string QuoteArgument(const std::string& argument)
{
    std::string out = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        if (c == '%')
            out += '%';
        out += c;
    }
    return out + "\"";
}

std::string ExecLine(StringPtr target, StringPtr arguments)
{
    std::string exec = QuoteArgument(NativePath(target));
    Array<String> parts;
    StringFormatter::SplitCommandLine(arguments, parts);
    for (_dword i = 0; i < parts.Length(); i++)
        exec += " " + QuoteArgument(NarrowText(parts[i]));
    return exec;
}

bool WriteDesktopEntry(StringPtr path, const std::vector<std::pair<std::string, std::string>>& keys)
{
    std::string text = "[Desktop Entry]\nType=Application\n";
    for (const auto& [key, value] : keys)
        if (!value.empty())
            text += key + "=" + EscapeValue(value) + "\n";
    if (!WriteBufferToFile(text.data(), _dword(text.size()), path))
        return false;
    // Desktops start only entries marked executable.
    return ::chmod(NativePath(path).c_str(), 0755) == 0;
}

} // namespace

bool CreateShortcut(StringPtr target, StringPtr directory, StringPtr linkPath, StringPtr description,
                    StringPtr arguments, StringPtr icon)
{
    if (target.IsEmpty() || linkPath.IsEmpty())
        return false;
    return WriteDesktopEntry(linkPath, {
        {"Name", NarrowText(StringFormatter::GetFileName(linkPath))},
        {"Comment", NarrowText(description)},
        {"Exec", ExecLine(target, arguments)},
        {"Path", NativePath(directory)},
        {"Icon", NativePath(icon)},
        {"Terminal", "false"},
    });
}

bool MarkDesktopEntryTrusted(StringPtr path)
{
    String output;
    return !path.IsEmpty() && ReadProgramOutput(String(u"gio set \"") + path + u"\" metadata::trusted true", output);
}

String EntryFileName(StringPtr name)
{
    String file(name);
    file.Replace(u'/', u'_').Replace(u'\\', u'_');
    if (file[0] == u'.')
        file = String(u"_") + file;
    return file;
}

bool SetRunAtStartup(StringPtr path, StringPtr valueName)
{
    String configuration = GetConfigDirectory();
    if (path.IsEmpty() || valueName.IsEmpty() || configuration.IsEmpty())
        return false;
    // The value name becomes a file name: it must not climb out of the autostart folder.
    return WriteDesktopEntry(configuration + u"/autostart/" + EntryFileName(valueName) + u".desktop", {
        {"Name", NarrowText(valueName)},
        {"Exec", QuoteArgument(NativePath(path))},
        {"X-GNOME-Autostart-enabled", "true"},
    });
}

} // namespace Vexel
