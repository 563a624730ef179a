// The one-instance claim on the session bus: the first start owns a name made from the launcher's
// name and serves a method through which a later start hands over its command line.
#pragma once

#include "common/string.h"
#include "platform/instance_lock.h"

#include <functional>
#include <string>

typedef struct _GDBusConnection GDBusConnection;

namespace Vexel {

class SessionBusInstance {
public:
    using Receiver = std::function<void(const String& commandLine)>;

    SessionBusInstance() = default;
    ~SessionBusInstance();
    SessionBusInstance(const SessionBusInstance&) = delete;
    SessionBusInstance& operator=(const SessionBusInstance&) = delete;

    // False when there is no session bus (or the name cannot be used there): the caller settles
    // the claim another way. Otherwise claim says how it went; onHandOver gets, in the main
    // context's loop, the command lines later starts of this user hand over. An owner gets
    // patience milliseconds to give the name up before the command line goes to it.
    bool Claim(StringPtr name, StringPtr commandLine, Receiver onHandOver, _dword patience, InstanceClaim& claim);

    // The bus name for a launcher name.
    static std::string BusName(StringPtr name);

    // Called by the bus for a method of the served object.
    void HandOver(const char* sender, const char* commandLine, void* invocation);

private:
    void Release();

    GDBusConnection* mConnection = nullptr;
    unsigned mRegistration = 0;
    std::string mOwnedName;
    Receiver mOnHandOver;
};

} // namespace Vexel
