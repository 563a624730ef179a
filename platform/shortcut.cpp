#include "platform/shortcut.h"

#include "common/array.h"
#include "common/string_formatter.h"
#include "platform/file.h"
#include "platform/native_path.h"
#include "platform/process.h"
#include "platform/system_info.h"

#include <fstream>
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

using DesktopKeys = std::vector<std::pair<std::string, std::string>>;

std::string DesktopGroup(const std::string& header, const DesktopKeys& keys)
{
    std::string text = "[" + header + "]\n";
    for (const auto& [key, value] : keys)
        if (!value.empty())
            text += key + "=" + EscapeValue(value) + "\n";
    return text;
}

bool WriteDesktopEntry(StringPtr path, DesktopKeys keys, StringPtr target = u"", const ShortcutMenu& menu = {})
{
    keys.insert(keys.begin(), {"Type", "Application"});
    std::string actions;
    for (const ShortcutAction& action : menu.mActions)
        actions += NarrowText(action.mId) + ";";
    keys.emplace_back("Categories", NarrowText(menu.mCategories));
    keys.emplace_back("Actions", actions);
    std::string text = DesktopGroup("Desktop Entry", keys);
    for (const ShortcutAction& action : menu.mActions)
        text += "\n" + DesktopGroup("Desktop Action " + NarrowText(action.mId),
                                    {{"Name", NarrowText(action.mName)}, {"Exec", ExecLine(target, action.mArguments)}});
    if (!WriteBufferToFile(text.data(), _dword(text.size()), path))
        return false;
    // Desktops start only entries marked executable.
    return ::chmod(NativePath(path).c_str(), 0755) == 0;
}

} // namespace

bool CreateShortcut(StringPtr target, StringPtr directory, StringPtr linkPath, StringPtr description,
                    StringPtr arguments, StringPtr icon, const ShortcutMenu& menu)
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
    }, target, menu);
}

String ShortcutTarget(StringPtr linkPath)
{
    std::ifstream entry(NativePath(linkPath));
    std::string line;
    bool main = false;
    while (std::getline(entry, line)) {
        if (!line.empty() && line[0] == '[')
            main = line == "[Desktop Entry]";
        if (!main || line.compare(0, 5, "Exec=") != 0)
            continue;
        // Undo the string escapes, then read the first quoted argument as QuoteArgument wrote it.
        std::string exec;
        for (std::size_t i = 5; i < line.size(); i++)
            exec += line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '\\' ? line[++i] : line[i];
        if (exec.empty() || exec[0] != '"')
            return String();
        std::string target;
        for (std::size_t i = 1; i < exec.size(); i++) {
            if (exec[i] == '"')
                return WideText(target.c_str());
            // A backslash escapes the next character; "%%" is one "%".
            bool escaped = exec[i] == '\\' || (exec[i] == '%' && i + 1 < exec.size() && exec[i + 1] == '%');
            if (escaped && i + 1 < exec.size())
                i++;
            target += exec[i];
        }
        return String();
    }
    return String();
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

String RunAtStartupEntry(StringPtr valueName)
{
    String configuration = GetConfigDirectory();
    if (valueName.IsEmpty() || configuration.IsEmpty())
        return String();
    // The value name becomes a file name: it must not climb out of the autostart folder.
    return configuration + u"/autostart/" + EntryFileName(valueName) + u".desktop";
}

bool SetRunAtStartup(StringPtr path, StringPtr valueName)
{
    String entry = RunAtStartupEntry(valueName);
    if (path.IsEmpty() || entry.IsEmpty())
        return false;
    return WriteDesktopEntry(entry, {
        {"Name", NarrowText(valueName)},
        {"Exec", QuoteArgument(NativePath(path))},
        {"X-GNOME-Autostart-enabled", "true"},
    });
}

} // namespace Vexel
