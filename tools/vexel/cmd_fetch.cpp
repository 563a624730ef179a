// vexel fetch MANIFEST SOURCE TARGET [--group G] [--connections N] [--timeout SECONDS]: fetches the
// resources of a manifest from a resource package (an http(s) address or a local file) into a hash
// archive or a directory through the chunked downloader. Resources already in TARGET are kept, so
// an interrupted fetch resumes where it stopped.
#include "commands.h"
#include "tool_files.h"

#include "common/log.h"
#include "common/packing.h"
#include "common/text_buffer.h"
#include "download/resource_downloader.h"
#include "download/web_job.h"
#include "storage/archive_lock.h"
#include "storage/resource_key.h"
#include "storage/resource_manager.h"
#include "storage/resource_manifest.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace VexelTool {

namespace {

using namespace Vexel;
namespace fs = std::filesystem;

// Runs a fetch as a chain of checks followed by one download. The options are parsed, the manifest
// is loaded, the source is probed with a tiny request, and the entries are checked against the
// size that the probe found. Only then is the target mounted and a task started, fed by one or
// more connections to the same source. A polling loop decides when to stop, and the verdict comes
// from comparing what the target holds with the manifest, not from the download's own progress.
constexpr int _MAX_CONNECTIONS = 16;
// Without progress for this long the source counts as failing (wrong bytes, errors, no answer).
constexpr int _DEFAULT_TIMEOUT_SECONDS = 60;

struct FetchOptions {
    std::string mManifest;
    std::string mSource;
    std::string mTarget;
    std::string mGroup;
    int mConnections = 1;
    int mTimeout = _DEFAULT_TIMEOUT_SECONDS;
};

// Accepts plain digits only, so signs and blanks are refused, and at most six of them, which keeps
// std::stoi far from overflow. The value is written before the range test: 86401 against a limit
// of 86400 is stored and then refused, so a caller must not use it after false.
bool ParseCount(const std::string& text, int low, int high, int& value)
{
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoi(text);
    return value >= low && value <= high;
}

bool ParseOptions(const Arguments& arguments, FetchOptions& options, std::string& error)
{
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < arguments.size(); i++) {
        const std::string& argument = arguments[i];
        // An option given as the last argument has no value and falls through to the unknown
        // option error. With a value present, the next argument is taken as it stands, even if it
        // starts with two dashes.
        bool hasValue = i + 1 < arguments.size();
        if (argument == "--group" && hasValue) {
            options.mGroup = arguments[++i];
        } else if (argument == "--connections" && hasValue) {
            if (!ParseCount(arguments[++i], 1, _MAX_CONNECTIONS, options.mConnections)) {
                error = "--connections takes a number from 1 to " + std::to_string(_MAX_CONNECTIONS);
                return false;
            }
        } else if (argument == "--timeout" && hasValue) {
            if (!ParseCount(arguments[++i], 1, 86400, options.mTimeout)) {
                error = "--timeout takes a number of seconds from 1 to 86400";
                return false;
            }
        } else if (argument.rfind("--", 0) == 0) {
            error = "unknown option " + argument;
            return false;
        } else {
            positional.push_back(argument);
        }
    }
    if (positional.size() != 3) {
        error = "usage: vexel fetch MANIFEST SOURCE TARGET [--group G] [--connections N] [--timeout SECONDS]";
        return false;
    }
    options.mManifest = positional[0];
    options.mSource = positional[1];
    options.mTarget = positional[2];
    return true;
}

bool IsWebAddress(const std::string& source)
{
    return source.rfind("http://", 0) == 0 || source.rfind("https://", 0) == 0;
}

// The package's offset inside the source file ("?N"), 0 without one.
long long BaseOffset(const std::string& source)
{
    // For pack.bin?4096 this gives 4096; a mark with no digits after it gives 0.
    std::size_t mark = source.find('?');
    return mark == std::string::npos ? 0 : std::atoll(source.c_str() + mark + 1);
}

