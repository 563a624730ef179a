/*
 * Checks how the default browser's command line is found, from the name given by xdg-settings to
 * the Exec line of its desktop entry. The fixture points PATH and the XDG variables into a
 * temporary folder. The test then adds scripts and entries step by step, so each lookup also sees
 * the files written before it.
 */
#include "platform/default_browser.h"

#include "scoped_environment.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Vexel;
using VexelTest::TempDir;

// xdg-settings is replaced by a script that names a browser; the entries live in temporary folders.
class DefaultBrowserTest : public testing::Test {
protected:
    void SetUp() override
    {
        mEnvironment.Set("PATH", mDir.Path().string() + "/bin:/usr/bin:/bin");
        mEnvironment.Set("XDG_DATA_HOME", mDir / "home");
        // The relative item between the two folders must not stop the search from reaching
        // system2.
        mEnvironment.Set("XDG_DATA_DIRS", mDir / "system1" + ":relative:" + mDir / "system2");
    }
    void Answer(const std::string& id)
    {
        std::string script = mDir.Write("bin/xdg-settings", "#!/bin/sh\n[ \"$1 $2\" = 'get default-web-browser' ] && echo '" + id + "'\n");
        ::chmod(script.c_str(), 0755);
    }
    TempDir mDir;
    VexelTest::ScopedEnvironment mEnvironment;
};

TEST_F(DefaultBrowserTest, ExecOfTheNamedEntry)
{
    EXPECT_EQ(GetDefaultBrowserCommand(), u"");  // no xdg-settings at all
    Answer("web.desktop");
    EXPECT_EQ(GetDefaultBrowserCommand(), u"");  // no such entry
    // The file holds \s, which desktop entries use for a space.
    mDir.Write("system2/applications/web.desktop",
               "[Desktop Entry]\nName=Web\nExec=/opt/web\\sbrowser/run %u\n[Desktop Action new]\nExec=/opt/other\n");
    EXPECT_EQ(GetDefaultBrowserCommand(), u"/opt/web browser/run %u");
    mDir.Write("system1/applications/web.desktop", "[Desktop Action new]\nExec=/opt/not-this\n[Desktop Entry]\nExec=firefox %u\n");
    EXPECT_EQ(GetDefaultBrowserCommand(), u"firefox %u");  // earlier folders win
    // From system1/applications the id below leads to this existing file, so the empty result
    // shows that such an id is not followed.
    mDir.Write("evil.desktop", "[Desktop Entry]\nExec=/bin/evil\n");
    Answer("../../evil.desktop");
    EXPECT_EQ(GetDefaultBrowserCommand(), u"");
}
