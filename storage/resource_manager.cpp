/*
 * Keeps the mounted archives and carries out operations on resource names by asking them in turn.
 * The calls that work on one name pack their arguments into a Request and hand it to Search, which
 * chooses the archives and leaves the attempt itself to Perform and PerformOnce; loading, copying
 * and comparing are built on top of these calls. The archive list, the search folders and the load
 * stack are shared state, changed under the context's lock. That lock has to be re-entrant,
 * because LoadResource holds it while calling OpenStream, which takes it again. The order of
 * mounting decides which of several copies of a resource is found.
 */
#include "storage/resource_manager.h"

#include "common/engine_globals.h"
#include "common/log.h"
#include "common/memory.h"
#include "common/packing.h"
#include "common/string_formatter.h"
#include "platform/file.h"
#include "storage/archive_chunk.h"
#include "storage/archive_disk.h"
#include "storage/archive_hash.h"
#include "storage/archive_memory.h"
#include "storage/archive_zip.h"
#include "storage/resource_key.h"
#include "storage/stream_memory.h"

#include <vector>

namespace Vexel {

// An absolute path: "c:", "\\srv", or (on this system) a name that starts at the file-system root.
static bool IsAbsoluteName(StringPtr name)
{
    // A single leading slash of either kind is enough, so "\data\x" counts as absolute and Search
    // does not offer it to the mounted archives.
    return StringFormatter::IsAbsolutePath(name) || name[0] == u'\\' || name[0] == u'/';
}

// Registers the new object as the global manager, replacing whichever was registered before;
// GetResourceManager relies on this.
ResourceManager::ResourceManager()
{
    Globals().mResourceManager = this;
}

// Streams still alive at this point are reported but not freed; the archives are deleted either
// way.
ResourceManager::~ResourceManager()
{
    int leaks = mContext.LiveStreams();
    if (leaks != 0) {
        String line(std::u16string(76, u'-'));
        WarningLog(u"%ls", line.Text());
        WarningLog(u"[RD] Caution! DataStream leaks : %d", leaks);
        WarningLog(u"%ls", line.Text());
    } else {
        TraceLog(u"[RD] Congratulations! No data stream leaks!");
    }
    // This class's own version, named as such: no override runs during destruction.
    ResourceManager::CloseAllArchives();
    // With two managers, the later one holds the global pointer. Destroying the earlier one must
    // leave that pointer alone, hence the comparison.
    if (Globals().mResourceManager == this)
        Globals().mResourceManager = _null;
}

IResourceManager* GetResourceManager()
{
    if (Globals().mResourceManager == _null) {
        // The result of new is not stored here because the constructor puts the object into the
        // globals, from where the return below reads it.
        new ResourceManager();
        TraceLog(u"[KL] ResourceManager Created");
    }
    return Globals().mResourceManager;
}

// Takes ownership: from here on the archive is deleted by CloseArchive or CloseAllArchives. It is
// appended last, which gives an archive without an extension the first turn among its kind in
// Search. Callers mount an archive after it has opened successfully, so the list holds no
// half-opened ones.
IDataArchive* ResourceManager::Mount(IDataArchive* archive)
{
    StorageGuard guard(mContext.Lock());
    mArchives.Append(archive);
    return archive;
}

// ---- Creating and opening archives -----------------------------------------------------------

IDataArchive* ResourceManager::CreateDiskArchive(StringPtr name, StringPtr root)
{
    DiskArchive* archive = new DiskArchive(&mContext, name);
    if (!archive->Create(root)) {
        WarningLog(u"[RM] Create disk archive failed : %ls => %ls", root.Text(), name.Text());
        delete archive;
        return _null;
    }
    TraceLog(u"[RM] Create disk archive successful : %ls => %ls", root.Text(), name.Text());
    return Mount(archive);
}

IDataArchive* ResourceManager::CreateHashArchive(StringPtr name, StringPtr path, StringPtr basePath,
                                                 _dword itemCount, _dword baseOffset, _dword)
{
    HashArchive* archive = new HashArchive(&mContext, name);
    // The base archive is opened first, and a failure there stops before Create touches path.
    // Either failure deletes the unmounted archive, which nobody else refers to yet.
    if (!archive->OpenBase(basePath, baseOffset) || !archive->Create(path, itemCount)) {
        WarningLog(u"[RM] Create hash archive failed : %ls, %ls, %ls", path.Text(), basePath.Text(), name.Text());
        delete archive;
        return _null;
    }
    TraceLog(u"[RM] Create hash archive successful : %ls, %ls, %ls", path.Text(), basePath.Text(), name.Text());
    return Mount(archive);
}

IDataArchive* ResourceManager::CreateHashArchive(StringPtr name, StringPtr path, _dword itemCount)
{
    HashArchive* archive = new HashArchive(&mContext, name);
    if (!archive->Create(path, itemCount)) {
        WarningLog(u"[RM] Create hash archive failed : %ls => %ls", path.Text(), name.Text());
        delete archive;
        return _null;
    }
    TraceLog(u"[RM] Create hash archive successful : %ls => %ls", path.Text(), name.Text());
    return Mount(archive);
}

IDataArchive* ResourceManager::CreateMemArchive(StringPtr name, StringPtr extension)
{
    MemArchive* archive = new MemArchive(&mContext, name, extension);
    TraceLog(u"[RM] Create memory archive successful : %ls", name.Text());
    return Mount(archive);
}

IDataArchive* ResourceManager::OpenDiskArchive(StringPtr name, StringPtr root, StringPtr base,
                                               const ByteBuffer* manifest)
{
    DiskArchive* archive = new DiskArchive(&mContext, name);
    if (!archive->Open(root, base, manifest)) {
        WarningLog(u"[RM] Open disk archive failed : %ls, %ls, %ls", name.Text(), root.Text(), base.Text());
        delete archive;
        return _null;
    }
    TraceLog(u"[RM] Open disk archive successful : %ls, %ls, %ls", name.Text(), root.Text(), base.Text());
    return Mount(archive);
}

IDataArchive* ResourceManager::OpenHashArchive(StringPtr name, StringPtr path, StringPtr basePath,
                                               _dword pathOffset, _dword, _dword baseOffset, _dword)
{
    HashArchive* archive = new HashArchive(&mContext, name);
    // baseOffset applies to the base file and pathOffset to the archive's own file, which this
    // overload opens for writing in every case.
    if (!archive->OpenBase(basePath, baseOffset) || !archive->Open(path, true, pathOffset)) {
        WarningLog(u"[RM] Open hash archive failed : %ls, %ls, %ls", path.Text(), basePath.Text(), name.Text());
        delete archive;
        return _null;
    }
    TraceLog(u"[RM] Open hash archive successful : %ls, %ls, %ls", path.Text(), basePath.Text(), name.Text());
    return Mount(archive);
}

IDataArchive* ResourceManager::OpenHashArchive(StringPtr name, StringPtr path, bool writable, _dword baseOffset,
                                               _dword)
{
    HashArchive* archive = new HashArchive(&mContext, name);
    if (!archive->Open(path, writable, baseOffset)) {
        WarningLog(u"[RM] Open hash archive failed : %ls => %ls", path.Text(), name.Text());
        delete archive;
        return _null;
    }
    TraceLog(u"[RM] Open hash archive successful : %ls => %ls", path.Text(), name.Text());
    return Mount(archive);
}

IDataArchive* ResourceManager::OpenChunkArchive(StringPtr name, StringPtr path, bool writable, _dword baseOffset,
                                                _dword)
{
    ChunkArchive* archive = new ChunkArchive(&mContext, name);
    if (!archive->Open(path, writable, baseOffset, ResourceManifest::Shared())) {
        WarningLog(u"[RM] Open chunk archive failed : %ls => %ls", path.Text(), name.Text());
        delete archive;
        return _null;
    }
    TraceLog(u"[RM] Open chunk archive successful : %ls => %ls", path.Text(), name.Text());
    return Mount(archive);
}

IDataArchive* ResourceManager::OpenMemArchive(StringPtr name, StringPtr extension, const void* packed, _dword size)
{
    MemArchive* archive = new MemArchive(&mContext, name, extension);
    if (!archive->Open(packed, size)) {
        WarningLog(u"[RM] Open memory archive failed : %ls, %ls", name.Text(), extension.Text());
        delete archive;
        return _null;
    }
    TraceLog(u"[RM] Open memory archive successful : %ls, %ls", name.Text(), extension.Text());
    return Mount(archive);
}

// Unlike the other kinds, neither success nor failure is logged at this level; the caller learns
// of a failure by the null result.
IDataArchive* ResourceManager::OpenZipArchive(StringPtr name, StringPtr extension, StringPtr path)
{
    ZipArchive* archive = new ZipArchive(&mContext, name, extension);
    if (!archive->OpenFile(path)) {
        delete archive;
        return _null;
    }
    return Mount(archive);
}

IDataArchive* ResourceManager::OpenZipArchive(StringPtr name, StringPtr extension, const void* image, _dword size)
{
    ZipArchive* archive = new ZipArchive(&mContext, name, extension);
    if (!archive->Open(image, size)) {
        delete archive;
        return _null;
    }
    return Mount(archive);
}

// ---- The archive list ------------------------------------------------------------------------

IDataArchive* ResourceManager::GetArchive(_dword index) const
{
    return index < mArchives.Length() ? mArchives[index] : _null;
}

// Unnamed archives cannot be found this way, since an empty name is turned away at once. When two
// archives share a name the first one mounted is returned, although Search would ask the last one
// first.
IDataArchive* ResourceManager::FindArchive(StringPtr name) const
{
    if (name.IsEmpty())
        return _null;
    for (IDataArchive* archive : mArchives)
        if (archive->GetName().IsEqual(name))
            return archive;
    return _null;
}

// Takes the pointer by reference and sets it to null, so the caller's variable does not keep
// pointing at the deleted archive. Other copies of the pointer become invalid.
void ResourceManager::CloseArchive(IDataArchive*& archive)
{
    StorageGuard guard(mContext.Lock());
    if (archive == _null)
        return;
    // The archive leaves the list before it is deleted, so the list never holds a dead pointer
    // that a later search would follow.
    mArchives.Remove(archive);
    delete archive;
    archive = _null;
}

void ResourceManager::CloseAllArchives()
{
    StorageGuard guard(mContext.Lock());
    for (IDataArchive* archive : mArchives)
        delete archive;
    mArchives.Clear(true);
}

namespace {

struct NameList {
    std::vector<String> mNames;
};

// Keeps its own String of each name, as the list is used after the enumeration has ended, and
// returns true so that no name is cut off.
bool CollectName(StringPtr name, void* argument, void*)
{
    static_cast<NameList*>(argument)->mNames.push_back(String(name));
    return true;
}

} // namespace

// Copies or moves the resources one by one. One that cannot be opened, read or written is skipped
// without stopping the rest, and nothing is returned, so a caller cannot tell a partial transfer
// from a complete one.
void ResourceManager::TransferArchive(IDataArchive* source, IDataArchive* target, bool move)
{
    if (source == _null || target == _null)
        return;
    StorageGuard guard(mContext.Lock());
    NameList list;
    // The names are collected before anything is transferred because a move deletes from the
    // source, and that must not happen while Enumerate is walking the source's table.
    source->Enumerate(CollectName, &list, _null);
    DiskArchive* sourceDisk = source->GetType() == _ARCHIVE_DISK ? static_cast<DiskArchive*>(source) : _null;
    DiskArchive* targetDisk = target->GetType() == _ARCHIVE_DISK ? static_cast<DiskArchive*>(target) : _null;
    HashArchive* sourceHash = source->GetType() == _ARCHIVE_HASH ? static_cast<HashArchive*>(source) : _null;
    for (const String& name : list.mNames) {
        if (sourceDisk != _null && targetDisk != _null) {
            // Between two disk archives the files are copied by path, without streams. The name is
            // joined directly to both roots, so one such as "..\x" has to be dropped here or it
            // would reach outside them.
            if (!IsContainedResourceName(name))
                continue;
            String from = StringFormatter::Format(u"%ls\\%ls", sourceDisk->GetRoot().Text(), name.Text());
            String to = StringFormatter::Format(u"%ls\\%ls", targetDisk->GetRoot().Text(), name.Text());
            if (move)
                MoveFileTo(from, to);
            else
                CopyFileTo(from, to);
            continue;
        }
        // Nothing is transferred into a chunk archive: every name is passed over, and in a move
        // the source keeps its resources.
        if (target->GetType() == _ARCHIVE_CHUNK)
            continue;
        IDataStream* stream = source->OpenStream(name);
        if (stream == _null)
            continue;
        // A hash archive lists keys; its items keep their names where they have them.
        String targetName = name;
        String storedName;
        if (sourceHash != _null && sourceHash->GetStoredName(name, storedName) && !storedName.IsEmpty())
            targetName = storedName;
        bool written = false;
        // A memory stream exposes its block, which is written directly and saves a copy through a
        // buffer. Other streams, and a memory stream without a block, go through ReadAll.
        if (stream->GetBuffer() != _null) {
            written = target->Write(targetName, stream->GetBuffer(), stream->GetSize(), stream->GetDigest());
        } else {
            ByteBuffer data;
            // Content from a chunk archive is unpacked before it is written elsewhere, and a
            // failed unpacking counts as a failed read. For the other kinds the bytes are passed
            // on as stored, packed or not. The digest is the stream's own in both cases.
            if (stream->ReadAll(data, false) && (source->GetType() != _ARCHIVE_CHUNK || UnpackBuffer(data)))
                written = target->Write(targetName, data.Data(), data.Size(), stream->GetDigest());
        }
        Release(stream);
        // Deletion uses the name the source listed, not targetName, which may be the stored name
        // of a hash item. A resource that was not written stays in the source.
        if (written && move)
            source->Delete(name);
    }
}

void ResourceManager::CopyArchive(IDataArchive* source, IDataArchive* target)
{
    TransferArchive(source, target, false);
}

void ResourceManager::MoveArchive(IDataArchive* source, IDataArchive* target)
{
    TransferArchive(source, target, true);
}

// ---- Streams ---------------------------------------------------------------------------------

IDataStream* ResourceManager::CreateMemStream(StringPtr name, const ByteBuffer& buffer, const Digest& digest)
{
    StorageGuard guard(mContext.Lock());
    // An empty buffer gets no block. If there is no block the stream is given size 0, so its size
    // never promises bytes that do not exist; the caller receives an empty stream rather than
    // null.
    void* block = buffer.Size() > 0 ? CreateBlock(buffer.Data(), buffer.Size()) : _null;
    return new MemStream(&mContext, name, block != _null ? buffer.Size() : 0, digest, block);
}

IDataStream* ResourceManager::CreateMemStream(StringPtr name, _dword size, const Digest& digest)
{
    StorageGuard guard(mContext.Lock());
    void* block = size > 0 ? CreateBlock(size) : _null;
    return new MemStream(&mContext, name, block != _null ? size : 0, digest, block);
}

// Returns a stream that the caller must give back through Release, or null when no archive and no
// file has the name.
IDataStream* ResourceManager::OpenStream(StringPtr name)
{
    StorageGuard guard(mContext.Lock());
    Request request(Operation::Open);
    if (!Search(StringFormatter::ResourceName(name), request))
        return _null;
    // The hook runs only after a successful open, with the lock still held, and sees the name as
    // the caller wrote it rather than the normalised form used for the search.
    if (mOpenHook != _null)
        mOpenHook(name, request.mStream);
    return request.mStream;
}

IDataStream* ResourceManager::AddRef(IDataStream* stream)
{
    if (stream != _null)
        stream->AddReference();
    return stream;
}

// Gives up one reference and clears the caller's pointer even when others still hold the stream.
// The result is true only if this call destroyed it; null is accepted and gives false.
bool ResourceManager::Release(IDataStream*& stream)
{
    if (stream == _null)
        return false;
    bool destroyed = stream->DropReference();
    if (destroyed)
        delete stream;
    stream = _null;
    return destroyed;
}

// ---- Resource operations ---------------------------------------------------------------------

bool ResourceManager::Write(StringPtr name, const ByteBuffer& buffer, const Digest& digest)
{
    return Write(name, buffer.Data(), buffer.Size(), digest);
}

bool ResourceManager::Write(StringPtr name, const void* data, _dword size, const Digest& digest)
{
    StorageGuard guard(mContext.Lock());
    Request request(Operation::Write, data, size, digest);
    return Search(StringFormatter::ResourceName(name), request);
}

bool ResourceManager::WriteFile(StringPtr name, const ByteBuffer& buffer, const Digest& digest)
{
    return WriteFile(name, buffer.Data(), buffer.Size(), digest);
}

// Differs from Write in where the data may land: Search skips the archives chosen by extension as
// well as hash and chunk archives for this operation.
bool ResourceManager::WriteFile(StringPtr name, const void* data, _dword size, const Digest& digest)
{
    StorageGuard guard(mContext.Lock());
    Request request(Operation::WriteFile, data, size, digest);
    return Search(StringFormatter::ResourceName(name), request);
}

bool ResourceManager::Delete(StringPtr name)
{
    StorageGuard guard(mContext.Lock());
    Request request(Operation::Delete);
    return Search(StringFormatter::ResourceName(name), request);
}

bool ResourceManager::GetInfo(StringPtr name, _dword& size, Digest& digest)
{
    StorageGuard guard(mContext.Lock());
    Request request(Operation::GetInfo);
    // The digest is an input as well as an output, so the caller's value goes into the request
    // first. Size and digest are copied back only on success; after a failure the caller's
    // variables are unchanged.
    request.mDigest = digest;
    if (!Search(StringFormatter::ResourceName(name), request))
        return false;
    size = request.mSize;
    digest = request.mDigest;
    return true;
}

bool ResourceManager::Exists(StringPtr name)
{
    StorageGuard guard(mContext.Lock());
    Request request(Operation::Exists);
    return Search(StringFormatter::ResourceName(name), request);
}

// One attempt on one archive under exactly this name. False means "not here" as well as "failed",
// and in both cases Search may go on to the next archive.
bool ResourceManager::PerformOnce(IDataArchive* archive, StringPtr name, Request& request)
{
    switch (request.mOperation) {
    case Operation::Open:
        request.mStream = archive->OpenStream(name);
        return request.mStream != _null;
    case Operation::Write:
    case Operation::WriteFile:
        // Memory and chunk archives refuse writes made by resource name, so the search moves on to
        // another archive. A memory archive is still filled by calling its own Write, as
        // TransferArchive does.
        if (archive->GetType() == _ARCHIVE_MEMORY || archive->GetType() == _ARCHIVE_CHUNK)
            return false;
        return archive->Write(name, request.mData, request.mSize, request.mDigest);
    case Operation::Delete:
        return archive->Delete(name);
    case Operation::Exists:
        return archive->Exists(name);
    case Operation::GetInfo:
        return archive->GetInfo(name, request.mSize, request.mDigest);
    }
    return false;
}

// Tries the name as given and then, for a bare name, inside the search folders. Only operations
// that read are retried: a write or delete must not end up in a folder the caller did not name.
bool ResourceManager::Perform(IDataArchive* archive, StringPtr name, Request& request)
{
    if (PerformOnce(archive, name, request))
        return true;
    bool searchable = request.mOperation == Operation::Open || request.mOperation == Operation::Exists
                      || request.mOperation == Operation::GetInfo;
    if (!searchable || name.IndexOf(u'\\') >= 0)
        return false;
    // Runs from the last folder to the first, so the most recently added one wins. The index is
    // tested before it is lowered: three folders give 2, 1, 0, and an empty list gives no pass at
    // all.
    for (_dword i = mSearchFolders.Length(); i-- > 0;) {
        String joined = StringFormatter::MakeResourceName(mSearchFolders[i].mFolder, name);
        if (!archive->GetName().IsEmpty()) {
            // A named archive is asked only if the joined name lies directly in the directory it
            // is named after. With the archive "data\tex", "data\tex\a.dds" matches and is looked
            // up as "a.dds", the + 1 skipping the backslash; "data\tex\old\a.dds" does not match.
            String directory = StringFormatter::GetDirectory(joined);
            if (!directory.IsEqual(archive->GetName()))
                continue;
            joined = joined.SubString(directory.Length() + 1);
        }
        if (PerformOnce(archive, joined, request))
            return true;
    }
    return false;
}

// Asks the archives in three rounds and stops at the first success: those registered for the
// name's extension, then named ones, then unnamed ones. The plain file system comes last and under
// conditions. An absolute name goes straight to the file system. The name must already be
// normalised by the caller.
bool ResourceManager::Search(StringPtr name, Request& request)
{
    if (mArchives.Length() > 0 && !IsAbsoluteName(name)) {
        bool writeFile = request.mOperation == Operation::WriteFile;
        String extension = StringFormatter::GetExtension(name);
        // Archives with a default extension get the first turn for names that end in it, in the
        // order they were mounted. They are not asked again below, since the later rounds take
        // only archives without an extension.
        if (!writeFile && !extension.IsEmpty()) {
            for (IDataArchive* archive : mArchives) {
                if (!archive->GetExtension().IsEqual(extension))
                    continue;
                if (Perform(archive, name, request))
                    return true;
                // For "info" names the first archive registered for that extension has the last
                // word: a miss there ends the search, without trying further archives or the file
                // system.
                if (extension.IsEqual(u"info"))
                    return false;
            }
        }
        auto eligible = [writeFile](IDataArchive* archive) {
            _dword type = archive->GetType();
            return archive->GetExtension().IsEmpty()
                   && !(writeFile && (type == _ARCHIVE_HASH || type == _ARCHIVE_CHUNK));
        };
        // The comparison selects archives that have a name in the first pass and those without one
        // in the second. Within a pass the last one mounted is asked first, so an archive mounted
        // later overrides the same resource in an earlier one.
        for (bool named : {true, false}) {
            for (_dword i = mArchives.Length(); i-- > 0;) {
                IDataArchive* archive = mArchives[i];
                if (eligible(archive) && archive->GetName().IsEmpty() != named && Perform(archive, name, request))
                    return true;
            }
        }
        // A mounted disk archive makes a miss final: a relative name is then not looked for in the
        // current directory. Absolute names bypass this check.
        for (IDataArchive* archive : mArchives)
            if (archive->GetType() == _ARCHIVE_DISK)
                return false;
    }
    // The plain file system: names relative to the current directory, absolute names as they are.
    // It is read from freely; resource names never write or delete outside the current directory,
    // and a write that the mounted archives refused (a full archive) does not land there instead.
    bool modifies = request.mOperation == Operation::Write || request.mOperation == Operation::WriteFile
                    || request.mOperation == Operation::Delete;
    if (!mFileSystemFallback || (modifies && (!IsContainedResourceName(name) || mArchives.Length() > 0)))
        return false;
    // A temporary unnamed disk archive stands for the file system. Going through Perform means
    // that bare names are tried in the search folders here too.
    DiskArchive files(&mContext, u"", false);
    return Perform(&files, name, request);
}

// ---- Loading, copying, comparing -------------------------------------------------------------

void ResourceManager::PushLoadStack(StringPtr name)
{
    StorageGuard guard(mContext.Lock());
    mLoadStack.Push(String(name));
}

void ResourceManager::PopLoadStack()
{
    StorageGuard guard(mContext.Lock());
    mLoadStack.Pop();
}

// Does nothing while a load is in progress, so a nested load cannot wipe out the failures counted
// for the outer one.
void ResourceManager::ResetFailures()
{
    StorageGuard guard(mContext.Lock());
    if (mLoadStack.Length() == 0)
        mFailures = 0;
}

void ResourceManager::LogLoadFailure(StringPtr name)
{
    WarningLog(u"[RM] Load resource failed : %ls", name.Text());
    for (_dword i = 0; i < mLoadStack.Length(); i++) {
        if (i == 0)
            WarningLog(u"[RM] Load Stack : [0] %ls", mLoadStack[0].Text());
        else
            WarningLog(u"[RM] +----------- [%d] %ls", int(i), mLoadStack[i].Text());
    }
    // The count grows by the depth of the load stack, not by one: with a map and a mesh on the
    // stack, a missing texture adds 2. A failure outside any load adds 0, and nothing is counted
    // while logging is off.
    if (IsLogEnabled())
        mFailures += mLoadStack.Length();
}

bool ResourceManager::LoadResource(StringPtr name, ByteBuffer& buffer, bool decompress)
{
    StorageGuard guard(mContext.Lock());
    IDataStream* stream = OpenStream(name);
    if (stream == _null) {
        LogLoadFailure(name);
        return false;
    }
    bool loaded = stream->ReadAll(buffer, decompress);
    // The buffer takes the stream's name, which may differ from the requested one, for instance
    // when a search folder supplied the resource. This has to happen before Release clears the
    // stream.
    buffer.SetName(stream->GetName());
    if (!loaded)
        WarningLog(u"[RM] Mapping resource failed : %ls", name.Text());
    Release(stream);
    return loaded;
}

bool ResourceManager::LoadResource(StringPtr name, ByteBuffer& buffer, ByteBuffer& info, bool decompress)
{
    StorageGuard guard(mContext.Lock());
    IDataStream* stream = OpenStream(name);
    if (stream != _null) {
        bool loaded = stream->ReadAll(buffer, decompress);
        buffer.SetName(stream->GetName());
        if (!loaded)
            WarningLog(u"[RM] Mapping resource failed : %ls", name.Text());
        Release(stream);
        return loaded;
    }
    bool logging = IsLogEnabled();
    SetLogEnabled(false);
    bool standIn = LoadResource(StringFormatter::Format(u"%ls.info", name.Text()), info, true);
    SetLogEnabled(logging);
    if (standIn) {
        // Removes the added ".info", so the buffer carries the name of the resource it stands in
        // for.
        info.SetName(StringFormatter::RemoveExtension(info.Name()));
        return true;
    }
    LogLoadFailure(name);
    return false;
}

bool ResourceManager::TransferResource(StringPtr source, StringPtr target, bool move)
{
    StorageGuard guard(mContext.Lock());
    // Without mounted archives both names are plain file paths, and the file functions do the work
    // without reading the content into a buffer here.
    if (mArchives.Length() == 0)
        return move ? MoveFileTo(source, target) : CopyFileTo(source, target);
    IDataStream* stream = OpenStream(source);
    if (stream == _null)
        return false;
    ByteBuffer data;
    // The digest is copied while the stream is still held, because Release may destroy the stream
    // that owns it. The content is read without unpacking, so a packed resource stays packed in
    // the target.
    Digest digest = stream->GetDigest();
    bool read = stream->ReadAll(data, false);
    Release(stream);
    // The source goes only once the target holds the data, so a failed write loses nothing.
    bool written = read && Write(target, data.Data(), data.Size(), digest);
    // The result of the deletion is not passed on: a move whose source could not be removed still
    // returns true, and both copies then exist.
    if (written && move)
        Delete(source);
    return written;
}

bool ResourceManager::CopyResource(StringPtr source, StringPtr target)
{
    return TransferResource(source, target, false);
}

bool ResourceManager::MoveResource(StringPtr source, StringPtr target)
{
    return TransferResource(source, target, true);
}

// With archives mounted, both sides are unpacked first, so a packed and an unpacked copy of the
// same content are equal. Without archives the files are compared as they are. A resource that
// cannot be loaded makes the result false and is logged as a load failure.
bool ResourceManager::CompareResources(StringPtr a, StringPtr b)
{
    StorageGuard guard(mContext.Lock());
    if (mArchives.Length() == 0)
        return FilesEqual(a, b);
    ByteBuffer first, second;
    return LoadResource(a, first, true) && LoadResource(b, second, true) && first.Size() == second.Size()
           && CompareBytes(first.Data(), second.Data(), first.Size());
}

// ---- Search folders --------------------------------------------------------------------------

String ResourceManager::GetSearchFolder(_dword index) const
{
    return index < mSearchFolders.Length() ? mSearchFolders[index].mFolder : String();
}

// Folders are counted by reference: adding one twice takes two removals to drop it. The comparison
// uses the normalised form, so different spellings can share an entry. Adding a folder again does
// not move it, so its search priority stays that of the first addition.
void ResourceManager::AddSearchFolder(StringPtr folder)
{
    StorageGuard guard(mContext.Lock());
    String normalised = StringFormatter::NormaliseDirectory(folder);
    for (SearchFolder& entry : mSearchFolders) {
        if (entry.mFolder.Compare(normalised) == 0) {
            entry.mReferences++;
            return;
        }
    }
    mSearchFolders.Append(SearchFolder{normalised, 1});
}

void ResourceManager::RemoveSearchFolder(StringPtr folder)
{
    StorageGuard guard(mContext.Lock());
    String normalised = StringFormatter::NormaliseDirectory(folder);
    for (_dword i = 0; i < mSearchFolders.Length(); i++) {
        if (mSearchFolders[i].mFolder.Compare(normalised) == 0) {
            if (--mSearchFolders[i].mReferences == 0)
                mSearchFolders.RemoveAt(i);
            // Leaves the loop at once, since RemoveAt has shifted the later entries and no second
            // entry with this folder exists.
            return;
        }
    }
}

// Drops the folders whatever their reference counts; a RemoveSearchFolder that comes later finds
// no entry and does nothing.
void ResourceManager::ClearSearchFolders()
{
    StorageGuard guard(mContext.Lock());
    mSearchFolders.Clear();
}

// Adds up the archives' own counts, so a name present in two archives is reported and counted
// twice: 3 and 2 entries give 5 even if they overlap. A callback that returns false ends at most
// the current archive's enumeration, and the next archive still calls it. The lock is held
// throughout.
int ResourceManager::EnumerateAll(ResourceCallback callback, void* argument, void* userData)
{
    StorageGuard guard(mContext.Lock());
    int count = 0;
    for (IDataArchive* archive : mArchives)
        count += archive->Enumerate(callback, argument, userData);
    return count;
}

} // namespace Vexel
