/*
 * Copies the built launcher into a test's home, starts it there with XDG folders of its own, and
 * answers questions about its trace. The constructor places the copy, Brand has the vexel tool
 * work on it, and Start writes config.lua beside it before launching it. The trace queries fetch
 * the text again on each call, so they follow the program while it runs.
 */
#include "e2e/launcher_run.h"

#include "e2e/e2e_paths.h"
#include "support/test_support.h"

#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace VexelTest {

namespace fs = std::filesystem;

LauncherRun::LauncherRun(const fs::path& home, const std::string& programName)
    : mHome(home), mProgram(home / "bin" / programName)
{
    fs::create_directories(mProgram.parent_path());
    fs::copy_file(_VEXEL_LAUNCHER, mProgram, fs::copy_options::overwrite_existing);
}

const fs::path& LauncherRun::RuntimeDirectory()
{
    // Made once, on the first call, and shared by later runs in this process; the process id in
    // the name keeps test programs running side by side apart.
    static const fs::path folder = [] {
        fs::path made = fs::temp_directory_path() / ("vexel-e2e-runtime-" + std::to_string(::getpid()));
        fs::create_directories(made);
        // The XDG rules want mode 0700 on this folder.
        fs::permissions(made, fs::perms::owner_all);
        return made;
    }();
    return folder;
}

fs::path LauncherRun::InstallDirectory() const
{
    return mHome / ".local/share/vexel/vexeldemo";
}

bool LauncherRun::Brand(const std::vector<std::string>& trustOptions, std::string& error)
{
    std::vector<std::string> command = {_VEXEL_TOOL, "fuse", _LAUNCHER_PROGRAM, _LAUNCHER_RESOURCES, mProgram.string()};
    command.insert(command.end(), trustOptions.begin(), trustOptions.end());
    bool branded = RunTool(command, mHome);
    // Success clears error, so text from an earlier call does not linger.
    error = branded ? "" : ReadFileBytes((mHome / "tool.err").string());
    return branded;
}

std::map<std::string, std::string> LauncherRun::Environment() const
{
    std::map<std::string, std::string> environment = mExtraEnvironment;
    // insert leaves existing keys alone, so a variable given to SetEnvironment wins over the
    // default of the same name.
    environment.insert({
        {"HOME", mHome.string()},
        {"XDG_DATA_HOME", (mHome / ".local/share").string()},
        {"XDG_CONFIG_HOME", (mHome / ".config").string()},
        {"XDG_CACHE_HOME", (mHome / ".cache").string()},
        {"XDG_RUNTIME_DIR", RuntimeDirectory().string()},
    });
    return environment;
}

bool LauncherRun::Start(const std::string& siteURL, const std::vector<std::string>& arguments)
{
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // program starts.
    std::ofstream(mProgram.parent_path() / "config.lua") << "operator = { site = \"" << siteURL << "\" }\n";
    std::vector<std::string> command = {mProgram.string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return mProcess.Start(command, mProgram.parent_path().string(), Environment(), (mHome / "launcher.out").string(),
                          TraceFile().string());
}

bool LauncherRun::WaitForTrace(const std::string& text, int seconds)
{
    // A process that ended also ends the wait, so an early exit does not use up the whole bound;
    // the text is then looked for once more to tell the two cases apart.
    bool seen = Eventually([&]() { return TraceHas(text) || !mProcess.Running(); }, seconds);
    return seen && TraceHas(text);
}

int LauncherRun::TraceCount(const std::string& text) const
{
    int count = 0;
    std::istringstream lines(Trace());
    // A line counts once, however often it holds the text.
    for (std::string line; std::getline(lines, line);)
        count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}

std::string LauncherRun::ToolkitComplaints() const
{
    // As GLib writes them: "(program:1234): Gtk-CRITICAL **: 12:00:00.000: ...".
    static const std::regex sComplaint(R"((Gtk|Gdk|GLib[-A-Za-z]*)-(WARNING|CRITICAL|ERROR) \*\*)");
    std::string found;
    std::istringstream lines(Trace());
    // Domain and level decide: a "GLib-GObject-CRITICAL **" line is kept, a "Gtk-Message" line is
    // not.
    for (std::string line; std::getline(lines, line);)
        if (std::regex_search(line, sComplaint))
            found += line + "\n";
    return found;
}

} // namespace VexelTest
