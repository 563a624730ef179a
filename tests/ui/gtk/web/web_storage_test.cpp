// The browser's storage: cookies a page sets are kept in the Mozilla text file and a later process
// of the launcher sends them again; local storage and caches stay in the folders given.
#include "ui/gtk/web/web_test_support.h"

#include "support/test_support.h"

#include <cstdlib>
#include <filesystem>

namespace VexelTest {

namespace {

std::string StorageFolder()
{
    const char* folder = std::getenv("VEXEL_WEB_TEST_STORAGE");
    return folder != nullptr ? folder : "";
}

class WebStorageTest : public PageFixture {
protected:
    TestSite mSite;
};

std::string CookieFile()
{
    return StorageFolder() + "/data/cookies.txt";
}

TEST_F(WebStorageTest, ACookieSurvivesTheViewAndIsSentByTheNextProcess)
{
    mSite.Page("/set", Html("<script>document.cookie = 'session=abc123; max-age=3600; path=/';"
                            "window.external.consoleMsg('set');</script>"));
    ASSERT_TRUE(Load(mSite.Url("/set")));
    ASSERT_TRUE(WaitForConsole(u"set"));
    mView.reset();
    ASSERT_TRUE(RunUntil([] { return ReadFileBytes(CookieFile()).find("session\tabc123") != std::string::npos; }));
    std::string line = ReadFileBytes(CookieFile());
    EXPECT_NE(line.find("127.0.0.1\tFALSE\t/\tFALSE\t"), std::string::npos) << line;

    // A new process with the same storage sends the cookie back.
    std::string command = std::filesystem::read_symlink("/proc/self/exe").string() +
                          " --gtest_filter=WebStorageTest.SecondProcessSeesTheCookie";
    setenv("VEXEL_WEB_TEST_READ_COOKIE", mSite.Url("/get").c_str(), 1);
    mSite.Page("/get", Html("<script>window.external.consoleMsg('cookie ' + document.cookie);</script>"));
    gchar* output = nullptr;
    gint status = -1;
    ASSERT_TRUE(g_spawn_command_line_sync(command.c_str(), &output, nullptr, &status, nullptr));
    std::string text = output != nullptr ? output : "";
    g_free(output);
    unsetenv("VEXEL_WEB_TEST_READ_COOKIE");
    EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << text;
    EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
    EXPECT_EQ(mSite.Requests("/get"), 1);
}

// Run by the test above in a process of its own.
TEST_F(WebStorageTest, SecondProcessSeesTheCookie)
{
    const char* url = std::getenv("VEXEL_WEB_TEST_READ_COOKIE");
    if (url == nullptr)
        GTEST_SKIP() << "run by ACookieSurvivesTheViewAndIsSentByTheNextProcess";
    ASSERT_TRUE(Load(url));
    EXPECT_TRUE(WaitForConsole(u"cookie session=abc123")) << Narrow(ConsoleTexts().empty() ? u"" : ConsoleTexts()[0]);
}

TEST_F(WebStorageTest, NothingIsStoredInTheWorkingDirectory)
{
    std::filesystem::path here = std::filesystem::current_path();
    std::size_t before = std::distance(std::filesystem::directory_iterator(here), {});
    mSite.Page("/s", Html("<script>localStorage.setItem('a', 'b'); window.external.consoleMsg('done');</script>"));
    ASSERT_TRUE(Load(mSite.Url("/s")));
    ASSERT_TRUE(WaitForConsole(u"done"));
    EXPECT_EQ(std::size_t(std::distance(std::filesystem::directory_iterator(here), {})), before);
    EXPECT_TRUE(std::filesystem::exists(StorageFolder() + "/data"));
    EXPECT_TRUE(std::filesystem::exists(StorageFolder() + "/cache"));
}

} // namespace

} // namespace VexelTest
