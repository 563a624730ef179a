#include "common/packing.h"
#include "platform/directory_walk.h"
#include "platform/file.h"

#include "support/consistency_reports.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sys/stat.h>

using namespace Vexel;
using VexelTest::ReadFileBytes;
using VexelTest::TempDir;
using VexelTest::Wide;

namespace {

String W(const std::string& text)
{
    return String(Wide(text));
}

// Keeps only the permission bits, including set-id and sticky, and drops the file type. A path
// that cannot be examined gives 0.
mode_t ModeOf(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Sorted because directory_iterator gives no fixed order. It lists one level only, which is enough
// to spot a stray temporary file.
std::vector<std::string> Listing(const TempDir& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(File, OpenModes)
{
    TempDir dir;
    File file;
    EXPECT_FALSE(file.Open(W(dir / "missing")));
    EXPECT_FALSE(file.OpenUpdate(W(dir / "missing")));
    EXPECT_FALSE(file.Open(W(dir.Path().string())));  // a directory is not a file
    // Create makes every level of the directory and accepts "\" as a separator.
    ASSERT_TRUE(file.Create(W(dir.Path().string() + "\\x\\y\\new.bin")));
    EXPECT_TRUE(file.Write("abcdef", 6));
    file.Close();
    EXPECT_EQ(ReadFileBytes(dir / "x/y/new.bin"), "abcdef");
    // OpenUpdate keeps the contents; Create truncates, read-only or not.
    ASSERT_TRUE(file.OpenUpdate(W(dir / "x/y/new.bin")));
    EXPECT_EQ(file.GetSize(), 6u);
    std::string path = dir.Write("ro.txt", "old contents");
    ::chmod(path.c_str(), 0444);
    ASSERT_TRUE(file.Create(W(path)));  // closes the previous handle first
    EXPECT_TRUE(file.Write("new", 3));
    file.Close();
    EXPECT_EQ(ReadFileBytes(path), "new");
}

TEST(File, ReadReportsPartialReadsOnlyWithCount)
{
    TempDir dir;
    File file;
    ASSERT_TRUE(file.Open(W(dir.Write("five", "12345"))));
    char buffer[16] = {};
    EXPECT_FALSE(file.Read(buffer, 8));  // all or nothing without a count
    ASSERT_TRUE(file.Seek(1));
    _dword read = 99;
    EXPECT_TRUE(file.Read(buffer, 8, &read));
    EXPECT_EQ(read, 4u);
    EXPECT_EQ(std::string(buffer, 4), "2345");
    EXPECT_EQ(file.Tell(), 5u);
    EXPECT_TRUE(file.Read(buffer, 8, &read));  // at the end: success, nothing read
    EXPECT_EQ(read, 0u);
    EXPECT_TRUE(file.Read(nullptr, 0));
    {
        VexelTest::ExpectConsistencyReport reports("buffer != _null");
        VexelTest::LogCapture log;
        EXPECT_FALSE(file.Read(nullptr, 4));
        EXPECT_TRUE(log.ErrorsContain("buffer != _null"));
    }
    EXPECT_FALSE(file.Write(buffer, 1));  // opened for reading only
}

TEST(File, PositionalTransfersLeaveThePositionAndAreAllOrNothing)
{
    TempDir dir;
    File file;
    ASSERT_TRUE(file.Create(W(dir / "f")));
    ASSERT_TRUE(file.Write("0123456789", 10));
    ASSERT_TRUE(file.Seek(2));
    EXPECT_TRUE(file.WriteAt("ab", 2, 4));
    EXPECT_TRUE(file.WriteAt("xyz", 3, 12));  // past the end: the gap reads as zeros
    char buffer[16] = {};
    EXPECT_TRUE(file.ReadAt(buffer, 15, 0));
    EXPECT_EQ(std::string(buffer, 15), std::string("0123ab6789\0\0xyz", 15));
    EXPECT_EQ(file.Tell(), 2u);
    EXPECT_TRUE(file.Read(buffer, 2));  // the sequential position is where Seek put it
    EXPECT_EQ(std::string(buffer, 2), "23");

    EXPECT_FALSE(file.ReadAt(buffer, 2, 14));  // one byte short
    EXPECT_FALSE(file.ReadAt(buffer, 1, 15));
    EXPECT_TRUE(file.ReadAt(nullptr, 0, 99));
    EXPECT_FALSE(file.ReadAt(buffer, 1, ~0ull));
    {
        VexelTest::ExpectConsistencyReport reports("buffer != _null");
        VexelTest::LogCapture log;
        EXPECT_FALSE(file.WriteAt(nullptr, 4, 0));
        EXPECT_TRUE(log.ErrorsContain("buffer != _null"));
    }
    ASSERT_TRUE(file.Open(W(dir / "f")));
    EXPECT_FALSE(file.WriteAt("q", 1, 0));  // opened for reading only
    file.Close();
    EXPECT_FALSE(file.ReadAt(buffer, 1, 0));
}

// A File that was never opened reports false from its operations and 0 from GetSize and Tell, so a
// size of 0 alone does not tell a closed file from an empty one.
TEST(File, ClosedFileFailsEverything)
{
    File file;
    char byte = 0;
    ByteBuffer buffer;
    EXPECT_FALSE(file.Read(&byte, 1));
    EXPECT_FALSE(file.Write(&byte, 1));
    EXPECT_FALSE(file.Seek(0));
    EXPECT_FALSE(file.SetSize(0));
    EXPECT_FALSE(file.ReadAll(buffer));
    EXPECT_EQ(file.GetSize(), 0u);
    EXPECT_EQ(file.Tell(), 0u);
}

TEST(File, SetSizeKeepsPositionAndReadAllReadsFromStart)
{
    TempDir dir;
    File file;
    ASSERT_TRUE(file.Create(W(dir / "f")));
    ASSERT_TRUE(file.Write("0123456789", 10));
    ASSERT_TRUE(file.Seek(3));
    // The new end at 6 lies beyond position 3, so the position stays valid and must not move.
    ASSERT_TRUE(file.SetSize(6));
    EXPECT_EQ(file.Tell(), 3u);
    EXPECT_EQ(file.GetSize(), 6u);
    ByteBuffer buffer;
    // The position is still 3 here; getting all six bytes shows that ReadAll does not start from
    // it.
    ASSERT_TRUE(file.ReadAll(buffer));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.Data()), buffer.Size()), "012345");

