/*
 * Checks a tree of typed variables: path lookup, creation of missing parents, arrays with a
 * template, scalar conversions, owned text and bytes, and deep copies. Lookups hand back
 * references into the tree, so the tests compare addresses as well as values. A failed lookup or
 * creation yields one shared empty variable, which the tests recognise through IsEmpty() and which
 * itself refuses changes. Several tests start from the small tree that MapWithList builds.
 */
#include "common/variable.h"

#include "support/consistency_reports.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Vexel;
using VexelTest::LogCapture;

namespace {

constexpr _dword _ARRAY_OF_MAPS = Variable::_TYPE_ARRAY | Variable::_TYPE_MAP;

// A map holding "list", an array of five signed 32-bit values 0, 10, 20, ...
Variable MapWithList()
{
    Variable root(u"root", Variable::_TYPE_MAP);
    Variable& list = root.FindOrCreate(u"list", Variable::_TYPE_ARRAY | Variable::_TYPE_INT32);
    // Elements must exist before GetChild(i) is used, since an index past the end gives the shared
    // empty variable instead of a new element.
    list.AppendElements(5);
    for (_dword i = 0; i < 5; i++)
        list.GetChild(i).SetInteger(i * 10);
    return root;
}

} // namespace

TEST(Variable, FindWalksNamesIndicesAndCounts)
{
    Variable root = MapWithList();
    Variable& list = root.Find(u"list");
    ASSERT_EQ(list.ChildCount(), 5u);
    EXPECT_EQ(list.GetChild(3).Name(), u"[3]");
    EXPECT_EQ(root.Find(u"list[4]").GetInteger(), 40);
    EXPECT_EQ(root.Find(u"list[0]").GetInteger(), 0);
    // An empty path resolves to the variable it is called on.
    EXPECT_EQ(&root.Find(u""), &root);

    EXPECT_TRUE(root.Find(u"list[5]").IsEmpty());
    // Comparing addresses shows that a miss returns the one shared instance, not a fresh empty
    // object.
    EXPECT_EQ(&root.Find(u"list[5]"), &Variable::Empty());
    // The # suffix reaches the array's own count variable, the same object Count() points to, so
    // it reads as the number of elements.
    Variable& count = root.Find(u"list#");
    EXPECT_EQ(&count, list.Count());
    EXPECT_EQ(count.Type(), Variable::_TYPE_UINT32);
    EXPECT_EQ(count.GetInteger(), 5);

    // Malformed or missing parts find nothing rather than a neighbour.
    for (const char16_t* path : {u"list[]", u"list[2", u"list[x]", u"List", u"missing.x", u"list[99999999999999999999]"})
        EXPECT_TRUE(root.Find(path).IsEmpty()) << VexelTest::Narrow(path);
    // The root map has a single child, so index 7 is out of range and gives the empty variable.
    EXPECT_TRUE(root.GetChild(7).IsEmpty());
}

TEST(Variable, FindOrCreateBuildsMissingParents)
{
    Variable root(u"", Variable::_TYPE_MAP);
    // One call creates a and a.b as maps; the requested type applies to the last part alone.
    Variable& c = root.FindOrCreate(u"a.b.c", Variable::_TYPE_INT32);
    EXPECT_EQ(c.Type(), Variable::_TYPE_INT32);
    EXPECT_EQ(c.Name(), u"c");
    EXPECT_EQ(root.Find(u"a").Type(), Variable::_TYPE_MAP);
    EXPECT_EQ(root.Find(u"a.b").Type(), Variable::_TYPE_MAP);
    EXPECT_EQ(&root.Find(u"a.b.c"), &c);
    // An existing member comes back unchanged, whatever type is asked for.
    EXPECT_EQ(&root.FindOrCreate(u"a.b.c", Variable::_TYPE_TEXT), &c);
    // Still one child: asking for c again as text neither replaced it nor appended a second c.
    EXPECT_EQ(root.Find(u"a.b").ChildCount(), 1u);

    // Nothing can be created below a scalar, nor in the shared empty variable.
    EXPECT_TRUE(root.FindOrCreate(u"a.b.c.d", Variable::_TYPE_INT32).IsEmpty());
    EXPECT_TRUE(Variable::Empty().FindOrCreate(u"x", Variable::_TYPE_INT32).IsEmpty());
    EXPECT_EQ(Variable::Empty().ChildCount(), 0u);
}

