// One run of the real launcher program for the end-to-end tests: a copy of the built program
// under the name the test picks, in a home of its own (the launcher writes its install directory,
// shortcuts and browser data there), pointed at a demo site by a config.lua beside it. Its trace
// lines (standard error, where a launcher without "mclog" writes them) are read while it runs.
#pragma once

#include "e2e/child_process.h"

#include <filesystem>
#include <string>
#include <vector>

namespace VexelTest {

class LauncherRun {
public:
    // home: an empty directory of the test; programName: the file name the launcher runs under
    // (the default script reads a channel code from it).
    LauncherRun(const std::filesystem::path& home, const std::string& programName);

    // Where the program copy is (and where its config.lua is); the program may be replaced first.
    const std::filesystem::path& Program() const { return mProgram; }
    // Makes the copy a branded program: the built launcher and its resources with trust settings
    // of its own from `vexel fuse` options (such as {"--revocation-url", URL}). False with the
    // tool's errors in error.
    bool Brand(const std::vector<std::string>& trustOptions, std::string& error);
    // The runtime folder (XDG_RUNTIME_DIR) of every run of this test program: the one-instance
    // locks live there, away from the machine's, and so does the accessibility bus the first run
    // starts, which the display names to every later run, so the folder outlives the tests.
    static const std::filesystem::path& RuntimeDirectory();
    // The launcher's install directory for the default script's game.
    std::filesystem::path InstallDirectory() const;

    // Starts the program against the demo site at siteURL with the arguments (a leading
    // "--headless" runs the in-memory windows).
    bool Start(const std::string& siteURL, const std::vector<std::string>& arguments);
    ChildProcess& Process() { return mProcess; }
    bool Running() { return mProcess.Running(); }
    void Stop() { mProcess.Stop(); }

    std::string Trace() const { return mProcess.Errors(); }
    // The file the trace lines go to while it runs.
    std::filesystem::path TraceFile() const { return mHome / "launcher-trace.log"; }
    bool TraceHas(const std::string& text) const { return Trace().find(text) != std::string::npos; }
    // Waits until a trace line contains the text; false when the run ended or the bound passed.
    bool WaitForTrace(const std::string& text, int seconds = 90);
    // How many trace lines contain the text.
    int TraceCount(const std::string& text) const;
    // The warnings and criticals GTK, GDK and GLib wrote to standard error ("" when none): each one
    // is a fault of the launcher.
    std::string ToolkitComplaints() const;

    // The environment the launcher (and any successor it starts) runs with.
    std::map<std::string, std::string> Environment() const;
    // One more variable for the runs that follow (the session bus, say).
    void SetEnvironment(const std::string& name, const std::string& value) { mExtraEnvironment[name] = value; }

private:
    std::filesystem::path mHome;
    std::filesystem::path mProgram;
    ChildProcess mProcess;
    std::map<std::string, std::string> mExtraEnvironment;
};

} // namespace VexelTest
