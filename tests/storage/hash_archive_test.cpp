// Hash archive: file format, chunk reuse, merging and truncation, two-file archives, hostile
// files, and survival of a process killed in the middle of writing.
#include "common/digest.h"
#include "common/memory.h"
#include "storage/archive_hash.h"
#include "storage/format_constants.h"
#include "storage/resource_key.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

using namespace Vexel;
using VexelTest::TempDir;
using VexelTest::Wide;

namespace {

std::string Bytes(std::size_t size, int seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; i++)
        bytes[i] = char((i * 31 + std::size_t(seed) * 7 + (i >> 5)) & 0xFF);
    return bytes;
}

std::string ReadItem(HashArchive& archive, const std::u16string& name)
{
    IDataStream* stream = archive.OpenStream(name.c_str());
    if (stream == nullptr)
        return "<missing>";
    ByteBuffer buffer;
    std::string result = stream->ReadAll(buffer, false)
                             ? std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size())
                             : "<unreadable>";
    if (stream->DropReference())
        delete stream;
    return result;
}

bool WriteItem(HashArchive& archive, const std::u16string& name, const std::string& bytes)
{
    return archive.Write(name.c_str(), bytes.data(), _dword(bytes.size()), ResourceDigest(bytes.data(), bytes.size()));
}

std::uintmax_t FileSize(const std::string& path)
{
    return std::filesystem::file_size(path);
}

// Chunk size of an item: header, name in UTF-16, data.
_dword ChunkSize(const std::u16string& name, std::size_t dataSize)
{
    return _dword(16 + name.size() * 2 + dataSize);
}

struct HashArchiveTest : ::testing::Test {
    TempDir mDir;
    StorageContext mContext;
    std::string mPath = mDir / "data.pak";
    std::u16string mWidePath = Wide(mPath);
};

TEST_F(HashArchiveTest, CreateClampsItemCountAndWritesMaskedNotRecords)
{
    for (auto [requested, expected] : {std::pair<_dword, _dword>{10, 64}, {100000, 65536}, {300, 300}}) {
        HashArchive archive(&mContext, u"a");
        ASSERT_TRUE(archive.Create(mWidePath.c_str(), requested));
        EXPECT_EQ(archive.GetItemCapacity(), expected);
        EXPECT_EQ(FileSize(mPath), 40u + expected * 72u);
    }
    std::string file = VexelTest::ReadFileBytes(mPath);
    EXPECT_EQ(file.substr(0, 8), std::string("PSH\0\1\0\0\0", 8));
    // Record 1 sits at p = 72: mask = 72 + constant; its first word unmasks to "NOT\0".
    _byte mask = _byte(72 + _RECORD_MASK_CONSTANT);
    EXPECT_EQ(HashArchive::RecordMask(1), mask);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(_byte(file[40 + 72 + i]) ^ mask, _byte("NOT"[i]));
}

TEST_F(HashArchiveTest, ItemCountFieldOutsideLimitsDoesNotOpen)
{
    for (auto [count, opens] : {std::pair<_dword, bool>{63, false}, {64, true}, {65536, true}, {65537, false}}) {
        std::string image(40 + std::size_t(count) * 72, '\0');
        _dword header[3] = {_HASH_ARCHIVE_MAGIC, 1, 0};
        std::memcpy(image.data(), header, sizeof(header));
        std::memcpy(image.data() + 36, &count, 4);
        mDir.Write("count.pak", image);
        HashArchive archive(&mContext, u"a");
        VexelTest::LogCapture log;
        EXPECT_EQ(archive.Open(Wide(mDir / "count.pak").c_str(), false, 0), opens) << count;
        if (!opens) {
            EXPECT_TRUE(log.TraceContains("[RM] Max file item count error:"));
        }
    }
}

