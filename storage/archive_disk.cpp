/*
 * Serves resources from a root directory laid over an optional base directory. A name first
 * becomes a storage name in Resolve; reads then try the root and fall back to the base unless the
 * deleted list hides the name, while writes go to the root path alone. Deleting a file that just
 * the base has records its name in memory and in the list file. Open takes the root before the
 * base because the list is read from the root. The resource operations hold the context's storage
 * guard; Create and Open do not take it.
 */
#include "storage/archive_disk.h"

#include "common/array.h"
#include "common/log.h"
#include "common/packing.h"
#include "common/string_formatter.h"
#include "common/text_buffer.h"
#include "platform/directory_walk.h"
#include "platform/file.h"
#include "platform/native_path.h"
#include "storage/confined_write.h"
#include "storage/format_constants.h"
#include "storage/resource_key.h"
#include "storage/stream_disk.h"

#include <vector>

namespace Vexel {

DiskArchive::DiskArchive(StorageContext* context, StringPtr name, bool confined)
    : DataArchive(context, name), mConfined(confined)
{
}

DiskArchive::~DiskArchive()
{
    if (!mBase.IsEmpty())
        SaveDeletedList();
}

bool DiskArchive::Create(StringPtr root)
{
    if (!DirectoryExists(root) && !CreateDirectories(root))
        return false;
    mRoot = MakeAbsoluteDirectory(root);
    mFlag = 0;
    return !mRoot.IsEmpty();
}

bool DiskArchive::Open(StringPtr root, StringPtr base, const ByteBuffer* manifest)
{
    if (!root.IsEmpty()) {
        if (!DirectoryExists(root))
            return false;
        mRoot = MakeAbsoluteDirectory(root);
    }
    if (!base.IsEmpty()) {
        bool listed = base[0] == u'>';
        StringPtr directory = listed ? base + 1 : base;
        if (!DirectoryExists(directory))
            return false;
        mBase = MakeAbsoluteDirectory(directory);
        if (listed && !LoadAssetList(mBase + u".asset"))
            return false;
        mAssetListed = listed;
        LoadDeletedList();
    }
    mFlag = 0;
    // The buffer is const, so it is unpacked in a copy. A null or empty one is not an error: the
    // version is then left as it was.
    if (manifest != _null && manifest->Size() > 0) {
        ByteBuffer unpacked;
        if (!unpacked.Assign(manifest->Data(), manifest->Size()) || !UnpackBuffer(unpacked)
            || !mManifest.LoadBinary(unpacked))
            return false;
        mVersion = _dword(mManifest.GetVersionNumber());
    }
    return true;
}

bool DiskArchive::Resolve(StringPtr name, String& storageName) const
{
    String resolved(name);
    // A key reference the manifest does not know goes on under its own text, and whatever a failed
    // lookup may have left in resolved is overwritten.
    if (name[0] == u'<' && !mManifest.GetEntryName(name, resolved))
        resolved = name;
    storageName = StringFormatter::ResourceName(resolved);
    return !mConfined || IsContainedResourceName(storageName);
}

String DiskArchive::RootPath(StringPtr storageName) const
{
    // With an empty root a joined path would begin with a backslash and no longer start from the
    // current directory.
    if (mRoot.IsEmpty())
        return String(storageName);
    return mRoot + u"\\" + String(storageName);
}

String DiskArchive::BasePath(StringPtr storageName) const
{
    return mBase + u"\\" + String(storageName);
}

IDataStream* DiskArchive::OpenStream(StringPtr name)
{
    StorageGuard guard(mContext->Lock());
    String storageName;
    if (!Resolve(name, storageName))
        return _null;
    File file;
    String path = RootPath(storageName);
    if (!FileExists(path) || !file.Open(path)) {
        if (mBase.IsEmpty() || IsDeleted(storageName))
            return _null;
        path = BasePath(storageName);
        if (!FileExists(path) || !file.Open(path))
            return _null;
    }
    return new DiskStream(mContext, StreamName(std::move(storageName)), std::move(file));
}

bool DiskArchive::Write(StringPtr name, const void* data, _dword size, const Digest&)
{
    StorageGuard guard(mContext->Lock());
    String storageName;
    // An empty storage name would address the root directory itself.
    if (!Resolve(name, storageName) || storageName.IsEmpty())
        return false;
    // Beneath a root nothing is written through a symbolic link (one planted in the tree could
    // point anywhere).
    if (!mRoot.IsEmpty()) {
        std::string error;
        if (WriteBeneath(NativePath(mRoot), NativePath(storageName), data, size, error))
            return true;
        WarningLog(u"[RM] Write refused : %hs", error.c_str());
        return false;
    }
    // Reached with an empty root only, where the name is the whole path; a bare file name has no
    // directory part to create.
    String path = RootPath(storageName);
    String directory = StringFormatter::GetDirectory(path);
    if (!directory.IsEmpty() && !DirectoryExists(directory) && !CreateDirectories(directory))
        return false;
    return WriteBufferToFile(data, size, path);
}

bool DiskArchive::Delete(StringPtr name)
{
    StorageGuard guard(mContext->Lock());
    String storageName;
    if (!Resolve(name, storageName))
        return false;
    String path = RootPath(storageName);
    // A root file is removed without touching the deleted list, so a base file of the same name
    // shows through again unless it was hidden before.
    if (mBase.IsEmpty() || FileExists(path))
        return DeleteFileForced(path);
    if (IsDeleted(storageName) || !FileExists(BasePath(storageName)))
        return false;
    mDeleted.Insert(storageName, 0);
    SaveDeletedList();
    return true;
}

bool DiskArchive::GetInfo(StringPtr name, _dword& size, Digest& digest)
{
    StorageGuard guard(mContext->Lock());
    String storageName;
    if (!Resolve(name, storageName))
        return false;
    String path = RootPath(storageName);
    if (!FileExists(path)) {
        if (mBase.IsEmpty() || IsDeleted(storageName))
            return false;
        // Not tested for existence: opening a missing base file fails below.
        path = BasePath(storageName);
    }
    File file;
    if (!file.Open(path))
        return false;
    size = _dword(file.GetSize());
    if (name[0] == u'<') {
        int entrySize = 0, offset = 0;
        String group;
        mManifest.GetEntry(name, entrySize, offset, digest, group);
    }
    // A digest from the manifest spares reading the file. Otherwise the whole content is hashed,
    // provided digest still holds the default value, so the caller has to pass a default one in.
    if (digest == Digest()) {
        ByteBuffer content;
        if (file.ReadAll(content))
            digest = ResourceDigest(content.Data(), content.Size());
    }
    return true;
}

bool DiskArchive::Exists(StringPtr name)
{
    StorageGuard guard(mContext->Lock());
    String storageName;
    if (!Resolve(name, storageName))
        return false;
    if (FileExists(RootPath(storageName)))
        return true;
    return !mBase.IsEmpty() && !IsDeleted(storageName) && FileExists(BasePath(storageName));
}

namespace {

void CollectName(StringPtr name, StringPtr, void* user)
{
    // Brought to the form Resolve yields, so that names can be compared with the deleted list and
    // joined to the root.
    String storageName = StringFormatter::ResourceName(name);
    static_cast<std::vector<String>*>(user)->push_back(storageName);
}

} // namespace

int DiskArchive::Enumerate(ResourceCallback callback, void* argument, void* userData)
{
    StorageGuard guard(mContext->Lock());
    // Names are collected first, so a callback may move or delete the files it is given.
    std::vector<String> names;
    if (!mRoot.IsEmpty())
        ForEachFile(&names, u"", mRoot, true, CollectName);
    // The constant starts with the separator that joins it to the root; walked names lack it, so
    // its first character is skipped before the list file is taken out of the result.
    String listName = StringFormatter::ResourceName(String(_DELETED_LIST_NAME + 1));
    std::erase(names, listName);
    if (!mBase.IsEmpty()) {
        std::vector<String> baseNames;
        if (mAssetListed) {
            for (auto at = mAssets.begin(); at; ++at)
                baseNames.push_back(at.Key());
        } else {
            ForEachFile(&baseNames, u"", mBase, true, CollectName);
        }
        for (String& baseName : baseNames) {
            // A hidden base file, or one the root overrides, is not a resource of its own.
            if (IsDeleted(baseName) || FileExists(RootPath(baseName)))
                continue;
            names.push_back(std::move(baseName));
        }
    }
    // A callback that returns false ends the calls, yet the result still counts every collected
    // name; with a null callback the loop just runs through and the call serves as a count.
    for (const String& name : names) {
        if (callback != _null && !callback(name, argument, userData))
            break;
    }
    return int(names.size());
}

bool DiskArchive::AddAsset(StringPtr name, int, int, const Digest&, StringPtr, void* argument, void*)
{
    DiskArchive* archive = static_cast<DiskArchive*>(argument);
    // A listed name that would leave the base is refused (with a warning), like any other.
    if (!name.IsEmpty() && IsContainedResourceName(name) && !archive->mAssets.Find(name))
        archive->mAssets.Insert(String(name), 0);
    return true;
}

bool DiskArchive::LoadAssetList(StringPtr path)
{
    ByteBuffer buffer;
    ResourceManifest list;
    if (!ReadFileToBuffer(buffer, path) || !UnpackBuffer(buffer) || !list.LoadBinary(buffer)) {
        WarningLog(u"[RM] Load asset list failed : %ls", path.Text());
        return false;
    }
    list.Enumerate(AddAsset, this, _null);
    return true;
}

void DiskArchive::LoadDeletedList()
{
    TextBuffer list;
    // A missing list file is no error: nothing is hidden. Without a root there is no place to keep
    // one.
    if (mRoot.IsEmpty() || !ReadFileToBuffer(list, mRoot + String(_DELETED_LIST_NAME)))
        return;
    String line;
    while (list.ReadLine(line)) {
        String storageName = StringFormatter::ResourceName(line);
        if (!mDeleted.Find(storageName))
            mDeleted.Insert(storageName, 0);
    }
}

bool DiskArchive::SaveDeletedList() const
{
    if (mRoot.IsEmpty())
        return false;
    String path = mRoot + String(_DELETED_LIST_NAME);
    // No hidden names means no list file: an old one is removed, and its absence already counts as
    // success.
    if (mDeleted.Length() == 0)
        return !FileExists(path) || DeleteFileForced(path);
    std::u16string text;
    for (auto at = mDeleted.begin(); at; ++at) {
        text += at.Key().View();
        text += u'\n';
    }
    // The size is in bytes, two per UTF-16 unit: the names a and bc give five units with their
    // line feeds, so 10 bytes.
    return WriteBufferToFile(text.data(), _dword(text.size() * 2), path);
}

} // namespace Vexel
