// Memory, ZIP, disk and chunk archives: naming rules, the pack format, deleted lists, and names
// that would leave an archive.
#include "common/digest.h"
#include "common/packing.h"
#include "common/zip_writer.h"
#include "platform/file.h"
#include "storage/archive_chunk.h"
#include "storage/archive_disk.h"
#include "storage/archive_hash.h"
#include "storage/archive_memory.h"
#include "storage/archive_zip.h"
#include "support/test_support.h"
#include "binary_manifest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

using namespace Vexel;
using VexelTest::TempDir;
using VexelTest::Wide;

namespace {

std::string Read(IDataArchive& archive, StringPtr name)
{
    // The two failures get different marker texts, so a test can compare a single string and still
    // see whether the entry was absent or could not be read.
    IDataStream* stream = archive.OpenStream(name);
    if (stream == nullptr)
        return "<missing>";
    ByteBuffer buffer;
    std::string result = stream->ReadAll(buffer, false)
                             ? std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size())
                             : "<unreadable>";
    // The stream is reference counted and does not delete itself: when DropReference() reports
    // that the last reference is gone, the caller has to free it.
    if (stream->DropReference())
        delete stream;
    return result;
}

bool Put(IDataArchive& archive, StringPtr name, const std::string& bytes)
{
    return archive.Write(name, bytes.data(), _dword(bytes.size()), Digest());
}

bool CollectName(StringPtr name, void* argument, void*)
{
    // The first pointer carries the vector that Names() passes in. Returning true keeps the
    // enumeration going.
    static_cast<std::vector<std::string>*>(argument)->push_back(VexelTest::Narrow(name.View()));
    return true;
}

