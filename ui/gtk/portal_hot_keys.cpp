/*
 * Binds system-wide hot keys through the desktop's global shortcuts portal on the session bus,
 * with one portal session per key. Bind starts a chain of asynchronous calls that the GLib loop
 * carries on: read the interface version, create the session, bind the shortcut, each step started
 * from the answer to the one before. A Binding holds the state of that chain and is shared by the
 * list of bindings and by the GDBus calls and subscriptions under way. The result is reported
 * through the change handler, and confirmed keys are then reported through the press handler as
 * activations arrive.
 */
#include "ui/gtk/portal_hot_keys.h"

#include "ui/gtk/virtual_key.h"
#include "ui/window_system/window_system.h"

#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace Vexel {

namespace {

constexpr const char* _PORTAL_NAME = "org.freedesktop.portal.Desktop";
constexpr const char* _PORTAL_PATH = "/org/freedesktop/portal/desktop";
constexpr const char* _SHORTCUTS_INTERFACE = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* _REQUEST_INTERFACE = "org.freedesktop.portal.Request";
constexpr const char* _SESSION_INTERFACE = "org.freedesktop.portal.Session";
// The launcher's one system-wide key is the boss key; the desktop shows this beside it.
constexpr const char* _DESCRIPTION = "Hide and show the game";
// Tokens name request and session objects: letters, digits and underscores only.
unsigned sTokenCount = 0;

// The process id keeps launchers apart and the counter keeps this one's requests apart: in process
// 1234 the first token is vexel_1234_1, the next vexel_1234_2.
std::string NewToken()
{
    return "vexel_" + std::to_string(getpid()) + "_" + std::to_string(++sTokenCount);
}

// Bind sends this id and OnActivated compares against it, so both must get it from here. The flags
// are part of the number, so the same key with other modifiers has another id; key 0x41 alone
// gives hot-key-041.
std::string ShortcutId(_dword key)
{
    char id[32];
    std::snprintf(id, sizeof(id), "hot-key-%03x", key);
    return id;
}

// Takes over the error and frees it, so the text is copied first. The error must not be null.
std::string ErrorText(GError* error)
{
    std::string text = error->message;
    g_error_free(error);
    return text;
}

// The caller's bus name as the portal writes it inside object paths: without the leading colon and
// with underscores for dots, so :1.42 becomes 1_42.
std::string SenderPart(GDBusConnection* bus)
{
    std::string sender = g_dbus_connection_get_unique_name(bus) + 1;
    std::replace(sender.begin(), sender.end(), '.', '_');
    return sender;
}

// What a GDBus call or subscription holds of a binding: a box of its own, so that the binding outlives
// whatever GLib still has on its way for it.
template <class T>
void* Keep(const std::shared_ptr<T>& held)
{
    // Each box must be freed once: Take does it for a finished call, Release as the destroy
    // function of a subscription.
    return new std::shared_ptr<T>(held);
}

template <class T>
void Release(void* box)
{
    delete static_cast<std::shared_ptr<T>*>(box);
}

// A finished call's box, emptied; the call's reply is null with the reason in why when it failed.
template <class T>
std::shared_ptr<T> Take(void* box, GObject* source, GAsyncResult* result, GVariant*& reply, std::string& why)
{
    // The hold is moved out before the box goes, so the binding lives at least as long as the
    // callback that called Take. A reply that is not null belongs to that callback, which must
    // unref it.
    std::shared_ptr<T> held = std::move(*static_cast<std::shared_ptr<T>*>(box));
    Release<T>(box);
    GError* error = _null;
    reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply == _null)
        why = ErrorText(error);
    return held;
}

} // namespace

// The progress of one key from Bind to Drop. A null owner marks it as dropped, so callbacks check
// mOwner before they use the PortalHotKeys object, which may be gone by then.
struct PortalHotKeys::Binding {
    ~Binding() { g_object_unref(mCancel); }