TEST(Variable, ArrayOfMapsSharesItsTemplate)
{
    Variable root(u"", Variable::_TYPE_MAP);
    Variable& servers = root.FindOrCreate(u"servers", _ARRAY_OF_MAPS);
    ASSERT_NE(servers.Template(), nullptr);
    servers.AppendElements(2);
    // A member created through the array's name goes into the template, and the two elements
    // appended earlier gain it too.
    Variable& port = root.FindOrCreate(u"servers.port", Variable::_TYPE_UINT16);
    EXPECT_EQ(&port, &servers.Template()->GetChild(0));
    for (_dword i = 0; i < 2; i++)
        EXPECT_EQ(servers.GetChild(i).Find(u"port").Type(), Variable::_TYPE_UINT16);

    servers.GetChild(1).Find(u"port").SetInteger(8080);
    // The opposite order: an element appended after the member was defined gets it from the
    // template, while the 8080 already written to element 1 survives the growth.
    servers.AppendElements(1);
    EXPECT_EQ(servers.ChildCount(), 3u);
    EXPECT_EQ(root.Find(u"servers[2].port").Type(), Variable::_TYPE_UINT16);
    EXPECT_EQ(root.Find(u"servers[1].port").GetInteger(), 8080);
    EXPECT_EQ(root.Find(u"servers#").GetInteger(), 3);
    // A member name on the array itself resolves through the template.
    EXPECT_EQ(&root.Find(u"servers.port"), &port);
}

TEST(Variable, AppendElementsIgnoresNonPositiveCountsAndNonArrays)
{
    Variable list(u"list", Variable::_TYPE_ARRAY | Variable::_TYPE_TEXT);
    list.AppendElements(0);
    // A negative count must leave the array alone rather than be taken as a huge unsigned number.
    list.AppendElements(-1);
    EXPECT_EQ(list.ChildCount(), 0u);
    list.AppendElements(2);
    EXPECT_EQ(list.GetChild(1).Type(), Variable::_TYPE_TEXT);
    Variable map(u"m", Variable::_TYPE_MAP);
    map.AppendElements(3);
    EXPECT_EQ(map.ChildCount(), 0u);
}

TEST(Variable, IntegerConversions)
{
    Variable f(u"f", Variable::_TYPE_FLOAT);
    // Conversion truncates toward zero: 2.9 reads as 2 and -2.9 as -2, where rounding down would
    // give -3.
    f.SetDouble(2.9);
    EXPECT_EQ(f.GetInteger(), 2);
    f.SetDouble(-2.9);
    EXPECT_EQ(f.GetInteger(), -2);
    // Out-of-range floats saturate instead of invoking undefined conversion.
    f.SetDouble(1e30);
    EXPECT_EQ(f.GetInteger(), std::numeric_limits<std::int64_t>::max());
    Variable d(u"d", Variable::_TYPE_DOUBLE);
    // NaN has no integer value, so it is defined to read as 0.
    d.SetDouble(std::nan(""));
    EXPECT_EQ(d.GetInteger(), 0);

    // Writes in to a variable of the given type and expects out back. Integers keep their low
    // bits: 200 in signed 8 bits is 200 - 256 = -56, and 40000 in signed 16 bits is 40000 - 65536
    // = -25536. BOOL turns 7 into 1, and CHAR keeps 16 bits, so 0x10041 becomes 0x41.
    struct Case {
        _dword type;
        std::int64_t in;
        std::int64_t out;
    };
    const Case cases[] = {
        {Variable::_TYPE_INT8, 200, -56},
        {Variable::_TYPE_UINT8, -1, 255},
        {Variable::_TYPE_INT16, 40000, -25536},
        {Variable::_TYPE_UINT32, -1, 0xFFFFFFFF},
        {Variable::_TYPE_INT32, 0x1FFFFFFFF, -1},
        {Variable::_TYPE_INT64, -5, -5},
        {Variable::_TYPE_BOOL, 7, 1},
        {Variable::_TYPE_CHAR, 0x10041, 0x41},
    };
    for (const Case& c : cases) {
        Variable v(u"", c.type);
        EXPECT_TRUE(v.SetInteger(c.in));
        EXPECT_EQ(v.GetInteger(), c.out) << "type " << c.type;
    }
    Variable i(u"", Variable::_TYPE_INT32);
    // The fraction is lost when an integer variable stores the value, so even GetDouble() reads
    // -7.0 afterwards.
    i.SetDouble(-7.8);
    EXPECT_EQ(i.GetInteger(), -7);
    EXPECT_DOUBLE_EQ(i.GetDouble(), -7.0);

    Variable text(u"t", Variable::_TYPE_TEXT);
    text.SetText(u"123");
    // Text is not parsed: "123" reads as 0, and writing an integer to it is refused with false.
    EXPECT_EQ(text.GetInteger(), 0);
    EXPECT_FALSE(text.SetInteger(5));
    Variable bytes(u"b", Variable::_TYPE_BYTES);
    bytes.SetBytes("xy", 2);
    EXPECT_EQ(bytes.GetInteger(), 0);
    Variable function(u"fn", Variable::_TYPE_FUNCTION);
    function.SetFunction(42);
    EXPECT_EQ(function.GetInteger(), 42);
}