TEST_F(HashArchiveTest, WritesReadBackAfterReopenWithVersionAndDigest)
{
    std::string big = Bytes(5000, 1);
    {
        HashArchive archive(&mContext, u"pak");
        ASSERT_TRUE(archive.Create(mWidePath.c_str(), 64));
        archive.SetVersion(7);
        ASSERT_TRUE(WriteItem(archive, u"Data/Map01.Bin", big));
        ASSERT_TRUE(WriteItem(archive, u"empty", ""));
    }
    HashArchive archive(&mContext, u"pak");
    ASSERT_TRUE(archive.Open(mWidePath.c_str(), true, 0));
    EXPECT_EQ(archive.GetVersion(), 7u);
    EXPECT_EQ(ReadItem(archive, u"data\\map01.bin"), big);
    EXPECT_EQ(ReadItem(archive, u"empty"), "");
    _dword size = 0;
    Digest digest;
    ASSERT_TRUE(archive.GetInfo(u"DATA/map01.bin", size, digest));
    EXPECT_EQ(size, 5000u);
    EXPECT_EQ(digest, ResourceDigest(big.data(), big.size()));
    String stored;
    ASSERT_TRUE(archive.GetStoredName(u"data/map01.bin", stored));
    EXPECT_EQ(stored, String(u"data\\map01.bin"));
    // A key reference finds the item without its name.
    String keyName = u"<" + DigestText(MakeResourceKey(u"data\\map01.bin"));
    EXPECT_EQ(ReadItem(archive, std::u16string(keyName.View())), big);
    EXPECT_EQ(archive.Enumerate(nullptr, nullptr, nullptr), 2);
}

TEST_F(HashArchiveTest, PackageFlagIsWrittenOnlyAfterAnOpenForWriting)
{
    {
        HashArchive archive(&mContext, u"a");
        ASSERT_TRUE(archive.Create(mWidePath.c_str(), 64));
    }
    EXPECT_EQ(VexelTest::ReadFileBytes(mPath).substr(12, 4), std::string(4, '\0'));
    {
        HashArchive archive(&mContext, u"a");
        ASSERT_TRUE(archive.Open(mWidePath.c_str(), true, 0));
    }
    EXPECT_EQ(VexelTest::ReadFileBytes(mPath).substr(12, 4), std::string("PSH\0", 4));
}

TEST_F(HashArchiveTest, FreedChunkOfSameSizeIsReusedWithoutGrowth)
{
    HashArchive archive(&mContext, u"a");
    ASSERT_TRUE(archive.Create(mWidePath.c_str(), 64));
    ASSERT_TRUE(WriteItem(archive, u"one", Bytes(100, 1)));
    ASSERT_TRUE(WriteItem(archive, u"two", Bytes(100, 2)));
    auto size = FileSize(mPath);
    ASSERT_TRUE(archive.Delete(u"one"));
    EXPECT_EQ(FileSize(mPath), size);
    ASSERT_TRUE(WriteItem(archive, u"six", Bytes(100, 3)));
    EXPECT_EQ(FileSize(mPath), size);
    EXPECT_EQ(ReadItem(archive, u"six"), Bytes(100, 3));
    EXPECT_EQ(ReadItem(archive, u"two"), Bytes(100, 2));
    EXPECT_EQ(ReadItem(archive, u"one"), "<missing>");
}

TEST_F(HashArchiveTest, LargerFreeChunkIsCutAndTheRestStaysFree)
{
    HashArchive archive(&mContext, u"a");
    ASSERT_TRUE(archive.Create(mWidePath.c_str(), 64));
    ASSERT_TRUE(WriteItem(archive, u"big", Bytes(1000, 1)));
    ASSERT_TRUE(WriteItem(archive, u"end", Bytes(10, 2)));
    auto size = FileSize(mPath);
    ASSERT_TRUE(archive.Delete(u"big"));
    ASSERT_TRUE(WriteItem(archive, u"s1", Bytes(300, 3)));
    ASSERT_TRUE(WriteItem(archive, u"s2", Bytes(300, 4)));
    EXPECT_EQ(FileSize(mPath), size);
    archive.~HashArchive();
    new (&archive) HashArchive(&mContext, u"a");
    ASSERT_TRUE(archive.Open(mWidePath.c_str(), true, 0));
    EXPECT_EQ(ReadItem(archive, u"s1"), Bytes(300, 3));
    EXPECT_EQ(ReadItem(archive, u"s2"), Bytes(300, 4));
    EXPECT_EQ(ReadItem(archive, u"end"), Bytes(10, 2));
}