// One byte of the package: a missing package, a server that is down or one that ignores byte
// ranges fails here at once. size becomes the package's size (-1 when the server does not say).
bool ProbeSource(const std::string& source, long long& size, std::string& error)
{
    // Everything from the first question mark on is the offset, so it is cut off before the file
    // is opened or requested.
    std::string file = source.substr(0, source.find('?'));
    long long base = BaseOffset(source);
    if (!IsWebAddress(source)) {
        std::error_code code;
        if (!fs::is_regular_file(file, code)) {
            error = file + ": no such package file";
            return false;
        }
        // Sizes count from the base, as the manifest's offsets do: a file of 10000 bytes with
        // ?4096 leaves 5904.
        size = (long long)fs::file_size(file, code) - base;
        return true;
    }
    ByteBuffer buffer;
    WebJob job;
    job.mURL = WideText(file);
    job.mBuffer = &buffer;
    job.mTimeLimit = 30000;
    // The start is narrowed to an int. Capping it at 0x7FFFFFFE leaves room for the end, one past
    // it, without overflow.
    job.mRangeStart = int(std::min<long long>(base, 0x7FFFFFFE));
    job.mRangeEnd = job.mRangeStart + 1;
    bool answered = job.RunAttempt();
    long status = job.mResponse.mStatus;
    if (answered) {
        size = job.mResponse.mTotalSize < 0 ? -1 : job.mResponse.mTotalSize - base;
        return true;
    }
    if (status == 0)
        error = file + ": the package can not be fetched (the server does not answer)";
    else if (status >= 200 && status <= 299)
        error = file + ": the server ignores byte ranges (it answered " + std::to_string(status)
                + " to a range request), so the package can not be fetched in parts";
    else if (status == 416)
        error = file + ": the package is empty";
    else
        error = file + ": the package can not be fetched (HTTP " + std::to_string(status) + ")";
    return false;
}

// Carries the package size into the enumeration callback and the messages back out, so that one
// run reports every bad entry instead of stopping at the first. A size of -1 means unknown and
// turns the end-of-package test off.
struct EntryCheck {
    long long mPackageSize = -1;
    std::vector<std::string> mErrors;
};

// Called by the manifest's enumeration with an EntryCheck behind the untyped argument. It returns
// true for bad entries too, because problems are gathered in the list. An offset of -1 is exempt
// from both range tests. The end is summed as long long, so a large offset plus size cannot wrap:
// in a package of 5904 bytes, offset 5000 with size 904 passes and size 905 fails.
bool CheckEntry(StringPtr name, int size, int offset, const Digest&, StringPtr, void* argument, void*)
{
    auto& check = *static_cast<EntryCheck*>(argument);
    std::string text = NarrowText(name);
    if (!IsContainedResourceName(name))
        check.mErrors.push_back(text + ": the name is absolute or leaves the target");
    else if (offset != -1 && (offset < 0 || size < 0))
        check.mErrors.push_back(text + ": offset " + std::to_string(offset) + " and size " + std::to_string(size)
                                + " are not a range of the package");
    else if (offset != -1 && check.mPackageSize >= 0 && (long long)offset + size > check.mPackageSize)
        check.mErrors.push_back(text + ": offset " + std::to_string(offset) + " and size " + std::to_string(size)
                                + " reach past the end of the package (" + std::to_string(check.mPackageSize)
                                + " bytes)");
    return true;
}

// Every entry must be fetchable and checkable: a digest that reads as zero checks nothing, a name
// that climbs out would be written elsewhere, and a range past the end never arrives.
bool CheckManifest(const ResourceManifest& manifest, long long packageSize, const std::string& path)
{
    EntryCheck check;
    check.mPackageSize = packageSize;
    // CheckEntry ignores the digest it is handed, so unreadable digests are taken from the
    // manifest's own list.
    for (const String& name : manifest.GetBadDigestNames())
        check.mErrors.push_back(NarrowText(name) + ": the digest is not 32 hexadecimal digits");
    manifest.Enumerate(CheckEntry, &check, _null);
    for (const std::string& error : check.mErrors)
        Fail("fetch", path + ": " + error);
    return check.mErrors.empty();
}

