// System-wide hot keys through the desktop's GlobalShortcuts portal (org.freedesktop.portal.Desktop on
// the session bus). On a Wayland session the launcher's windows go through XWayland, where a key grab
// on the X root window only sees keys while one of its windows has focus; the portal's keys work
// everywhere.
//
// Each key is bound in a session of its own, so that binding or dropping one key never asks the
// portal to bind another again. The portal answers through Request objects; the launcher's loop waits
// for those answers a few seconds at most and takes no window event meanwhile.
#pragma once

#include "common/types.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;

namespace Vexel {

class PortalHotKeys {
public:
    // Null, with the reason in why, when the session bus offers no GlobalShortcuts portal. onPress gets
    // the stored form of a bound key once per activation, from the GLib loop.
    static std::unique_ptr<PortalHotKeys> Connect(std::function<void(_dword key)> onPress, std::string& why);
    PortalHotKeys(GDBusConnection* bus, std::function<void(_dword key)> onPress);
    ~PortalHotKeys();
    PortalHotKeys(const PortalHotKeys&) = delete;
    PortalHotKeys& operator=(const PortalHotKeys&) = delete;

    // False, with the reason in why, for a key without a trigger, one bound here already, a portal
    // that fails or does not answer in time, and a user who refuses the key.
    bool Bind(_dword key, std::string& why);
    // False when the key was not bound here.
    bool Unbind(_dword key);

private:
    struct Session {
        _dword mKey;
        std::string mHandle;
    };
    // Calls a portal method answered by a Request's Response signal and waits for that answer; false
    // with the reason in why when the call fails or nothing answers in time.
    bool Request(const char* method, GVariant* parameters, const std::string& token, unsigned& response,
                 GVariant*& results, std::string& why);
    void Close(const std::string& session);
    static void OnActivated(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                            void* data);

    GDBusConnection* mBus;
    std::function<void(_dword key)> mOnPress;
    unsigned mActivated = 0;
    std::vector<Session> mSessions;
};

// The portal's trigger text of a stored key ("CTRL+ALT+F12"); "" for a key without a key symbol.
std::string ShortcutTrigger(_dword key);

} // namespace Vexel