TEST_F(HashArchiveTest, DeletingTheLastChunksTruncatesAndMergesNeighbours)
{
    HashArchive archive(&mContext, u"a");
    ASSERT_TRUE(archive.Create(mWidePath.c_str(), 64));
    auto empty = FileSize(mPath);
    ASSERT_TRUE(WriteItem(archive, u"a", Bytes(50, 1)));
    ASSERT_TRUE(WriteItem(archive, u"b", Bytes(60, 2)));
    ASSERT_TRUE(WriteItem(archive, u"c", Bytes(70, 3)));
    ASSERT_TRUE(WriteItem(archive, u"d", Bytes(80, 4)));
    // a and b become one free chunk that a write of their joint chunk size fills exactly.
    ASSERT_TRUE(archive.Delete(u"a"));
    ASSERT_TRUE(archive.Delete(u"b"));
    auto size = FileSize(mPath);
    std::size_t joint = ChunkSize(u"a", 50) + ChunkSize(u"b", 60) - ChunkSize(u"e", 0);
    ASSERT_TRUE(WriteItem(archive, u"e", Bytes(joint, 5)));
    EXPECT_EQ(FileSize(mPath), size);
    // Deleting the last item cuts the file at its chunk.
    ASSERT_TRUE(archive.Delete(u"d"));
    EXPECT_EQ(FileSize(mPath), size - ChunkSize(u"d", 80));
    // Then everything: the file shrinks back to header and table.
    ASSERT_TRUE(archive.Delete(u"e"));
    ASSERT_TRUE(archive.Delete(u"c"));
    EXPECT_EQ(FileSize(mPath), empty);
}

TEST_F(HashArchiveTest, FullTableRefusesFurtherWrites)
{
    HashArchive archive(&mContext, u"a");
    ASSERT_TRUE(archive.Create(mWidePath.c_str(), 64));
    for (int i = 0; i < 64; i++)
        ASSERT_TRUE(WriteItem(archive, u"item" + Wide(std::to_string(i)), Bytes(10, i)));
    EXPECT_FALSE(WriteItem(archive, u"one-more", Bytes(10, 99)));
    // An overwrite needs no new slot for the item itself.
    EXPECT_TRUE(WriteItem(archive, u"item3", Bytes(10, 100)));
    EXPECT_EQ(ReadItem(archive, u"item3"), Bytes(10, 100));
}

TEST_F(HashArchiveTest, OverwriteKeepsOneItemAndFreesTheOldChunk)
{
    HashArchive archive(&mContext, u"a");
    ASSERT_TRUE(archive.Create(mWidePath.c_str(), 64));
    ASSERT_TRUE(WriteItem(archive, u"x", Bytes(400, 1)));
    ASSERT_TRUE(WriteItem(archive, u"y", Bytes(10, 2)));
    ASSERT_TRUE(WriteItem(archive, u"x", Bytes(500, 3)));
    ASSERT_TRUE(WriteItem(archive, u"z", Bytes(400, 4)));  // fits the old chunk of x exactly
    EXPECT_EQ(archive.Enumerate(nullptr, nullptr, nullptr), 3);
    archive.~HashArchive();
    new (&archive) HashArchive(&mContext, u"a");
    ASSERT_TRUE(archive.Open(mWidePath.c_str(), true, 0));
    EXPECT_EQ(ReadItem(archive, u"x"), Bytes(500, 3));
    EXPECT_EQ(ReadItem(archive, u"y"), Bytes(10, 2));
    EXPECT_EQ(ReadItem(archive, u"z"), Bytes(400, 4));
    EXPECT_EQ(archive.Enumerate(nullptr, nullptr, nullptr), 3);
}

