/*
 * Builds a package's resource table from text or binary data, answers lookups on it, edits it and
 * writes it back as text. Load fetches a resource for LoadText, which hands data with the binary
 * magic to LoadBinary; each clears the table before ReadText or ReadBinary feeds AddGroup and
 * AddEntry. Entries are hashed by the key that MakeResourceKey derives from a name, and lookups
 * and edits derive it the same way. No method here takes a lock, so threads sharing a manifest
 * have to synchronise outside it.
 */
#include "storage/resource_manifest.h"

#include "common/engine_globals.h"
#include "common/log.h"
#include "common/memory.h"
#include "common/string_encoding.h"
#include "common/string_formatter.h"
#include "platform/file.h"
#include "platform/system_info.h"
#include "storage/format_constants.h"
#include "storage/resource_manager.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace Vexel {

// Leading blanks, an optional sign and decimal digits; anything else ends the number.
static int ParseDecimal(StringPtr text)
{
    const char16_t* at = text.Text();
    while (*at == u' ' || *at == u'\t')
        at++;
    bool negative = *at == u'-';
    if (*at == u'-' || *at == u'+')
        at++;
    // Digits accumulate modulo 2^32, so "4294967295" gives the same -1 as "-1". Text without
    // digits gives 0, so an empty field reads as 0, not as none.
    _qword value = 0;
    for (; *at >= u'0' && *at <= u'9'; at++)
        value = (value * 10 + _qword(*at - u'0')) & 0xFFFFFFFF;
    return negative ? -int(_dword(value)) : int(_dword(value));
}

ResourceManifest::~ResourceManifest()
{
    // Only the registered manifest may empty the slot; destroying a temporary one must leave the
    // shared manifest in place.
    if (Shared() == this)
        SetShared(_null);
}

void ResourceManifest::SetVersion(StringPtr text)
{
    mVersionText = text;
    mVersionText.TrimLeft(u'v');
    // Parsing stops at the first non-digit: "v1.2" leaves the text "1.2" and the number 1.
    mVersion = ParseDecimal(mVersionText);
}

void ResourceManifest::Clear()
{
    mName.Clear();
    mEntries.Clear();
    mGroups.Clear();
    mBadDigests.Clear();
    mVersion = 0;
    mVersionText.Clear();
    mTotalSize = 0;
}

void ResourceManifest::AddGroup(StringPtr group)
{
    // Groups stay unique, in the order first seen. The empty group counts as a name too, so a text
    // entry read before any group was given adds one empty item.
    if (!HasGroup(group))
        mGroups.Append(String(group));
}

// Inserts without looking for the key first, so a manifest that lists a resource twice holds two
// entries and lookups return the earlier one. SetEntry is the way to update in place.
void ResourceManifest::AddEntry(StringPtr name, int size, int offset, const Digest& digest, StringPtr group)
{
    Entry entry;
    ResourceKey key = MakeResourceKey(name, &entry.mName);
    entry.mSize = size;
    entry.mOffset = offset;
    entry.mDigest = digest;
    entry.mGroup = group;
    mEntries.Insert(key, entry);
    if (size != -1 && offset != -1) {
        // The total is the furthest end seen, not a sum of sizes: offsets 0 and 100 with sizes 40
        // and 50 give 150. Unsigned 64-bit arithmetic keeps offsets above 2 GiB positive and stops
        // the sum from wrapping before the comparison.
        _qword end = _qword(_dword(offset)) + _dword(size);
        if (end > mTotalSize)
            mTotalSize = _dword(end);
    }
}

void ResourceManifest::ReadText(TextBuffer& buffer)
{
    buffer.SetSeparators(u"|");
    buffer.SetCursorOffset(0);
    // Declared outside the loop because directory and group carry over from one line to the next.
    String directory, group, first, tag, third, fourth, digestText, sizeText, offsetText;
    while (!buffer.AtEnd()) {
        buffer.ReadWord(first);
        buffer.ReadToken(tag);
        // A lone "*" means an empty field, so "*|[]" goes back to no directory. This is settled
        // before the tag branches use the field.
        if (first == u"*")
            first.Clear();
        // Applies to the version field as well: "V12" becomes "v12", whose letter SetVersion then
        // trims.
        first.ToLower();
        if (tag == u"$") {
            mName = first;
        } else if (tag == u"#" || tag == u"*") {
            SetVersion(first);
        } else if (tag == u"[]") {
            directory = first;
        } else {
            digestText = tag;
            if (buffer.ReadToken(third)) {
                // The "#" tells an offset from a size. After the digest, "#100|50" gives offset
                // 100 and size 50, while "50" alone gives size 50 and offset -1.
                if (third.StartsWith(u"#")) {
                    offsetText = third;
                    offsetText.TrimLeft(u'#');
                    if (buffer.ReadToken(fourth))
                        sizeText = fourth;
                } else {
                    sizeText = third;
                    offsetText = u"-1";
                }
            }
            String groupField;
            if (buffer.ReadToken(groupField))
                group = groupField;
            // A name that starts with "<" is a key reference, not a path, so it is not joined to
            // the directory.
            String name = first.StartsWith(u"<") ? first : StringFormatter::MakeResourceName(directory, first);
            AddGroup(group);
            // The c < 128 test has to come first, because isxdigit is undefined for values that do
            // not fit an unsigned char.
            bool hexadecimal = digestText.Length() == 32
                               && std::all_of(digestText.View().begin(), digestText.View().end(),
                                              [](char16_t c) { return c < 128 && std::isxdigit(int(c)) != 0; });
            // The entry is still added below; this list only records which names had an unreadable
            // digest.
            if (!hexadecimal)
                mBadDigests.Append(name);
            AddEntry(name, ParseDecimal(sizeText), ParseDecimal(offsetText), ParseDigest(digestText), group);
        }
    }
}

