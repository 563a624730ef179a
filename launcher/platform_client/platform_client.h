// The bridge to a game platform's client: its library (loaded at run time, file name a setting)
// creates a client object to which the launcher forwards game events as small byte messages.
//
// The client object is used by the positions of its virtual functions, as the platform defines
// them; the event message is little-endian:
//   0  4  message type 3
//   4  4  L = 12 + t1 + t2
//   8  4  second event number
//   12 4  first event number
//   16 2  t1, then t1 bytes of text 1 (UTF-8, at most 63 bytes, no terminator)
//   18+t1 2  t2, then t2 bytes of text 2 (UTF-8, at most 2047 bytes)
//   zero bytes up to the size handed over, 2L + 8.
#pragma once

#include "common/string.h"
#include "common/types.h"
#include "sdk/vexel_loader.h"

#include <cstdint>
#include <vector>

namespace Vexel {

// The platform's event sink interface: four operations in this order.
class IClientProcMsgEventHandler {
public:
    virtual void OnEvent1(std::intptr_t a) = 0;
    virtual void OnEvent2(std::intptr_t a, std::intptr_t b) = 0;
    virtual void OnEvent3(std::intptr_t a) = 0;
    virtual void OnEvent4(std::intptr_t a, std::intptr_t b, std::intptr_t c) = 0;

protected:
    ~IClientProcMsgEventHandler() = default;
};

// The platform's client object, slots 0 to 5.
class IClientProcMsgObject {
public:
    virtual std::int32_t Initialise() = 0;                                       // 0
    virtual std::int32_t Connect(const char* text) = 0;                           // 1: non-zero = accepted
    virtual std::int32_t Reserved() = 0;                                          // 2: not used
    virtual std::int32_t CanSend() = 0;                                           // 3: non-zero = ready
    virtual std::uint32_t SendData(std::uint32_t size, const void* bytes) = 0;    // 4: 0 = sent
    virtual void SetEventHandler(IClientProcMsgEventHandler* handler) = 0;        // 5

protected:
    ~IClientProcMsgObject() = default;
};

// The library's one export.
using CreateClientProcMsgObjectFunction = IClientProcMsgObject* (*)();
inline constexpr const char* _CREATE_CLIENT_EXPORT = "CreateClientProcMsgObject";

// What window message 1281 carries in wparam: the game's record, as the loader SDK gives it.
using PlatformEventRecord = VexelPlatformEvent;

// The library's file name: "PlatformMsgHelper.so" unless set otherwise.
void SetPlatformLibraryFile(StringPtr path);
// The event message and the size handed over with it (the vector's size).
std::vector<_byte> BuildPlatformEvent(std::int32_t first, std::int32_t second, StringPtr text1, StringPtr text2);
// Sends one event when both numbers are non-zero; false when not sent.
bool SendPlatformEvent(std::int32_t first, std::int32_t second, StringPtr text1, StringPtr text2);

} // namespace Vexel
