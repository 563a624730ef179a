#include "common/zip_reader.h"
#include "common/zip_writer.h"
#include "platform/file.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

using namespace Vexel;
using VexelTest::TempDir;
using VexelTest::Wide;

namespace {

// Made by another ZIP tool: "Dir/Hello.TXT" deflated, "stored.bin" stored, an archive comment.
const std::string _FOREIGN(
    "\x50\x4b\x03\x04\x14\x00\x00\x00\x08\x00\x00\x00\x21\x00\x68\x02\x31\x66\x0c\x00\x00\x00\x1e\x00"
    "\x00\x00\x0d\x00\x00\x00\x44\x69\x72\x2f\x48\x65\x6c\x6c\x6f\x2e\x54\x58\x54\xcb\x48\xcd\xc9\xc9"
    "\x57\xc8\xc0\x4e\x72\x01\x00\x50\x4b\x03\x04\x14\x00\x00\x00\x00\x00\x00\x00\x21\x00\x46\xd7\x6c"
    "\x45\x0a\x00\x00\x00\x0a\x00\x00\x00\x0a\x00\x00\x00\x73\x74\x6f\x72\x65\x64\x2e\x62\x69\x6e\x00"
    "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x50\x4b\x01\x02\x14\x03\x14\x00\x00\x00\x08\x00\x00\x00\x21"
    "\x00\x68\x02\x31\x66\x0c\x00\x00\x00\x1e\x00\x00\x00\x0d\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x80\x01\x00\x00\x00\x00\x44\x69\x72\x2f\x48\x65\x6c\x6c\x6f\x2e\x54\x58\x54\x50\x4b\x01\x02"
    "\x14\x03\x14\x00\x00\x00\x00\x00\x00\x00\x21\x00\x46\xd7\x6c\x45\x0a\x00\x00\x00\x0a\x00\x00\x00"
    "\x0a\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x80\x01\x37\x00\x00\x00\x73\x74\x6f\x72\x65\x64"
    "\x2e\x62\x69\x6e\x50\x4b\x05\x06\x00\x00\x00\x00\x02\x00\x02\x00\x73\x00\x00\x00\x69\x00\x00\x00"
    "\x0e\x00\x6d\x61\x64\x65\x20\x65\x6c\x73\x65\x77\x68\x65\x72\x65",
    256);

std::string Bytes(const ByteBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size());
}

void Put32(std::string& bytes, std::size_t at, _dword value)
{
    // Stores the lowest byte first, as ZIP does: 0x7FFFFFF0 becomes F0 FF FF 7F. The four bytes
    // must already exist, as the string is not made longer.
    for (int i = 0; i < 4; i++)
        bytes[at + i] = char(value >> (8 * i));
}

std::string Image(ZipWriter& writer)
{
    ByteBuffer image;
    // Expects and does not assert, because an ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(writer.Finish(image));
    return Bytes(image);
}

} // namespace

TEST(ZipReader, ReadsForeignImageAppendedToAnotherFile)
{
    // The second prefix contains the signature of an end record, so a reader that took the first
    // one found from the front would go wrong.
    for (const std::string& prefix : {std::string(), std::string("\x7f" "ELF program bytes\n" "PK\x05\x06", 24)}) {
        ByteBuffer source;
        std::string all = prefix + _FOREIGN;
        ASSERT_TRUE(source.Assign(all.data(), _dword(all.size())));
        ZipReader zip;
        ASSERT_TRUE(zip.Open(source)) << prefix.size();
        // Offsets stored in the image count from its own first byte, so the reader has to work out
        // how much lies before it and add that.
        EXPECT_EQ(zip.ImageStart(), prefix.size());
        ASSERT_EQ(zip.EntryCount(), 2u);
        EXPECT_EQ(zip.Entry(0).mName, u"Dir/Hello.TXT");
        EXPECT_EQ(zip.Entry(0).mMethod, ZipReader::_METHOD_DEFLATED);
        int hello = zip.Find(u"dir\\HELLO.txt");
        // Find returns -1 for a missing name; asserting here keeps that from being cast to a huge
        // index.
        ASSERT_EQ(hello, 0);
        ByteBuffer out;
        ASSERT_TRUE(zip.Extract(_dword(hello), out));
        EXPECT_EQ(Bytes(out), "hello hello hello hello hello\n");
        EXPECT_EQ(out.Name(), u"Dir/Hello.TXT");
        // The same buffer is used again, so the second extraction must replace the first content
        // and not add to it.
        ASSERT_TRUE(zip.Extract(_dword(zip.Find(u"STORED.BIN")), out));
        EXPECT_EQ(Bytes(out), std::string("\0\1\2\3\4\5\6\7\x08\x09", 10));
        EXPECT_EQ(zip.Find(u"missing"), -1);
        // Two entries have the indexes 0 and 1, so 2 is the first one out of range.
        EXPECT_FALSE(zip.Extract(2, out));
    }
}

