/*
 * Stores resources in one file: a header, a table of masked records whose length is fixed at
 * creation, then chunks holding a name and its data. The key index points straight into the record
 * vectors, so these must not be reallocated once loaded. One object can lay a writable overlay
 * over a read-only base; the base is opened first, so that the overlay's deletion records can hide
 * its items. Writing puts the chunk down before the record that refers to it, and freed chunks go
 * to a list sorted by offset, for reuse, merging or truncation.
 */
#include "storage/archive_hash.h"

#include "common/log.h"
#include "common/memory.h"
#include "common/packing.h"
#include "common/random.h"
#include "common/string_formatter.h"
#include "storage/format_constants.h"
#include "storage/scramble.h"
#include "storage/stream_pack.h"

#include <algorithm>
#include <cstring>

namespace Vexel {

// Chunk positions are 32-bit: an archive file cannot grow beyond this.
static constexpr _qword _MAX_FILE_POSITION = 0xFFFFFFFF;

// Adds the four bytes of the record's offset within the table and a constant, keeping the low
// eight bits: offset 0x1234 gives 0x34 + 0x12 = 0x46 plus the constant. The mask belongs to the
// slot, so a record moved to another slot has to be masked anew.
_byte HashArchive::RecordMask(_dword index)
{
    _dword p = index * _HASH_RECORD_SIZE;
    return _byte((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF) + (p >> 24) + _RECORD_MASK_CONSTANT);
}

static void MaskRecord(HashArchive::Record& record, _byte mask)
{
    XorBytes(&record, sizeof(record), mask);
}

HashArchive::HashArchive(StorageContext* context, StringPtr name)
    : PackArchive(context, name), mIndex(std::make_unique<Index>())
{
}

// Replacing the index would drop its nodes, so the first table to bring in items settles the size
// for later ones. A count of 1000 gives 2001 buckets, a count of 100 the minimum of 397.
void HashArchive::SizeIndex(_dword itemCount)
{
    // Lookups stay short chains: about one bucket per item of both tables (made once, while empty).
    if (mIndex->Length() == 0)
        mIndex = std::make_unique<Index>(std::max<_dword>(397, itemCount * 2 + 1));
}

HashArchive::~HashArchive()
{
    // Opening for writing zeroes this area, and the magic goes back in here; after a run that
    // ended without the destructor it is still zero. Create does not set mOpenedForWriting, so a
    // newly made archive keeps its zeros.
    if (mOpenedForWriting) {
        _byte flag[_HASH_RESERVED_SIZE] = {};
        std::memcpy(flag, &_HASH_ARCHIVE_MAGIC, 4);
        mWriteFile.WriteAt(flag, sizeof(flag), mOverlay.mBase + _HASH_RESERVED_OFFSET);
    }
}

_qword HashArchive::RecordPosition(_dword index) const
{
    return mOverlay.mBase + _HASH_HEADER_SIZE + _qword(index) * _HASH_RECORD_SIZE;
}

// Checks the header, unmasks the records, sorts them into used, deleted and free ones and indexes
// the used ones. The header reads follow one another, so the file must stand at the table's base
// on entry.
bool HashArchive::LoadTable(StringPtr path, Table& table, bool writable)
{
    File& file = *table.mFile;
    _dword token[2];
    if (!file.Read(token, sizeof(token))) {
        WarningLog(u"[RM] Can't read file token: %ls", path.Text());
        return false;
    }
    if (token[0] != _HASH_ARCHIVE_MAGIC || token[1] != _HASH_ARCHIVE_FORMAT) {
        WarningLog(u"[RM] Magic error: %ls 0x%x 0x%x", path.Text(), token[0], token[1]);
        return false;
    }
    _dword version = 0;
    if (!file.Read(&version, 4)) {
        WarningLog(u"[RM] Read version failed: %ls", path.Text());
        return false;
    }
    _byte reserved[_HASH_RESERVED_SIZE];
    if (!file.Read(reserved, sizeof(reserved))) {
        WarningLog(u"[RM] Read reserved failed: %ls", path.Text());
        return false;
    }
    _dword count = 0;
    if (!file.Read(&count, 4)) {
        WarningLog(u"[RM] Read max file item count failed: %ls", path.Text());
        return false;
    }
    if (count < _HASH_MIN_ITEMS || count > _HASH_MAX_ITEMS) {
        WarningLog(u"[RM] Max file item count error: %ls 0x%x", path.Text(), count);
        return false;
    }
    _qword fileLength = file.GetSize();
    _qword tableEnd = table.mBase + _HASH_HEADER_SIZE + _qword(count) * _HASH_RECORD_SIZE;
    table.mRecords.assign(count, Record());
    if (tableEnd > fileLength || !file.Read(table.mRecords.data(), count * _HASH_RECORD_SIZE)) {
        WarningLog(u"[RM] Read file items failed: %ls", path.Text());
        table.mRecords.clear();
        return false;
    }
    mVersion = version;
    SizeIndex(count);
    std::vector<_dword> used, deleted;
    for (_dword i = 0; i < count; i++) {
        Record& record = table.mRecords[i];
        MaskRecord(record, RecordMask(i));
        // Set from the way the file was opened, whatever the stored value says: it later picks the
        // file that the offsets refer to and tells whether a record may be changed.
        record.mFromBase = writable ? 0 : 1;
        // Chunk offset 0 marks an empty slot; a chunk cannot lie there, in front of the table.
        if (record.mChunkOffset == 0)
            continue;
        // A record whose chunk or data lies outside the file is never followed.
        _qword chunkEnd = _qword(record.mChunkOffset) + record.mChunkLength;
        // Offsets count from the start of the file, not from the table's base. In a file of 1200
        // bytes a chunk at 1000 may be 200 long; a data size of 161 at 1040 would end at 1201 and
        // rule the record out.
        bool inside = record.mChunkOffset >= tableEnd && chunkEnd <= fileLength;
        if (record.mMagicCode == _CHUNK_USE_CODE || record.mMagicCode == _CHUNK_DEL_CODE) {
            inside = inside && record.mDataOffset >= record.mChunkOffset
                     && _qword(record.mDataOffset) + record.mDataSize <= chunkEnd
                     && record.mNameOffset >= record.mChunkOffset
                     && _qword(record.mNameOffset) + record.mNameBytes <= chunkEnd;
        }
        // Code 0 together with a chunk means free space, which has no name or data to check.
        bool known = record.mMagicCode == _CHUNK_USE_CODE || record.mMagicCode == _CHUNK_DEL_CODE
                     || record.mMagicCode == 0;
        if (!inside || !known) {
            TraceLog(u"[RM] Invalid magic code 0x%x, offset 0x%x", record.mMagicCode, i * _HASH_RECORD_SIZE);
            if (!inside && known)
                mDamage.push_back(StringFormatter::Format(u"record %u points outside the file", i));
            // An unusable record of the writable table becomes an empty slot.
            if (writable)
                record = Record();
            else
                record.mChunkOffset = 0;
            continue;
        }
        if (record.mMagicCode == _CHUNK_USE_CODE)
            used.push_back(i);
        else if (record.mMagicCode == _CHUNK_DEL_CODE)
            deleted.push_back(i);
        else if (writable)
            mFreeItems.push_back(i);
    }
    // The check runs for a read-only table too, for its entries in mDamage. A writable one is
    // refused because freeing or reusing one of two overlapping chunks could overwrite the other's
    // bytes.
    if (!CheckOverlaps(table) && writable) {
        mFailure = StringFormatter::Format(u"%ls: records claim the same bytes; the archive is damaged", path.Text());
        WarningLog(u"[RM] Overlapping records, not opened for writing: %ls", path.Text());
        return false;
    }
    auto keyOf = [&table](_dword i) {
        ResourceKey key;
        key.mWords[0] = table.mRecords[i].mKey[0];
        key.mWords[1] = table.mRecords[i].mKey[1];
        key.mWords[2] = table.mRecords[i].mKey[2];
        return key;
    };
    // Deletion records first: they hide the base file's items of their key, and only those.
    for (_dword i : deleted) {
        for (auto at = mIndex->Find(keyOf(i)); at; at = mIndex->Find(keyOf(i))) {
            const Record* hidden = at.Value();
            if (hidden >= table.mRecords.data() && hidden < table.mRecords.data() + count)
                break;
            mIndex->RemoveNode(at.GetNode());
        }
    }
    // Entered after the deletions, so an item that replaced a hidden base item stays visible. From
    // here on the index holds addresses inside mRecords.
    for (_dword i : used)
        mIndex->Insert(keyOf(i), &table.mRecords[i]);
    if (writable) {
        // Cleared only once the table is known to be sound: a refused archive is left untouched.
        std::memset(reserved, 0, sizeof(reserved));
        if (!file.WriteAt(reserved, sizeof(reserved), table.mBase + _HASH_RESERVED_OFFSET)) {
            WarningLog(u"[RM] Clear package flag failed: %ls", path.Text());
            return false;
        }
        // MergeFreeChunks and FreeChunk compare neighbours in this list, which works in offset
        // order only.
        std::sort(mFreeItems.begin(), mFreeItems.end(), [&table](_dword a, _dword b) {
            return table.mRecords[a].mChunkOffset < table.mRecords[b].mChunkOffset;
        });
        mFileLength = fileLength;
        mItemCount = count;
        MergeFreeChunks();
    }
    return true;
}

bool HashArchive::CheckOverlaps(const Table& table)
{
    std::vector<_dword> chunks;
    for (_dword i = 0; i < table.mRecords.size(); i++)
        if (table.mRecords[i].mChunkOffset != 0)
            chunks.push_back(i);
    const std::vector<Record>& records = table.mRecords;
    std::sort(chunks.begin(), chunks.end(),
              [&records](_dword a, _dword b) { return records[a].mChunkOffset < records[b].mChunkOffset; });
    bool separate = true;
    // The chunk reaching furthest so far: a chunk starting before its end shares bytes with it.
    _dword furthest = 0;
    for (std::size_t k = 1; k < chunks.size(); k++) {
        const Record& previous = records[chunks[furthest]];
        const Record& next = records[chunks[k]];
        if (next.mChunkOffset < _qword(previous.mChunkOffset) + previous.mChunkLength) {
            mDamage.push_back(StringFormatter::Format(u"records %u and %u claim the same bytes", chunks[furthest], chunks[k]));
            separate = false;
        }
        // A chunk need not clash with its direct neighbour: with chunks from 100 to 400, 150 to
        // 200 and 300 to 350, the third misses the second but lies in the first, which is still
        // the furthest.
        if (_qword(next.mChunkOffset) + next.mChunkLength > _qword(previous.mChunkOffset) + previous.mChunkLength)
            furthest = _dword(k);
    }
    return separate;
}

// Joins free chunks that touch, then cuts off one that ends the file. Chunks of 50 at 100 and 30
// at 150 become 80 at 100; the position stays put after a join, so the grown chunk is tried
// against its next neighbour too.
void HashArchive::MergeFreeChunks()
{
    std::vector<Record>& records = mOverlay.mRecords;
    for (std::size_t i = 0; i + 1 < mFreeItems.size();) {
        Record& free = records[mFreeItems[i]];
        _dword nextIndex = mFreeItems[i + 1];
        Record& next = records[nextIndex];
        if (_qword(free.mChunkOffset) + free.mChunkLength != next.mChunkOffset) {
            i++;
            continue;
        }
        // The record that gives its space up goes out before the one that takes it over.
        _dword length = next.mChunkLength;
        // A stop between the two writes leaves the space unrecorded; in the other order two
        // records would claim it, and CheckOverlaps would make the next writable open fail.
        next = Record();
        if (!WriteRecord(nextIndex))
            return;
        free.mChunkLength += length;
        if (!WriteRecord(mFreeItems[i]))
            return;
        mFreeItems.erase(mFreeItems.begin() + std::ptrdiff_t(i) + 1);
    }
    if (mFreeItems.empty())
        return;
    Record& last = records[mFreeItems.back()];
    if (_qword(last.mChunkOffset) + last.mChunkLength != mFileLength)
        return;
    _qword end = last.mChunkOffset;
    // The record is cleared on disk before the file shrinks, or it could be left pointing past the
    // end. With 1000 bytes and a last free chunk of 100 at 900, the file becomes 900 bytes long.
    last = Record();
    if (WriteRecord(mFreeItems.back()) && mWriteFile.SetSize(end))
        mFileLength = end;
    mFreeItems.pop_back();
}

bool HashArchive::Open(StringPtr path, bool writable, _qword baseOffset)
{
    StorageGuard guard(mContext->Lock());
    mFailure.Clear();
    if (writable && !mWriterLock.Acquire(path, false, mFailure)) {
        WarningLog(u"[RM] Archive locked by another writer: %ls", path.Text());
        return false;
    }
    if (!OpenFile(path, writable, baseOffset)) {
        WarningLog(u"[RM] Open archive file failed: %ls", path.Text());
        return false;
    }
    Table& table = writable ? mOverlay : mBaseTable;
    table.mFile = writable ? &mWriteFile : &mReadFile;
    table.mBase = baseOffset;
    if (!LoadTable(path, table, writable))
        return false;
    // Set after a complete load, because the destructor and the writing methods go by them.
    mWritable = mOpenedForWriting = writable;
    mFlag = 0;
    return true;
}

// Call it before the writable Open or Create: deletion records hide just what is already in the
// index, and a read-only open resets the writable state.
bool HashArchive::OpenBase(StringPtr path, _qword baseOffset)
{
    return Open(path, false, baseOffset);
}

bool HashArchive::Create(StringPtr path, _dword itemCount)
{
    StorageGuard guard(mContext->Lock());
    _dword count = std::clamp(itemCount, _HASH_MIN_ITEMS, _HASH_MAX_ITEMS);
    mFailure.Clear();
    // Locked before the file is emptied: another writer's archive is never cut short.
    if (!mWriterLock.Acquire(path, true, mFailure)) {
        WarningLog(u"[RM] Archive locked by another writer: %ls", path.Text());
        return false;
    }
    if (!mWriteFile.Create(path)) {
        WarningLog(u"[RM] Open archive file failed: %ls", path.Text());
        return false;
    }
    mOverlay.mFile = &mWriteFile;
    mOverlay.mBase = 0;
    mOverlay.mRecords.assign(count, Record());
    SizeIndex(count);
    std::vector<_byte> image(_HASH_HEADER_SIZE + std::size_t(count) * _HASH_RECORD_SIZE, 0);
    _dword header[3] = {_HASH_ARCHIVE_MAGIC, _HASH_ARCHIVE_FORMAT, mVersion};
    std::memcpy(image.data(), header, sizeof(header));
    // Three header values take 12 bytes and the zeroed reserved area the next 24, which puts the
    // count at 36.
    std::memcpy(image.data() + 36, &count, 4);
    for (_dword i = 0; i < count; i++) {
        Record record;
        record.mMagicCode = _CHUNK_NOT_CODE;
        mOverlay.mRecords[i] = record;
        MaskRecord(record, RecordMask(i));
        std::memcpy(image.data() + _HASH_HEADER_SIZE + std::size_t(i) * _HASH_RECORD_SIZE, &record, sizeof(record));
    }
    if (!mWriteFile.Write(image.data(), _dword(image.size()))) {
        mOverlay.mRecords.clear();
        return false;
    }
    mItemCount = count;
    mFileLength = image.size();
    mWritable = true;
    mFlag = 0;
    return true;
}

void HashArchive::SetVersion(_dword version)
{
    StorageGuard guard(mContext->Lock());
    mVersion = version;
    if (mWritable)
        mWriteFile.WriteAt(&version, 4, mOverlay.mBase + 8);
}

bool HashArchive::WriteRecord(_dword index)
{
    Record record = mOverlay.mRecords[index];
    record.mFromBase = 0;
    MaskRecord(record, RecordMask(index));
    return mWriteFile.WriteAt(&record, sizeof(record), RecordPosition(index));
}

// Searches round the table from where the last search ended: with 10 records and the cursor at 8
// it looks at 8, 9, 0, 1 and so on, and gives -1 when none is empty. The slot is not reserved; the
// caller has to fill it before another search can come round to it.
int HashArchive::TakeEmptySlot()
{
    for (_dword k = 0; k < mItemCount; k++) {
        _dword index = (mSlotCursor + k) % mItemCount;
        const Record& record = mOverlay.mRecords[index];
        if (record.mChunkOffset == 0 && record.mMagicCode != _CHUNK_USE_CODE) {
            mSlotCursor = (index + 1) % mItemCount;
            return int(index);
        }
    }
    return -1;
}

// Takes the first free chunk that is large enough. The result is a slot whose record holds the
// chunk, or one with chunk offset 0 when the caller must append at the file's end, or -1 without a
// usable slot. wasFree is set just for an exact fit, where the free record itself is handed over.
int HashArchive::FindRoom(_dword size, bool& wasFree)
{
    wasFree = false;
    for (std::size_t i = 0; i < mFreeItems.size(); i++) {
        _dword index = mFreeItems[i];
        Record& free = mOverlay.mRecords[index];
        if (free.mChunkLength < size)
            continue;
        if (free.mChunkLength == size) {
            mFreeItems.erase(mFreeItems.begin() + std::ptrdiff_t(i));
            wasFree = true;
            return int(index);
        }
        int slot = TakeEmptySlot();
        if (slot < 0)
            return -1;
        // The shortened free record goes out first: until the item's record is written the cut
        // piece belongs to nobody.
        _dword offset = free.mChunkOffset;
        // A request for 60 from a chunk of 200 at 500 takes 500 to 560 and leaves 140 at 560. The
        // remainder still lies before the next free chunk, so the list stays sorted.
        free.mChunkOffset += size;
        free.mChunkLength -= size;
        if (!WriteRecord(index)) {
            free.mChunkOffset -= size;
            free.mChunkLength += size;
            return -1;
        }
        Record& taken = mOverlay.mRecords[_dword(slot)];
        taken = Record();
        taken.mChunkOffset = offset;
        taken.mChunkLength = size;
        return slot;
    }
    int slot = TakeEmptySlot();
    if (slot >= 0)
        mOverlay.mRecords[_dword(slot)] = Record();
    return slot;
}

static HashArchive::Record FreeRecord(_qword start, _qword length)
{
    HashArchive::Record record;
    record.mChunkOffset = _dword(start);
    record.mChunkLength = _dword(length);
    return record;
}

// Gives a chunk back to the sorted free list, joined to touching neighbours where possible. index
// is the slot that is to record it, cleared when a neighbour takes the space over; -1 means there
// is no such slot. With free chunks of 50 at 100 and 100 at 200, freeing 50 at 150 joins all three
// into 200 at 100.
bool HashArchive::FreeChunk(int index, _qword start, _qword length)
{
    std::vector<Record>& records = mOverlay.mRecords;
    std::vector<_dword> released;  // records that give space up: written first
    std::vector<_dword> claimed;   // records that take space over: written after
    auto zero = [&](int at) {
        if (at < 0)
            return;
        records[_dword(at)] = Record();
        released.push_back(_dword(at));
    };
    bool placed = false;
    for (std::size_t i = 0; i < mFreeItems.size() && !placed; i++) {
        Record& free = records[mFreeItems[i]];
        // A free chunk ending at start would have been joined in the previous round.
        if (start + length == free.mChunkOffset) {
            free.mChunkOffset = _dword(start);
            free.mChunkLength += _dword(length);
            zero(index);
            claimed.push_back(mFreeItems[i]);
            placed = true;
        } else if (start == _qword(free.mChunkOffset) + free.mChunkLength) {
            free.mChunkLength += _dword(length);
            if (i + 1 < mFreeItems.size()) {
                _dword nextIndex = mFreeItems[i + 1];
                Record& next = records[nextIndex];
                if (next.mChunkOffset == _qword(free.mChunkOffset) + free.mChunkLength) {
                    free.mChunkLength += next.mChunkLength;
                    mFreeItems.erase(mFreeItems.begin() + std::ptrdiff_t(i) + 1);
                    zero(int(nextIndex));
                }
            }
            zero(index);
            claimed.push_back(mFreeItems[i]);
            placed = true;
        } else if (start + length < free.mChunkOffset) {
            if (index >= 0) {
                records[_dword(index)] = FreeRecord(start, length);
                mFreeItems.insert(mFreeItems.begin() + std::ptrdiff_t(i), _dword(index));
                claimed.push_back(_dword(index));
            }
            placed = true;
        }
    }
    _qword truncateAt = 0;
    if (!placed && index >= 0) {
        records[_dword(index)] = FreeRecord(start, length);
        mFreeItems.push_back(_dword(index));
        claimed.push_back(_dword(index));
    } else if (!placed && start + length == mFileLength) {
        truncateAt = start;
    }
    // A free chunk at the end of the file is cut off (after its record is cleared). Without a
    // record (a full table) a chunk that can neither merge nor be cut off stays unused.
    if (!mFreeItems.empty() && truncateAt == 0) {
        _dword lastIndex = mFreeItems.back();
        Record& last = records[lastIndex];
        if (VEXEL_CHECK(_qword(last.mChunkOffset) + last.mChunkLength <= mFileLength)
            && _qword(last.mChunkOffset) + last.mChunkLength == mFileLength) {
            // Freeing 200 at 800 behind a free 100 at 700 in a file of 1000 bytes makes one chunk
            // of 300 that ends the file, so the cut is at 700. Its record now gives space up and
            // moves from claimed to released.
            truncateAt = last.mChunkOffset;
            mFreeItems.pop_back();
            claimed.erase(std::remove(claimed.begin(), claimed.end(), lastIndex), claimed.end());
            zero(int(lastIndex));
        }
    }
    // Each record is written even after one has failed; the call stands first, so the && cannot
    // skip it.
    bool written = true;
    for (_dword at : released)
        written = WriteRecord(at) && written;
    for (_dword at : claimed)
        written = WriteRecord(at) && written;
    // After a failed write a record on disk could still point beyond the cut, so the file keeps
    // its length.
    if (written && truncateAt != 0 && mWriteFile.SetSize(truncateAt))
        mFileLength = truncateAt;
    return written;
}

// False means the name has no storage form; an unknown item gives true with a null record. A key
// reference leaves storageName empty, so an item written under one is stored without a name.
bool HashArchive::Lookup(StringPtr name, String& storageName, ResourceKey& key, Record*& record)
{
    record = _null;
    if (name[0] == u'<') {
        storageName.Clear();
        key = MakeResourceKey(name);
    } else {
        if (!ToStorageName(name, storageName))
            return false;
        key = ResourceKeyOfStorageName(storageName);
    }
    auto at = mIndex->Find(key);
    if (at)
        record = at.Value();
    return true;
}

HashArchive::Record* HashArchive::FindRecord(StringPtr name)
{
    String storageName;
    ResourceKey key;
    Record* record = _null;
    Lookup(name, storageName, key, record);
    return record;
}

// Compares the record as well as the key: while Write replaces a base item, old and new share the
// key, and removing the wrong one would bring the base's content back.
void HashArchive::Unindex(const ResourceKey& key, const Record* record)
{
    auto found = mIndex->Find(key);
    if (found && found.Value() == record) {
        mIndex->RemoveNode(found.GetNode());
        return;
    }
    // A second item of the same key (left by an interrupted overwrite of a base item).
    for (auto at = mIndex->begin(); at; ++at) {
        if (at.Value() == record) {
            mIndex->RemoveNode(at.GetNode());
            return;
        }
    }
}

// Writes a chunk, then the record for it. replaces is the overlay slot of an item to overwrite, or
// -1 for a new item or a deletion record. An overwrite interrupted before that record is written
// leaves the old item in place.
bool HashArchive::WriteItem(_dword magic, StringPtr storageName, const ResourceKey& key, const void* data,
                            _dword size, const Digest& digest, int replaces)
{
    _qword nameBytes = _qword(storageName.Length()) * 2;
    // A name of 10 characters and 500 data bytes need 520 bytes and the chunk header. The sum is
    // 64-bit, as a size near the 32-bit limit would wrap.
    _qword chunkSize = _HASH_CHUNK_HEADER_SIZE + nameBytes + size;
    if (chunkSize > _MAX_FILE_POSITION)
        return false;
    bool wasFree = false;
    int slot = FindRoom(_dword(chunkSize), wasFree);
    // An overwrite in a full table appends without a slot of its own: the item's record
    // switches to the new chunk.
    if (slot < 0 && replaces < 0)
        return false;
    Record record = slot >= 0 ? mOverlay.mRecords[_dword(slot)] : Record();
    if (record.mChunkOffset == 0) {
        if (mFileLength + chunkSize > _MAX_FILE_POSITION) {
            if (slot >= 0)
                mOverlay.mRecords[_dword(slot)] = Record();
            return false;
        }
        record.mChunkOffset = _dword(mFileLength);
        record.mChunkLength = _dword(chunkSize);
    }
    const _dword chunkOffset = record.mChunkOffset;
    const _dword chunkLength = record.mChunkLength;
    record.mMagicCode = magic;
    record.mNameOffset = chunkOffset + _HASH_CHUNK_HEADER_SIZE;
    record.mNameBytes = _dword(nameBytes);
    record.mDataOffset = record.mNameOffset + record.mNameBytes;
    record.mDataSize = size;
    record.mCompressed = IsPacked(data, size) ? 1 : 0;
    // Zero is left out of the range, as it would store the name unmasked.
    record.mNameMask = _dword(RandomRange(1, 255));
    record.mKey[0] = key.mWords[0];
    record.mKey[1] = key.mWords[1];
    record.mKey[2] = key.mWords[2];
    record.mFromBase = 0;
    record.mReserved = 0;
    record.mDigest = digest;

    // The chunk's header and masked name in one write, then the data. Data stored as it is goes
    // straight from the caller's bytes (no copy of a large resource); scrambled data is written
    // from the chunk buffer after the header.
    const bool scramble = size > 0 && mContext->IsScrambling();
    const std::size_t headBytes = std::size_t(_HASH_CHUNK_HEADER_SIZE + nameBytes);
    const std::size_t bufferBytes = headBytes + (scramble ? size : 0);
    auto chunk = std::make_unique_for_overwrite<_byte[]>(bufferBytes);
    _dword header[4] = {_CHUNK_USE_CODE, chunkLength, 0, record.mNameBytes};
    std::memcpy(chunk.get(), header, sizeof(header));
    if (nameBytes > 0) {
        std::memcpy(chunk.get() + _HASH_CHUNK_HEADER_SIZE, storageName.Text(), std::size_t(nameBytes));
        XorBytes(chunk.get() + _HASH_CHUNK_HEADER_SIZE, std::size_t(nameBytes), record.mNameMask);
    }
    if (scramble) {
        std::memcpy(chunk.get() + headBytes, data, size);
        ScrambleBytes(chunk.get() + headBytes, size, 0, mContext->ScrambleKey());
    }
    auto undo = [&]() {
        // The slot keeps describing the space it held before (or nothing).
        if (wasFree) {
            Record free;
            free.mChunkOffset = chunkOffset;
            free.mChunkLength = chunkLength;
            mOverlay.mRecords[_dword(slot)] = free;
            mFreeItems.push_back(_dword(slot));
            std::sort(mFreeItems.begin(), mFreeItems.end(), [this](_dword a, _dword b) {
                return mOverlay.mRecords[a].mChunkOffset < mOverlay.mRecords[b].mChunkOffset;
            });
        } else if (slot >= 0) {
            mOverlay.mRecords[_dword(slot)] = Record();
        }
        return false;
    };
    if (!mWriteFile.WriteAt(chunk.get(), _dword(bufferBytes), chunkOffset))
        return undo();
    if (!scramble && size > 0 && !mWriteFile.WriteAt(data, size, chunkOffset + headBytes))
        return undo();
    if (_qword(chunkOffset) + chunkLength > mFileLength)
        mFileLength = _qword(chunkOffset) + chunkLength;

    if (replaces < 0) {
        mOverlay.mRecords[_dword(slot)] = record;
        if (!WriteRecord(_dword(slot)))
            return undo();
        // Deletion records stay out of the index, or lookups would find them as items.
        if (magic == _CHUNK_USE_CODE)
            mIndex->Insert(key, &mOverlay.mRecords[_dword(slot)]);
        return true;
    }
    // Overwrite: a reused free record must stop claiming the new chunk before the item's own
    // record switches to it; the old chunk is freed last, through the slot.
    if (wasFree) {
        mOverlay.mRecords[_dword(slot)] = Record();
        if (!WriteRecord(_dword(slot)))
            return undo();
    }
    Record& item = mOverlay.mRecords[_dword(replaces)];
    Record old = item;
    // The item keeps its slot and its key, so the index entry that points at this record stays
    // valid.
    item = record;
    if (!WriteRecord(_dword(replaces))) {
        item = old;
        return undo();
    }
    if (slot >= 0)
        mOverlay.mRecords[_dword(slot)] = Record();
    // The slot found for the new chunk now records the old one; in a full table it is -1 and the
    // old space is merged, cut off or left unused.
    FreeChunk(slot, old.mChunkOffset, old.mChunkLength);
    return true;
}

bool HashArchive::Write(StringPtr name, const void* data, _dword size, const Digest& digest)
{
    StorageGuard guard(mContext->Lock());
    String storageName;
    ResourceKey key;
    Record* existing = _null;
    if (!mWritable || !Lookup(name, storageName, key, existing))
        return false;
    if (existing != _null && existing->mFromBase == 0)
        return WriteItem(_CHUNK_USE_CODE, storageName, key, data, size, digest,
                         int(existing - mOverlay.mRecords.data()));
    if (!WriteItem(_CHUNK_USE_CODE, storageName, key, data, size, digest, -1))
        return false;
    // LoadTable needs this record at the next open, to drop the base item before it enters the new
    // one. Writing the new item first means that a stop in between leaves two items of the key
    // rather than none.
    if (existing != _null) {
        // The new item is in place; now hide the base file's one for good.
        if (!WriteItem(_CHUNK_DEL_CODE, storageName, key, _null, 0, Digest(), -1))
            return false;
        Unindex(key, existing);
    }
    return true;
}

bool HashArchive::Delete(StringPtr name)
{
    StorageGuard guard(mContext->Lock());
    String storageName;
    ResourceKey key;
    Record* record = _null;
    if (!mWritable || !Lookup(name, storageName, key, record) || record == _null)
        return false;
    // The base file is open for reading, so its item is hidden by a deletion record, which needs a
    // slot and fails in a full table. An overlay item's chunk is freed; a deletion record from an
    // earlier overwrite stays and goes on hiding the base item.
    if (record->mFromBase != 0) {
        if (!WriteItem(_CHUNK_DEL_CODE, storageName, key, _null, 0, Digest(), -1))
            return false;
    } else if (!FreeChunk(int(record - mOverlay.mRecords.data()), record->mChunkOffset, record->mChunkLength)) {
        return false;
    }
    // FreeChunk may have cleared or reused the record by now; Unindex needs just its address and
    // the key saved by Lookup.
    Unindex(key, record);
    return true;
}

IDataStream* HashArchive::OpenStream(StringPtr name)
{
    StorageGuard guard(mContext->Lock());
    String storageName;
    ResourceKey key;
    Record* record = _null;
    if (!Lookup(name, storageName, key, record) || record == _null)
        return _null;
    File* file = record->mFromBase != 0 ? &mReadFile : &mWriteFile;
    return new PackStream(mContext, StreamName(storageName.IsEmpty() ? String(name) : std::move(storageName)), file,
                          record->mDataOffset, record->mDataSize, record->mDigest);
}

bool HashArchive::GetInfo(StringPtr name, _dword& size, Digest& digest)
{
    StorageGuard guard(mContext->Lock());
    Record* record = FindRecord(name);
    if (record == _null)
        return false;
    size = record->mDataSize;
    digest = record->mDigest;
    return true;
}

bool HashArchive::Exists(StringPtr name)
{
    StorageGuard guard(mContext->Lock());
    return FindRecord(name) != _null;
}

int HashArchive::Enumerate(ResourceCallback callback, void* argument, void* userData)
{
    StorageGuard guard(mContext->Lock());
    int count = int(mIndex->Length());
    if (callback == _null)
        return count;
    // Names are handed out as key references, a form Lookup accepts, since the index holds keys
    // alone. The live index is walked, so a callback must not write or delete items.
    for (auto at = mIndex->begin(); at; ++at) {
        String name = u"<" + DigestText(at.Key());
        if (!callback(name, argument, userData))
            return -1;
    }
    return count;
}

bool HashArchive::GetStoredName(StringPtr name, String& storedName)
{
    StorageGuard guard(mContext->Lock());
    Record* record = FindRecord(name);
    if (record == _null)
        return false;
    File& file = record->mFromBase != 0 ? mReadFile : mWriteFile;
    // Two bytes make one UTF-16 unit, so 20 name bytes give 10 units.
    std::u16string text(record->mNameBytes / 2, u'\0');
    if (!file.ReadAt(text.data(), _dword(text.size() * 2), record->mNameOffset))
        return false;
    XorBytes(text.data(), text.size() * 2, record->mNameMask);
    storedName = String(std::u16string_view(text));
    return true;
}

} // namespace Vexel
