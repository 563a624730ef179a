// Where the programs under test and the demo site are, as the build put them; and the polling
// wait of the end-to-end tests.
#pragma once

#include <chrono>
#include <string>
#include <thread>

namespace VexelTest {

inline const std::string _VEXEL_TOOL = VEXEL_TOOL_PATH;
inline const std::string _VEXEL_LAUNCHER = VEXEL_LAUNCHER_PATH;
inline const std::string _DEMO_SITE_ROOT = VEXEL_DEMO_SITE_DIR;

// Polls a condition every 20 ms until it holds. The bound is generous: it only keeps a broken
// build from hanging, and a real launcher on a loaded machine takes its time.
template <typename Condition>
bool Eventually(Condition condition, int seconds = 90)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace VexelTest
