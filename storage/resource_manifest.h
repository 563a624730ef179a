// Resource manifests: for every resource of a package its name, digest, size, offset in the
// package's chunk file (or none) and group; plus the package name, version and total data size.
//
// Text form (lines end CR LF, fields separated by "|"; the second field is the tag):
//   name|$        the package name          v12|#      the version ("*" also tags it)
//   dir|[]        the directory of the entries below ("*" for none)
//   file|digest|size[|group]   or   file|digest|#offset|size[|group]
// A line without a group keeps the group of the line before.
// Binary form (read only, little-endian): "VOC1", u32 count, u32 version, then per entry
//   u32 name length L (0 ends the list; at most 1023 read), L UTF-16 units, 16-byte digest,
//   u32 size (-1 none), u32 offset (-1 none), u32 group length G (0 keeps the previous group),
//   G UTF-16 units. Nothing is read past the end of the data.
#pragma once

#include "common/array.h"
#include "common/byte_buffer.h"
#include "common/engine_globals.h"
#include "common/hash.h"
#include "common/text_buffer.h"
#include "storage/resource_key.h"

namespace Vexel {

using ManifestCallback = bool (*)(StringPtr name, int size, int offset, const Digest& digest, StringPtr group,
                                  void* argument, void* userData);

class ResourceManifest {
public:
    ResourceManifest() = default;
    ~ResourceManifest();
    ResourceManifest(const ResourceManifest&) = delete;
    ResourceManifest& operator=(const ResourceManifest&) = delete;

    // The process-wide manifest that chunk archives and the chunked downloader use, or null.
    static ResourceManifest* Shared() { return Globals().mResourceManifest; }
    // Registers manifest (null: none) in the engine globals; its destruction clears the slot.
    static void SetShared(ResourceManifest* manifest) { Globals().mResourceManifest = manifest; }

    const String& GetVersion() const { return mVersionText; }
    // Leading 'v' characters are dropped.
    void SetVersion(StringPtr text);
    int GetVersionNumber() const { return mVersion; }
    const String& GetName() const { return mName; }
    void SetName(StringPtr name) { mName = name; }
    _dword GetTotalSize() const { return mTotalSize; }

    // Either form (binary when the buffer starts with the magic); true when an entry was read.
    bool LoadText(TextBuffer& buffer);
    bool LoadBinary(const ByteBuffer& buffer);
    // Loads a resource through the resource manager (unpacked) and reads it as LoadText.
    bool Load(StringPtr resourceName);
    // Writes the text form over the existing file at path; a missing file fails.
    bool SaveText(StringPtr path) const;

    bool GetEntry(StringPtr name, int& size, int& offset, Digest& digest, String& group) const;
    bool GetSize(StringPtr name, int& size) const;
    // The storage name of the entry with the name's key (for resolving key references).
    bool GetEntryName(StringPtr name, String& entryName) const;
    bool Exists(StringPtr name) const;
    // Updates the first entry with the name's key, or adds one.
    void SetEntry(StringPtr name, int size, int offset, const Digest& digest, StringPtr group);
    bool RemoveEntry(StringPtr name);
    void Clear();
    _dword GetCount() const { return mEntries.Length(); }
    _dword GetGroupCount() const { return mGroups.Length(); }
    String GetGroupName(_dword index) const;
    bool HasGroup(StringPtr group) const;
    // Calls callback per entry in insertion order; returns the number of entries.
    int Enumerate(ManifestCallback callback, void* argument, void* userData) const;
    // Entries of the last text load whose digest text is not 32 hexadecimal digits: they read as
    // the zero digest, which checks nothing, so a tool that trusts the manifest refuses them.
    const Array<String>& GetBadDigestNames() const { return mBadDigests; }

private:
    struct Entry {
        String mName;
        int mSize = -1;
        int mOffset = -1;
        Digest mDigest;
        String mGroup;
    };

    void AddEntry(StringPtr name, int size, int offset, const Digest& digest, StringPtr group);
    void AddGroup(StringPtr group);
    void ReadText(TextBuffer& buffer);
    void ReadBinary(const _byte* data, _dword size);

    int mVersion = 0;
    String mVersionText;
    _dword mTotalSize = 0;
    String mName;
    Hash<ResourceKey, Entry> mEntries;
    Array<String> mGroups;
    Array<String> mBadDigests;
};

} // namespace Vexel
