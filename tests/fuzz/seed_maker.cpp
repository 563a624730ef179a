// Writes the fuzz seeds that the vexel tool cannot make, with the engine's own writers where it
// has them: overlay hash archives, memory archives, ZIP images, binary manifests, compiled
// configurations, revocation lists, region data, script operation lists and the signature-trailer
// target's second form. Run by make_seeds.sh: seed_maker OUT_DIR [SIGNED_FILE...]
#include "common/byte_buffer.h"
#include "common/digest.h"
#include "common/log.h"
#include "common/zip_writer.h"
#include "storage/archive_hash.h"
#include "storage/archive_memory.h"
#include "storage/storage_context.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Vexel;
namespace fs = std::filesystem;

namespace {

fs::path sOut;
// Set by Fail and not cleared again, so one bad seed does not stop the rest but still makes main
// return 1.
bool sFailed = false;

void Fail(const std::string& what)
{
    std::fprintf(stderr, "seed_maker: %s\n", what.c_str());
    sFailed = true;
}

void Save(const std::string& target, const std::string& name, const std::string& bytes)
{
    fs::create_directories(sOut / target);
    std::ofstream file(sOut / target / name, std::ios::binary);
    file << bytes;
    if (!file)
        Fail("cannot write " + (sOut / target / name).string());
}

std::string Load(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Widens each byte on its own without decoding UTF-8, so the text must be ASCII.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Little-endian by shifting, whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
std::string Word(_dword value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; i++)
        bytes[std::size_t(i)] = char((value >> (8 * i)) & 0xFF);
    return bytes;
}

// UTF-16, low byte first, with no terminator; callers write the length in front, counted in units,
// not bytes.
std::string Units(const std::u16string& text)
{
    std::string bytes;
    for (char16_t unit : text) {
        bytes += char(unit & 0xFF);
        bytes += char(unit >> 8);
    }
    return bytes;
}

std::string DigestBytes(const Digest& digest)
{
    std::string bytes;
    for (_dword word : digest.mWords)
        bytes += Word(word);
    return bytes;
}

std::string Bytes(const ByteBuffer& buffer) { return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size()); }

// A base archive with three items, and an overlay on it that hides one, replaces one and adds one:
// the overlay holds USE, DEL and free-chunk records.
void HashArchives()
{
    fs::path work = fs::temp_directory_path() / ("vexel-seeds-" + std::to_string(::getpid()));
    fs::create_directories(work);
    std::u16string base = Wide((work / "base.pak").string()), overlay = Wide((work / "overlay.pak").string());
    StorageContext context;
    {
        // Each archive lives in its own block, so that the base object is gone before the overlay
        // opens that file, and the overlay object is gone before Load reads it.
        HashArchive archive(&context, u"base");
        if (!archive.Create(base.c_str(), 64))
            Fail("cannot create " + (work / "base.pak").string());
        archive.Write(u"data\\one.txt", "first item", 10, Digest());
        archive.Write(u"data\\two.bin", "\x00\x01\x02\x03\xff", 5, Digest());
        archive.Write(u"three.lua", "return 3", 8, Digest());
    }
    {
        HashArchive archive(&context, u"overlay");
        if (!archive.OpenBase(base.c_str(), 0) || !archive.Create(overlay.c_str(), 64))
            Fail("cannot create the overlay " + (work / "overlay.pak").string());
        archive.Delete(u"data\\one.txt");
        archive.Write(u"three.lua", "return 'three'", 14, Digest());
        archive.Write(u"four.txt", std::string(300, 'f').data(), 300, Digest());
        archive.Write(u"five.txt", "five", 4, Digest());
        // four.txt exists only in the overlay, so deleting it gives up space the overlay itself
        // had used. The earlier Delete is of a base item, which the overlay can only hide.
        archive.Delete(u"four.txt");
    }
    Save("hash_archive", "overlay.pak", Load(work / "overlay.pak"));
    fs::remove_all(work);
}

void MemoryArchives()
{
    StorageContext context;
    for (int variant = 0; variant < 2; variant++) {
        MemArchive archive(&context, u"m", variant == 0 ? u"" : u"lua");
        archive.Write(u"config.lua", "return { size = 3 }", 19, Digest());
        archive.Write(u"empty", "", 0, Digest());
        if (variant == 1)
            archive.Write(u"ui\\skin.txt", std::string(200, 's').data(), 200, Digest());
        ByteBuffer packed;
        if (!archive.Pack(packed))
            Fail("cannot pack a memory archive");
        Save("memory_archive", variant == 0 ? "two-items.mem" : "three-items-lua.mem", Bytes(packed));
    }
}