    // An empty file is a success with no bytes, unlike a missing one. The buffer also takes the
    // path as its name.
    ASSERT_TRUE(ReadFileToBuffer(buffer, W(dir.Write("empty", ""))));
    EXPECT_EQ(buffer.Size(), 0u);
    EXPECT_EQ(buffer.Name(), W(dir / "empty"));
    EXPECT_FALSE(ReadFileToBuffer(buffer, W(dir / "missing")));
}

TEST(WholeFile, WriteReplacesExactlyAndKeepsPermissions)
{
    TempDir dir;
    std::string path = dir.Write("tool", "a long original text");
    ::chmod(path.c_str(), 0755);
    // The new text is shorter than the old one, so any bytes left over from it would show up.
    ASSERT_TRUE(WriteBufferToFile("short", 5, W(path)));
    EXPECT_EQ(ReadFileBytes(path), "short");
    EXPECT_EQ(ModeOf(path), 0755u);
    // Without data the file is just sized, zero-filled where it grows.
    ASSERT_TRUE(WriteBufferToFile(nullptr, 8, W(path)));
    EXPECT_EQ(ReadFileBytes(path), std::string("short\0\0\0", 8));
    // Writing through a link must change the file it points to and leave the link itself in place.
    std::filesystem::create_symlink(path, dir / "link");
    ASSERT_TRUE(WriteBufferToFile("via link", 8, W(dir / "link")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
    EXPECT_EQ(ReadFileBytes(path), "via link");
    std::filesystem::remove(dir / "link");
    ASSERT_TRUE(WriteBufferToFile("x", 1, W(dir / "new/dir/file")));
    EXPECT_EQ(ReadFileBytes(dir / "new/dir/file"), "x");
    // A directory in the way: failure, and no temporary left beside it.
    std::filesystem::create_directory(dir / "taken");
    EXPECT_FALSE(WriteBufferToFile("x", 1, W(dir / "taken")));
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"new", "taken", "tool"}));
}

