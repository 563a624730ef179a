#include "platform/module_resource.h"

#include "common/zip_writer.h"
#include "support/test_support.h"
#include "platform/signature_trailer.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <zlib.h>

using namespace Vexel;
using VexelTest::ReadFileBytes;
using VexelTest::TempDir;
using VexelTest::Wide;

namespace {

std::string Bytes(const ByteBuffer& buffer)
{
    // The size is passed along because the bytes may contain zeros, which would end a plain C
    // string early.
    return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size());
}

} // namespace

TEST(ModuleResource, ThisProgramCarriesNone)
{
    ByteBuffer buffer;
    EXPECT_FALSE(LoadModuleResource(nullptr, u"launcher.lua", buffer));
    EXPECT_FALSE(LoadModuleResource(nullptr, u"", buffer));
}

// A real shared library with an image appended stays loadable, and its resources are found.
TEST(ModuleResource, LoadedModuleResourcesIgnoreCase)
{
    Dl_info info;
    // Looks up the file that holds zlibVersion, which gives the test the path of a real loadable
    // module to copy.
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&zlibVersion), &info), 0);
    ZipWriter writer;
    ASSERT_TRUE(writer.Add(u"skin/BG.png", "picture bytes", 13));
    ASSERT_TRUE(writer.Add(u"empty.txt", "", 0));
    ByteBuffer image;
    ASSERT_TRUE(writer.Finish(image));
    TempDir dir;
    std::string library = dir.Write("libbranded.so", ReadFileBytes(info.dli_fname) + Bytes(image));

    // RTLD_LOCAL keeps the copy's symbols from serving other libraries loaded later, as the
    // original is already in the process.
    void* module = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    ByteBuffer buffer;
    // Both the case and the kind of slash differ from the stored name "skin/BG.png".
    ASSERT_TRUE(LoadModuleResource(module, u"SKIN\\bg.PNG", buffer));
    EXPECT_EQ(Bytes(buffer), "picture bytes");
    EXPECT_TRUE(buffer.IsOwned());
    // An entry without bytes gives the same result as a missing one.
    EXPECT_FALSE(LoadModuleResource(module, u"empty.txt", buffer));
    EXPECT_FALSE(LoadModuleResource(module, u"missing.png", buffer));
    ::dlclose(module);

    File file;
    ZipReader zip;
    ASSERT_TRUE(OpenResourceImage(String(Wide(library)), file, zip));
    // The image begins right where the original library ended, so its start equals the size of the
    // unchanged file.
    EXPECT_EQ(zip.ImageStart(), std::filesystem::file_size(info.dli_fname));
    EXPECT_FALSE(OpenResourceImage(String(Wide(info.dli_fname)), file, zip));
}

// A program signed after it was branded keeps its resources: they lie before the signature. A
// trailer that does not fit leaves no image to read.
TEST(ModuleResource, ResourcesBeforeASignatureAreFound)
{
    ZipWriter writer;
    ASSERT_TRUE(writer.Add(u"launcher.lua", "print(1)", 8));
    ByteBuffer image;
    ASSERT_TRUE(writer.Finish(image));
    // Only the length matters here: the tail records 300, and that many bytes are taken to lie
    // just before it.
    const std::string signature(300, '\x30');
    _byte tail[_SIGNATURE_TAIL_SIZE];
    WriteSignatureTail(tail, _dword(signature.size()));
    const std::string tailText(reinterpret_cast<const char*>(tail), sizeof(tail));
    const std::string program = std::string(4096, '\x7f') + Bytes(image);
    struct Case {
        const char* mName;
        std::string mBytes;
        bool mFound;
    } cases[] = {
        {"unsigned", program, true},
        {"signed", program + signature + tailText, true},
        {"a trailer that cuts into the image", program + tailText, false},
    };
    TempDir dir;
    // In the last case the tail still claims 300 bytes but none were added, so the claimed range
    // covers the end of the image and no resource may be found.
    for (const Case& item : cases) {
        std::string path = dir.Write("program", item.mBytes);
        File file;
        ZipReader zip;
        EXPECT_EQ(OpenResourceImage(String(Wide(path)), file, zip) && zip.Find(u"launcher.lua") >= 0, item.mFound)
            << item.mName;
    }
}
