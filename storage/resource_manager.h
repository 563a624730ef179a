// The resource manager: the one entry point through which the engine reads and writes resources.
// It mounts archives, finds a resource across them in a fixed precedence (archives of the name's
// extension first, then named archives from the last mounted, then unnamed ones, then - when no
// disk archive is mounted - the plain file system), hands out streams, loads whole resources with
// a report of what was being loaded when a load fails, and counts live streams for a leak report.
// All resource work of one manager (and of its archives and streams) runs under one lock.
#pragma once

#include "common/array.h"
#include "common/byte_buffer.h"
#include "common/stack.h"
#include "storage/data_archive.h"
#include "storage/storage_context.h"

namespace Vexel {

using StreamOpenHook = void (*)(StringPtr name, IDataStream* stream);

class IResourceManager {
public:
    virtual ~IResourceManager() = default;

    virtual void SetOpenHook(StreamOpenHook hook) = 0;

    // Archive creation and opening; each mounts the archive and returns it, or null.
    virtual IDataArchive* CreateDiskArchive(StringPtr name, StringPtr root) = 0;
    virtual IDataArchive* CreateHashArchive(StringPtr name, StringPtr path, StringPtr basePath, _dword itemCount,
                                            _dword baseOffset, _dword value) = 0;
    virtual IDataArchive* CreateHashArchive(StringPtr name, StringPtr path, _dword itemCount) = 0;
    virtual IDataArchive* CreateMemArchive(StringPtr name, StringPtr extension) = 0;
    virtual IDataArchive* OpenDiskArchive(StringPtr name, StringPtr root, StringPtr base,
                                          const ByteBuffer* manifest) = 0;
    virtual IDataArchive* OpenHashArchive(StringPtr name, StringPtr path, StringPtr basePath, _dword pathOffset,
                                          _dword pathValue, _dword baseOffset, _dword baseValue) = 0;
    virtual IDataArchive* OpenHashArchive(StringPtr name, StringPtr path, bool writable, _dword baseOffset,
                                          _dword value) = 0;
    virtual IDataArchive* OpenChunkArchive(StringPtr name, StringPtr path, bool writable, _dword baseOffset,
                                           _dword value) = 0;
    virtual IDataArchive* OpenMemArchive(StringPtr name, StringPtr extension, const void* packed, _dword size) = 0;
    virtual IDataArchive* OpenZipArchive(StringPtr name, StringPtr extension, StringPtr path) = 0;
    virtual IDataArchive* OpenZipArchive(StringPtr name, StringPtr extension, const void* image, _dword size) = 0;

    virtual _dword GetArchiveCount() const = 0;
    virtual IDataArchive* GetArchive(_dword index) const = 0;
    virtual IDataArchive* FindArchive(StringPtr name) const = 0;
    virtual void CopyArchive(IDataArchive* source, IDataArchive* target) = 0;
    virtual void MoveArchive(IDataArchive* source, IDataArchive* target) = 0;
    // Unmounts and destroys the archive; clears the caller's pointer.
    virtual void CloseArchive(IDataArchive*& archive) = 0;
    virtual void CloseAllArchives() = 0;

    virtual IDataStream* CreateMemStream(StringPtr name, const ByteBuffer& buffer, const Digest& digest) = 0;
    virtual IDataStream* CreateMemStream(StringPtr name, _dword size, const Digest& digest) = 0;
    virtual IDataStream* OpenStream(StringPtr name) = 0;
    virtual IDataStream* AddRef(IDataStream* stream) = 0;
    // Drops one reference and clears the caller's pointer; true when the stream was destroyed.
    virtual bool Release(IDataStream*& stream) = 0;

