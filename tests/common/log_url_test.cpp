// Addresses in trace lines keep where they lead and lose what they carry.
#include "common/log_url.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace Vexel;
using VexelTest::Narrow;

TEST(LogURLTest, QueryValuesFragmentsAndCredentialsNeverReachTheLine)
{
    struct Case {
        const char16_t* mURL;
        const char* mLogged;
    } cases[] = {
        {u"http://h.example/p/a.html", "http://h.example/p/a.html"},
        {u"https://h.example:8443/info?skey=S123&sign=abcd", "https://h.example:8443/info?skey=…&sign=…"},
        {u"http://h/login?user=player&password=hunter2#top", "http://h/login?user=…&password=…#…"},
        {u"http://player:hunter2@h/p?x", "http://h/p?…"},
        {u"http://h/p?a=1&&b", "http://h/p?a=…&&…"},
        {u"http://h?k=v", "http://h?k=…"},
        {u"http://h/#access_token=T", "http://h/#…"},
        {u"local://data/vexel3d.lod", "local://data/vexel3d.lod"},
        {u"about:blank", "about:blank"},
        {u"/relative/path?token=T", "/relative/path?token=…"},
        {u"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Narrow(LogURL(c.mURL).View()), c.mLogged) << Narrow(std::u16string_view(c.mURL));
}
