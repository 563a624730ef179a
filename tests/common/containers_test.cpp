#include "common/array.h"
#include "common/assert.h"
#include "common/engine_globals.h"
#include "common/hash.h"
#include "common/link.h"
#include "common/queue.h"
#include "common/random.h"
#include "common/singleton.h"
#include "common/stack.h"

#include "support/consistency_reports.h"
#include "support/test_support.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>
#include <vector>

using namespace Vexel;
using VexelTest::LogCapture;

TEST(Assert, WritesThreeLineReportAndContinues)
{
    VexelTest::ExpectConsistencyReport reports("Assertion Failed : ");
    LogCapture log;
    Assert(u"x > 0", u"src/a.cpp", 42);
    ASSERT_EQ(log.Errors().size(), 1u);
    std::string expected = "Build Date : " + VexelTest::Narrow(BuildDate()) + "\r\nAssertion Failed : x > 0\r\nsrc/a.cpp:42";
    EXPECT_NE(log.Errors()[0].find(expected), std::string::npos) << log.Errors()[0];
    EXPECT_TRUE(log.Trace().empty());

    // "Mon D YYYY" or "Mon DD YYYY".
    std::string date = VexelTest::Narrow(BuildDate());
    EXPECT_TRUE(date.size() == 10 || date.size() == 11) << date;
    EXPECT_EQ(date[3], ' ');

    log.Clear();
    int value = 0;
    EXPECT_FALSE(VEXEL_CHECK(value != 0));
    EXPECT_TRUE(log.ErrorsContain("Assertion Failed : value != 0\r\n"));
    EXPECT_TRUE(log.ErrorsContain("containers_test.cpp:"));
}

// A report fails the running test unless expected; an expected one that never comes fails it too.
TEST(Assert, ReportsFailTheRunningTestUnlessExpected)
{
    EXPECT_NONFATAL_FAILURE((void)VEXEL_CHECK(1 == 2), "Unexpected consistency report:\n");
    EXPECT_NONFATAL_FAILURE({ VexelTest::ExpectConsistencyReport expected("never"); }, "but none came");
    VexelTest::ExpectConsistencyReport outer("2 == 3");
    {
        VexelTest::ExpectConsistencyReport inner("1 == 2");
        std::thread([] { VEXEL_CHECK(1 == 2); }).join();
        VEXEL_CHECK(2 == 3);
        EXPECT_EQ(inner.Count(), 1);
    }
    EXPECT_EQ(outer.Count(), 1);
}

TEST(Array, GrowsByDoublingFromSixteen)
{
    Array<int> array;
    EXPECT_EQ(array.Capacity(), 0u);
    for (int i = 0; i < 33; i++) {
        EXPECT_EQ(array.Append(i), _dword(i));
        // The capacity changes on the append that no longer fits: i = 15 fills 16 slots, i = 16
        // moves to 32 and i = 32 to 64.
        _dword expected = i < 16 ? 16 : i < 32 ? 32 : 64;
        EXPECT_EQ(array.Capacity(), expected) << i;
    }
    EXPECT_EQ(array[32], 32);
    array.Clear();
    EXPECT_EQ(array.Length(), 0u);
    // A plain Clear keeps the storage for reuse; passing true releases it.
    EXPECT_EQ(array.Capacity(), 64u);
    array.Clear(true);
    EXPECT_EQ(array.Capacity(), 0u);
}

TEST(Array, RemoveAndSearch)
{
    Array<String> array;
    for (const char16_t* text : {u"a", u"b", u"c", u"b"})
        array.Append(String(text));
    EXPECT_EQ(array.IndexOf(String(u"b")), 1);
    EXPECT_TRUE(array.Remove(String(u"b")));
    // Only the first match went: a, b, c, b became a, c, b, so the other b is now at index 2.
    EXPECT_EQ(array.IndexOf(String(u"b")), 2);
    EXPECT_FALSE(array.Remove(String(u"z")));
    // Index 3 is one past the end of the three remaining items.
    EXPECT_FALSE(array.RemoveAt(3));
    EXPECT_TRUE(array.RemoveAt(0));
    ASSERT_EQ(array.Length(), 2u);
    EXPECT_EQ(array.First().View(), u"c");
    EXPECT_EQ(array.Last().View(), u"b");

    Array<String> copy(array);
    // Appending to the copy must not show in the original, which proves they do not share their
    // length.
    copy.Append(String(u"d"));
    EXPECT_EQ(array.Length(), 2u);
    EXPECT_EQ(copy.Length(), 3u);
}