IDataArchive* MountTarget(ResourceManager& manager, const std::string& target, _dword count, std::string& error)
{
    std::error_code code;
    IDataArchive* archive = _null;
    // Only TARGET counts: files of the current directory are neither taken as fetched nor written.
    manager.SetFileSystemFallback(false);
    // A name ending in "/" is a directory, made when missing (as cp and rsync take it).
    if (!target.empty() && target.back() == '/' && !fs::is_directory(target, code)) {
        fs::create_directories(target, code);
        if (code) {
            error = target + ": cannot make the directory (" + code.message() + ")";
            return _null;
        }
    }
    if (fs::is_directory(target, code))
        archive = manager.CreateDiskArchive(u"", WideText(target));
    else if (fs::exists(target, code))
        archive = manager.OpenHashArchive(u"", WideText(target), true, 0, 0);
    else
        archive = manager.CreateHashArchive(u"", WideText(target), count);
    if (archive != _null)
        return archive;
    // The manager gives no reason; the commonest, another writer holding the archive, is asked for
    // so that the message names the holder.
    ArchiveLock probe;
    String reason;
    if (fs::exists(target, code) && !probe.Acquire(WideText(target), false, reason) && !reason.IsEmpty())
        error = NarrowText(reason) + " (wait for it to finish, or fetch into another archive)";
    else
        error = target + ": can not be opened or created as a hash archive or directory";
    return archive;
}

void ShowProgress(IResourceDownloader& downloader, IDownloadTask& task)
{
    float progress = task.GetProgress();
    float speed = downloader.GetSpeed(10);
    _qword total = task.GetTotalBytes();
    _qword received = task.GetReceivedBytes();
    std::string left = "--";
    // Guards against dividing by zero and against a received count above the total. Speed is in
    // KiB/s: 6291456 bytes left at 64 KiB/s make 96 seconds, shown as 1m36s.
    if (speed > 0.0f && total >= received) {
        long long seconds = (long long)(double(total - received) / 1024.0 / speed);
        left = std::to_string(seconds / 60) + "m" + std::to_string(seconds % 60) + "s";
    }
    // The carriage return redraws the same line, and the trailing blanks cover what a longer
    // previous text left behind.
    std::fprintf(stderr, "\r%6.2f%%  %9.1f KiB/s  %u/%u resources  %s left   ", progress * 100.0f, speed,
                 task.GetFinishedCount(), task.GetResourceCount(), left.c_str());
    std::fflush(stderr);
}

