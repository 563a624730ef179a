// The one process-wide engine record.
#pragma once

#include "common/log.h"
#include "common/types.h"

#include <atomic>
#include <thread>

namespace Vexel {

class IScriptManager;
class IResourceManager;
class IResourceCache;
class ResourceManifest;
class ScriptObject;

struct EngineGlobals {
    _dword mRandomSeed = 0x5678ABCD;  // first field; nothing reseeds it
    LogSink mTraceSink;
    LogSink mErrorSink;
    void (*mCloseLogs)() = _null;
    bool mLogEnabled = true;
    void* mMainWindow = _null;
    IResourceManager* mResourceManager = _null;
    // The manifest that chunk archives and the chunked downloader read; set by whoever loads it.
    ResourceManifest* mResourceManifest = _null;
    // The resource cache kept beside the manager; it registers itself while it exists.
    IResourceCache* mResourceCache = _null;
    IScriptManager* mScriptManager = _null;
    void (*mObjectCreated)(ScriptObject* object) = _null;
    void (*mObjectDestroyed)(ScriptObject* object) = _null;
    // Told of every failed consistency check after its report is logged (the tests fail on them).
    void (*mAssertReported)(const char16_t* report) = _null;
    std::thread::id mMainThread;
    std::atomic<_dword> mFileOpens{0};
    std::atomic<_dword> mFileReads{0};
    std::atomic<_dword> mFileWrites{0};
};

// Inline: the script binding reads it on every native call.
inline EngineGlobals& Globals()
{
    static EngineGlobals sGlobals;
    return sGlobals;
}

} // namespace Vexel
