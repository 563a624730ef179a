// A stand-in for a game platform's client library: its client object records what the launcher
// hands it, and the test reads the record through TestPlatformRecord.
#include "launcher/platform_client/platform_client.h"

#include <string>
#include <vector>

namespace {

struct Record {
    int mInitialised = 0;
    std::string mConnectText;
    Vexel::IClientProcMsgEventHandler* mHandler = nullptr;
    std::vector<unsigned char> mSent;
    int mSends = 0;
    std::int32_t mCanSend = 1;
    std::uint32_t mSendResult = 0;
};

Record sRecord;

class TestClient final : public Vexel::IClientProcMsgObject {
public:
    std::int32_t Initialise() override
    {
        sRecord.mInitialised++;
        return 1;
    }
    std::int32_t Connect(const char* text) override
    {
        sRecord.mConnectText = text;
        return sRecord.mConnectText == "refuse" ? 0 : 1;
    }
    std::int32_t Reserved() override { return 0; }
    std::int32_t CanSend() override { return sRecord.mCanSend; }
    std::uint32_t SendData(std::uint32_t size, const void* bytes) override
    {
        const auto* data = static_cast<const unsigned char*>(bytes);
        sRecord.mSent.assign(data, data + size);
        sRecord.mSends++;
        return sRecord.mSendResult;
    }
    void SetEventHandler(Vexel::IClientProcMsgEventHandler* handler) override
    {
        sRecord.mHandler = handler;
        // The launcher's sink takes events and does nothing with them.
        handler->OnEvent1(1);
        handler->OnEvent2(1, 2);
        handler->OnEvent3(3);
        handler->OnEvent4(1, 2, 3);
    }
};

TestClient sClient;

} // namespace

extern "C" Vexel::IClientProcMsgObject* CreateClientProcMsgObject()
{
    return &sClient;
}

// What the client saw: the last message sent, the number of sends, the connection text.
extern "C" void TestPlatformRecord(std::vector<unsigned char>* sent, int* sends, std::string* connectText)
{
    *sent = sRecord.mSent;
    *sends = sRecord.mSends;
    *connectText = sRecord.mConnectText;
}

// The answers the client gives from now on.
extern "C" void TestPlatformAnswers(std::int32_t canSend, std::uint32_t sendResult)
{
    sRecord.mCanSend = canSend;
    sRecord.mSendResult = sendResult;
}