TEST(Array, BadAccessReportsAndStaysInside)
{
    VexelTest::ExpectConsistencyReport reports1("mLength > 0");
    VexelTest::ExpectConsistencyReport reports2("IsIndexValid( index )");
    LogCapture log;
    Array<int> array;
    EXPECT_EQ(array.First(), 0);
    EXPECT_TRUE(log.ErrorsContain("Assertion Failed : mLength > 0"));
    array.Append(7);
    array[5] = 99;  // writes to a stand-in, not past the array
    EXPECT_TRUE(log.ErrorsContain("Assertion Failed : IsIndexValid( index )"));
    EXPECT_EQ(array[0], 7);
    EXPECT_EQ(array.Length(), 1u);

    Stack<int> stack;
    log.Clear();
    EXPECT_EQ(stack.Top(), 0);
    EXPECT_TRUE(log.ErrorsContain("Assertion Failed : mLength > 0"));
    stack.Pop();  // nothing to pop: no report, no change
    for (int i = 0; i < 20; i++)
        stack.Push(i);
    stack.Pop();
    EXPECT_EQ(stack.Top(), 18);
    EXPECT_EQ(stack[0], 0);
    EXPECT_EQ(stack.Length(), 19u);
}

TEST(Queue, KeepsOrderAcrossWrappedGrowth)
{
    Queue<int> queue;
    int next = 0, expected = 0;
    // Wrap the ring before filling it, so the growth has to linearise it.
    for (int i = 0; i < 10; i++)
        queue.Enqueue(next++);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(queue.Front(), expected++);
        queue.Dequeue();
    }
    while (queue.Length() < 16)
        queue.Enqueue(next++);
    EXPECT_EQ(queue.Capacity(), 16u);
    queue.Enqueue(next++);
    EXPECT_EQ(queue.Capacity(), 32u);
    while (queue.Length() > 0) {
        EXPECT_EQ(queue.Front(), expected++);
        queue.Dequeue();
    }
    EXPECT_EQ(expected, next);

    VexelTest::ExpectConsistencyReport reports("IsIndexValid( mFront )");
    LogCapture log;
    EXPECT_EQ(queue.Front(), 0);
    EXPECT_TRUE(log.ErrorsContain("Assertion Failed : IsIndexValid( mFront )"));
    queue.Dequeue();
    EXPECT_EQ(queue.Length(), 0u);
}

namespace {

// The links live in the item itself, so the list needs no nodes of its own and the items here can
// sit on the stack.
struct Item : LinkNode<Item> {
    int mValue = 0;
};

std::vector<int> Values(const Link<Item>& link)
{
    std::vector<int> values;
    // Follows mNext only; the backward links are not covered by this helper.
    for (Item* item = link.Head(); item != nullptr; item = item->mNext)
        values.push_back(item->mValue);
    return values;
}

} // namespace

TEST(Link, AppendAndRemoveRepairEnds)
{
    Item items[3];
    Link<Item> link;
    for (int i = 0; i < 3; i++) {
        items[i].mValue = i;
        link.Append(&items[i]);
    }
    EXPECT_EQ(Values(link), (std::vector<int>{0, 1, 2}));
    link.Remove(&items[1]);
    EXPECT_EQ(items[1].mPrev, nullptr);
    EXPECT_EQ(items[1].mNext, nullptr);
    link.Remove(&items[0]);
    EXPECT_EQ(link.Head(), &items[2]);
    link.Remove(&items[2]);
    EXPECT_EQ(link.Head(), nullptr);
    EXPECT_EQ(link.Tail(), nullptr);
    EXPECT_EQ(link.Length(), 0u);

    VexelTest::ExpectConsistencyReport reports("node != _null");
    LogCapture log;
    link.Append(nullptr);
    EXPECT_TRUE(log.ErrorsContain("Assertion Failed : node != _null"));
    EXPECT_EQ(link.Length(), 0u);
}

