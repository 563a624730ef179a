// System-wide hot keys through the desktop's GlobalShortcuts portal (org.freedesktop.portal.Desktop on
// the session bus). On a Wayland session the launcher's windows go through XWayland, where a key grab
// on the X root window only sees keys while one of its windows has focus; the portal's keys work
// everywhere.
//
// Each key is bound in a session of its own, so that binding or dropping one key never asks the
// portal to bind another again. Binding never blocks: the portal may ask the user to confirm the key
// and the user may take as long as they like, so every answer arrives through the launcher's own GLib
// loop and is reported to onChange.
#pragma once

#include "common/types.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _GAsyncResult GAsyncResult;
typedef struct _GDBusConnection GDBusConnection;
typedef struct _GObject GObject;
typedef struct _GVariant GVariant;

namespace Vexel {

class PortalHotKeys {
public:
    // onPress gets the stored form of a bound key once per activation. onChange hears, from the GLib
    // loop, that a key became bound (bound), or that it is not or no longer bound, with the reason in why:
    // no portal, a failed call, a refusal, or a session the desktop closed.
    using ChangeHandler = std::function<void(_dword key, bool bound, const std::string& why)>;

    // Null, with the reason in why, without a session bus.
    static std::unique_ptr<PortalHotKeys> Connect(std::function<void(_dword key)> onPress, ChangeHandler onChange,
                                                  std::string& why);
    PortalHotKeys(GDBusConnection* bus, std::function<void(_dword key)> onPress, ChangeHandler onChange);
    // Drops every key and every request still on its way; onChange hears of none of them.
    ~PortalHotKeys();
    PortalHotKeys(const PortalHotKeys&) = delete;
    PortalHotKeys& operator=(const PortalHotKeys&) = delete;

    // Starts binding the key; false, with the reason in why, for a key without a trigger and one bound or
    // being bound here already.
    bool Bind(_dword key, std::string& why);
    // Drops the key, bound or still being bound, without a word to onChange; false when it was not here.
    bool Unbind(_dword key);

private:
    struct Binding;
    using Hold = std::shared_ptr<Binding>;

    // The binding's next request: a portal method answered by a Request's Response signal.
    void Request(const Hold& binding, const char* method, GVariant* parameters, const std::string& token);
    void OnAnswer(const Hold& binding, unsigned response, GVariant* results);
    // Ends the binding of a key that is not bound after all, and says why.
    void Fail(Hold binding, const std::string& why, bool closeSession);
    // Cancels what is on its way and lets go of the binding's signals.
    void Drop(Binding& binding, bool closeSession);
    static void OnVersion(GObject* source, GAsyncResult* result, void* data);
    static void OnReply(GObject* source, GAsyncResult* result, void* data);
    static void OnResponse(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                           void* data);
    static void OnClosed(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*, void* data);
    static void OnActivated(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                            void* data);

    GDBusConnection* mBus;
    std::function<void(_dword key)> mOnPress;
    ChangeHandler mOnChange;
    unsigned mActivated = 0;
    std::vector<Hold> mBindings;
};

// The portal's trigger text of a stored key ("CTRL+ALT+F12"); "" for a key without a key symbol.
std::string ShortcutTrigger(_dword key);

} // namespace Vexel