TEST(ZipReader, RoundTripThroughFileCallback)
{
    // A fixed seed gives the same noise on each run, and noise is data that deflate cannot make
    // smaller.
    std::mt19937 random(7);
    std::string noise(100000, '\0');
    for (char& c : noise)
        c = char(random());
    std::string text;
    // Only 17 different lines repeat here, so this text packs to less than a tenth of its size.
    for (int i = 0; i < 5000; i++)
        text += "line " + std::to_string(i % 17) + "\n";
    ZipWriter writer;
    ASSERT_TRUE(writer.Add(u"empty", "", 0));
    ASSERT_TRUE(writer.Add(u"text.lua", text.data(), _dword(text.size())));
    ASSERT_TRUE(writer.Add(u"noise.bin", noise.data(), _dword(noise.size())));
    ASSERT_TRUE(writer.Add(u"sub/\u6587\u5b57.png", "png", 3, false));
    // An entry without a name is refused and leaves no trace: the count below is still 4.
    EXPECT_FALSE(writer.Add(u"", "x", 1));
    TempDir dir;
    std::string path = dir.Write("image.zip", "program bytes before the image" + Image(writer));

    File file;
    ASSERT_TRUE(file.Open(String(Wide(path))));
    ZipReader zip;
    // Offsets count from the start of the file, not of the image, so the callback seeks before
    // each read. The File is reached through the context pointer and has to stay open as long as
    // entries are extracted.
    auto read = [](void* context, _qword offset, void* buffer, _dword size) {
        File* source = static_cast<File*>(context);
        return source->Seek(offset) && source->Read(buffer, size);
    };
    ASSERT_TRUE(zip.Open(read, &file, file.GetSize()));
    ASSERT_EQ(zip.EntryCount(), 4u);
    EXPECT_EQ(zip.Entry(1).mMethod, ZipReader::_METHOD_DEFLATED);
    EXPECT_LT(zip.Entry(1).mPackedSize, text.size() / 10);
    EXPECT_EQ(zip.Entry(2).mMethod, ZipReader::_METHOD_STORED);  // deflate would not shrink it
    std::string expected[] = {"", text, noise, "png"};
    for (_dword i = 0; i < 4; i++) {
        ByteBuffer out;
        ASSERT_TRUE(zip.Extract(i, out)) << i;
        EXPECT_EQ(Bytes(out), expected[i]) << i;
    }
    // The Latin letters match in either case and a backslash matches the stored slash; the other
    // characters are the same in both names.
    EXPECT_EQ(zip.Find(u"SUB\\\u6587\u5b57.PNG"), 3);
}

// Each case damages a valid image; the reader must refuse it (at Open or at Extract) without
// reading or allocating beyond the bytes it has.
TEST(ZipReader, RefusesDamagedImages)
{
    // One repeated letter packs very well, so the packed and unpacked sizes in the entry are far
    // apart.
    std::string text(4000, 'a');
    ZipWriter writer;
    ASSERT_TRUE(writer.Add(u"a.txt", text.data(), _dword(text.size())));
    const std::string good = Image(writer);
    // The end record is 22 bytes long when there is no comment, so it starts that far from the
    // end.
    const std::size_t end = good.size() - 22;
    // The image has a single entry, so this signature is also where the central directory starts.
    const std::size_t entry = good.rfind(std::string("PK\x01\x02", 4));
    ASSERT_NE(entry, std::string::npos);
    // The damage is done at fixed ZIP offsets. From the end record, 8 and 10 hold the entry
    // counts, 12 the directory size, 16 its offset and 20 the comment length. From the directory
    // entry, 8 holds the flags, 10 the method, 16 the CRC, 20 and 24 the packed and full sizes, 28
    // the name length and 42 the header offset. The last member tells whether Open still accepts
    // the image, which leaves the refusal to Extract.
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        bool opens;
    } cases[] = {
        {"truncated end record", [](std::string& b) { b.resize(b.size() - 1); }, false},
        {"bytes after the end record", [](std::string& b) { b += "x"; }, false},
        {"comment longer than the file", [&](std::string& b) { b[end + 20] = 5; }, false},
        {"huge entry count", [&](std::string& b) { b[end + 8] = b[end + 10] = char(0xFF); b[end + 9] = b[end + 11] = char(0xFF); }, false},
        {"directory offset past the end", [&](std::string& b) { Put32(b, end + 16, 0x7FFFFFF0); }, false},
        {"directory size past the start", [&](std::string& b) { Put32(b, end + 12, 0x7FFFFFF0); }, false},
        {"bad entry signature", [&](std::string& b) { b[entry] = 'X'; }, false},
        {"name runs past the directory", [&](std::string& b) { b[entry + 28] = char(0xFF); }, false},
        {"ZIP64 marker", [&](std::string& b) { Put32(b, entry + 24, 0xFFFFFFFF); }, false},
        {"header offset inside the directory", [&](std::string& b) { Put32(b, entry + 42, _dword(entry)); }, false},
        {"wrong CRC", [&](std::string& b) { b[entry + 16] ^= 1; }, true},
        {"claims more than deflate can make", [&](std::string& b) { Put32(b, entry + 24, 0x7FFFFFF0); }, true},
        {"claims less than it holds", [&](std::string& b) { Put32(b, entry + 24, 100); }, true},
        {"claims more than it holds", [&](std::string& b) { Put32(b, entry + 24, 4001); }, true},
        {"packed size past the directory", [&](std::string& b) { Put32(b, entry + 20, _dword(entry)); }, true},
        {"unknown method", [&](std::string& b) { b[entry + 10] = 14; }, true},
        {"encrypted", [&](std::string& b) { b[entry + 8] = 1; }, true},
        {"local header overwritten", [](std::string& b) { b[0] = 'X'; }, true},
        {"local name runs into the directory", [](std::string& b) { b[26] = char(0xFF); b[27] = char(0xFF); }, true},
        {"deflate data damaged", [](std::string& b) { for (int i = 40; i < 50; i++) b[i] = char(0xFF); }, true},
    };
    for (const Case& c : cases) {
        // Works on a fresh copy, so the damage of one case does not carry over to the next.
        std::string bytes = good;
        c.damage(bytes);
        ByteBuffer source;
        ASSERT_TRUE(source.Assign(bytes.data(), _dword(bytes.size())));
        ZipReader zip;
        ASSERT_EQ(zip.Open(source), c.opens) << c.name;
        // A refused image has no entry to extract, so the case ends here.
        if (!c.opens)
            continue;
        ByteBuffer out;
        EXPECT_FALSE(zip.Extract(0, out)) << c.name;
        // A failed extraction must leave the buffer empty, even if some bytes were unpacked before
        // the fault showed, as with a wrong CRC.
        EXPECT_EQ(out.Size(), 0u) << c.name;
    }
}

