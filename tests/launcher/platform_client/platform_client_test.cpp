// The game-platform bridge: the stand-in platform library is loaded under its configured name, and
// the event messages it receives are checked byte for byte.
#include "launcher/duties_fixture.h"

#include "launcher/core/launcher_duties.h"
#include "launcher/core/launcher_messages.h"
#include "launcher/platform_client/platform_client.h"

#include <dlfcn.h>

namespace VexelTest {
namespace {

using Vexel::_byte;

std::vector<_byte> Expected(std::uint32_t first, std::uint32_t second, const std::string& one, const std::string& two)
{
    std::uint32_t length = 12 + std::uint32_t(one.size() + two.size());
    std::vector<_byte> bytes = {3, 0, 0, 0};
    auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; i++)
            bytes.push_back(_byte(value >> (8 * i)));
    };
    put(length, 4);
    put(second, 4);
    put(first, 4);
    put(std::uint32_t(one.size()), 2);
    bytes.insert(bytes.end(), one.begin(), one.end());
    put(std::uint32_t(two.size()), 2);
    bytes.insert(bytes.end(), two.begin(), two.end());
    bytes.resize(2 * length + 8, 0);
    return bytes;
}

TEST(PlatformEventTest, LayoutIsByteForByte)
{
    std::vector<_byte> message = Vexel::BuildPlatformEvent(0x01020304, 7, u"ab", u"\u4e2d");
    EXPECT_EQ(message, Expected(0x01020304, 7, "ab", "\xE4\xB8\xAD"));
    ASSERT_EQ(message.size(), 2u * (12 + 2 + 3) + 8);
    // Text 1 is cut to 63 bytes, text 2 to 2047.
    std::u16string longText(100, u'x'), longer(3000, u'y');
    message = Vexel::BuildPlatformEvent(1, 2, longText.c_str(), longer.c_str());
    EXPECT_EQ(message, Expected(1, 2, std::string(63, 'x'), std::string(2047, 'y')));
    EXPECT_EQ(Vexel::BuildPlatformEvent(1, 2, nullptr, nullptr), Expected(1, 2, "", ""));
}

class PlatformClientTest : public DutiesTest {
protected:
    void SetUp() override
    {
        DutiesTest::SetUp();
        mLibrary = ::dlopen(VEXEL_TEST_PLATFORM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(mLibrary, nullptr);
        mRecord = reinterpret_cast<RecordFunction>(::dlsym(mLibrary, "TestPlatformRecord"));
        mAnswers = reinterpret_cast<AnswersFunction>(::dlsym(mLibrary, "TestPlatformAnswers"));
        ASSERT_NE(mRecord, nullptr);
        ASSERT_NE(mAnswers, nullptr);
    }
    void TearDown() override
    {
        mAnswers(1, 0);
        ::dlclose(mLibrary);
        DutiesTest::TearDown();
    }
    // Sends the event as the core gets it: window message 1281.
    void Post(std::int32_t first, std::int32_t second, const char16_t* one, const char16_t* two)
    {
        Vexel::PlatformEventRecord record{first, second, one, two};
        Vexel::WindowMessage message;
        message.mMessage = Vexel::_MSG_PLATFORM_EVENT;
        message.mWParam = reinterpret_cast<std::uintptr_t>(&record);
        Vexel::HandlePlatformEvent(message);
    }
    int Sends(std::vector<_byte>* sent = nullptr)
    {
        std::vector<unsigned char> bytes;
        int sends = 0;
        std::string text;
        mRecord(&bytes, &sends, &text);
        if (sent != nullptr)
            *sent = bytes;
        return sends;
    }

    using RecordFunction = void (*)(std::vector<unsigned char>*, int*, std::string*);
    using AnswersFunction = void (*)(std::int32_t, std::uint32_t);
    void* mLibrary = nullptr;
    RecordFunction mRecord = nullptr;
    AnswersFunction mAnswers = nullptr;
};

TEST_F(PlatformClientTest, LoadsTheConfiguredLibraryAndForwardsEvents)
{
    Vexel::SetPlatformLibraryFile(WideString(Work() + "/missing.so"));
    EXPECT_FALSE(Vexel::CreatePlatformClient(u"x"));
    EXPECT_EQ(TraceCount("[MC] Load PlatformMsgHelper library failed!"), 1);
    EXPECT_EQ(std::filesystem::current_path().string(), Work());
    // A library without the export is no platform library; a bare name not beside the program is
    // looked up the system's way.
    Vexel::SetPlatformLibraryFile(u"libm.so.6");
    EXPECT_FALSE(Vexel::CreatePlatformClient(u"x"));
    EXPECT_EQ(TraceCount("[MC] Load PlatformMsgHelper function failed!"), 1);

    // A bare name that is on no system path: found beside the program.
    ASSERT_EQ(std::filesystem::path(VEXEL_TEST_PLATFORM_LIBRARY).parent_path(),
              std::filesystem::read_symlink("/proc/self/exe").parent_path());
    Vexel::SetPlatformLibraryFile(WideString(std::filesystem::path(VEXEL_TEST_PLATFORM_LIBRARY).filename().string()));
    EXPECT_TRUE(Vexel::CreatePlatformClient(u"port=5\u4e2d"));
    EXPECT_EQ(TraceCount("[MC] Create platform client object Success!"), 1);
    EXPECT_EQ(std::filesystem::current_path().string(), Work());
    std::vector<unsigned char> sent;
    int sends = 0;
    std::string text;
    mRecord(&sent, &sends, &text);
    EXPECT_EQ(text, "port=5\xE4\xB8\xAD");

    int before = Sends();
    Post(0, 5, u"a", u"b");
    Post(5, 0, u"a", u"b");
    EXPECT_EQ(Sends(), before);
    EXPECT_EQ(TraceCount("[MC] Send msg"), 0);

    Post(11, 22, u"name", nullptr);
    std::vector<_byte> message;
    EXPECT_EQ(Sends(&message), before + 1);
    EXPECT_EQ(message, Expected(11, 22, "name", ""));
    EXPECT_EQ(TraceCount("[MC] Send msg to platform client success!"), 1);

    mAnswers(1, 1234);
    EXPECT_FALSE(Vexel::SendPlatformEvent(1, 2, u"", u""));
    EXPECT_EQ(TraceCount("[MC] Send msg to platform client failed! Error Code:1234"), 1);
    mAnswers(0, 0);
    EXPECT_FALSE(Vexel::SendPlatformEvent(1, 2, u"", u""));
    EXPECT_EQ(Sends(), before + 2);

    // A connection text the client refuses makes the call false.
    mAnswers(1, 0);
    EXPECT_FALSE(Vexel::CreatePlatformClient(u"refuse"));
}

} // namespace
} // namespace VexelTest