TEST(WholeFile, ExistenceAndDelete)
{
    TempDir dir;
    std::string file = dir.Write("f", "1");
    ::chmod(file.c_str(), 0444);
    EXPECT_TRUE(FileExists(W(file)));
    EXPECT_FALSE(DirectoryExists(W(file)));
    EXPECT_TRUE(DirectoryExists(W(dir.Path().string())));
    EXPECT_FALSE(FileExists(W(dir.Path().string())));
    EXPECT_FALSE(FileExists(u""));
    // Directories are refused, while the file's 0444 mode does not prevent its removal. Deleting a
    // second time reports false.
    EXPECT_FALSE(DeleteFileForced(W(dir.Path().string())));
    EXPECT_TRUE(DeleteFileForced(W(file)));
    EXPECT_FALSE(FileExists(W(file)));
    EXPECT_FALSE(DeleteFileForced(W(file)));
}

TEST(WholeFile, CopyAndMove)
{
    TempDir dir;
    std::string source = dir.Write("src.sh", "#!/bin/sh\n");
    ::chmod(source.c_str(), 0750);
    EXPECT_FALSE(CopyFileTo(W(dir / "missing"), W(dir / "out")));
    EXPECT_FALSE(CopyFileTo(W(dir.Path().string()), W(dir / "out")));
    // A failed copy must not leave an empty target behind.
    EXPECT_FALSE(FileExists(W(dir / "out")));

    // The old target is longer than the source and has another mode, so the checks show both that
    // it is fully replaced and that the mode comes from the source.
    std::string target = dir.Write("deep/er/target", "replace me, I am longer");
    ASSERT_TRUE(CopyFileTo(W(source), W(target)));
    EXPECT_EQ(ReadFileBytes(target), "#!/bin/sh\n");
    EXPECT_EQ(ModeOf(target), 0750u);
    ASSERT_TRUE(CopyFileTo(W(source), W(dir / "made/here/copy")));
    EXPECT_TRUE(FilesEqual(W(source), W(dir / "made/here/copy")));

    // Moving onto an existing file replaces it.
    ASSERT_TRUE(MoveFileTo(W(dir / "made/here/copy"), W(target)));
    EXPECT_FALSE(FileExists(W(dir / "made/here/copy")));
    EXPECT_EQ(ReadFileBytes(target), "#!/bin/sh\n");
    // A directory is not moved; the listing still has "made" and no "moved".
    EXPECT_FALSE(MoveFileTo(W(dir / "made"), W(dir / "moved")));
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"deep", "made", "src.sh"}));
}

TEST(WholeFile, CreateDirectories)
{
    TempDir dir;
    std::string base = dir.Path().string();
    dir.Write("file", "");
    // The result stands for both the return value and whether the directory exists afterwards.
    struct Case {
        std::string path;
        bool result;
    } cases[] = {
        {"", false},
        {base, true},
        {base + "/x/y/z", true},
        {base + "\\a\\b", true},
        {base + "/t/u/", true},  // a trailing separator still reports the success
        {base + "/file/sub", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CreateDirectories(W(c.path)), c.result) << c.path;
        EXPECT_EQ(DirectoryExists(W(c.path)), c.result) << c.path;
    }
}