// Waits until every resource is in or given up, or until nothing has advanced for the timeout.
bool WaitForTask(IResourceDownloader& downloader, IDownloadTask& task, int timeoutSeconds)
{
    // Progress is drawn only when stderr is a terminal, which keeps redirected output free of
    // redraws.
    bool terminal = ::isatty(2) != 0;
    using Clock = std::chrono::steady_clock;
    auto lastAdvance = Clock::now();
    // Starts below zero so that even a first reading of 0 counts as an advance.
    float best = -1.0f;
    for (;;) {
        float progress = task.GetProgress();
        if (terminal)
            ShowProgress(downloader, task);
        if (progress >= 1.0f || task.GetFinishedCount() + task.GetFailedCount() == task.GetResourceCount())
            break;
        // Only a new maximum restarts the clock. Progress that goes from 0.40 to 0.35 and back to
        // 0.40 has gained nothing, so the timeout keeps running.
        if (progress > best) {
            best = progress;
            lastAdvance = Clock::now();
        } else if (Clock::now() - lastAdvance > std::chrono::seconds(timeoutSeconds)) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (terminal)
        std::fputc('\n', stderr);
    // Failed resources still count as a completed wait, since RunFetch lists each of them itself;
    // false leads to the message about giving up.
    return task.GetProgress() >= 1.0f || task.GetFailedCount() > 0;
}

int RunFetch(const Arguments& arguments)
{
    FetchOptions options;
    std::string error;
    if (!ParseOptions(arguments, options, error))
        return Fail("fetch", error);
    TextBuffer text;
    if (!ReadInput(options.mManifest, text, error))
        return Fail("fetch", error);
    ResourceManifest manifest;
    if (!UnpackBuffer(text) || !manifest.LoadText(text))
        return Fail("fetch", options.mManifest + ": no entries (not a manifest?)");
    long long packageSize = -1;
    if (!ProbeSource(options.mSource, packageSize, error))
        return Fail("fetch", error);
    if (!CheckManifest(manifest, packageSize, options.mManifest))
        return 1;

    SetLogEnabled(false);
    // The shared pointer refers to a local object, so every return below has to reset it before
    // the manifest goes out of scope.
    ResourceManifest::SetShared(&manifest);
    int status = 0;
    {
        // On the normal path this block destroys the downloader and then the manager before the
        // shared manifest is withdrawn.
        ResourceManager manager;
        if (MountTarget(manager, options.mTarget, manifest.GetCount(), error) == _null) {
            ResourceManifest::SetShared(_null);
            return Fail("fetch", error);
        }
        ResourceDownloader downloader;
        IDownloadTask* task = downloader.CreateTask(3, 1);
        if (options.mGroup.empty())
            task->AddAll();
        else
            task->AddGroup(WideText(options.mGroup));
        // An empty task must be caught here: 0 finished plus 0 failed equals 0 resources, so the
        // wait would end at once and the run would return 0.
        if (task->GetResourceCount() == 0) {
            downloader.DestroyTask(task);
            ResourceManifest::SetShared(_null);
            return Fail("fetch", options.mManifest + ": no resources in group " + options.mGroup);
        }
        // Ranges of the package: a source without its own "?N" starts at offset 0.
        std::string location = options.mSource.find('?') == std::string::npos ? options.mSource + "?0"
                                                                                 : options.mSource;
        for (int i = 0; i < options.mConnections; i++) {
            if (IsWebAddress(options.mSource))
                downloader.AddWebSource(WideText(location), _null);
            else
                downloader.AddCopySource(WideText(location));
        }
        bool complete = WaitForTask(downloader, *task, options.mTimeout);
        // The sources go first, so that no new data is requested while the pending writes are
        // drained.
        downloader.RemoveAllDownloaders();
        // What arrived before the end is checked and written before it is counted.
        downloader.WaitForWrites();

        // Success is what TARGET holds: every resource with the manifest's digest.
        std::vector<std::string> failed;
        _dword held = 0;
        for (_dword i = 0; i < task->GetResourceCount(); i++) {
            String source = task->GetResourceSource(i);
            String reason = task->GetResourceFailure(i);
            int size = 0, offset = 0;
            // An entry equal to an empty Digest has nothing to compare with and is accepted once
            // the target holds it.
            Digest digest;
            String group;
            manifest.GetEntry(source, size, offset, digest, group);
            _dword storedSize = 0;
            Digest stored;
            if (!reason.IsEmpty())
                failed.push_back(NarrowText(source) + ": " + NarrowText(reason));
            else if (!manager.GetInfo(source, storedSize, stored))
                failed.push_back(NarrowText(source) + ": not fetched");
            else if (!(digest == Digest()) && !(stored == digest))
                failed.push_back(NarrowText(source) + ": TARGET holds other bytes (digest " + NarrowText(DigestText(stored))
                                 + ", expected " + NarrowText(DigestText(digest)) + ")");
            else
                held++;
        }
        for (const std::string& line : failed)
            std::fprintf(stderr, "vexel fetch: %s\n", line.c_str());
        // Giving up does not set the status by itself: if the last writes completed the target,
        // the run still returns 0 after this message.
        if (!complete)
            std::fprintf(stderr, "vexel fetch: %s: gave up after %d seconds without progress\n",
                         options.mSource.c_str(), options.mTimeout);
        if (!failed.empty())
            status = 1;
        else
            std::printf("fetched %u resources into %s\n", held, options.mTarget.c_str());
        // The task is released through its downloader, so this has to come before the block ends
        // and after the last failure reason is read.
        downloader.DestroyTask(task);
    }
    ResourceManifest::SetShared(_null);
    return status;
}

Registration sFetch{{"fetch", "MANIFEST SOURCE TARGET [--group G] [--connections N] [--timeout SECONDS]",
                     "Fetch a manifest's resources from a package into a hash archive or directory (a TARGET ending in / is a "
                     "directory, made when missing)", RunFetch}};

} // namespace

} // namespace VexelTool
