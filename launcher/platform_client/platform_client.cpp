#include "launcher/platform_client/platform_client.h"

#include "common/log.h"
#include "common/string_encoding.h"
#include "common/string_formatter.h"
#include "launcher/core/launcher_duties.h"
#include "platform/dynamic_library.h"
#include "platform/file.h"
#include "platform/system_info.h"

namespace Vexel {

namespace {

#ifndef VEXEL_PLATFORM_LIBRARY
#define VEXEL_PLATFORM_LIBRARY u"PlatformMsgHelper.so"
#endif

constexpr _dword _MAX_TEXT1 = 63;
constexpr _dword _MAX_TEXT2 = 2047;
constexpr _dword _MAX_CONNECT_TEXT = 2047;
constexpr std::uint32_t _EVENT_MESSAGE = 3;

// Events from the platform are accepted and ignored.
class PlatformMsgEventHandler final : public IClientProcMsgEventHandler {
public:
    void OnEvent1(std::intptr_t) override {}
    void OnEvent2(std::intptr_t, std::intptr_t) override {}
    void OnEvent3(std::intptr_t) override {}
    void OnEvent4(std::intptr_t, std::intptr_t, std::intptr_t) override {}
};

String sLibraryFile = VEXEL_PLATFORM_LIBRARY;
// The library stays loaded for the life of the process: the client object it made is never
// released, so its code must stay.
void* sLibrary = _null;
IClientProcMsgObject* sClient = _null;
PlatformMsgEventHandler sHandler;

std::string Utf8Cut(StringPtr text, _dword maxBytes)
{
    std::string bytes(maxBytes + 1, '\0');
    _dword length = 0;
    StringEncoding::UnicodeToUTF8(bytes.data(), maxBytes + 1, text.Text(), -1, &length);
    bytes.resize(length < maxBytes ? length : maxBytes);
    return bytes;
}

// A bare file name is looked for beside the program first (where an installer puts the library the
// platform ships with the game), then the system's way.
void* LoadPlatformLibrary()
{
    if (StringFormatter::GetDirectory(sLibraryFile).IsEmpty()) {
        String beside = StringFormatter::GetDirectory(GetModulePath()) + u"/" + sLibraryFile;
        if (FileExists(beside))
            return LoadDynamicLibrary(beside);
    }
    return LoadDynamicLibrary(sLibraryFile);
}

void PutLittleEndian(std::vector<_byte>& bytes, std::size_t at, std::uint32_t value, int size)
{
    for (int i = 0; i < size; i++)
        bytes[at + i] = _byte(value >> (8 * i));
}

} // namespace

void SetPlatformLibraryFile(StringPtr path)
{
    sLibraryFile = path;
}

std::vector<_byte> BuildPlatformEvent(std::int32_t first, std::int32_t second, StringPtr text1, StringPtr text2)
{
    std::string one = Utf8Cut(text1, _MAX_TEXT1), two = Utf8Cut(text2, _MAX_TEXT2);
    std::uint32_t t1 = std::uint32_t(one.size()), t2 = std::uint32_t(two.size());
    std::uint32_t length = 12 + t1 + t2;
    std::vector<_byte> bytes(2 * std::size_t(length) + 8, 0);
    PutLittleEndian(bytes, 0, _EVENT_MESSAGE, 4);
    PutLittleEndian(bytes, 4, length, 4);
    PutLittleEndian(bytes, 8, std::uint32_t(second), 4);
    PutLittleEndian(bytes, 12, std::uint32_t(first), 4);
    PutLittleEndian(bytes, 16, t1, 2);
    std::copy(one.begin(), one.end(), bytes.begin() + 18);
    PutLittleEndian(bytes, 18 + t1, t2, 2);
    std::copy(two.begin(), two.end(), bytes.begin() + 20 + t1);
    return bytes;
}

bool CreatePlatformClient(StringPtr arguments)
{
    if (sLibrary == _null) {
        sLibrary = LoadPlatformLibrary();
        if (sLibrary == _null) {
            TraceLog(u"[MC] Load PlatformMsgHelper library failed!");
            return false;
        }
    }
    auto create = reinterpret_cast<CreateClientProcMsgObjectFunction>(FindLibrarySymbol(sLibrary, _CREATE_CLIENT_EXPORT));
    if (create == _null) {
        // Not the platform's library: a later call may find the right one.
        FreeDynamicLibrary(sLibrary);
        sLibrary = _null;
        TraceLog(u"[MC] Load PlatformMsgHelper function failed!");
        return false;
    }
    IClientProcMsgObject* client = create();
    if (client == _null) {
        TraceLog(u"[MC] Create platform client object failed!");
        return false;
    }
    sClient = client;
    TraceLog(u"[MC] Create platform client object Success!");
    client->Initialise();
    client->SetEventHandler(&sHandler);
    std::string text = Utf8Cut(arguments, _MAX_CONNECT_TEXT);
    return client->Connect(text.c_str()) != 0;
}

bool SendPlatformEvent(std::int32_t first, std::int32_t second, StringPtr text1, StringPtr text2)
{
    if (first == 0 || second == 0 || sClient == _null)
        return false;
    std::vector<_byte> message = BuildPlatformEvent(first, second, text1, text2);
    if (sClient->CanSend() == 0)
        return false;
    std::uint32_t result = sClient->SendData(std::uint32_t(message.size()), message.data());
    if (result == 0) {
        TraceLog(u"[MC] Send msg to platform client success!");
        return true;
    }
    TraceLog(u"[MC] Send msg to platform client failed! Error Code:%u", unsigned(result));
    return false;
}

bool HandlePlatformEvent(const WindowMessage& message)
{
    const auto* record = reinterpret_cast<const PlatformEventRecord*>(message.mWParam);
    return record != _null && SendPlatformEvent(record->first, record->second, record->text1, record->text2);
}

} // namespace Vexel