    // Null once the binding is dropped: whatever still arrives for it is ignored.
    PortalHotKeys* mOwner = _null;
    _dword mKey = 0;
    // The session's path, known from its token as soon as it is asked for.
    std::string mSession;
    // The request whose answer is awaited and the method that made it.
    std::string mRequest;
    // OnAnswer tells by this which of the two requests a response belongs to.
    std::string mMethod;
    // Subscription ids; 0 means not subscribed, a value GDBus does not hand out.
    unsigned mResponse = 0;
    unsigned mClosed = 0;
    // Set once BindShortcuts is answered with 0; OnActivated passes over the key until then.
    bool mBound = false;
    GCancellable* mCancel = g_cancellable_new();
};

// The low byte of the key is the virtual key and the flags become prefixes in a fixed order:
// control and alt with a key named F9 give CTRL+ALT+F9. A key without a name gives an empty
// string, which Bind turns down.
std::string ShortcutTrigger(_dword key)
{
    const char* name = KeySymName(KeySymFromVirtualKey(key & 0xFF));
    if (name == _null)
        return std::string();
    std::string trigger;
    if ((key & _HOTKEY_CONTROL) != 0)
        trigger += "CTRL+";
    if ((key & _HOTKEY_ALT) != 0)
        trigger += "ALT+";
    if ((key & _HOTKEY_SHIFT) != 0)
        trigger += "SHIFT+";
    return trigger + name;
}

std::unique_ptr<PortalHotKeys> PortalHotKeys::Connect(std::function<void(_dword key)> onPress, ChangeHandler onChange,
                                                      std::string& why)
{
    GError* error = _null;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, _null, &error);
    if (bus == _null) {
        why = "no session bus: " + ErrorText(error);
        return nullptr;
    }
    auto keys = std::make_unique<PortalHotKeys>(bus, std::move(onPress), std::move(onChange));
    // The constructor took a reference of its own, so the one from g_bus_get_sync is given back
    // here.
    g_object_unref(bus);
    return keys;
}

// The subscription holds a bare pointer to this object, so the destructor has to end it before the
// object goes.
PortalHotKeys::PortalHotKeys(GDBusConnection* bus, std::function<void(_dword key)> onPress, ChangeHandler onChange)
    : mBus(G_DBUS_CONNECTION(g_object_ref(bus))), mOnPress(std::move(onPress)), mOnChange(std::move(onChange))
{
    // Subscribed from the caller's loop: activations and answers arrive as its other events do.
    mActivated = g_dbus_connection_signal_subscribe(mBus, _PORTAL_NAME, _SHORTCUTS_INTERFACE, "Activated",
                                                    _PORTAL_PATH, _null, G_DBUS_SIGNAL_FLAGS_NONE, OnActivated, this,
                                                    _null);
}

PortalHotKeys::~PortalHotKeys()
{
    // Drop rather than Fail: it leaves mBindings alone while the loop walks it and reports no
    // change. It needs mBus, so the bus is let go last.
    for (const Hold& binding : mBindings)
        Drop(*binding, true);
    g_dbus_connection_signal_unsubscribe(mBus, mActivated);
    g_object_unref(mBus);
}

void PortalHotKeys::OnActivated(GDBusConnection*, const char*, const char*, const char*, const char*,
                                GVariant* parameters, void* data)
{
    auto* keys = static_cast<PortalHotKeys*>(data);
    // The signature is checked before the children are read by fixed types. The strings read below
    // are borrowed from the parameters and not freed.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})")))
        return;
    const char* session = _null;
    const char* id = _null;
    g_variant_get_child(parameters, 0, "&o", &session);
    g_variant_get_child(parameters, 1, "&s", &id);
    // Only a key the portal confirmed: until then the X server's grab reports it.
    for (const Hold& binding : keys->mBindings)
        if (binding->mBound && binding->mSession == session && ShortcutId(binding->mKey) == id) {
            // Returning straight after the handler keeps the loop off mBindings, should the
            // handler have bound or unbound a key.
            keys->mOnPress(binding->mKey);
            return;
        }
}