    virtual bool Write(StringPtr name, const ByteBuffer& buffer, const Digest& digest) = 0;
    virtual bool Write(StringPtr name, const void* data, _dword size, const Digest& digest) = 0;
    // Writes to a plain directory archive only.
    virtual bool WriteFile(StringPtr name, const ByteBuffer& buffer, const Digest& digest) = 0;
    virtual bool WriteFile(StringPtr name, const void* data, _dword size, const Digest& digest) = 0;
    virtual bool Delete(StringPtr name) = 0;
    virtual bool GetInfo(StringPtr name, _dword& size, Digest& digest) = 0;
    virtual bool Exists(StringPtr name) = 0;

    virtual void PushLoadStack(StringPtr name) = 0;
    virtual void PopLoadStack() = 0;
    virtual void ResetFailures() = 0;
    virtual _dword GetFailureCount() const = 0;
    virtual void SetArchiveKey(StringPtr key) = 0;
    virtual String GetArchiveKey() = 0;

    // Loads the resource (or, when it is missing, its ".info" stand-in into info).
    virtual bool LoadResource(StringPtr name, ByteBuffer& buffer, ByteBuffer& info, bool decompress) = 0;
    virtual bool LoadResource(StringPtr name, ByteBuffer& buffer, bool decompress) = 0;
    virtual bool CopyResource(StringPtr source, StringPtr target) = 0;
    virtual bool MoveResource(StringPtr source, StringPtr target) = 0;
    virtual bool CompareResources(StringPtr a, StringPtr b) = 0;

    virtual _dword GetSearchFolderCount() const = 0;
    virtual String GetSearchFolder(_dword index) const = 0;
    virtual void AddSearchFolder(StringPtr folder) = 0;
    virtual void RemoveSearchFolder(StringPtr folder) = 0;
    virtual void ClearSearchFolders() = 0;
    virtual int EnumerateAll(ResourceCallback callback, void* argument, void* userData) = 0;
};

class ResourceManager : public IResourceManager {
public:
    // Registers itself as the process's resource manager.
    ResourceManager();
    // Reports leaked streams, destroys every archive and clears the registration.
    ~ResourceManager() override;
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    void SetOpenHook(StreamOpenHook hook) override { mOpenHook = hook; }

    IDataArchive* CreateDiskArchive(StringPtr name, StringPtr root) override;
    IDataArchive* CreateHashArchive(StringPtr name, StringPtr path, StringPtr basePath, _dword itemCount,
                                    _dword baseOffset, _dword value) override;
    IDataArchive* CreateHashArchive(StringPtr name, StringPtr path, _dword itemCount) override;
    IDataArchive* CreateMemArchive(StringPtr name, StringPtr extension) override;
    IDataArchive* OpenDiskArchive(StringPtr name, StringPtr root, StringPtr base, const ByteBuffer* manifest) override;
    IDataArchive* OpenHashArchive(StringPtr name, StringPtr path, StringPtr basePath, _dword pathOffset,
                                  _dword pathValue, _dword baseOffset, _dword baseValue) override;
    IDataArchive* OpenHashArchive(StringPtr name, StringPtr path, bool writable, _dword baseOffset,
                                  _dword value) override;
    IDataArchive* OpenChunkArchive(StringPtr name, StringPtr path, bool writable, _dword baseOffset,
                                   _dword value) override;
    IDataArchive* OpenMemArchive(StringPtr name, StringPtr extension, const void* packed, _dword size) override;
    IDataArchive* OpenZipArchive(StringPtr name, StringPtr extension, StringPtr path) override;
    IDataArchive* OpenZipArchive(StringPtr name, StringPtr extension, const void* image, _dword size) override;

    _dword GetArchiveCount() const override { return mArchives.Length(); }
    IDataArchive* GetArchive(_dword index) const override;
    IDataArchive* FindArchive(StringPtr name) const override;
    void CopyArchive(IDataArchive* source, IDataArchive* target) override;
    void MoveArchive(IDataArchive* source, IDataArchive* target) override;
    void CloseArchive(IDataArchive*& archive) override;
    void CloseAllArchives() override;

