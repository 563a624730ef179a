// A long session without growth: the real launcher on the GTK window system against the demo site,
// the player logged in (a click in the name field and Enter, through XTest), then, cycle after
// cycle, changing server in the title bar's change-server window (the other of the demo's two) and
// refreshing the game from the title bar, as the end-to-end flow does. The launcher's resident
// memory (VmRSS) is read after each cycle; "KiB_per_cycle" is the slope of a least-squares line
// through the cycles after the warm-up ones, "web_KiB_per_cycle" the same for its web processes.
// Target: at most 4 KiB a cycle. VEXEL_SOAK_CYCLES sets the number of measured cycles (300).
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" build-bench/bench/bench_soak_bench
#include "support/launcher_bench_runs.h"
#include "support/process_probe.h"

#include "e2e/e2e_paths.h"
#include "e2e/launcher_skin.h"
#include "e2e/x_display.h"
#include "ui/skin/command_list.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace VexelBench;
using VexelTest::XWindow;

namespace {

constexpr int _WARM_UP_CYCLES = 10;
constexpr int _DEFAULT_CYCLES = 300;
constexpr int _SERVER_WINDOW = 1;  // the built-in script's change-server frame window
constexpr int _SERVERS = 2;        // the demo site's

int MeasuredCycles()
{
    const char* text = std::getenv("VEXEL_SOAK_CYCLES");
    int cycles = text != nullptr ? std::atoi(text) : 0;
    return cycles > 1 ? cycles : _DEFAULT_CYCLES;
}

// The slope of the least-squares line through the values, per step.
double Slope(const std::vector<double>& values)
{
    double n = double(values.size()), sumX = 0, sumY = 0, sumXY = 0, sumXX = 0;
    for (std::size_t i = 0; i < values.size(); i++) {
        sumX += double(i);
        sumY += values[i];
        sumXY += double(i) * values[i];
        sumXX += double(i) * double(i);
    }
    double divisor = n * sumXX - sumX * sumX;
    return divisor != 0 ? (n * sumXY - sumX * sumY) / divisor : 0;
}

class Player {
public:
    Player(TimedLauncher& launcher, VexelTest::LauncherSkin& skin) : mLauncher(launcher), mSkin(skin) {}

    // Logs in; false when the game and its title bar did not come.
    bool LogIn()
    {
        if (!ClickNameField(mLauncher.Pid(), _LAUNCHER_LOGIN))
            return false;
        VexelTest::PressKey("Return");
        if (!WaitCount(_SERVER_ANSWER, 1))
            return false;
        VexelTest::Screenshot(mShot);
        VexelTest::Picture screen;
        if (!screen.Load(mShot))
            return false;
        mScreenWidth = screen.Width();
        mScreenHeight = screen.Height();
        // The script maximises the main window; the title bar is laid out for it then.
        if (!VexelTest::Eventually([&] {
                mMain = MainWindow();
                return mMain.mWidth == mScreenWidth && mMain.mHeight == mScreenHeight;
            }))
            return false;
        mSkin.UpdateItem(Vexel::_CMD_USER, "player", Vexel::_SHOW_ALWAYS);
        mSkin.UpdateItem(Vexel::_CMD_DROP_DOWN, "", Vexel::_SHOW_ALWAYS);
        return true;
    }

    // Changes to the server at index (not the current one), then refreshes the game.
    bool ChangeServerAndRefresh(int index)
    {
        const nlohmann::json* frame = mSkin.Frame(_SERVER_WINDOW);
        if (frame == nullptr || !ClickItem(Vexel::_CMD_DROP_DOWN))
            return false;
        XWindow servers = WaitForWindow((*frame)["rect"][2], (*frame)["rect"][3]);
        if (servers.mId == 0)
            return false;
        Vexel::WindowRect box = mSkin.FrameControl(_SERVER_WINDOW, "comboBoxes", 0, servers);
        VexelTest::Click(VexelTest::CentreX(box), VexelTest::CentreY(box));
        XWindow list = WaitForWindow(box.Width(), 0);
        if (list.mId == 0)
            return false;
        int line = (list.mHeight - 2) / _SERVERS;
        VexelTest::Click(list.mX + list.mWidth / 2, list.mY + 1 + line * index + line / 2);
        if (!VexelTest::Eventually([&] { return VexelTest::FindWindow(mLauncher.Pid(), box.Width(), 0).mId == 0; }))
            return false;
        Vexel::WindowRect change = mSkin.FrameControl(_SERVER_WINDOW, "buttons", 0, servers);
        int answers = Count(_SERVER_ANSWER), logins = Count(_LOGIN_DONE);
        VexelTest::Click(VexelTest::CentreX(change), VexelTest::CentreY(change));
        if (!WaitCount(_SERVER_ANSWER, answers + 1) || !WaitCount(_LOGIN_DONE, logins + 1))
            return false;
        // The game logged in: the refresh is the game's to do.
        int refreshes = Count(_GAME_REFRESH);
        return ClickItem(Vexel::_CMD_REFRESH) && WaitCount(_GAME_REFRESH, refreshes + 1);
    }

private:
    XWindow MainWindow()
    {
        XWindow largest;
        for (const XWindow& window : VexelTest::VisibleWindows(mLauncher.Pid()))
            if (window.mWidth * window.mHeight > largest.mWidth * largest.mHeight &&
                !(window.mWidth == _LAUNCHER_LOGIN.mWindowWidth && window.mHeight == _LAUNCHER_LOGIN.mWindowHeight))
                largest = window;
        return largest;
    }