// True means that the asking has begun, not that the key works: success or a later failure comes
// through mOnChange. When it returns false, why is set and mOnChange is not called.
bool PortalHotKeys::Bind(_dword key, std::string& why)
{
    if (ShortcutTrigger(key).empty()) {
        why = "the key has no name the portal knows";
        return false;
    }
    // Keys still being negotiated count too, since a binding is listed from the start.
    if (std::any_of(mBindings.begin(), mBindings.end(), [&](const Hold& binding) { return binding->mKey == key; })) {
        why = "the key is bound already";
        return false;
    }
    auto binding = std::make_shared<Binding>();
    binding->mOwner = this;
    binding->mKey = key;
    mBindings.push_back(binding);
    // Asked for each key, so that a portal started after the launcher serves the next one.
    g_dbus_connection_call(mBus, _PORTAL_NAME, _PORTAL_PATH, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", _SHORTCUTS_INTERFACE, "version"), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, binding->mCancel, OnVersion, Keep(binding));
    return true;
}

// Works at any stage of the chain: steps still on their way find the owner null and stop. The
// change handler is not called; false means the key was not listed.
bool PortalHotKeys::Unbind(_dword key)
{
    auto found = std::find_if(mBindings.begin(), mBindings.end(), [&](const Hold& binding) { return binding->mKey == key; });
    if (found == mBindings.end())
        return false;
    Drop(**found, true);
    mBindings.erase(found);
    return true;
}

void PortalHotKeys::OnVersion(GObject* source, GAsyncResult* result, void* data)
{
    GVariant* reply = _null;
    std::string why;
    Hold binding = Take<Binding>(data, source, result, reply, why);
    PortalHotKeys* keys = binding->mOwner;
    bool offered = false;
    if (reply != _null) {
        GVariant* version = _null;
        g_variant_get(reply, "(v)", &version);
        // The type is tested first because g_variant_get_uint32 may be used on a uint32 alone.
        offered = g_variant_is_of_type(version, G_VARIANT_TYPE_UINT32) && g_variant_get_uint32(version) >= 1;
        g_variant_unref(version);
        g_variant_unref(reply);
    }
    // Checked after the reply is freed, so that a binding dropped meanwhile leaks nothing. A
    // cancelled call also ends here, with a null reply.
    if (keys == _null)
        return;
    if (!offered)
        return keys->Fail(binding,
                          reply == _null ? "no global shortcuts portal: " + why
                                         : "the portal's global shortcuts have no usable version",
                          false);

    // One token serves both objects, as their paths differ: sender 1_42 and token vexel_1234_1
    // give a session path ending in /session/1_42/vexel_1234_1 and a request path ending in
    // /request/1_42/vexel_1234_1.
    std::string token = NewToken();
    binding->mSession = std::string(_PORTAL_PATH) + "/session/" + SenderPart(keys->mBus) + "/" + token;
    binding->mClosed = g_dbus_connection_signal_subscribe(keys->mBus, _PORTAL_NAME, _SESSION_INTERFACE, "Closed",
                                                          binding->mSession.c_str(), _null, G_DBUS_SIGNAL_FLAGS_NONE,
                                                          OnClosed, Keep(binding), Release<Binding>);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(token.c_str()));
    keys->Request(binding, "CreateSession", g_variant_new("(a{sv})", &options), token);
}

// The token must be the handle_token inside the parameters, or the path listened on is not the one
// asked for. A binding has one request open at a time, so mResponse must be 0 on entry; OnResponse
// sees to that before the second request.
void PortalHotKeys::Request(const Hold& binding, const char* method, GVariant* parameters, const std::string& token)
{
    // The portal names the request object after the caller's bus name and the token: subscribing to
    // its answer before the call leaves no moment in which the answer could pass unseen.
    binding->mMethod = method;
    binding->mRequest = std::string(_PORTAL_PATH) + "/request/" + SenderPart(mBus) + "/" + token;
    binding->mResponse = g_dbus_connection_signal_subscribe(mBus, _PORTAL_NAME, _REQUEST_INTERFACE, "Response",
                                                            binding->mRequest.c_str(), _null, G_DBUS_SIGNAL_FLAGS_NONE,
                                                            OnResponse, Keep(binding), Release<Binding>);
    // No time limit beyond the bus's own: the answer comes when the user has decided.
    g_dbus_connection_call(mBus, _PORTAL_NAME, _PORTAL_PATH, _SHORTCUTS_INTERFACE, method, parameters,
                           G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, binding->mCancel, OnReply, Keep(binding));
}