TEST_F(HashArchiveTest, DeletingABaseItemWritesADeletionRecordToTheOverlay)
{
    std::string basePath = mDir / "base.pak";
    {
        HashArchive base(&mContext, u"a");
        ASSERT_TRUE(base.Create(Wide(basePath).c_str(), 64));
        ASSERT_TRUE(WriteItem(base, u"kept", Bytes(20, 1)));
        ASSERT_TRUE(WriteItem(base, u"gone", Bytes(20, 2)));
        ASSERT_TRUE(WriteItem(base, u"replaced", Bytes(20, 3)));
    }
    std::string baseBytes = VexelTest::ReadFileBytes(basePath);
    {
        HashArchive archive(&mContext, u"a");
        ASSERT_TRUE(archive.OpenBase(Wide(basePath).c_str(), 0));
        ASSERT_TRUE(archive.Create(mWidePath.c_str(), 64));
        ASSERT_TRUE(archive.Delete(u"gone"));
        EXPECT_FALSE(archive.Exists(u"gone"));
        ASSERT_TRUE(WriteItem(archive, u"replaced", Bytes(30, 4)));
        EXPECT_EQ(ReadItem(archive, u"replaced"), Bytes(30, 4));
    }
    EXPECT_EQ(VexelTest::ReadFileBytes(basePath), baseBytes);
    HashArchive archive(&mContext, u"a");
    ASSERT_TRUE(archive.OpenBase(Wide(basePath).c_str(), 0));
    ASSERT_TRUE(archive.Open(mWidePath.c_str(), true, 0));
    EXPECT_EQ(ReadItem(archive, u"kept"), Bytes(20, 1));
    EXPECT_EQ(ReadItem(archive, u"gone"), "<missing>");
    EXPECT_EQ(ReadItem(archive, u"replaced"), Bytes(30, 4));
    EXPECT_EQ(archive.Enumerate(nullptr, nullptr, nullptr), 2);
}

TEST_F(HashArchiveTest, ArchiveKeyScramblesStoredDataAndReadsBackPlain)
{
    std::string data = Bytes(40, 9);
    mContext.SetArchiveKey(u"secret");
    HashArchive archive(&mContext, u"a");
    ASSERT_TRUE(archive.Create(mWidePath.c_str(), 64));
    ASSERT_TRUE(WriteItem(archive, u"x", data));
    EXPECT_EQ(ReadItem(archive, u"x"), data);
    std::string file = VexelTest::ReadFileBytes(mPath);
    std::string stored = file.substr(file.size() - data.size());
    EXPECT_NE(stored.substr(0, 4), data.substr(0, 4));
    EXPECT_EQ(stored.substr(4, 4), data.substr(4, 4));  // second half of each 8-byte group stays
    mContext.SetArchiveKey(u"");
    EXPECT_EQ(ReadItem(archive, u"x"), stored);
}

TEST_F(HashArchiveTest, NamesLeavingTheArchiveAreRefused)
{
    HashArchive archive(&mContext, u"a");
    ASSERT_TRUE(archive.Create(mWidePath.c_str(), 64));
    VexelTest::LogCapture log;
    for (const char16_t* name : {u"../x", u"..\\..\\etc\\passwd", u"/etc/passwd", u"c:\\x", u"\\\\srv\\x"}) {
        EXPECT_FALSE(WriteItem(archive, name, "data")) << VexelTest::Narrow(name);
        EXPECT_FALSE(archive.Exists(name));
    }
    EXPECT_TRUE(log.TraceContains("refused"));
    EXPECT_TRUE(WriteItem(archive, u"a/../b", "inside"));
    EXPECT_EQ(ReadItem(archive, u"b"), "inside");
}