void ZipImages()
{
    ZipWriter zip;
    std::string text;
    for (int i = 0; i < 40; i++)
        text += "line " + std::to_string(i) + " of a deflated entry\n";
    zip.Add(u"readme.txt", text.data(), _dword(text.size()), true);
    zip.Add(u"stored.bin", "\x01\x02\x03\x04", 4, false);
    zip.Add(u"dir/sub/\u00e9t\u00e9.txt", "utf-8 name", 10, true);
    zip.Add(u"empty.txt", "", 0, true);
    ByteBuffer image;
    if (!zip.Finish(image))
        Fail("cannot write a ZIP image");
    Save("zip", "four-entries.zip", Bytes(image));
    // The same writer goes on after Finish, and this image is to hold only.txt alone, so Finish
    // must leave no earlier entries in it.
    zip.Add(u"only.txt", "one stored entry", 16, false);
    zip.Finish(image);
    Save("zip", "one-stored.zip", Bytes(image));
}

// The target puts "VOC1" in front itself.
void BinaryManifests()
{
    std::string entries;
    // One entry is: name length, name, 16 digest bytes, data size, offset, group length, group.
    // Lengths count UTF-16 units. For data\one.txt that is 4 + 24 + 16 + 4 + 4 + 4 + 8 = 64 bytes.
    auto entry = [&entries](const std::u16string& name, const std::string& data, _dword offset,
                            const std::u16string& group) {
        entries += Word(_dword(name.size())) + Units(name) + DigestBytes(ResourceDigest(data.data(), data.size()));
        entries += Word(_dword(data.size())) + Word(offset) + Word(_dword(group.size())) + Units(group);
    };
    entry(u"data\\one.txt", "first item", 0, u"base");
    entry(u"data\\two.bin", "second", 10, u"");
    entry(u"three.lua", "return 3", 0xFFFFFFFF, u"extra");
    Save("manifest", "binary-three.bin", Word(3) + Word(12) + entries + Word(0));
}

// Compiled configuration buffers after the "LUC1", name length 1 and name "c" the target adds.
void CompiledConfigs()
{
    auto number = [](double value) {
        std::string bytes(8, '\0');
        std::memcpy(bytes.data(), &value, 8);
        return bytes;
    };
    auto text = [](_dword index) { return Word(index) + std::string(4, '\0'); };
    // A table starts with 24 bytes: the count of indexed elements, the count of named ones and 16
    // zero bytes. The counts must agree with what the body holds.
    auto node = [](_dword indexed, _dword named, const std::string& body) {
        return Word(indexed) + Word(named) + std::string(16, '\0') + body;
    };
    // A named element takes 24 bytes: name index, four zero bytes, the value and 8 more bytes, of
    // which the one at offset 21 is the type. The value must be 8 bytes wide, or that offset falls
    // elsewhere.
    auto named = [](_dword name, char type, const std::string& value) {
        std::string entry = Word(name) + std::string(4, '\0') + value + std::string(8, '\0');
        entry[21] = type;
        return entry;
    };
    // Names and text values refer to this list by position: title 0, Vexel 1, servers 2, host 3,
    // a.example 4, port 5. Inserting a string shifts the indexes used below. The length 0xFFFFFFFF
    // ends the list.
    std::string strings;
    for (const char* s : {"title", "Vexel", "servers", "host", "a.example", "port"})
        strings += Word(_dword(std::strlen(s))) + s;
    strings += Word(0xFFFFFFFF);
    // { true, 2.5, title = "Vexel", servers = { { host = "a.example", port = 8080 } } }
    std::string server = node(0, 2, named(3, 3, text(4)) + named(5, 2, number(8080)));
    // The type bytes used here are 1 for a boolean, 2 for a number, 3 for a string and 4 for a
    // table. An indexed table is its type byte with the node right behind it.
    std::string servers = node(1, 0, std::string(1, '\4') + server);
    // true is type 1 and an 8-byte value, a 1 followed by seven zeros; 2.5 is type 2 and its 8
    // bytes. The named servers entry has eight zero bytes as its value, since its node comes after
    // the named entries.
    std::string root = node(2, 2, std::string(1, '\1') + std::string(1, '\1') + std::string(7, '\0') + std::string(1, '\2')
                                       + number(2.5) + named(0, 3, text(1)) + named(2, 4, std::string(8, '\0')) + servers);
    Save("compiled_config", "settings.luc", strings + root);
    Save("compiled_config", "empty.luc", Word(0xFFFFFFFF) + node(0, 0, ""));
}

// Records as the demo site serves them: a loader digest, a message length and the message.
void RevocationLists()
{
    auto record = [](const std::string& file, const std::u16string& message) {
        return DigestBytes(ResourceDigest(file.data(), file.size())) + Word(_dword(message.size())) + Units(message);
    };
    Save("revocation_list", "one.lst", record("loader one", u"This game loader has been withdrawn."));
    Save("revocation_list", "three.lst",
         record("loader one", u"Withdrawn: update the launcher.") + record("loader two", u"")
             + record("loader three", u"\u7248\u672c\u5df2\u505c\u7528"));
}