// Images made by Info-ZIP's zip appended to a program: plain, ZIP64 (-fz, as streaming writers
// make them) and with offsets adjusted to the file's start (-A, as self-extracting archives and
// our own fuse store them). Each must read the same.
TEST(ZipReader, ReadsImagesOfZipAppendedToAProgram)
{
    const std::string prefix = "\x7f" "ELF the program's own bytes, PK\x05\x06 among them\n";
    const struct {
        const char* mName;
        const char* mZipOptions;
        bool mAdjust;
    } cases[] = {{"plain", "", false}, {"zip64", "-fz", false}, {"adjusted", "", true}};
    for (const auto& test : cases) {
        TempDir dir;
        dir.Write("in/launcher.lua", "print('hi')\n");
        dir.Write("in/skin/bg.png", std::string(5000, 'b'));
        std::string zip = dir / "image.zip";
        std::string make = "cd '" + (dir / "in") + "' && zip -q -X -r " + test.mZipOptions + " '" + zip + "' .";
        ASSERT_EQ(std::system(make.c_str()), 0) << test.mName;
        std::string program = dir.Write("program", prefix + VexelTest::ReadFileBytes(zip));
        if (test.mAdjust) {
            ASSERT_EQ(std::system(("zip -q -A '" + program + "'").c_str()), 0) << test.mName;
        }
        ByteBuffer source;
        std::string bytes = VexelTest::ReadFileBytes(program);
        ASSERT_TRUE(source.Assign(bytes.data(), _dword(bytes.size())));
        ZipReader reader;
        ASSERT_TRUE(reader.Open(source)) << test.mName;
        EXPECT_EQ(reader.ImageStart(), prefix.size()) << test.mName;
        ByteBuffer out;
        ASSERT_TRUE(reader.Extract(_dword(reader.Find(u"SKIN/BG.PNG")), out)) << test.mName;
        EXPECT_EQ(Bytes(out), std::string(5000, 'b')) << test.mName;
        ASSERT_TRUE(reader.Extract(_dword(reader.Find(u"launcher.lua")), out)) << test.mName;
        EXPECT_EQ(Bytes(out), "print('hi')\n") << test.mName;
    }
}

// A writer told where its image goes stores offsets from the file's start: unzip finds no
// stray bytes before it, and the reader still finds where the image starts.
TEST(ZipWriter, StartAtStoresOffsetsFromTheFilesStart)
{
    const std::string prefix(1234, 'p');
    ZipWriter writer;
    ASSERT_TRUE(writer.StartAt(prefix.size()));
    ASSERT_TRUE(writer.Add(u"launcher.lua", "print(1)", 8));
    EXPECT_FALSE(writer.StartAt(0)) << "too late once an entry is in";
    TempDir dir;
    std::string path = dir.Write("program", prefix + Image(writer));
    std::string command = "unzip -tq '" + path + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string said;
    char block[512];
    for (std::size_t n; (n = std::fread(block, 1, sizeof(block), pipe)) > 0;)
        said.append(block, n);
    EXPECT_EQ(::pclose(pipe), 0) << said;
    EXPECT_EQ(said.find("extra bytes"), std::string::npos) << said;
    ByteBuffer source;
    std::string bytes = VexelTest::ReadFileBytes(path);
    ASSERT_TRUE(source.Assign(bytes.data(), _dword(bytes.size())));
    ZipReader reader;
    ASSERT_TRUE(reader.Open(source));
    EXPECT_EQ(reader.ImageStart(), prefix.size());
}