void PortalHotKeys::OnReply(GObject* source, GAsyncResult* result, void* data)
{
    GVariant* reply = _null;
    std::string why;
    Hold binding = Take<Binding>(data, source, result, reply, why);
    PortalHotKeys* keys = binding->mOwner;
    if (keys == _null) {
        if (reply != _null)
            g_variant_unref(reply);
        return;
    }
    // A failed CreateSession leaves no session to close, while a failed BindShortcuts leaves the
    // one made before it.
    if (reply == _null)
        return keys->Fail(binding, binding->mMethod + " failed: " + why, binding->mMethod != "CreateSession");
    // Borrowed from the reply, which therefore is freed only at the end.
    const char* handle = _null;
    g_variant_get(reply, "(&o)", &handle);
    // Portals older than the handle tokens chose the path themselves; the answer comes there.
    if (handle != binding->mRequest && binding->mResponse != 0) {
        g_dbus_connection_signal_unsubscribe(keys->mBus, binding->mResponse);
        binding->mRequest = handle;
        binding->mResponse = g_dbus_connection_signal_subscribe(
            keys->mBus, _PORTAL_NAME, _REQUEST_INTERFACE, "Response", handle, _null, G_DBUS_SIGNAL_FLAGS_NONE,
            OnResponse, Keep(binding), Release<Binding>);
    }
    g_variant_unref(reply);
}

void PortalHotKeys::OnResponse(GDBusConnection*, const char*, const char*, const char*, const char*,
                               GVariant* parameters, void* data)
{
    // A hold of its own: letting go of the subscription lets go of its box.
    Hold binding = *static_cast<Hold*>(data);
    PortalHotKeys* keys = binding->mOwner;
    if (keys == _null || binding->mResponse == 0 || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})")))
        return;
    // Unsubscribed and cleared before OnAnswer runs, because OnAnswer may start the next request
    // and store a new id in mResponse; clearing afterwards would lose that id.
    g_dbus_connection_signal_unsubscribe(keys->mBus, binding->mResponse);
    binding->mResponse = 0;
    unsigned response = 2;
    GVariant* results = _null;
    // The @ format hands out a new reference to the results; OnAnswer only reads them and the
    // reference is dropped after it.
    g_variant_get(parameters, "(u@a{sv})", &response, &results);
    keys->OnAnswer(binding, response, results);
    g_variant_unref(results);
}