void RegionData()
{
    // The header is 32 bytes: four words, the first giving that size, the third the number of
    // rectangles and the fourth their bytes, then four bounds left at 0. One rectangle gives 32 +
    // 16 = 48 bytes in all.
    auto region = [](const std::vector<std::vector<int>>& rects) {
        std::string bytes = Word(32) + Word(1) + Word(_dword(rects.size())) + Word(_dword(rects.size() * 16));
        for (int bound = 0; bound < 4; bound++)
            bytes += Word(0);
        for (const auto& rect : rects)
            for (int value : rect)
                bytes += Word(_dword(value));
        return bytes;
    };
    Save("window_region", "one.rgn", region({{0, 0, 800, 600}}));
    Save("window_region", "rounded.rgn", region({{4, 0, 796, 1}, {2, 1, 798, 2}, {1, 2, 799, 4}, {0, 4, 800, 596},
                                                 {1, 596, 799, 598}, {2, 598, 798, 599}, {4, 599, 796, 600}}));
    Save("window_region", "empty.rgn", region({}));
}

// Pairs of an operation and a value: pieces of script by index, and the native-side operations
// 250 hold, 251 release, 252 lock, 253 unlock, 254 attach, 255 delete.
void ScriptOperations()
{
    // Each value becomes one byte, so it must lie within 0 to 255.
    auto ops = [](std::initializer_list<int> values) {
        std::string bytes;
        for (int value : values)
            bytes += char(value);
        return bytes;
    };
    Save("script", "configure.ops", ops({0, 0, 2, 70, 3, 0, 4, 66, 8, 0, 9, 1, 10, 80, 22, 0}));
    // Holds before attaching, runs pieces 11 and 13 between lock and unlock, then releases,
    // deletes and runs piece 13 once more.
    Save("script", "lifetime.ops", ops({0, 0, 1, 1, 250, 0, 18, 0, 254, 0, 252, 1, 11, 0, 13, 0, 253, 1, 251, 0, 255, 1, 13, 0}));
    Save("script", "errors.ops", ops({0, 0, 14, 0, 15, 0, 30, 64, 31, 0, 32, 0, 6, 0, 7, 64, 24, 0, 25, 0, 26, 0, 16, 0, 17, 0}));
}

// The target's second form: two bytes giving the signature length, then the signed bytes with the
// signature at their end and no trailer (the target builds it).
void SignatureTrailers(const std::vector<std::string>& signedFiles)
{
    const std::string marker = "~Module signature appended~\n";
    for (const std::string& path : signedFiles) {
        std::string file = Load(path);
        // 12 record bytes and 28 marker bytes, 40 in all. Testing the size first keeps the
        // subtraction in the compare from wrapping below zero.
        std::size_t trailer = 12 + marker.size();
        if (file.size() < trailer || file.compare(file.size() - marker.size(), marker.size(), marker) != 0) {
            Fail(path + " carries no signature");
            continue;
        }
        const auto* record = reinterpret_cast<const unsigned char*>(file.data() + file.size() - trailer);
        // The length is the last four record bytes, high byte first: 00 00 02 5C gives 604.
        // Reading through unsigned char keeps bytes from 0x80 up from being sign-extended.
        std::size_t length = std::size_t(record[8]) << 24 | record[9] << 16 | record[10] << 8 | record[11];
        std::string body = file.substr(0, file.size() - trailer);
        // The seed has two bytes for the length, and the target takes it modulo body.size() + 1.
        // With a body of 1000 bytes, 604 % 1001 is still 604; a length above the body size would
        // come back changed.
        if (length > body.size() || length > 0xFFFF) {
            Fail(path + " has a signature of an unexpected length");
            continue;
        }
        // (d0 << 8 | d1) % (size - 1) must give the length back: size - 1 exceeds it.
        std::string seed = std::string(1, char(length >> 8)) + std::string(1, char(length & 0xFF)) + body;
        // Only the file name is kept, so signed files from different folders need different names,
        // or the later seed replaces the earlier.
        Save("signature_trailer", fs::path(path).filename().string() + ".inner", seed);
    }
}

} // namespace

// Returns 2 without an output directory, 1 if any seed failed and 0 otherwise. Without signed
// files the range from argv + 2 is empty, and no signature seeds are written.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "Usage: seed_maker OUT_DIR [SIGNED_FILE...]\n");
        return 2;
    }
    SetLogEnabled(false);
    sOut = argv[1];
    HashArchives();
    MemoryArchives();
    ZipImages();
    BinaryManifests();
    CompiledConfigs();
    RevocationLists();
    RegionData();
    ScriptOperations();
    SignatureTrailers(std::vector<std::string>(argv + 2, argv + argc));
    return sFailed ? 1 : 0;
}
