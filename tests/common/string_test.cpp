#include "common/string.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace Vexel;

TEST(StringHash, FoldsAsciiLettersOnly)
{
    EXPECT_EQ(StringHash(u""), 0x7FED7FEDu);
    EXPECT_EQ(StringHash(u"abc"), StringHash(u"ABC"));
    EXPECT_NE(StringHash(u"\u00C4"), StringHash(u"\u00E4"));
}

TEST(String, EmptyOwnsNothing)
{
    String a(u"x");
    a = u"";
    EXPECT_EQ(a.Capacity(), 0u);
    String b(u"abc", 0);
    EXPECT_EQ(b.Capacity(), 0u);
    EXPECT_EQ(b.Text(), EmptyText());
}
