// Where the programs under test and the demo site are, as the build put them; and the polling
// wait of the end-to-end tests.
#pragma once

#include <chrono>
#include <string>
#include <thread>

namespace VexelTest {

inline const std::string _VEXEL_TOOL = VEXEL_TOOL_PATH;
inline const std::string _VEXEL_LAUNCHER = VEXEL_LAUNCHER_PATH;
inline const std::string _DEMO_SITE = VEXEL_DEMO_SITE_PATH;
inline const std::string _DEMO_SITE_DATA = VEXEL_DEMO_SITE_DATA;
inline const std::string _LAUNCHER_PROGRAM = VEXEL_LAUNCHER_PROGRAM_PATH;
inline const std::string _LAUNCHER_RESOURCES = VEXEL_LAUNCHER_RESOURCES_DIR;
// The throw-away example signing key of this build directory.
inline const std::string _EXAMPLE_KEYS = VEXEL_EXAMPLE_KEYS_DIR;
inline const std::string _DOCS = VEXEL_DOCS_DIR;
inline constexpr bool _TRUSTS_EXAMPLE_KEY = VEXEL_E2E_TRUSTS_EXAMPLE_KEY;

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