TEST(Variable, TextAndBytesOwnTheirCopies)
{
    Variable text(u"t", Variable::_TYPE_TEXT);
    EXPECT_TRUE(text.SetText(u"hello"));
    EXPECT_EQ(text.GetText(), u"hello");
    EXPECT_TRUE(text.SetText(u""));
    EXPECT_TRUE(text.GetText().IsEmpty());
    // Empty text still has a non-null pointer, unlike empty bytes, which read back as null below.
    EXPECT_NE(text.GetText().Text(), nullptr);

    Variable bytes(u"b", Variable::_TYPE_BYTES);
    // The zero in the middle shows that the given length counts, not a terminator; changing
    // data[0] afterwards shows that the bytes were copied.
    char data[] = {'a', '\0', 'c'};
    EXPECT_TRUE(bytes.SetBytes(data, 3));
    data[0] = 'z';
    ASSERT_EQ(bytes.GetByteLength(), 3u);
    EXPECT_EQ(bytes.GetBytes()[0], 'a');
    EXPECT_EQ(bytes.GetBytes()[2], 'c');
    EXPECT_TRUE(bytes.SetBytes(nullptr, 0));
    EXPECT_EQ(bytes.GetBytes(), nullptr);

    EXPECT_FALSE(bytes.SetText(u"x"));
    EXPECT_FALSE(text.SetBytes("x", 1));
}

TEST(Variable, CopyFromIsDeepAndSafeOnItsOwnDescendant)
{
    Variable root = MapWithList();
    root.FindOrCreate(u"name", Variable::_TYPE_TEXT).SetText(u"alpha");
    root.FindOrCreate(u"servers", _ARRAY_OF_MAPS);
    // The host member is defined before the array has elements, so servers[0] gets it from the
    // template.
    root.FindOrCreate(u"servers.host", Variable::_TYPE_TEXT);
    root.Find(u"servers").AppendElements(1);

    Variable copy;
    copy.CopyFrom(root);
    root.Find(u"name").SetText(u"beta");
    root.Find(u"list[1]").SetInteger(99);
    EXPECT_EQ(copy.Find(u"name").GetText(), u"alpha");
    EXPECT_EQ(copy.Find(u"list[1]").GetInteger(), 10);
    EXPECT_EQ(copy.Find(u"list#").GetInteger(), 5);
    ASSERT_NE(copy.Find(u"servers").Template(), nullptr);
    // The copy needs a template of its own; with a shared one, members added to one tree would
    // show up in the other.
    EXPECT_NE(copy.Find(u"servers").Template(), root.Find(u"servers").Template());
    EXPECT_EQ(copy.Find(u"servers[0].host").Type(), Variable::_TYPE_TEXT);

    // Copying a child over its own ancestor must not read freed memory.
    copy.CopyFrom(copy.Find(u"list"));
    EXPECT_EQ(copy.Name(), u"list");
    EXPECT_EQ(copy.Find(u"[2]").GetInteger(), 20);
    // Copying a variable onto itself must keep its children instead of clearing them first.
    copy.CopyFrom(copy);
    EXPECT_EQ(copy.ChildCount(), 5u);
}

TEST(Variable, SharedEmptyVariableRefusesChanges)
{
    // Names the condition that the refused calls below are expected to report.
    VexelTest::ExpectConsistencyReport reports("!IsShared()");
    LogCapture log;
    Variable& empty = Variable::Empty();
    empty.SetType(u"x", Variable::_TYPE_INT32);
    empty.SetName(u"x");
    empty.CopyFrom(MapWithList());
    EXPECT_EQ(empty.Type(), Variable::_TYPE_NONE);
    EXPECT_TRUE(empty.Name().IsEmpty());
    EXPECT_EQ(empty.ChildCount(), 0u);
    EXPECT_TRUE(log.ErrorsContain("IsShared"));
}

TEST(Variable, NumericKeysAndMapMembers)
{
    Variable map(u"", Variable::_TYPE_MAP);
    // AppendChild takes the name literally: the dot makes one child called a.b, not a map a
    // holding b.
    Variable& member = map.AppendChild(u"a.b", Variable::_TYPE_DOUBLE);
    member.SetNumericKey(3.0);
    EXPECT_TRUE(member.HasNumericKey());
    EXPECT_DOUBLE_EQ(member.NumericKey(), 3.0);
    EXPECT_EQ(map.GetChild(0).Name(), u"a.b");
    Variable array(u"", Variable::_TYPE_ARRAY | Variable::_TYPE_INT32);
    EXPECT_TRUE(array.AppendChild(u"x", Variable::_TYPE_INT32).IsEmpty());

    // Clear drops the type along with the children, so the variable is no longer a map.
    map.Clear();
    EXPECT_EQ(map.Type(), Variable::_TYPE_NONE);
    EXPECT_EQ(map.ChildCount(), 0u);
}