TEST(WholeFile, RemoveDirectoryTreeDoesNotFollowLinks)
{
    TempDir dir;
    std::string keep = dir.Write("outside/keep.txt", "precious");
    dir.Write("tree/a", "1");
    std::string readOnly = dir.Write("tree/s/t/c", "2");
    ::chmod(readOnly.c_str(), 0444);
    // The link sits inside the tree but points outside it, so removal has to delete the link and
    // not what it leads to.
    std::filesystem::create_directory_symlink(dir / "outside", dir / "tree/s/link");
    // The starting path must itself be a real directory: a file and a link to a directory are both
    // refused.
    EXPECT_FALSE(RemoveDirectoryTree(W(dir / "tree/a")));
    EXPECT_FALSE(RemoveDirectoryTree(W(dir / "tree/s/link")));
    ASSERT_TRUE(RemoveDirectoryTree(W(dir.Path().string() + "\\tree")));
    EXPECT_FALSE(DirectoryExists(W(dir / "tree")));
    EXPECT_EQ(ReadFileBytes(keep), "precious");
    EXPECT_FALSE(RemoveDirectoryTree(W(dir / "tree")));
}

TEST(WholeFile, FilesEqual)
{
    TempDir dir;
    std::string big(200000, 'q');
    std::string bigChanged = big;
    // Only the last of 200000 bytes differs, so a comparison that stops after the first block
    // would miss it.
    bigChanged.back() = 'r';
    struct Case {
        std::string a, b;
        bool equal;
    } cases[] = {
        {"", "", true},
        {"abc", "abc", true},
        {big, big, true},  // several blocks
        {big, bigChanged, false},
        {"abc", "abcd", false},
    };
    // Each round overwrites the same two files, and a failure prints the size rather than the long
    // contents.
    for (const Case& c : cases)
        EXPECT_EQ(FilesEqual(W(dir.Write("a", c.a)), W(dir.Write("b", c.b))), c.equal) << c.a.size();
    EXPECT_FALSE(FilesEqual(W(dir / "a"), W(dir / "missing")));
}

TEST(Directories, FreeSpaceCurrentAndAbsolute)
{
    TempDir dir;
    // Free space is answered for a path that does not exist yet, and asking must not create it.
    EXPECT_GT(GetFreeSpace(W(dir / "not/yet/there")), 0u);
    EXPECT_FALSE(DirectoryExists(W(dir / "not")));

    // The current directory belongs to the whole process, so it is saved here and restored at the
    // end; later tests and the removal of the temporary folder could otherwise be affected.
    String saved = CurrentDirectory();
    ASSERT_FALSE(saved.IsEmpty());
    // EnterDirectory creates the missing levels and returns the directory that was current before.
    String previous = EnterDirectory(W(dir / "Entered/Here"));
    EXPECT_EQ(previous, saved);
    // The system reports the current directory with links resolved, so the temporary path is made
    // canonical before comparing.
    EXPECT_EQ(CurrentDirectory(), W(std::filesystem::canonical(dir.Path()).string() + "/Entered/Here"));
    // Relative to the current directory, created, case kept, trailing separators dropped.
    EXPECT_EQ(MakeAbsoluteDirectory(u"Sub\\Dir\\\\"), CurrentDirectory() + u"/Sub/Dir");
    EXPECT_TRUE(DirectoryExists(u"Sub/Dir"));
    EXPECT_EQ(MakeAbsoluteDirectory(u""), CurrentDirectory());
    // A plain file in the middle of the path cannot become a directory, and the failure is
    // reported as an empty string.
    dir.Write("Entered/Here/plain", "");
    EXPECT_EQ(MakeAbsoluteDirectory(u"plain/below"), u"");
    EnterDirectory(saved);
    EXPECT_EQ(CurrentDirectory(), saved);
}

namespace {

// Callback for the walks below: `user` must point to a vector of strings, which receives the names
// in the order of the calls. The root text has to arrive exactly as the caller passed it.
void Collect(StringPtr name, StringPtr root, void* user)
{
    EXPECT_EQ(root, u"the root");
    static_cast<std::vector<std::string>*>(user)->push_back(VexelTest::Narrow(name.View()));
}

} // namespace

