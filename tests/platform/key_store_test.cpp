/*
 * Exercises the key store through its free functions, with XDG_CONFIG_HOME pointed at a temporary
 * directory so that the keys written here land there. One test writes values and reads them back
 * under differently cased names. The other creates keys with awkward paths, then walks the
 * directory tree to see where they landed. The fixture owns both the directory and the variable,
 * so one test's keys do not reach the next.
 */
#include "platform/key_store.h"

#include "scoped_environment.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace Vexel;
using VexelTest::TempDir;

class KeyStoreTest : public testing::Test {
protected:
    void SetUp() override { mEnvironment.Set("XDG_CONFIG_HOME", mDir.Path().string()); }
    TempDir mDir;
    // Declared after mDir and so destroyed before it: the variable is put back while the directory
    // object still exists.
    VexelTest::ScopedEnvironment mEnvironment;
};

TEST_F(KeyStoreTest, ValuesRoundTripIgnoringCase)
{
    const char16_t* key = u"SOFTWARE\\MozillaPlugins\\@vexel.example/VexelGame,version=1.0.0.1";
    EXPECT_FALSE(KeyExists(KeyRoot::_CURRENT_USER, key));
    ASSERT_TRUE(SetKeyValue(KeyRoot::_CURRENT_USER, key, u"Path", u"/home/u/a=b\\c\nline two"));
    ASSERT_TRUE(SetKeyValue(KeyRoot::_CURRENT_USER, key, u"", u"default"));
    // Differs from "Path" only in case, so it replaces that value instead of adding a second one.
    ASSERT_TRUE(SetKeyValue(KeyRoot::_CURRENT_USER, key, u"PATH", u"/replaced \u00e9"));
    // A parent of a created key exists too, although no call named it.
    EXPECT_TRUE(KeyExists(KeyRoot::_CURRENT_USER, u"software\\mozillaplugins"));
    EXPECT_TRUE(KeyExists(KeyRoot::_CURRENT_USER, u"Software\\MozillaPlugins\\@VEXEL.example/vexelgame,version=1.0.0.1\\"));
    EXPECT_FALSE(KeyExists(KeyRoot::_CLASSES_ROOT, key));
    String value;
    ASSERT_TRUE(GetKeyValue(KeyRoot::_CURRENT_USER, key, u"path", value));
    EXPECT_EQ(value, u"/replaced \u00e9");
    ASSERT_TRUE(GetKeyValue(KeyRoot::_CURRENT_USER, key, u"", value));
    EXPECT_EQ(value, u"default");
    EXPECT_FALSE(GetKeyValue(KeyRoot::_CURRENT_USER, key, u"Version", value));

    // The name holds an equals sign, a backslash and a line end, and the value ends in a
    // backslash; both must come back unchanged.
    ASSERT_TRUE(SetKeyValue(KeyRoot::_CURRENT_USER, u"k", u"we=ird\\name\r\n", u"a=b\\c\nline two\\"));
    ASSERT_TRUE(GetKeyValue(KeyRoot::_CURRENT_USER, u"K", u"WE=IRD\\name\r\n", value));
    EXPECT_EQ(value, u"a=b\\c\nline two\\");
}

TEST_F(KeyStoreTest, KeysStayInsideTheirRoot)
{
    ASSERT_TRUE(CreateKey(KeyRoot::_CLASSES_ROOT, u"CLSID\\{B2E8D85E-C0C5-48DF-8DBC-1359B339AE32}\\InprocServer32"));
    EXPECT_TRUE(KeyExists(KeyRoot::_CLASSES_ROOT, u"clsid\\{b2e8d85e-c0c5-48df-8dbc-1359b339ae32}"));
    EXPECT_FALSE(KeyExists(KeyRoot::_CLASSES_ROOT, u""));
    EXPECT_FALSE(CreateKey(KeyRoot::_CLASSES_ROOT, u"\\\\"));
    ASSERT_TRUE(CreateKey(KeyRoot::_CURRENT_USER, u"..\\..\\..\\escaped"));
    ASSERT_TRUE(CreateKey(KeyRoot::_CURRENT_USER, u"a/../../b"));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(mDir.Path())) {
        std::string relative = std::filesystem::relative(entry.path(), mDir.Path()).string();
        EXPECT_TRUE(relative == "vexel" || relative == "vexel/registry" || relative.rfind("vexel/registry/HKEY_", 0) == 0)
            << relative;
    }
    // The first dot of each ".." is stored as %2E, so the file system sees an ordinary folder name
    // and the key lies three levels down, not up.
    EXPECT_TRUE(std::filesystem::is_directory(mDir / "vexel/registry/HKEY_CURRENT_USER/%2E./%2E./%2E./escaped"));
    EXPECT_TRUE(KeyExists(KeyRoot::_CURRENT_USER, u"..\\..\\..\\escaped"));
}
