// Resource manifests: the text form read and written, the binary form read, lookups by key.
#include "common/digest.h"
#include "common/text_buffer.h"
#include "storage/format_constants.h"
#include "storage/resource_manifest.h"
#include "support/test_support.h"
#include "binary_manifest.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Vexel;
using VexelTest::BinaryManifest;
using VexelTest::BinaryManifestEntry;
using VexelTest::TempDir;
using VexelTest::Wide;

namespace {

// Builds manifests as text and as binary records, loads them into a ResourceManifest and checks
// the entries, groups, version and totals that come back. The LoadText helper here wraps a string
// in a TextBuffer, whose length is passed along, so binary data with zero bytes can go through the
// same route. The saving test runs the circle the other way: entries set by hand are written to a
// file, compared byte for byte and read back. Lookups ignore case and the kind of slash in a name,
// which several tests rely on by asking with another spelling than the one stored.
bool LoadText(ResourceManifest& manifest, const std::string& text)
{
    TextBuffer buffer;
    buffer.Assign(text.data(), _dword(text.size()));
    return manifest.LoadText(buffer);
}

const char* _DIGEST = "0123456789abcdef0123456789abcdef";

TEST(ManifestTest, ReadsDirectoriesGroupsOffsetsAndTotals)
{
    ResourceManifest manifest;
    // A line ending in |[] opens a directory for the lines after it, and * goes back to the root.
    // Button.png has only a size, so its offset reads back as -1; the other two give #offset and
    // then the size.
    std::string text = std::string("Pack|$\r\nv12|#\r\nui|[]\r\nButton.png|") + _DIGEST + "|1024\r\n"
                       + "*|[]\r\nbig.dat|" + _DIGEST + "|#100|50|base\r\nnext.dat|" + _DIGEST + "|#0|10\r\n";
    ASSERT_TRUE(LoadText(manifest, text));
    // The name comes back in lower case and the version without its leading v.
    EXPECT_EQ(manifest.GetName(), String(u"pack"));
    EXPECT_EQ(manifest.GetVersion(), String(u"12"));
    EXPECT_EQ(manifest.GetCount(), 3u);
    int size = 0, offset = 0;
    Digest digest;
    String group;
    ASSERT_TRUE(manifest.GetEntry(u"UI/button.png", size, offset, digest, group));
    EXPECT_EQ(size, 1024);
    EXPECT_EQ(offset, -1);
    EXPECT_EQ(digest, ParseDigest(u"0123456789abcdef0123456789abcdef"));
    ASSERT_TRUE(manifest.GetEntry(u"next.dat", size, offset, digest, group));
    EXPECT_EQ(group, String(u"base"));  // a line without a group keeps the one before
    // The total is the furthest end of an entry with an offset, not the sum of sizes: big.dat ends
    // at 100 + 50 = 150, next.dat at 0 + 10, and button.png has no offset to count from.
    EXPECT_EQ(manifest.GetTotalSize(), 150u);
    EXPECT_TRUE(manifest.HasGroup(u"base"));
    EXPECT_FALSE(manifest.HasGroup(u"BASE"));
    // An index past the last group gives an empty string.
    EXPECT_EQ(manifest.GetGroupName(7), String());
}

TEST(ManifestTest, SavedTextReadsBackTheSameEntries)
{
    TempDir dir;
    std::string path = dir.Write("m.txt", std::string(500, '#'));  // longer old content is cut
    ResourceManifest manifest;
    manifest.SetName(u"game");
    manifest.SetVersion(u"v3");
    Digest digest = ResourceDigest("x", 1);
    manifest.SetEntry(u"x\\a", 5, -1, digest, u"");
    manifest.SetEntry(u"x\\b", 6, 5, digest, u"g");
    manifest.SetEntry(u"top", 7, 11, digest, u"g");
    ASSERT_TRUE(manifest.SaveText(Wide(path).c_str()));
    std::string d = VexelTest::Narrow(DigestText(digest).View());
    // Directory x is written once for both its entries, and * leads back to the root for top.
    // Offset -1 gives the short form with the size alone; other offsets give #offset, size and
    // group.
    EXPECT_EQ(VexelTest::ReadFileBytes(path), "game|$\r\nv3|#\r\nx|[]\r\na|" + d + "|5\r\nb|" + d + "|#5|6|g\r\n*|[]\r\ntop|"
                                                  + d + "|#11|7|g\r\n");
    ResourceManifest loaded;
    TextBuffer buffer;
    buffer.Assign(VexelTest::ReadFileBytes(path).data(), _dword(VexelTest::ReadFileBytes(path).size()));
    ASSERT_TRUE(loaded.LoadText(buffer));
    EXPECT_EQ(loaded.GetCount(), 3u);
    // The last entry starts at 11 and is 7 long, so the total is 18.
    EXPECT_EQ(loaded.GetTotalSize(), 18u);
    // SaveText does not create a file, which is why m.txt had to be written before the first save.
    EXPECT_FALSE(manifest.SaveText(Wide(dir / "missing.txt").c_str()));
}

TEST(ManifestTest, BinaryFormReadsEntriesAndStopsAtTheEndOfTheData)
{
    std::string data = BinaryManifest(
        2, 9, BinaryManifestEntry(u"Dir/A.bin", 10, 0, u"core") + BinaryManifestEntry(u"b.bin", 5, 0xFFFFFFFF, u""));
    ByteBuffer buffer;
    buffer.Assign(data.data(), _dword(data.size()));
    ResourceManifest manifest;
    ASSERT_TRUE(manifest.LoadBinary(buffer));
    EXPECT_EQ(manifest.GetVersion(), String(u"9"));
    int size = 0, offset = 0;
    Digest digest;
    String group;
    ASSERT_TRUE(manifest.GetEntry(u"dir\\a.bin", size, offset, digest, group));
    EXPECT_EQ(digest.mWords[0], 0x11111111u);
    ASSERT_TRUE(manifest.GetEntry(u"b.bin", size, offset, digest, group));
    // The stored 0xFFFFFFFF reads as -1, the same mark for no offset as in the text form.
    EXPECT_EQ(offset, -1);
    // The empty group of b.bin takes over core from the entry before it, so only one group exists.
    EXPECT_EQ(group, String(u"core"));
    EXPECT_EQ(manifest.GetGroupCount(), 1u);

    // A first name length of 0 ends the list; a count far beyond the data reads what is there.
    for (const std::string& bad : {BinaryManifest(1, 0, std::string(4, '\0')), BinaryManifest(0xFFFFFFFF, 0, ""),
                                   BinaryManifest(3, 0, BinaryManifestEntry(u"c", 1, 0, u"").substr(0, 7))}) {
        ByteBuffer badBuffer;
        badBuffer.Assign(bad.data(), _dword(bad.size()));
        EXPECT_FALSE(manifest.LoadBinary(badBuffer));
    }
    // LoadText takes the binary form too.
    TextBuffer text;
    text.Assign(data.data(), _dword(data.size()));
    EXPECT_TRUE(manifest.LoadText(text));
    // Loading the same two names into the same manifest again leaves two entries, not four.
    EXPECT_EQ(manifest.GetCount(), 2u);
}

TEST(ManifestTest, EntriesAreEditedByKey)
{
    ResourceManifest manifest;
    manifest.SetEntry(u"A/b.txt", 1, -1, Digest(), u"");
    // Both spellings make the same key, so this replaces size 1 with 2 instead of adding an entry.
    manifest.SetEntry(u"a\\B.TXT", 2, -1, Digest(), u"");
    EXPECT_EQ(manifest.GetCount(), 1u);
    int size = 0;
    ASSERT_TRUE(manifest.GetSize(u"a/b.txt", size));
    EXPECT_EQ(size, 2);
    String name;
    // A name of the form < plus digest text stands for the key itself, and the lookup gives back
    // the stored name in lower case with backslashes.
    ASSERT_TRUE(manifest.GetEntryName(u"<" + DigestText(MakeResourceKey(u"a\\b.txt")), name));
    EXPECT_EQ(name, String(u"a\\b.txt"));
    EXPECT_TRUE(manifest.RemoveEntry(u"a\\b.txt"));
    EXPECT_FALSE(manifest.RemoveEntry(u"a\\b.txt"));
    EXPECT_FALSE(manifest.Exists(u"a\\b.txt"));
}

} // namespace