void ResourceManifest::ReadBinary(const _byte* data, _dword size)
{
    // The cursor never passes size, which keeps size - at from wrapping. Starting at 12 skips the
    // header and relies on LoadBinary having checked that it is there.
    _dword at = 12;
    auto read32 = [&](_dword& value) {
        if (size - at < 4)
            return false;
        CopyBytes(&value, data + at, 4);
        at += 4;
        return true;
    };
    auto readText = [&](_dword length, String& text) {
        length = length > _MANIFEST_MAX_TEXT ? _MANIFEST_MAX_TEXT : length;
        // Text that does not fit moves the cursor to the end and leaves the string as it was; the
        // next read32 then fails or the entry loop ends.
        if (_qword(length) * 2 > size - at) {
            at = size;
            return;
        }
        std::u16string units(length, u'\0');
        CopyBytes(units.data(), data + at, std::size_t(length) * 2);
        text = String(std::u16string_view(units));
        at += length * 2;
    };
    _dword count = 0;
    CopyBytes(&count, data + 4, 4);
    String name, group;
    // The count is only an upper limit: an overstated one stops at the end of the data.
    for (_dword i = 0; i < count && at < size; i++) {
        _dword length = 0, entrySize = _dword(-1), offset = _dword(-1), groupLength = 0;
        Digest digest;
        if (!read32(length) || length == 0)
            break;
        readText(length, name);
        // An entry cut off inside its fixed fields is not taken.
        bool complete = true;
        for (_dword& word : digest.mWords)
            complete = read32(word) && complete;
        if (!complete || !read32(entrySize) || !read32(offset) || !read32(groupLength))
            break;
        // A group cut off by the end of the data also leaves the previous group in place, and the
        // entry is still added with it.
        if (groupLength > 0) {
            readText(groupLength, group);
            AddGroup(group);
        }
        String storageName = name.StartsWith(u"<") ? name : StringFormatter::MakeResourceName(u"", name);
        AddEntry(storageName, int(entrySize), int(offset), digest, group);
    }
}

bool ResourceManifest::LoadText(TextBuffer& buffer)
{
    // The size test guards the comparison, which would otherwise read past a very short buffer.
    if (buffer.Size() >= 12 && CompareBytes(buffer.Data(), &_MANIFEST_MAGIC, 4))
        return LoadBinary(buffer);
    _qword start = GetPerformanceCounter();
    Clear();
    ReadText(buffer);
    // Replaces the text kept by SetVersion with the bare number: a "v1.2" line ends up as "1", and
    // no version line as "0".
    mVersionText = StringFormatter::Format(u"%d", mVersion);
    TraceLog(u"[RM] Load manifest(txt) costs %3.2f ms", ElapsedMilliseconds(start, GetPerformanceCounter()));
    // A manifest with a name or version but no entries returns false, although it has already
    // replaced the old contents.
    return mEntries.Length() > 0;
}

bool ResourceManifest::LoadBinary(const ByteBuffer& buffer)
{
    // Rejected data leaves the present contents alone, because clearing happens only after this
    // test.
    if (buffer.Size() < 12 || !CompareBytes(buffer.Data(), &_MANIFEST_MAGIC, 4))
        return false;
    _qword start = GetPerformanceCounter();
    // Has to precede storing the version, which it resets. The binary form carries no package
    // name, so the name stays empty.
    Clear();
    _dword version = 0;
    CopyBytes(&version, buffer.Data() + 8, 4);
    mVersion = int(version);
    ReadBinary(buffer.Data(), buffer.Size());
    mVersionText = StringFormatter::Format(u"%d", mVersion);
    TraceLog(u"[RM] Load manifest(bin) costs %3.2f ms", ElapsedMilliseconds(start, GetPerformanceCounter()));
    return mEntries.Length() > 0;
}

bool ResourceManifest::Load(StringPtr resourceName)
{
    IResourceManager* manager = Globals().mResourceManager;
    TextBuffer buffer;
    // A missing manager or resource fails before anything is cleared, so the loaded table
    // survives.
    if (manager == _null || !manager->LoadResource(resourceName, buffer, true))
        return false;
    return LoadText(buffer);
}

