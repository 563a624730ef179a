#include "platform/module_resource.h"

#include "common/zip_writer.h"
#include "support/test_support.h"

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
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&zlibVersion), &info), 0);
    ZipWriter writer;
    ASSERT_TRUE(writer.Add(u"skin/BG.png", "picture bytes", 13));
    ASSERT_TRUE(writer.Add(u"empty.txt", "", 0));
    ByteBuffer image;
    ASSERT_TRUE(writer.Finish(image));
    TempDir dir;
    std::string library = dir.Write("libbranded.so", ReadFileBytes(info.dli_fname) + Bytes(image));

    void* module = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    ByteBuffer buffer;
    ASSERT_TRUE(LoadModuleResource(module, u"SKIN\\bg.PNG", buffer));
    EXPECT_EQ(Bytes(buffer), "picture bytes");
    EXPECT_TRUE(buffer.IsOwned());
    EXPECT_FALSE(LoadModuleResource(module, u"empty.txt", buffer));
    EXPECT_FALSE(LoadModuleResource(module, u"missing.png", buffer));
    ::dlclose(module);

    File file;
    ZipReader zip;
    ASSERT_TRUE(OpenResourceImage(String(Wide(library)), file, zip));
    EXPECT_EQ(zip.ImageStart(), std::filesystem::file_size(info.dli_fname));
    EXPECT_FALSE(OpenResourceImage(String(Wide(info.dli_fname)), file, zip));
}
