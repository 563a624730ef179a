/*
 * Finds the command line of the user's default browser. The desktop's settings name a desktop
 * entry, and the applications folders are searched for it until one yields a non-empty Exec value.
 * The user's own folder comes first, so a private entry overrides a shared one of the same name.
 */
#include "platform/default_browser.h"

#include "platform/native_path.h"
#include "platform/process.h"
#include "platform/system_info.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace Vexel {

namespace {

std::vector<std::string> ApplicationFolders()
{
    std::vector<std::string> folders;
    String dataHome = GetLocalDataDirectory();
    if (!dataHome.IsEmpty())
        folders.push_back(NativePath(dataHome) + "/applications");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs != nullptr && dirs[0] != 0 ? dirs : "/usr/local/share:/usr/share";
    // Empty and relative parts are skipped: "/a::b:/c" gives /a/applications and /c/applications.
    // The last part ends at list.size(), which puts start one past it and stops the loop.
    for (std::size_t start = 0; start <= list.size();) {
        std::size_t end = list.find(':', start);
        end = end == std::string::npos ? list.size() : end;
        if (end > start && list[start] == '/')
            folders.push_back(list.substr(start, end - start) + "/applications");
        start = end + 1;
    }
    return folders;
}

// A string value of a desktop entry with its escapes undone.
std::string Unescaped(const std::string& value)
{
    std::string out;
    // One pass, so an escaped backslash does not start another escape: \\s becomes \s, while \s
    // becomes a blank. A lone backslash at the end is kept.
    for (std::size_t i = 0; i < value.size(); i++) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        char next = value[++i];
        out += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
    }
    return out;
}

// The Exec value of the [Desktop Entry] group; "" when the file or the key is missing.
std::string ExecOf(const std::string& path)
{
    std::ifstream entry(path);
    std::string line;
    bool inGroup = false;
    while (std::getline(entry, line)) {
        // Other groups may have Exec keys of their own, so each group header switches the search
        // on or off.
        if (!line.empty() && line[0] == '[')
            inGroup = line == "[Desktop Entry]";
        else if (inGroup && line.compare(0, 5, "Exec=") == 0)
            return Unescaped(line.substr(5));
    }
    return std::string();
}

} // namespace

String GetDefaultBrowserCommand()
{
    String answer;
    if (!ReadProgramOutput(u"xdg-settings get default-web-browser", answer))
        return String();
    std::string id = NarrowText(answer);
    // The program's output ends in a line break, which would otherwise become part of the file
    // name.
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r' || id.back() == ' '))
        id.pop_back();
    // A desktop file id names a file in the folders, never a path.
    if (id.empty() || id.find('/') != std::string::npos || id[0] == '.')
        return String();
    for (const std::string& folder : ApplicationFolders()) {
        std::string exec = ExecOf(folder + "/" + id);
        if (!exec.empty())
            return WideText(exec.c_str());
    }
    return String();
}

} // namespace Vexel