bool ResourceManifest::SaveText(StringPtr path) const
{
    if (!FileExists(path))
        return false;
    String text;
    if (!mName.IsEmpty())
        text += StringFormatter::Format(u"%ls|$\r\n", mName.Text());
    if (mVersion != 0)
        text += StringFormatter::Format(u"v%d|#\r\n", mVersion);
    // Starts empty like the reader's directory, so leading entries without a directory need no
    // directory line; returning to none later writes "*|[]".
    String written;
    for (auto at = mEntries.begin(); at; ++at) {
        const Entry& entry = at.Value();
        String directory = StringFormatter::GetDirectory(entry.mName);
        String file = StringFormatter::GetFileName(entry.mName, true);
        // An entry known only by its key is written as "<" plus the key digits, the form ReadText
        // accepts as a key reference.
        if (entry.mName.IsEmpty())
            file = u"<" + DigestText(at.Key());
        if (directory.Compare(written) != 0) {
            text += StringFormatter::Format(u"%ls|[]\r\n", directory.IsEmpty() ? u"*" : directory.Text());
            written = directory;
        }
        String group = entry.mGroup.IsEmpty() ? String() : u"|" + entry.mGroup;
        String digest = DigestText(entry.mDigest);
        if (entry.mOffset == -1)
            text += StringFormatter::Format(u"%ls|%ls|%d%ls\r\n", file.Text(), digest.Text(), entry.mSize, group.Text());
        else
            text += StringFormatter::Format(u"%ls|%ls|#%d|%d%ls\r\n", file.Text(), digest.Text(), entry.mOffset,
                                            entry.mSize, group.Text());
    }
    _dword length = 0;
    // The conversion allocates the bytes and reports their length; this method owns them and frees
    // them after the write.
    char* bytes = StringEncoding::UnicodeToAnsi(_null, 0, text.Text(), int(text.Length()), &length);
    bool saved = bytes != _null && WriteBufferToFile(bytes, length, path);
    Free(bytes);
    return saved;
}

bool ResourceManifest::GetEntry(StringPtr name, int& size, int& offset, Digest& digest, String& group) const
{
    auto found = mEntries.Find(MakeResourceKey(name));
    // On failure the output arguments keep the caller's values.
    if (!found)
        return false;
    const Entry& entry = found.Value();
    size = entry.mSize;
    offset = entry.mOffset;
    digest = entry.mDigest;
    group = entry.mGroup;
    return true;
}

bool ResourceManifest::GetSize(StringPtr name, int& size) const
{
    auto found = mEntries.Find(MakeResourceKey(name));
    if (found)
        size = found.Value().mSize;
    return bool(found);
}

bool ResourceManifest::GetEntryName(StringPtr name, String& entryName) const
{
    auto found = mEntries.Find(MakeResourceKey(name));
    if (found)
        entryName = found.Value().mName;
    // An entry without a stored name counts as a failure, and entryName has then been set to
    // empty.
    return found && !found.Value().mName.IsEmpty();
}

bool ResourceManifest::Exists(StringPtr name) const
{
    return bool(mEntries.Find(MakeResourceKey(name)));
}

void ResourceManifest::SetEntry(StringPtr name, int size, int offset, const Digest& digest, StringPtr group)
{
    auto found = mEntries.Find(MakeResourceKey(name));
    if (!found) {
        AddEntry(name, size, offset, digest, group);
        return;
    }
    // The key and stored name stay as they were; only the data fields change.
    Entry& entry = found.Value();
    entry.mSize = size;
    entry.mOffset = offset;
    entry.mDigest = digest;
    entry.mGroup = group;
    // The total only grows: shrinking or removing the entry that reached furthest does not lower
    // it.
    if (size != -1 && offset != -1 && _qword(_dword(offset)) + _dword(size) > mTotalSize)
        mTotalSize = _dword(_qword(_dword(offset)) + _dword(size));
}

bool ResourceManifest::RemoveEntry(StringPtr name)
{
    // With duplicate keys one call removes one entry, and the next one becomes visible to lookups.
    return mEntries.Remove(MakeResourceKey(name));
}

String ResourceManifest::GetGroupName(_dword index) const
{
    return index < mGroups.Length() ? mGroups[index] : String();
}

bool ResourceManifest::HasGroup(StringPtr group) const
{
    for (const String& known : mGroups)
        if (known.Compare(group) == 0)
            return true;
    return false;
}

int ResourceManifest::Enumerate(ManifestCallback callback, void* argument, void* userData) const
{
    int count = int(mEntries.Length());
    if (callback == _null)
        return count;
    for (auto at = mEntries.begin(); at; ++at) {
        const Entry& entry = at.Value();
        // This string lives for one callback call, so a callback that keeps the name has to copy
        // it.
        String name = entry.mName.IsEmpty() ? u"<" + DigestText(at.Key()) : entry.mName;
        if (!callback(name, entry.mSize, entry.mOffset, entry.mDigest, entry.mGroup, argument, userData))
            break;
    }
    // The full count is returned even when the callback stopped the walk early.
    return count;
}

} // namespace Vexel