    IDataStream* CreateMemStream(StringPtr name, const ByteBuffer& buffer, const Digest& digest) override;
    IDataStream* CreateMemStream(StringPtr name, _dword size, const Digest& digest) override;
    IDataStream* OpenStream(StringPtr name) override;
    IDataStream* AddRef(IDataStream* stream) override;
    bool Release(IDataStream*& stream) override;

    bool Write(StringPtr name, const ByteBuffer& buffer, const Digest& digest) override;
    bool Write(StringPtr name, const void* data, _dword size, const Digest& digest) override;
    bool WriteFile(StringPtr name, const ByteBuffer& buffer, const Digest& digest) override;
    bool WriteFile(StringPtr name, const void* data, _dword size, const Digest& digest) override;
    bool Delete(StringPtr name) override;
    bool GetInfo(StringPtr name, _dword& size, Digest& digest) override;
    bool Exists(StringPtr name) override;

    void PushLoadStack(StringPtr name) override;
    void PopLoadStack() override;
    void ResetFailures() override;
    _dword GetFailureCount() const override { return mFailures; }
    void SetArchiveKey(StringPtr key) override { mContext.SetArchiveKey(key); }
    String GetArchiveKey() override { return mContext.GetArchiveKey(); }

    bool LoadResource(StringPtr name, ByteBuffer& buffer, ByteBuffer& info, bool decompress) override;
    bool LoadResource(StringPtr name, ByteBuffer& buffer, bool decompress) override;
    bool CopyResource(StringPtr source, StringPtr target) override;
    bool MoveResource(StringPtr source, StringPtr target) override;
    bool CompareResources(StringPtr a, StringPtr b) override;

    _dword GetSearchFolderCount() const override { return mSearchFolders.Length(); }
    String GetSearchFolder(_dword index) const override;
    void AddSearchFolder(StringPtr folder) override;
    void RemoveSearchFolder(StringPtr folder) override;
    void ClearSearchFolders() override;
    int EnumerateAll(ResourceCallback callback, void* argument, void* userData) override;

    // Off: only the mounted archives are searched, never the plain file system (a tool that
    // fills one target must neither count nor write files of the current directory).
    void SetFileSystemFallback(bool enabled) { mFileSystemFallback = enabled; }

    StorageContext& Context() { return mContext; }
    int GetLiveStreamCount() const { return mContext.LiveStreams(); }

private:
    // What a resource search does on each archive it tries.
    enum class Operation { Open = 1, Write = 2, WriteFile = 3, Delete = 4, Exists = 5, GetInfo = 6 };
    struct Request {
        explicit Request(Operation operation, const void* data = _null, _dword size = 0,
                         const Digest& digest = Digest())
            : mOperation(operation), mData(data), mSize(size), mDigest(digest)
        {
        }
        Operation mOperation;
        const void* mData;
        _dword mSize;
        Digest mDigest;
        IDataStream* mStream = _null;
    };
    struct SearchFolder {
        String mFolder;
        _dword mReferences = 0;
    };

    // Runs the request across the archives in search order; true when some archive did it.
    bool Search(StringPtr storageName, Request& request);
    bool Perform(IDataArchive* archive, StringPtr storageName, Request& request);
    bool PerformOnce(IDataArchive* archive, StringPtr name, Request& request);
    IDataArchive* Mount(IDataArchive* archive);
    void LogLoadFailure(StringPtr name);
    void TransferArchive(IDataArchive* source, IDataArchive* target, bool move);
    bool TransferResource(StringPtr source, StringPtr target, bool move);

    StorageContext mContext;
    StreamOpenHook mOpenHook = _null;
    Array<IDataArchive*> mArchives;
    Array<SearchFolder> mSearchFolders;
    Stack<String> mLoadStack;
    _dword mFailures = 0;
    bool mFileSystemFallback = true;
};

// The process's resource manager, created (and "[KL] ResourceManager Created" logged) on first use.
IResourceManager* GetResourceManager();

} // namespace Vexel