// Hostile files: records that point outside the file are skipped, never followed.
TEST_F(HashArchiveTest, RecordsPointingOutsideTheFileAreSkipped)
{
    {
        HashArchive archive(&mContext, u"a");
        ASSERT_TRUE(archive.Create(mWidePath.c_str(), 64));
        ASSERT_TRUE(WriteItem(archive, u"good", Bytes(100, 1)));
        ASSERT_TRUE(WriteItem(archive, u"bad", Bytes(100, 2)));
    }
    std::string file = VexelTest::ReadFileBytes(mPath);
    // Find the record of "bad" (the second slot written) and push its data size past the file.
    for (_dword index = 0; index < 64; index++) {
        HashArchive::Record record;
        std::memcpy(&record, file.data() + 40 + index * 72, 72);
        XorBytes(&record, 72, HashArchive::RecordMask(index));
        if (record.mMagicCode == _CHUNK_USE_CODE && record.mKey[0] == MakeResourceKey(u"bad").mWords[0]) {
            record.mDataSize = 0x7FFFFFF0;
            XorBytes(&record, 72, HashArchive::RecordMask(index));
            std::memcpy(file.data() + 40 + index * 72, &record, 72);
        }
    }
    mDir.Write("data.pak", file);
    HashArchive archive(&mContext, u"a");
    VexelTest::LogCapture log;
    ASSERT_TRUE(archive.Open(mWidePath.c_str(), false, 0));
    EXPECT_EQ(ReadItem(archive, u"good"), Bytes(100, 1));
    EXPECT_FALSE(archive.Exists(u"bad"));
    EXPECT_TRUE(log.TraceContains("[RM] Invalid"));
}

TEST_F(HashArchiveTest, TruncatedOrForeignFilesDoNotOpen)
{
    {
        HashArchive archive(&mContext, u"a");
        ASSERT_TRUE(archive.Create(mWidePath.c_str(), 64));
    }
    std::string file = VexelTest::ReadFileBytes(mPath);
    struct Case {
        std::string mBytes;
        const char* mLog;
    } cases[] = {
        {file.substr(0, 4), "[RM] Can't read file token:"},
        {"XXXX" + file.substr(4), "[RM] Magic error:"},
        {file.substr(0, 38), "[RM] Read max file item count failed:"},
        {file.substr(0, file.size() - 1), "[RM] Read file items failed:"},
    };
    for (const Case& c : cases) {
        mDir.Write("bad.pak", c.mBytes);
        HashArchive archive(&mContext, u"a");
        VexelTest::LogCapture log;
        EXPECT_FALSE(archive.Open(Wide(mDir / "bad.pak").c_str(), false, 0)) << c.mLog;
        EXPECT_TRUE(log.TraceContains(c.mLog)) << c.mLog;
    }
}

// The operation sequence of the kill test: a deterministic mix of writes, overwrites and deletes
// over a small set of names with sizes that make chunks get reused, cut, merged and truncated.
struct KillStep {
    std::u16string mName;
    bool mDelete;
    std::string mData;
};

KillStep StepOf(int index)
{
    KillStep step;
    step.mName = u"item" + Wide(std::to_string((index * 7) % 23));
    step.mDelete = index % 5 == 3;
    if (!step.mDelete)
        step.mData = Bytes(std::size_t(1 + (index * 389) % 3000), index);
    return step;
}

// Runs the steps from the start until killed, announcing each step on the pipe before it begins.
[[noreturn]] void RunKillChild(const std::u16string& path, int announce)
{
    StorageContext context;
    HashArchive archive(&context, u"a");
    if (!archive.Open(path.c_str(), true, 0))
        _exit(2);
    for (int index = 0;; index++) {
        if (write(announce, &index, sizeof(index)) != sizeof(index))
            _exit(3);
        KillStep step = StepOf(index);
        if (step.mDelete)
            archive.Delete(step.mName.c_str());
        else
            WriteItem(archive, step.mName, step.mData);
    }
}