std::vector<std::string> Names(IDataArchive& archive)
{
    std::vector<std::string> names;
    archive.Enumerate(CollectName, &names, nullptr);
    // Sorting makes the comparisons independent of the order in which an archive lists its
    // entries.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(DataArchiveTest, NamesAreTrimmedAndADotIsUnnamed)
{
    StorageContext context;
    // Separators and spaces at both ends are dropped, and a slash inside the name becomes a
    // backslash, so " a/b " turns into a\b.
    EXPECT_EQ(StringPtr(MemArchive(&context, u"\\data/", u"").GetName()), StringPtr(u"data"));
    EXPECT_EQ(StringPtr(MemArchive(&context, u" a/b ", u"").GetName()), StringPtr(u"a\\b"));
    EXPECT_TRUE(MemArchive(&context, u".", u"").GetName().IsEmpty());
}

TEST(MemArchiveTest, ExtensionIsAppendedToNamesWithAnotherOne)
{
    StorageContext context;
    MemArchive archive(&context, u"scripts", u"lua");
    // The entry is stored as main.lua, so it can be found with or without the extension and in any
    // letter case.
    ASSERT_TRUE(Put(archive, u"main", "print(1)"));
    EXPECT_EQ(Read(archive, u"main.lua"), "print(1)");
    EXPECT_EQ(Read(archive, u"MAIN.LUA"), "print(1)");
    EXPECT_TRUE(archive.Exists(u"main"));
    EXPECT_FALSE(archive.Exists(u"main.txt"));  // becomes main.txt.lua
    EXPECT_EQ(Names(archive), std::vector<std::string>{"main.lua"});
    ASSERT_TRUE(Put(archive, u"main.lua", "v2"));  // replaces
    // Without a callback Enumerate only returns the number of entries. It is still 1, because main
    // and main.lua are the same entry.
    EXPECT_EQ(archive.Enumerate(nullptr, nullptr, nullptr), 1);
    ASSERT_TRUE(archive.Delete(u"main"));
    EXPECT_FALSE(archive.Exists(u"main.lua"));
}

TEST(MemArchiveTest, PackedFormReloadsWithTheNonEmptyEntries)
{
    StorageContext context;
    MemArchive archive(&context, u"m", u"");
    ASSERT_TRUE(Put(archive, u"a\\one.txt", std::string(3000, 'a')));
    ASSERT_TRUE(Put(archive, u"two", "2"));
    // An entry without data is left out of the packed form, so the reloaded archive lists only the
    // other two.
    ASSERT_TRUE(Put(archive, u"empty", ""));
    ByteBuffer packed;
    ASSERT_TRUE(archive.Pack(packed));
    EXPECT_TRUE(IsPacked(packed.Data(), packed.Size()));
    MemArchive loaded(&context, u"m", u"");
    ASSERT_TRUE(loaded.Open(packed.Data(), packed.Size()));
    EXPECT_EQ(Names(loaded), (std::vector<std::string>{"a\\one.txt", "two"}));
    EXPECT_EQ(Read(loaded, u"a/one.txt"), std::string(3000, 'a'));
    EXPECT_EQ(Read(loaded, u"two"), "2");
}

// Builds an unpacked pack-format buffer from (name, data) records.
std::string PackRecords(const std::vector<std::pair<std::u16string, std::string>>& records)
{
    // A record is the name length in UTF-16 units without the terminator, the name with its
    // terminator, the data size and the data. For "a" with "xyz" that is 4 + 4 + 4 + 3 = 15 bytes.
    std::string out;
    for (const auto& [name, data] : records) {
        _dword length = _dword(name.size()), size = _dword(data.size());
        out.append(reinterpret_cast<const char*>(&length), 4);
        out.append(reinterpret_cast<const char*>(name.c_str()), (name.size() + 1) * 2);
        out.append(reinterpret_cast<const char*>(&size), 4);
        out += data;
    }
    return out;
}

TEST(MemArchiveTest, RecordsRunningPastTheBufferFailTheOpen)
{
    StorageContext context;
    std::string good = PackRecords({{u"a", "xyz"}, {u"../up", "no"}, {u"b", "b"}});
    {
        MemArchive archive(&context, u"m", u"");
        VexelTest::LogCapture log;
        // A record whose name leaves the archive is skipped with a log entry, and the one after it
        // is still loaded.
        ASSERT_TRUE(archive.Open(good.data(), _dword(good.size())));  // plain data is taken as is
        EXPECT_EQ(Names(archive), (std::vector<std::string>{"a", "b"}));
        EXPECT_TRUE(log.TraceContains("refused"));
    }
    std::string hugeName = good;
    // This overwrites the name length of the first record. Computed in 32 bits, the byte size
    // (0x7FFFFFFF + 1) * 2 would wrap to 0 and seem to fit, so the check has to hold for such
    // lengths too.
    _dword length = 0x7FFFFFFF;
    std::memcpy(hugeName.data(), &length, 4);
    std::string hugeData = good;
    _dword size = 0xFFFFFFF0;
    // The first record's data size sits at offset 8, after the 4-byte length and the 4 bytes of
    // "a" with its terminator.
    std::memcpy(hugeData.data() + 4 + 4, &size, 4);
    // Besides the two oversized fields, one buffer lacks the last data byte and one is too short
    // to hold even a length. Unlike a refused name, broken framing fails the whole open.
    for (const std::string& bad : {good.substr(0, good.size() - 1), hugeName, hugeData, good.substr(0, 2)}) {
        MemArchive archive(&context, u"m", u"");
        EXPECT_FALSE(archive.Open(bad.data(), _dword(bad.size())));
    }
}

TEST(ZipArchiveTest, EntriesAreAddressedUnderTheArchiveName)
{
    ZipWriter writer;
    ASSERT_TRUE(writer.Add(u"ui/Button.png", "png-bytes", 9));
    ASSERT_TRUE(writer.Add(u"ui/readme.txt", "text", 4, false));
    ByteBuffer image;
    ASSERT_TRUE(writer.Finish(image));
    StorageContext context;
    ZipArchive archive(&context, u"Skin", u"png");
    ASSERT_TRUE(archive.Open(image.Data(), image.Size()));
    EXPECT_EQ(Read(archive, u"skin\\ui\\button.png"), "png-bytes");
    EXPECT_FALSE(archive.Exists(u"skin\\ui\\readme.txt"));  // other extension: skipped
    _dword entrySize = 0;
    Digest digest;
    // The name is given without an extension and with slashes; the archive's png is appended
    // before the lookup.
    ASSERT_TRUE(archive.GetInfo(u"skin/ui/button", entrySize, digest));
    EXPECT_EQ(entrySize, 9u);
    EXPECT_NE(digest.mWords[0], 0u);  // the CRC-32
    EXPECT_EQ(archive.GetType(), _ARCHIVE_ZIP);
}

TEST(ZipArchiveTest, ACorruptEntryFailsTheWholeImage)
{
    ZipWriter writer;
    // The last argument keeps the data uncompressed, so the text "second" can be found in the
    // finished image below.
    ASSERT_TRUE(writer.Add(u"a.txt", "first entry", 11, false));
    ASSERT_TRUE(writer.Add(u"b.txt", "second entry", 12, false));
    ByteBuffer image;
    ASSERT_TRUE(writer.Finish(image));
    std::string bytes(reinterpret_cast<char*>(image.Data()), image.Size());
    // Flipping this bit turns the 'e' into 'E' and keeps every size the same, so only the checksum
    // can reveal the change. The intact a.txt does not save the archive: the open fails as a
    // whole.
    bytes[bytes.find("second") + 1] ^= 0x20;  // the CRC no longer matches
    StorageContext context;
    ZipArchive archive(&context, u"z", u"");
    EXPECT_FALSE(archive.Open(bytes.data(), _dword(bytes.size())));
    EXPECT_FALSE(archive.Open("PK", 2));
}

// A disk archive looks in its root first and then in its base. both.txt exists in both with
// different contents, so the bytes read tell which directory served them, while only-base.txt can
// only come from the base.
struct DiskArchiveTest : ::testing::Test {
    // This has to stay in front of the two paths: members are initialised in order of declaration,
    // and mRoot and mBase are built from it.
    TempDir mDir;
    StorageContext mContext;
    std::u16string mRoot = Wide(mDir / "root");
    std::u16string mBase = Wide(mDir / "base");

    void SetUp() override
    {
        mDir.Write("base/only-base.txt", "base");
        mDir.Write("base/both.txt", "base-both");
        mDir.Write("root/both.txt", "root-both");
    }
};

TEST_F(DiskArchiveTest, DeletingABaseFileHidesItUntilItIsWrittenAgain)
{
    {
        // The block destroys this archive before the list is read and a second archive opened, so
        // the later checks see only what reached the disk.
        DiskArchive archive(&mContext, u"d");
        ASSERT_TRUE(archive.Open(mRoot.c_str(), mBase.c_str(), nullptr));
        EXPECT_EQ(Read(archive, u"both.txt"), "root-both");
        EXPECT_EQ(Read(archive, u"only-base.txt"), "base");
        EXPECT_EQ(Names(archive), (std::vector<std::string>{"both.txt", "only-base.txt"}));
        ASSERT_TRUE(archive.Delete(u"only-base.txt"));
        // The name is already hidden, so a second delete finds nothing and fails.
        EXPECT_FALSE(archive.Delete(u"only-base.txt"));
        EXPECT_FALSE(archive.Exists(u"only-base.txt"));
        EXPECT_EQ(Read(archive, u"only-base.txt"), "<missing>");
        // Deleting only hides the name; the file in the base directory stays untouched.
        EXPECT_TRUE(std::filesystem::exists(mDir / "base/only-base.txt"));
    }
    // The deleted list holds the name in UTF-16 with a line feed.
    std::string list = VexelTest::ReadFileBytes(mDir / "root/vexel3d.deleted");
    // 13 characters and the line feed make 14 units of two bytes, 28 in all. The length is spelled
    // out because the string would otherwise end at the first zero byte.
    EXPECT_EQ(list, std::string("o\0n\0l\0y\0-\0b\0a\0s\0e\0.\0t\0x\0t\0\n\0", 28));
    DiskArchive archive(&mContext, u"d");
    ASSERT_TRUE(archive.Open(mRoot.c_str(), mBase.c_str(), nullptr));
    // This archive has never seen the delete call, so it can know of it only from the list on
    // disk.
    EXPECT_FALSE(archive.Exists(u"only-base.txt"));
    EXPECT_EQ(Names(archive), std::vector<std::string>{"both.txt"});
    // Writing the name again lifts the deletion, and the new bytes are read instead of those in
    // the base.
    ASSERT_TRUE(Put(archive, u"only-base.txt", "new"));
    EXPECT_EQ(Read(archive, u"only-base.txt"), "new");
}

TEST_F(DiskArchiveTest, WritesCreateDirectoriesAndGetInfoDigestsTheFile)
{
    DiskArchive archive(&mContext, u"d");
    // Neither "new" nor "new/root" exists yet. Create makes the missing directories, whereas Open
    // refuses a missing root.
    ASSERT_TRUE(archive.Create(Wide(mDir / "new/root").c_str()));
    ASSERT_TRUE(Put(archive, u"A/B/c.txt", "hello"));
    // Names are turned to lower case before they reach the disk, so the file for A/B/c.txt lies at
    // a/b/c.txt even where the file system tells case apart.
    EXPECT_EQ(VexelTest::ReadFileBytes(mDir / "new/root/a/b/c.txt"), "hello");
    _dword size = 0;
    Digest digest;
    ASSERT_TRUE(archive.GetInfo(u"a\\b\\c.txt", size, digest));
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(digest, ResourceDigest("hello", 5));
    IDataStream* stream = archive.OpenStream(u"a/b/c.txt");
    ASSERT_NE(stream, nullptr);
    // A stream is named after its archive, followed by the entry name with backslashes.
    EXPECT_EQ(StringPtr(stream->GetName()), StringPtr(u"d\\a\\b\\c.txt"));
    if (stream->DropReference())
        delete stream;
}

TEST_F(DiskArchiveTest, OpenNeedsExistingDirectories)
{
    DiskArchive archive(&mContext, u"d");
    EXPECT_FALSE(archive.Open(Wide(mDir / "missing").c_str(), u"", nullptr));
    // Here the root exists, so the missing base alone is enough to fail the open.
    EXPECT_FALSE(archive.Open(mRoot.c_str(), Wide(mDir / "missing").c_str(), nullptr));
}

// ">DIR" reads files from DIR but lists the names of DIR.asset instead of walking DIR.
TEST_F(DiskArchiveTest, AnAssetListedBaseEnumeratesItsListAndReadsItsDirectory)
{
    using VexelTest::BinaryManifestEntry;
    mDir.Write("base/unlisted.txt", "not in the list");
    // Five records lead to three names: the two spellings of only-base.txt fall together and the
    // one outside is refused. later/Fetched.bin is listed although no such file exists on disk.
    std::string list = VexelTest::BinaryManifest(
        5, 1,
        BinaryManifestEntry(u"Only-Base.txt", 4, 0xFFFFFFFF, u"") + BinaryManifestEntry(u"both.txt", 9, 0xFFFFFFFF, u"")
            + BinaryManifestEntry(u"later/Fetched.bin", 3, 0xFFFFFFFF, u"")
            + BinaryManifestEntry(u"only-base.txt", 4, 0xFFFFFFFF, u"")
            + BinaryManifestEntry(u"../outside.txt", 1, 0xFFFFFFFF, u""));
    ByteBuffer packed;
    ASSERT_TRUE(packed.Assign(list.data(), _dword(list.size())) && PackBuffer(packed, _PACK_DEFLATE));
    mDir.Write("base.asset", std::string(reinterpret_cast<const char*>(packed.Data()), packed.Size()));
    std::u16string listed = u">" + mBase;

    VexelTest::LogCapture log;
    DiskArchive archive(&mContext, u"d");
    ASSERT_TRUE(archive.Open(mRoot.c_str(), listed.c_str(), nullptr));
    EXPECT_TRUE(log.TraceContains("..\\outside.txt"));  // refused, not listed
    // The leading '>' only selects the listing mode and is not part of the stored base path.
    EXPECT_EQ(StringPtr(archive.GetBase()), StringPtr(mBase.c_str()));
    EXPECT_EQ(Names(archive), (std::vector<std::string>{"both.txt", "later\\fetched.bin", "only-base.txt"}));
    EXPECT_EQ(archive.Enumerate(nullptr, nullptr, nullptr), 3);
    EXPECT_EQ(Read(archive, u"only-base.txt"), "base");
    // Reads go to the directory and not to the list, so a file that is not listed can still be
    // opened.
    EXPECT_EQ(Read(archive, u"unlisted.txt"), "not in the list");
    ASSERT_TRUE(archive.Delete(u"only-base.txt"));
    // A deleted name disappears from the listing even though base.asset still contains it.
    EXPECT_EQ(Names(archive), (std::vector<std::string>{"both.txt", "later\\fetched.bin"}));

    // The list must be there and be a binary manifest; the error names the file.
    DiskArchive missing(&mContext, u"d");
    // The directory "root" exists but has no root.asset beside it, so the absent list is what
    // fails this open.
    std::u16string noList = u">" + Wide(mDir / "root");
    EXPECT_FALSE(missing.Open(mRoot.c_str(), noList.c_str(), nullptr));
    EXPECT_TRUE(log.TraceContains("[RM] Load asset list failed : " + (mDir / "root") + ".asset"));
    // This replaces the valid list, so the same arguments that opened an archive above now have to
    // fail.
    mDir.Write("base.asset", "a text manifest|$\r\n");
    DiskArchive bad(&mContext, u"d");
    EXPECT_FALSE(bad.Open(mRoot.c_str(), listed.c_str(), nullptr));
    std::u16string noDirectory = u">" + Wide(mDir / "missing");
    EXPECT_FALSE(bad.Open(mRoot.c_str(), noDirectory.c_str(), nullptr));
}

// Every archive kind refuses names that leave it, whatever it would do with them.
TEST_F(DiskArchiveTest, EveryKindRefusesNamesOutsideItsRoot)
{
    // The file lies beside root and base, so a single step up from either directory would reach
    // it.
    mDir.Write("secret.txt", "secret");
    std::string hashPath = mDir / "h.pak";
    // Holding the archives by their common base lets one loop put the same names to the disk,
    // memory and hash kinds.
    std::vector<std::unique_ptr<DataArchive>> archives;
    auto disk = std::make_unique<DiskArchive>(&mContext, u"d");
    ASSERT_TRUE(disk->Open(mRoot.c_str(), mBase.c_str(), nullptr));
    archives.push_back(std::move(disk));
    archives.push_back(std::make_unique<MemArchive>(&mContext, u"m", u""));
    auto hash = std::make_unique<HashArchive>(&mContext, u"h");
    ASSERT_TRUE(hash->Create(Wide(hashPath).c_str(), 64));
    archives.push_back(std::move(hash));
    // The names cover steps upward with both separators, a path that goes down and up again, an
    // absolute path, a drive letter and a network share.
    for (const char16_t* name : {u"../secret.txt", u"..\\secret.txt", u"..\\x\\..\\..\\secret.txt", u"/etc/passwd",
                                 u"c:/windows/x", u"\\\\srv\\share\\x"}) {
        for (auto& archive : archives) {
            // A new capture for each pair of name and archive means that an earlier refusal cannot
            // satisfy the log check.
            VexelTest::LogCapture log;
            SCOPED_TRACE(VexelTest::Narrow(name) + " in kind " + std::to_string(archive->GetType()));
            EXPECT_FALSE(Put(*archive, name, "overwritten"));
            EXPECT_FALSE(archive->Exists(name));
            EXPECT_EQ(archive->OpenStream(name), nullptr);
            EXPECT_FALSE(archive->Delete(name));
            EXPECT_TRUE(log.TraceContains("refused"));
        }
    }
    // The original bytes are still there, so neither a write nor a delete got through to the file.
    EXPECT_EQ(VexelTest::ReadFileBytes(mDir / "secret.txt"), "secret");
}

TEST(ChunkArchiveTest, ServesManifestEntriesInsideTheFileAndRefusesChanges)
{
    TempDir dir;
    // The first four bytes are a header, and the offsets in the manifest count from behind it.
    // b.txt at offset 4 therefore starts at byte 8 and its six bytes end at 14, the size of the
    // file.
    std::string path = dir.Write("pkg.dat", "HEADaaaabbbbbb");
    ResourceManifest manifest;
    manifest.SetEntry(u"a.txt", 4, 0, Digest(), u"");
    manifest.SetEntry(u"b.txt", 6, 4, Digest(), u"");
    manifest.SetEntry(u"far.txt", 6, 100, Digest(), u"");  // outside the file: left out
    // An offset of -1 points to no place in the file, so this entry is not served either.
    manifest.SetEntry(u"loose.txt", 6, -1, Digest(), u"");
    StorageContext context;
    ChunkArchive archive(&context, u"");
    // This call differs from the next only in the flag: with true the open is refused, even though
    // file and manifest are fine.
    EXPECT_FALSE(archive.Open(Wide(path).c_str(), true, 4, &manifest));
    ASSERT_TRUE(archive.Open(Wide(path).c_str(), false, 4, &manifest));
    EXPECT_EQ(Read(archive, u"a.txt"), "aaaa");
    EXPECT_EQ(Read(archive, u"B.TXT"), "bbbbbb");
    EXPECT_FALSE(archive.Exists(u"far.txt"));
    EXPECT_FALSE(archive.Exists(u"loose.txt"));
    // Of the four manifest entries only a.txt and b.txt lie within the file, so the count is 2.
    EXPECT_EQ(archive.Enumerate(nullptr, nullptr, nullptr), 2);
    EXPECT_FALSE(Put(archive, u"a.txt", "x"));
    EXPECT_FALSE(archive.Delete(u"a.txt"));
}

} // namespace