TEST(DirectoryWalk, FilesBeforeSubdirectoriesRelativeNames)
{
    TempDir dir;
    dir.Write("a", "");
    dir.Write("s/b", "");
    dir.Write("s/t/c", "");
    std::filesystem::create_directory_symlink(dir.Path(), dir / "s/loop");  // must not be entered
    std::vector<std::string> names;
    // Names are relative to the starting folder and joined with "\", whatever separator the caller
    // used. No sorting is needed, since each level here has one file and one real subdirectory.
    EXPECT_EQ(ForEachFile(&names, u"the root", W(dir.Path().string() + "/"), true, Collect), 3u);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "s\\b", "s\\t\\c"}));

    names.clear();
    // Without recursion only "b" is found; the link to a directory does not count as a file.
    EXPECT_EQ(ForEachFile(&names, u"the root", W(dir / "s"), false, Collect), 1u);
    EXPECT_EQ(names, std::vector<std::string>{"b"});

    names.clear();
    // Unlike the file walk, this one does report the link "loop", and it does not descend into
    // "t". The names are sorted because their order is not fixed.
    EXPECT_EQ(ForEachSubdirectory(W(dir.Path().string() + "\\s\\"), Collect, u"the root", &names), 2u);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"loop", "t"}));
    // A missing folder gives no calls and a count of 0.
    EXPECT_EQ(ForEachFile(&names, u"the root", W(dir / "missing"), true, Collect), 0u);
}

TEST(PackedFiles, DigestAndInPlaceDecompression)
{
    TempDir dir;
    std::string plain;
    for (int i = 0; i < 30000; i++)
        plain += char('a' + i % 7);
    std::string plainPath = dir.Write("plain.bin", plain);
    EXPECT_EQ(FileDigest(W(plainPath)), ResourceDigest(plain.data(), plain.size()));  // several blocks
    // A file that cannot be read gives the default digest, so callers have to compare with
    // Digest() to notice the failure.
    EXPECT_EQ(FileDigest(W(dir / "missing")), Digest());

    ByteBuffer packed;
    // PackBuffer works in place: the buffer goes in with the plain bytes and comes out with the
    // packed ones.
    ASSERT_TRUE(packed.Assign(plain.data(), _dword(plain.size())));
    ASSERT_TRUE(PackBuffer(packed, _PACK_DEFLATE));
    std::string packedBytes(reinterpret_cast<const char*>(packed.Data()), packed.Size());
    std::string packedPath = dir.Write("packed.bin", packedBytes);
    EXPECT_TRUE(IsCompressedFile(W(packedPath)));
    EXPECT_FALSE(IsCompressedFile(W(plainPath)));
    // The first 19 bytes of a packed file are too few for it to be recognised.
    EXPECT_FALSE(IsCompressedFile(W(dir.Write("short", packedBytes.substr(0, 19)))));

    EXPECT_TRUE(DecompressFileInPlace(W(plainPath)));  // nothing to do
    EXPECT_EQ(ReadFileBytes(plainPath), plain);
    ASSERT_TRUE(DecompressFileInPlace(W(packedPath)));
    EXPECT_EQ(ReadFileBytes(packedPath), plain);

    // A damaged stream: the packed file stays as it was and no temporary is left.
    std::string damaged = packedBytes.substr(0, packedBytes.size() / 2);
    // Cutting the stream in half keeps its start, so the file is still taken for a packed one and
    // fails, where the plain file above succeeded unchanged.
    std::string damagedPath = dir.Write("damaged.bin", damaged);
    EXPECT_FALSE(DecompressFileInPlace(W(damagedPath)));
    EXPECT_EQ(ReadFileBytes(damagedPath), damaged);
    EXPECT_FALSE(std::filesystem::exists(damagedPath + ".tmp"));
}
