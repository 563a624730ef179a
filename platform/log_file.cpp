#include "platform/log_file.h"

#include "common/engine_globals.h"
#include "common/log.h"
#include "common/string_formatter.h"
#include "platform/file.h"
#include "platform/native_path.h"
#include "platform/system_info.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Vexel {

namespace {

File sTraceFile;
File sErrorFile;

void OpenLogFile(LogSink& sink, File& file, StringPtr path)
{
    if (sink.mWrite == FileLogSink && sink.mContext == &file)
        sink = LogSink();
    file.Close();
    static const _byte _BYTE_ORDER_MARK[] = {0xFF, 0xFE};
    // The log tells what the player did: it is theirs alone, also when it was there before.
    if (!file.Create(path) || ::chmod(NativePath(path).c_str(), 0600) != 0
        || !file.Write(_BYTE_ORDER_MARK, sizeof(_BYTE_ORDER_MARK))) {
        file.Close();
        return;
    }
    sink.mWrite = FileLogSink;
    sink.mContext = &file;
}

void CloseLogFile(LogSink& sink, File& file)
{
    if (sink.mWrite == FileLogSink && sink.mContext == &file)
        sink = LogSink();
    file.Close();
}

} // namespace

// Builds the whole message first and hands it over in one Write. Each unit goes out low byte
// first: "A" (0x0041) becomes 41 00.
void FileLogSink(const char16_t* text, void* context, bool lineEnd)
{
    File* file = static_cast<File*>(context);
    if (file == _null || !file->IsOpen())
        return;
    std::vector<_byte> bytes;
    for (const char16_t* at = text != _null ? text : u""; *at != 0; at++) {
        bytes.push_back(_byte(*at & 0xFF));
        bytes.push_back(_byte(*at >> 8));
    }
    if (lineEnd)
        bytes.insert(bytes.end(), {'\r', 0, '\n', 0});
    if (!bytes.empty())
        file->Write(bytes.data(), _dword(bytes.size()));
}

void ConsoleLogSink(const char16_t* text, void*, bool lineEnd)
{
    WriteConsoleText(stdout, text);
    if (lineEnd)
        std::fputs("\n", stdout);
    // A null stream flushes every open output stream, not just stdout.
    std::fflush(_null);
}

void OpenLogFiles(StringPtr tag)
{
    String directory = CurrentDirectory();
    // The folder of the logs is the player's own: nobody else lists or opens what it holds.
    std::string folder = NativePath(directory);
    struct stat status;
    if (::stat(folder.c_str(), &status) == 0 && status.st_uid == ::getuid() && (status.st_mode & 077) != 0)
        ::chmod(folder.c_str(), status.st_mode & 0700);
    String title = StringFormatter::GetFileName(GetModulePath());
    const char16_t* separator = tag.IsEmpty() ? u"" : u"-";
    EngineGlobals& globals = Globals();
    OpenLogFile(globals.mTraceSink, sTraceFile,
                StringFormatter::Format(u"%ls/%ls-%ls%ls[Trace].log", directory.Text(), title.Text(), tag.Text(), separator));
    OpenLogFile(globals.mErrorSink, sErrorFile,
                StringFormatter::Format(u"%ls/%ls-%ls%ls[Error].log", directory.Text(), title.Text(), tag.Text(), separator));
    globals.mCloseLogs = CloseLogFiles;
}

void CloseLogFiles()
{
    EngineGlobals& globals = Globals();
    CloseLogFile(globals.mTraceSink, sTraceFile);
    CloseLogFile(globals.mErrorSink, sErrorFile);
}

} // namespace Vexel
