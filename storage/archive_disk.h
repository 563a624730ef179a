// Disk archives: a directory of files (the root) with an optional read-only base directory
// below it. Deleting a file that only the base has hides it: its name goes into the deleted list
// "vexel3d.deleted" in the root (UTF-16 names, each followed by a line feed, no byte-order mark).
// A base given as ">DIR" is the directory DIR listed by its asset list "DIR.asset" (a binary
// manifest, packed or plain): its files are read from DIR, but enumeration takes the list's names
// instead of walking DIR.
#pragma once

#include "common/hash.h"
#include "storage/data_archive.h"
#include "storage/resource_manifest.h"

namespace Vexel {

class DiskArchive : public DataArchive {
public:
    // confined: names must stay inside the root. Only the resource manager's stand-in for the
    // plain file system (empty root) takes absolute names and names relative to the current
    // directory as they are.
    DiskArchive(StorageContext* context, StringPtr name, bool confined = true);
    ~DiskArchive() override;

    // Creates the root directory tree when missing.
    bool Create(StringPtr root);
    // root and base, when given, must be existing directories (an asset-listed base also needs its
    // list); a manifest buffer (packed binary manifest) resolves key references and gives the
    // archive its version.
    bool Open(StringPtr root, StringPtr base, const ByteBuffer* manifest);

    _dword GetType() const override { return _ARCHIVE_DISK; }
    IDataStream* OpenStream(StringPtr name) override;
    bool Write(StringPtr name, const void* data, _dword size, const Digest& digest) override;
    bool Delete(StringPtr name) override;
    bool GetInfo(StringPtr name, _dword& size, Digest& digest) override;
    bool Exists(StringPtr name) override;
    int Enumerate(ResourceCallback callback, void* argument, void* userData) override;

    const String& GetRoot() const { return mRoot; }
    // The absolute base directory (without the '>' of an asset-listed base).
    const String& GetBase() const { return mBase; }

private:
    // The storage name to use (key references resolved through the manifest); false when the
    // name would leave the root.
    bool Resolve(StringPtr name, String& storageName) const;
    String RootPath(StringPtr storageName) const;
    String BasePath(StringPtr storageName) const;
    bool IsDeleted(StringPtr storageName) const { return bool(mDeleted.Find(String(storageName))); }
    void LoadDeletedList();
    bool SaveDeletedList() const;
    // Takes the names of an asset list; false (and a warning naming it) when it cannot be read.
    bool LoadAssetList(StringPtr path);
    static bool AddAsset(StringPtr name, int size, int offset, const Digest& digest, StringPtr group,
                         void* argument, void* userData);

    bool mConfined;
    String mRoot;
    String mBase;
    Hash<String, _dword> mDeleted;
    bool mAssetListed = false;
    Hash<String, _dword> mAssets;  // the asset list's names, in list order
    ResourceManifest mManifest;
};

} // namespace Vexel
