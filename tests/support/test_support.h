// Helpers shared by the tests: a temporary directory and a capture of both log channels.
#pragma once

#include "common/string.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace VexelTest {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return mPath; }
    std::string operator/(const std::string& name) const { return (mPath / name).string(); }
    // Writes bytes to a file below the directory (parents created); returns its path.
    std::string Write(const std::string& name, const std::string& bytes) const;

private:
    std::filesystem::path mPath;
};

std::string ReadFileBytes(const std::string& path);

// Polls a condition until it holds; the bound only keeps a broken build from hanging.
template <typename Condition>
bool WaitUntil(Condition condition)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// UTF-8 <-> UTF-16 for test assertions.
std::u16string Wide(const std::string& text);
std::string Narrow(std::u16string_view text);

// Captures every line written to the trace and error channels while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    const std::vector<std::string>& Trace() const { return mTrace; }
    const std::vector<std::string>& Errors() const { return mErrors; }
    // True when some trace line contains the text.
    bool TraceContains(const std::string& text) const;
    bool ErrorsContain(const std::string& text) const;
    void Clear();

private:
    static void Write(const char16_t* text, void* context, bool lineEnd);
    std::vector<std::string> mTrace;
    std::vector<std::string> mErrors;
    std::string mPendingTrace;
    std::string mPendingError;
    friend struct LogCaptureAccess;
};

} // namespace VexelTest