// Handles both answers: a created session leads on to BindShortcuts, and a bound shortcut ends the
// chain with a report. Response 0 is success and 1 the user's refusal; other values go into the
// error text.
void PortalHotKeys::OnAnswer(const Hold& binding, unsigned response, GVariant* results)
{
    if (binding->mMethod == "BindShortcuts") {
        if (response != 0)
            return Fail(binding,
                        response == 1 ? "the user refused the key"
                                      : "BindShortcuts failed (response " + std::to_string(response) + ")",
                        true);
        binding->mBound = true;
        mOnChange(binding->mKey, true, std::string());
        return;
    }

    std::string session;
    // The handle is accepted as a string or as an object path, and g_variant_get_string reads
    // both. When it is missing or of another type, session stays empty, which is no object path,
    // so the check below fails the binding even on response 0.
    GVariant* handle = g_variant_lookup_value(results, "session_handle", _null);
    if (handle != _null && (g_variant_is_of_type(handle, G_VARIANT_TYPE_STRING) ||
                            g_variant_is_of_type(handle, G_VARIANT_TYPE_OBJECT_PATH)))
        session = g_variant_get_string(handle, _null);
    if (handle != _null)
        g_variant_unref(handle);
    if (response != 0 || !g_variant_is_object_path(session.c_str()))
        return Fail(binding, "CreateSession was refused (response " + std::to_string(response) + ")", false);
    // Portals older than the handle tokens chose the session's path themselves.
    if (session != binding->mSession) {
        // Ending the old subscription also releases its box; the new one gets a box of its own.
        g_dbus_connection_signal_unsubscribe(mBus, binding->mClosed);
        binding->mSession = session;
        binding->mClosed = g_dbus_connection_signal_subscribe(mBus, _PORTAL_NAME, _SESSION_INTERFACE, "Closed",
                                                              session.c_str(), _null, G_DBUS_SIGNAL_FLAGS_NONE,
                                                              OnClosed, Keep(binding), Release<Binding>);
    }

    std::string id = ShortcutId(binding->mKey);
    // Not empty, since Bind checked the same key. It is sent as a preference, so the desktop may
    // settle on another combination; activations are matched by id and not by trigger.
    std::string trigger = ShortcutTrigger(binding->mKey);
    GVariantBuilder shortcut;
    g_variant_builder_init(&shortcut, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&shortcut, "{sv}", "description", g_variant_new_string(_DESCRIPTION));
    g_variant_builder_add(&shortcut, "{sv}", "preferred_trigger", g_variant_new_string(trigger.c_str()));
    GVariantBuilder shortcuts;
    g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
    // Adding the shortcut and building the call's parameters use up the builders, so none is
    // cleared by hand.
    g_variant_builder_add(&shortcuts, "(sa{sv})", id.c_str(), &shortcut);
    std::string token = NewToken();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    Request(binding, "BindShortcuts",
            g_variant_new("(oa(sa{sv})sa{sv})", session.c_str(), &shortcuts, "", &options), token);
}

void PortalHotKeys::OnClosed(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
                             void* data)
{
    // Can come while the key is being bound or long after. The session is gone already, so Fail is
    // told not to close it.
    Hold binding = *static_cast<Hold*>(data);
    if (binding->mOwner != _null)
        binding->mOwner->Fail(binding, "the desktop closed the key's session", false);
}

// The binding must still be listed, which callers ensure by checking its owner first. It is taken
// by value so that it outlives its removal from the list, and the handler runs last, when the key
// is free to be bound again.
void PortalHotKeys::Fail(Hold binding, const std::string& why, bool closeSession)
{
    Drop(*binding, closeSession);
    mBindings.erase(std::find(mBindings.begin(), mBindings.end(), binding));
    mOnChange(binding->mKey, false, why);
}

// Cuts a binding off from this object without touching mBindings or reporting. The owner is
// cleared first, so that callbacks still to come return early.
void PortalHotKeys::Drop(Binding& binding, bool closeSession)
{
    binding.mOwner = _null;
    g_cancellable_cancel(binding.mCancel);
    if (binding.mResponse != 0)
        g_dbus_connection_signal_unsubscribe(mBus, binding.mResponse);
    if (binding.mClosed != 0)
        g_dbus_connection_signal_unsubscribe(mBus, binding.mClosed);
    // Zeroed so that neither subscription can be ended twice.
    binding.mResponse = binding.mClosed = 0;
    // The path is empty until OnVersion sets it, so a key dropped earlier sends nothing. Close
    // goes out without mCancel, which is cancelled by now and would stop the call, and without a
    // callback, as nobody waits for its result.
    if (closeSession && !binding.mSession.empty())
        g_dbus_connection_call(mBus, _PORTAL_NAME, binding.mSession.c_str(), _SESSION_INTERFACE, "Close", _null, _null,
                               G_DBUS_CALL_FLAGS_NONE, -1, _null, _null, _null);
}

} // namespace Vexel
