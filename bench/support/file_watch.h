// Waits for a text to appear in a file another process writes (a program's trace or output), woken
// by the kernel as the file changes (inotify) rather than by a timer, so the moment it returns is
// the moment the text was written, give or take a scheduling step.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace VexelBench {

// True once the file holds text; false when writing (alive() says the writer ended) or the bound
// passed. The file need not exist yet.
bool WaitForText(const std::string& path, const std::string& text, const std::function<bool()>& alive,
                 std::chrono::seconds bound = std::chrono::seconds(90));

} // namespace VexelBench
