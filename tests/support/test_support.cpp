/*
 * Gives tests scratch directories, text conversion and a recorder for the engine's log. LogCapture
 * replaces the two sinks in Vexel::Globals() with its own Write and puts the earlier ones back
 * when it is destroyed. The saved sinks and the contexts are statics of this file, so only one
 * LogCapture may live at a time. Logged text passes through Narrow and is gathered into whole
 * lines.
 */
#include "support/test_support.h"

#include "common/engine_globals.h"
#include "common/memory.h"
#include "common/string_encoding.h"

#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

namespace VexelTest {

TempDir::TempDir()
{
    std::random_device device;
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        mPath = base / ("vexel-test-" + std::to_string(getpid()) + "-" + std::to_string(device()));
        // False means the name is already taken, so another random number is tried; other failures
        // throw.
        if (std::filesystem::create_directory(mPath))
            break;
    }
}

TempDir::~TempDir()
{
    std::error_code error;
    // A test may have taken rights away from the directory, which would stop the removal. The
    // error_code forms are used because a destructor must not throw.
    std::filesystem::permissions(mPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(mPath, error);
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const
{
    auto path = mPath / name;
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary, so the file is flushed and closed by the end of this statement.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    // A file that can not be opened gives an empty string, not an error.
    bytes << in.rdbuf();
    return bytes.str();
}

std::u16string Wide(const std::string& text)
{
    Vexel::_dword length = 0;
    // Given no buffer, the converter returns one of its own, which is freed once the text is
    // copied.
    char16_t* wide = Vexel::StringEncoding::AnsiToUnicode(nullptr, 0, text.c_str(), int(text.size()), &length);
    std::u16string result(wide != nullptr ? wide : u"", length);
    Vexel::Free(wide);
    return result;
}

std::string Narrow(std::u16string_view text)
{
    Vexel::_dword length = 0;
    // A string_view need not end in a null character, so it is copied before c_str is used.
    std::u16string copy(text);
    char* narrow = Vexel::StringEncoding::UnicodeToAnsi(nullptr, 0, copy.c_str(), int(copy.size()), &length);
    std::string result(narrow != nullptr ? narrow : "", length);
    Vexel::Free(narrow);
    return result;
}

// The two sinks share one write function; the context tells them apart.
struct LogCaptureAccess {
    LogCapture* mCapture;
    bool mError;
};

static LogCaptureAccess sTraceAccess, sErrorAccess;
static Vexel::LogSink sSavedTrace, sSavedError;

LogCapture::LogCapture()
{
    auto& globals = Vexel::Globals();
    sSavedTrace = globals.mTraceSink;
    sSavedError = globals.mErrorSink;
    sTraceAccess = {this, false};
    sErrorAccess = {this, true};
    globals.mTraceSink = {&LogCapture::Write, &sTraceAccess};
    globals.mErrorSink = {&LogCapture::Write, &sErrorAccess};
}

LogCapture::~LogCapture()
{
    auto& globals = Vexel::Globals();
    globals.mTraceSink = sSavedTrace;
    globals.mErrorSink = sSavedError;
}

void LogCapture::Write(const char16_t* text, void* context, bool lineEnd)
{
    auto* access = static_cast<LogCaptureAccess*>(context);
    LogCapture* capture = access->mCapture;
    // Text can come in pieces: "ab" and then "c" with lineEnd set make the one line "abc". Until
    // then it shows in neither list.
    std::string& pending = access->mError ? capture->mPendingError : capture->mPendingTrace;
    pending += Narrow(text);
    if (lineEnd) {
        (access->mError ? capture->mErrors : capture->mTrace).push_back(pending);
        pending.clear();
    }
}

bool LogCapture::TraceContains(const std::string& text) const
{
    for (const auto& line : mTrace)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

bool LogCapture::ErrorsContain(const std::string& text) const
{
    for (const auto& line : mErrors)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

void LogCapture::Clear()
{
    // Text of an unfinished line is kept and will begin the next recorded one.
    mTrace.clear();
    mErrors.clear();
}

} // namespace VexelTest

// Fontconfig keeps its font patterns behind encoded offsets that the leak checker cannot follow,
// so its caches look lost at exit. Every test program that draws text links this file.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