    bool ClickItem(int id)
    {
        Vexel::WindowRect item;
        if (!mSkin.ItemRect(id, mMain, mScreenWidth, mScreenHeight, item))
            return false;
        VexelTest::Click(VexelTest::CentreX(item), VexelTest::CentreY(item));
        return true;
    }

    XWindow WaitForWindow(int width, int height)
    {
        XWindow found;
        VexelTest::Eventually(
            [&] { return (found = VexelTest::FindWindow(mLauncher.Pid(), width, height)).mId != 0; }, 20);
        return found;
    }

    int Count(const char* text) { return mLauncher.Run().TraceCount(text); }

    // Waits until the trace holds the line count times.
    bool WaitCount(const char* text, int count)
    {
        return VexelTest::Eventually([&] { return Count(text) >= count || !mLauncher.Run().Running(); }, 30) &&
               Count(text) >= count;
    }

    static constexpr const char* _SERVER_ANSWER = "[MC] Server data done";
    static constexpr const char* _LOGIN_DONE = "[MC] _WM_INVOKE called, logindone";
    static constexpr const char* _GAME_REFRESH = "[MC] Send msg to game, 1091";

    TimedLauncher& mLauncher;
    VexelTest::LauncherSkin& mSkin;
    XWindow mMain;
    int mScreenWidth = 0, mScreenHeight = 0;
    std::string mShot = (std::filesystem::temp_directory_path() / "vexel-soak-screen.png").string();
};

void ChangeServerAndRefresh(benchmark::State& state)
{
    BenchSite site;
    if (std::string problem = site.StartForGame(); !problem.empty()) {
        state.SkipWithError(problem.c_str());
        return;
    }
    int cycles = MeasuredCycles();
    for (auto _ : state) {
        TimedLauncher launcher(site.NewHome());
        VexelTest::LauncherSkin skin;
        if (!skin.Load(launcher.Run().Program().string())) {
            state.SkipWithError(("the launcher's skin cannot be read: " + skin.Error()).c_str());
            return;
        }
        Player player(launcher, skin);
        if (!launcher.Start(site) || launcher.WaitForTrace("[MC] Page loaded: " + site.Url("/login.html")) < 0 ||
            !player.LogIn()) {
            state.SkipWithError("the player could not log in");
            return;
        }
        std::vector<double> resident, web;
        Clock::time_point start = Clock::now();
        for (int cycle = 0; cycle < _WARM_UP_CYCLES + cycles; cycle++) {
            // The first server is the current one at first.
            if (!player.ChangeServerAndRefresh((cycle + 1) % _SERVERS)) {
                state.SkipWithError(("cycle " + std::to_string(cycle) + " did not complete").c_str());
                return;
            }
            if (cycle < _WARM_UP_CYCLES)
                continue;
            if (cycle == _WARM_UP_CYCLES)
                start = Clock::now();
            resident.push_back(double(Memory(launcher.Pid()).mResident));
            web.push_back(double(Memory(WebProcesses(launcher.Pid())).mResident));
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        state.counters["cycles"] = double(cycles);
        state.counters["KiB_per_cycle"] = Slope(resident);
        state.counters["web_KiB_per_cycle"] = Slope(web);
        state.counters["first_MiB"] = resident.front() / 1024.0;
        state.counters["last_MiB"] = resident.back() / 1024.0;
        state.counters["s_per_cycle"] = std::chrono::duration<double>(Clock::now() - start).count() / cycles;
    }
}
BENCHMARK(ChangeServerAndRefresh)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
