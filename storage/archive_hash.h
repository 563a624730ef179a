// Hash archives: one file with a fixed table of item records followed by data chunks. Items are
// found by resource key; names are stored (masked) only for tools.
//
// Layout (little-endian; offsets relative to the archive base B, chunk positions absolute):
//   B+0   "PSH\0"         B+4  format 1            B+8  archive version
//   B+12  24-byte package flag (zero while open for writing; magic + zeros after a clean close)
//   B+36  item count N (64..65536)                 B+40 N records of 72 bytes, each XOR-masked
//         with one byte that depends only on its table position
//   chunks: "USE\0", chunk length, 0, name bytes, name (XOR name mask), data (scrambled with the
//         archive key when one is set)
// Record magics: "USE" item, "DEL" hides an item of the base file, "NOT" never used, 0 with a
// chunk offset: free chunk. Free chunks are kept sorted, merged with neighbours, reused, and cut
// off the file when last.
//
// Crash safety: every write leaves the file consistent for a reader after any prefix of the
// writes (a killed process): records that give up space are written before records that claim
// it, data before the record that points at it, and an overwrite switches the item's own record
// to the new chunk in one record write before the old chunk is freed. A kill can leak a chunk's
// space, never expose half-written data or let two records claim the same bytes.
//
// A "DEL" record hides the item of that key in the base file only, never an item of its own
// file, so every open of the same files shows the same items whatever the record order.
// Opening for writing takes the writer's lock (ArchiveLock) and refuses a table whose records
// claim the same bytes; free chunks found at open are merged as freeing merges them.
#pragma once

#include "common/hash.h"
#include "storage/archive_lock.h"
#include "storage/archive_pack.h"
#include "storage/resource_key.h"

#include <memory>
#include <vector>

namespace Vexel {

class HashArchive : public PackArchive {
public:
    struct Record {
        _dword mMagicCode = 0;
        _dword mChunkOffset = 0;
        _dword mChunkLength = 0;
        _dword mDataOffset = 0;
        _dword mDataSize = 0;
        _dword mCompressed = 0;
        _dword mNameOffset = 0;
        _dword mNameBytes = 0;
        _dword mNameMask = 0;
        _dword mKey[3] = {0, 0, 0};
        _dword mFromBase = 0;  // in memory only: the record belongs to the read-only base file
        _dword mReserved = 0;
        Digest mDigest;
    };
    static_assert(sizeof(Record) == 72, "records are stored as they are laid out");

    // The mask byte of the record at a table position.
    static _byte RecordMask(_dword index);

    HashArchive(StorageContext* context, StringPtr name);
    ~HashArchive() override;

    // Opens an archive file (read-write or read-only) whose archive starts at baseOffset.
    bool Open(StringPtr path, bool writable, _qword baseOffset);
    // Creates a new archive file with room for itemCount items (clamped into 64..65536).
    bool Create(StringPtr path, _dword itemCount);
    // Opens the read-only base file of a two-file archive; then Open or Create the overlay.
    bool OpenBase(StringPtr path, _qword baseOffset);

    _dword GetType() const override { return _ARCHIVE_HASH; }
    void SetVersion(_dword version) override;
    IDataStream* OpenStream(StringPtr name) override;
    bool Write(StringPtr name, const void* data, _dword size, const Digest& digest) override;
    bool Delete(StringPtr name) override;
    bool GetInfo(StringPtr name, _dword& size, Digest& digest) override;
    bool Exists(StringPtr name) override;
    // Names are "<" and the key text; returns -1 when the callback stops it.
    int Enumerate(ResourceCallback callback, void* argument, void* userData) override;

    // The name an item was stored under (empty for key references); false when it is missing.
    bool GetStoredName(StringPtr name, String& storedName);
    _dword GetItemCapacity() const { return mItemCount; }
    // Why the last Open or Create failed (for messages), or the empty text.
    const String& GetFailure() const { return mFailure; }
    // Records found at open that point outside the file or claim another record's bytes; they
    // are never followed.
    const std::vector<String>& GetDamage() const { return mDamage; }

private:
    struct Table {
        File* mFile = _null;
        _qword mBase = 0;
        std::vector<Record> mRecords;
    };

    bool LoadTable(StringPtr path, Table& table, bool writable);
    // False when two records of the table claim the same bytes (each such pair is noted).
    bool CheckOverlaps(const Table& table);
    // Joins neighbouring free chunks and cuts a free end off the file.
    void MergeFreeChunks();
    _qword RecordPosition(_dword index) const;
    bool WriteRecord(_dword index);
    // A record slot with no chunk, or -1 when the table is full.
    int TakeEmptySlot();
    // A record slot for a chunk of size bytes: a reused free chunk, a piece cut off one, or an
    // empty slot (chunk offset 0: append). -1 when the table is full or a write failed.
    int FindRoom(_dword size, bool& wasFree);
    // Puts a chunk on the free list (described by records[index]; -1: no record to spare, so it
    // can only merge or be cut off), merges, writes the touched records and truncates the file
    // when its last chunk became free.
    bool FreeChunk(int index, _qword start, _qword length);
    // Writes a chunk and its record (USE or DEL); replaces must point at the overlay record of the
    // item being overwritten, or be -1.
    bool WriteItem(_dword magic, StringPtr storageName, const ResourceKey& key, const void* data,
                   _dword size, const Digest& digest, int replaces);
    // False (with a warning) for a name that would leave the archive; record is null when the
    // name is not indexed.
    bool Lookup(StringPtr name, String& storageName, ResourceKey& key, Record*& record);
    Record* FindRecord(StringPtr name);
    void Unindex(const ResourceKey& key, const Record* record);

    Table mOverlay;  // the writable file (or the only file)
    Table mBaseTable;
    _dword mItemCount = 0;
    _dword mSlotCursor = 0;
    bool mWritable = false;
    bool mOpenedForWriting = false;  // written the package flag on close
    _qword mFileLength = 0;
    std::vector<_dword> mFreeItems;  // overlay record indices, by ascending chunk offset
    ArchiveLock mWriterLock;
    String mFailure;
    std::vector<String> mDamage;
    using Index = Hash<ResourceKey, Record*>;
    void SizeIndex(_dword itemCount);
    std::unique_ptr<Index> mIndex;
};

} // namespace Vexel