TEST_F(HashArchiveTest, ItemsWrittenBeforeAKillReadBackIntact)
{
    {
        HashArchive archive(&mContext, u"a");
        ASSERT_TRUE(archive.Create(mWidePath.c_str(), 64));
    }
    int started = 0;  // steps begun over all rounds; the archive carries over between rounds
    for (int round = 0; round < 12; round++) {
        int channel[2];
        ASSERT_EQ(pipe(channel), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(channel[0]);
            // Each round restarts the sequence; the state check below replays it the same way.
            RunKillChild(mWidePath, channel[1]);
        }
        close(channel[1]);
        int index = -1, last = -1;
        int target = 40 + round * 37;
        while (last < target && read(channel[0], &index, sizeof(index)) == sizeof(index))
            last = index;
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        while (read(channel[0], &index, sizeof(index)) == sizeof(index))
            last = index;
        close(channel[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "child ended by itself, status " << status;

        // Expected state per name: the outcome of the last step that surely finished (before the
        // last one begun), or of the one in flight.
        std::map<std::u16string, std::string> before;  // "<missing>" for deleted
        for (int i = 0; i < last; i++) {
            KillStep step = StepOf(i);
            before[step.mName] = step.mDelete ? "<missing>" : step.mData;
        }
        KillStep inFlight = StepOf(last);
        HashArchive archive(&mContext, u"a");
        ASSERT_TRUE(archive.Open(mWidePath.c_str(), true, 0)) << "round " << round;
        for (const auto& [name, expected] : before) {
            std::string actual = ReadItem(archive, name);
            if (name == inFlight.mName && actual == (inFlight.mDelete ? "<missing>" : inFlight.mData))
                continue;
            // Earlier rounds may have left an item this round never touched: only names the
            // round wrote are checked against it.
            EXPECT_EQ(actual, expected) << "round " << round << " step " << last << " item "
                                        << VexelTest::Narrow(name);
        }
        // The reopened archive keeps working without damaging what it holds.
        ASSERT_TRUE(WriteItem(archive, u"probe", Bytes(2500, round)));
        for (const auto& [name, expected] : before) {
            if (name == inFlight.mName)
                continue;
            EXPECT_EQ(ReadItem(archive, name), expected) << "after probe, item " << VexelTest::Narrow(name);
        }
        ASSERT_TRUE(archive.Delete(u"probe"));
        started += last + 1;
    }
    EXPECT_GT(started, 12 * 40);
}

} // namespace

namespace {

// The records of the table as they are in the file.
std::vector<HashArchive::Record> Records(const std::string& file, _dword count)
{
    std::vector<HashArchive::Record> records(count);
    for (_dword index = 0; index < count; index++) {
        std::memcpy(&records[index], file.data() + 40 + index * 72, 72);
        XorBytes(&records[index], 72, HashArchive::RecordMask(index));
    }
    return records;
}

void PutRecord(std::string& file, _dword index, HashArchive::Record record)
{
    XorBytes(&record, 72, HashArchive::RecordMask(index));
    std::memcpy(file.data() + 40 + index * 72, &record, 72);
}

int SlotOf(const std::vector<HashArchive::Record>& records, const char16_t* name)
{
    for (std::size_t i = 0; i < records.size(); i++)
        if (records[i].mMagicCode == _CHUNK_USE_CODE && records[i].mKey[0] == MakeResourceKey(name).mWords[0])
            return int(i);
    return -1;
}

} // namespace

// One writer at a time: a second open for writing (or a create over the file) fails at once and
// names the archive and the holder; readers go on; the lock goes with the first writer.
TEST_F(HashArchiveTest, ASecondWriterFailsAtOnceAndReadersAreUnaffected)
{
    auto first = std::make_unique<HashArchive>(&mContext, u"a");
    ASSERT_TRUE(first->Create(mWidePath.c_str(), 64));
    ASSERT_TRUE(WriteItem(*first, u"x", Bytes(10, 1)));
    std::uintmax_t size = FileSize(mPath);

    HashArchive second(&mContext, u"a");
    EXPECT_FALSE(second.Open(mWidePath.c_str(), true, 0));
    std::string failure = VexelTest::Narrow(second.GetFailure().View());
    EXPECT_NE(failure.find(mPath + ": in use by another writer (process " + std::to_string(::getpid())),
              std::string::npos) << failure;
    HashArchive third(&mContext, u"a");
    EXPECT_FALSE(third.Create(mWidePath.c_str(), 64));
    EXPECT_EQ(FileSize(mPath), size);

    HashArchive reader(&mContext, u"a");
    ASSERT_TRUE(reader.Open(mWidePath.c_str(), false, 0));
    EXPECT_EQ(ReadItem(reader, u"x"), Bytes(10, 1));

    first.reset();
    HashArchive next(&mContext, u"a");
    EXPECT_TRUE(next.Open(mWidePath.c_str(), true, 0));
}

// Records that point outside the file or claim another record's bytes are noted as damage;
// overlapping records keep the archive from being opened for writing.
TEST_F(HashArchiveTest, DamagedRecordsAreNotedAndOverlapsRefuseWriting)
{
    {
        HashArchive archive(&mContext, u"a");
        ASSERT_TRUE(archive.Create(mWidePath.c_str(), 64));
        ASSERT_TRUE(WriteItem(archive, u"one", Bytes(100, 1)));
        ASSERT_TRUE(WriteItem(archive, u"two", Bytes(100, 2)));
    }
    std::string original = VexelTest::ReadFileBytes(mPath);
    std::vector<HashArchive::Record> records = Records(original, 64);
    int one = SlotOf(records, u"one");
    int two = SlotOf(records, u"two");
    ASSERT_GE(one, 0);
    ASSERT_GE(two, 0);

    // Cut off the end of the file: the last item's chunk now lies partly outside.
    mDir.Write("data.pak", original.substr(0, original.size() - 50));
    {
        HashArchive archive(&mContext, u"a");
        ASSERT_TRUE(archive.Open(mWidePath.c_str(), false, 0));
        ASSERT_EQ(archive.GetDamage().size(), 1u);
        EXPECT_EQ(VexelTest::Narrow(archive.GetDamage()[0].View()), "record " + std::to_string(two) + " points outside the file");
    }

    // Point "two" at the chunk of "one".
    std::string file = original;
    HashArchive::Record moved = records[std::size_t(two)];
    moved.mChunkOffset = records[std::size_t(one)].mChunkOffset;
    moved.mNameOffset = records[std::size_t(one)].mNameOffset;
    moved.mDataOffset = records[std::size_t(one)].mDataOffset;
    PutRecord(file, _dword(two), moved);
    mDir.Write("data.pak", file);
    {
        HashArchive archive(&mContext, u"a");
        ASSERT_TRUE(archive.Open(mWidePath.c_str(), false, 0));
        ASSERT_EQ(archive.GetDamage().size(), 1u);
        EXPECT_NE(VexelTest::Narrow(archive.GetDamage()[0].View()).find("claim the same bytes"), std::string::npos);
    }
    HashArchive writer(&mContext, u"a");
    EXPECT_FALSE(writer.Open(mWidePath.c_str(), true, 0));
    EXPECT_NE(VexelTest::Narrow(writer.GetFailure().View()).find(mPath + ": records claim the same bytes"),
              std::string::npos);
    EXPECT_EQ(VexelTest::ReadFileBytes(mPath), file);
}

// An overlay that replaced a base item holds a deletion record and its own item of that key: every
// way of opening it shows its own item, whatever order the two records have in the table.
TEST_F(HashArchiveTest, AnOverlayShowsTheSameItemsHoweverItIsOpened)
{
    std::string basePath = mDir / "base.pak";
    {
        HashArchive base(&mContext, u"a");
        ASSERT_TRUE(base.Create(Wide(basePath).c_str(), 64));
        ASSERT_TRUE(WriteItem(base, u"replaced", Bytes(20, 3)));
    }
    {
        HashArchive archive(&mContext, u"a");
        ASSERT_TRUE(archive.OpenBase(Wide(basePath).c_str(), 0));
        ASSERT_TRUE(archive.Create(mWidePath.c_str(), 64));
        ASSERT_TRUE(WriteItem(archive, u"replaced", Bytes(30, 4)));
    }
    std::string written = VexelTest::ReadFileBytes(mPath);
    std::string swapped = written;
    // The same records with the deletion record first and last in the table.
    std::vector<HashArchive::Record> records = Records(written, 64);
    int use = SlotOf(records, u"replaced");
    int del = -1;
    for (std::size_t i = 0; i < records.size(); i++)
        if (records[i].mMagicCode == _CHUNK_DEL_CODE)
            del = int(i);
    ASSERT_GE(use, 0);
    ASSERT_GE(del, 0);
    PutRecord(swapped, _dword(use), records[std::size_t(del)]);
    PutRecord(swapped, _dword(del), records[std::size_t(use)]);
    for (const std::string& overlay : {written, swapped}) {
        mDir.Write("data.pak", overlay);
        for (bool writable : {false, true}) {
            {
                HashArchive alone(&mContext, u"a");
                ASSERT_TRUE(alone.Open(mWidePath.c_str(), writable, 0));
                EXPECT_EQ(ReadItem(alone, u"replaced"), Bytes(30, 4)) << writable;
            }
        }
        // With its base (the overlay is then the writable file).
        HashArchive both(&mContext, u"a");
        ASSERT_TRUE(both.OpenBase(Wide(basePath).c_str(), 0));
        ASSERT_TRUE(both.Open(mWidePath.c_str(), true, 0));
        EXPECT_EQ(ReadItem(both, u"replaced"), Bytes(30, 4));
        EXPECT_EQ(both.Enumerate(nullptr, nullptr, nullptr), 1);
    }
}

// Free chunks side by side (left by another writer of the format) are joined at open, and a free
// end is cut off the file.
TEST_F(HashArchiveTest, NeighbouringFreeChunksFoundAtOpenAreMerged)
{
    {
        HashArchive archive(&mContext, u"a");
        ASSERT_TRUE(archive.Create(mWidePath.c_str(), 64));
        for (const char16_t* name : {u"a", u"b", u"c", u"d"})
            ASSERT_TRUE(WriteItem(archive, name, Bytes(100, 1)));
    }
    std::string file = VexelTest::ReadFileBytes(mPath);
    std::vector<HashArchive::Record> records = Records(file, 64);
    for (const char16_t* name : {u"a", u"b", u"d"}) {
        int slot = SlotOf(records, name);
        ASSERT_GE(slot, 0);
        HashArchive::Record free;
        free.mChunkOffset = records[std::size_t(slot)].mChunkOffset;
        free.mChunkLength = records[std::size_t(slot)].mChunkLength;
        PutRecord(file, _dword(slot), free);
    }
    mDir.Write("data.pak", file);
    _dword chunk = ChunkSize(u"a", 100);
    {
        HashArchive archive(&mContext, u"a");
        ASSERT_TRUE(archive.Open(mWidePath.c_str(), true, 0));
        EXPECT_EQ(FileSize(mPath), file.size() - chunk);
        // One item of two chunks' room fits the joined space without growing the file.
        ASSERT_TRUE(WriteItem(archive, u"e", Bytes(2 * chunk - ChunkSize(u"e", 0), 2)));
        EXPECT_EQ(FileSize(mPath), file.size() - chunk);
        EXPECT_EQ(ReadItem(archive, u"c"), Bytes(100, 1));
    }
    int freeRecords = 0;
    for (const HashArchive::Record& record : Records(VexelTest::ReadFileBytes(mPath), 64))
        freeRecords += record.mMagicCode == 0 && record.mChunkOffset != 0 ? 1 : 0;
    EXPECT_EQ(freeRecords, 0);
}