TEST(Hash, EqualKeysInsertionOrderAndRemoval)
{
    Hash<String, int> hash;
    hash.Insert(String(u"Key"), 1);
    hash.Insert(String(u"other"), 2);
    // A repeated key does not overwrite: both nodes stay, and Find returns the one inserted first.
    hash.Insert(String(u"Key"), 3);
    hash.Insert(String(u"KEY"), 4);  // same hash, different key
    EXPECT_EQ(hash.Length(), 4u);
    EXPECT_EQ(hash.Find(u"Key").Value(), 1);
    EXPECT_EQ(hash.Find(String(u"KEY")).Value(), 4);
    EXPECT_FALSE(hash.Find(u"key"));

    std::vector<int> order;
    for (auto& node : hash)
        order.push_back(node.mValue);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));

    EXPECT_TRUE(hash.Remove(u"Key"));
    // With the first "Key" gone, the second one, value 3, becomes the match.
    EXPECT_EQ(hash.Find(u"Key").Value(), 3);
    EXPECT_FALSE(hash.Remove(u"missing"));

    // The current node may be removed while iterating.
    for (auto it = hash.Head(); it; ++it)
        if (it.Value() != 2)
            hash.RemoveNode(it.GetNode());
    ASSERT_EQ(hash.Length(), 1u);
    EXPECT_EQ(hash.Head().Key().View(), u"other");
    hash.Clear();
    EXPECT_EQ(hash.Length(), 0u);
    EXPECT_FALSE(hash.Find(u"other"));
    // The table has to remain usable after Clear.
    hash.Insert(String(u"again"), 5);
    EXPECT_EQ(hash.Find(u"again").Value(), 5);
}

TEST(Hash, SortedChainsFindEveryKey)
{
    // One bucket: every key shares a chain, which must stay sorted for lookups to stop early.
    Hash<int, int> hash(1);
    const int keys[] = {50, 7, 99, 7, 0, 1000, 3, 50, -1};
    for (int i = 0; i < int(std::size(keys)); i++)
        hash.Insert(keys[i], i);
    for (int i = 0; i < int(std::size(keys)); i++) {
        auto found = hash.Find(keys[i]);
        ASSERT_TRUE(found) << keys[i];
        EXPECT_EQ(found.Key(), keys[i]);
    }
    EXPECT_EQ(hash.Find(7).Value(), 1);
    EXPECT_FALSE(hash.Find(8));
    _dword previous = 0;
    for (auto* node = hash.Find(0).GetNode(); node != nullptr; node = node->mChainNext) {
        EXPECT_LE(previous, node->mHash);
        previous = node->mHash;
    }

    VexelTest::ExpectConsistencyReport reports("divisor > 0");
    LogCapture log;
    Hash<int, int> zero(0);
    EXPECT_TRUE(log.ErrorsContain("Assertion Failed : divisor > 0"));
    zero.Insert(1, 1);
    EXPECT_EQ(zero.Find(1).Value(), 1);
}

namespace {

struct Only : Singleton<Only> {};

} // namespace

TEST(Singleton, SecondInstanceReportsAndTakesOver)
{
    VexelTest::ExpectConsistencyReport reports("sSingleton == _null");
    LogCapture log;
    {
        Only first;
        EXPECT_EQ(Only::sSingleton, &first);
        {
            Only second;
            EXPECT_TRUE(log.ErrorsContain("Assertion Failed : sSingleton == _null"));
            EXPECT_EQ(Only::sSingleton, &second);
        }
    }
    EXPECT_EQ(Only::sSingleton, nullptr);
}

TEST(Random, SequenceAndRanges)
{
    // The seed is global state, so it is saved here and restored at the end to leave other tests
    // unaffected.
    _dword saved = Globals().mRandomSeed;
    Globals().mRandomSeed = 0;
    // Each step computes seed * 214013 + 2531011 and returns bits 16 to 30; from seed 0 the first
    // value is 38.
    EXPECT_EQ(NextRandom(), (2531011u >> 16) & 0x7FFF);
    _dword seed = 2531011u * 214013u + 2531011u;
    EXPECT_EQ(NextRandom(), (seed >> 16) & 0x7FFF);

    EXPECT_EQ(RandomRange(5, 5), 5);
    EXPECT_EQ(RandomRange(INT_MIN, INT_MAX), INT_MIN);  // the span wraps to 0
    for (int i = 0; i < 200; i++) {
        // Limits given in the wrong order are accepted, and the result stays between them.
        int value = RandomRange(10, -3);
        EXPECT_GE(value, -3);
        EXPECT_LE(value, 10);
        EXPECT_LE(NextRandom(), 32767u);
    }
    Globals().mRandomSeed = saved;
}
