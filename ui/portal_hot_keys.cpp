/*
 * Binds system-wide keys over D-Bus and reports their activations to a callback. Connect checks
 * that the portal offers the interface, and the constructor then listens for Activated signals.
 * Bind makes two round trips, CreateSession and BindShortcuts, each through Request, which turns a
 * call, its reply and the later Response signal into one blocking wait on a private main context.
 * A key that was accepted sits in mSessions with its session handle; OnActivated looks signals up
 * there, and Unbind and the destructor close the sessions.
 */
#include "ui/portal_hot_keys.h"

#include "ui/virtual_key.h"
#include "ui/window_system.h"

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
// How long the launcher's loop waits for a portal call and for its answer. The portal may ask the
// user to confirm the key; a user who takes longer gets the X server grab.
constexpr unsigned _ANSWER_MILLISECONDS = 5000;

// Tokens name request and session objects: letters, digits and underscores only.
unsigned sTokenCount = 0;

// The process id keeps tokens of two running launchers apart, the counter those of one: process
// 4711 gets vexel_4711_1, then vexel_4711_2.
std::string NewToken()
{
    return "vexel_" + std::to_string(getpid()) + "_" + std::to_string(++sTokenCount);
}

// Key 0x7B gives "hot-key-07b". Bind registers this id and OnActivated builds it again to compare,
// so both must go on using the same format.
std::string ShortcutId(_dword key)
{
    char id[32];
    std::snprintf(id, sizeof(id), "hot-key-%03x", key);
    return id;
}

// Takes over the error: the message is copied before the free, and the caller's pointer is dead
// afterwards. The error must not be null.
std::string ErrorText(GError* error)
{
    std::string text = error->message;
    g_error_free(error);
    return text;
}

// What one request brings back: the reply to the call (the request's handle), then its Response.
struct Answer {
    GMainContext* mContext;
    // The request object whose Response is awaited; OnReply changes it when the portal names
    // another.
    std::string mPath;
    unsigned mSubscription = 0;
    bool mReplied = false;
    bool mAnswered = false;
    bool mExpired = false;
    // Subscriptions made and let go of: the record lives until GDBus let go of every one.
    int mSubscribed = 0;
    int mReleased = 0;
    std::string mError;
    // Starts non-zero because 0 means success; 1 means the user cancelled.
    unsigned mResponse = 2;
    // A reference of its own once OnResponse has set it; Request hands it to its caller.
    GVariant* mResults = _null;
};

// Only the first well-formed Response counts, since a second would overwrite mResults and lose its
// reference. One of another type is ignored and the wait goes on.
void OnResponse(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters, void* data)
{
    auto* answer = static_cast<Answer*>(data);
    if (answer->mAnswered || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})")))
        return;
    // The "@" takes the dictionary out whole, as a new reference that someone has to release.
    g_variant_get(parameters, "(u@a{sv})", &answer->mResponse, &answer->mResults);
    answer->mAnswered = true;
}

// GDBus calls this once it no longer needs the record for a subscription, which can be some time
// after the unsubscribe call.
void OnReleased(void* data)
{
    static_cast<Answer*>(data)->mReleased++;
}

// GDBus delivers the signal in the context that is the thread's default at this moment, so Request
// must have pushed its private context before.
void Subscribe(GDBusConnection* bus, Answer& answer)
{
    answer.mSubscribed++;
    answer.mSubscription = g_dbus_connection_signal_subscribe(bus, _PORTAL_NAME, _REQUEST_INTERFACE, "Response",
                                                              answer.mPath.c_str(), _null, G_DBUS_SIGNAL_FLAGS_NONE,
                                                              OnResponse, &answer, OnReleased);
}

// Runs once per call, also after a timeout or a cancel; the last loop in Request relies on that.
void OnReply(GObject* source, GAsyncResult* result, void* data)
{
    auto* answer = static_cast<Answer*>(data);
    GError* error = _null;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    // Set before the error check, because a failed call is over too and must not keep Request
    // waiting.
    answer->mReplied = true;
    if (reply == _null) {
        // A text here is what ends the first loop in Request early.
        answer->mError = ErrorText(error);
        return;
    }
    const char* handle = _null;
    g_variant_get(reply, "(&o)", &handle);
    // Portals older than the handle tokens chose the path themselves; the answer comes there.
    if (handle != answer->mPath && !answer->mAnswered) {
        // The old subscription is let go of later, through OnReleased, so two can be pending at
        // once; that is why the record counts them.
        g_dbus_connection_signal_unsubscribe(G_DBUS_CONNECTION(source), answer->mSubscription);
        answer->mPath = handle;
        Subscribe(G_DBUS_CONNECTION(source), *answer);
    }
    // Released last, as handle points into the reply.
    g_variant_unref(reply);
}

} // namespace

// The low byte is the virtual key, and the modifier flags are tested on the whole value. Bind
// takes an empty result as a refusal before it talks to the portal.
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

std::unique_ptr<PortalHotKeys> PortalHotKeys::Connect(std::function<void(_dword key)> onPress, std::string& why)
{
    GError* error = _null;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, _null, &error);
    if (bus == _null) {
        why = "no session bus: " + ErrorText(error);
        return nullptr;
    }
    // Reading the version property tells in one call whether a portal answers and whether it has
    // this interface. It blocks for up to 5 seconds.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, _PORTAL_NAME, _PORTAL_PATH, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", _SHORTCUTS_INTERFACE, "version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        int(_ANSWER_MILLISECONDS), _null, &error);
    if (reply == _null) {
        why = "no global shortcuts portal: " + ErrorText(error);
        g_object_unref(bus);
        return nullptr;
    }
    GVariant* version = _null;
    g_variant_get(reply, "(v)", &version);
    // The variant may hold any type, so the type is checked before the number is read.
    bool offered = g_variant_is_of_type(version, G_VARIANT_TYPE_UINT32) && g_variant_get_uint32(version) >= 1;
    g_variant_unref(version);
    g_variant_unref(reply);
    if (!offered) {
        why = "the portal's global shortcuts have no usable version";
        g_object_unref(bus);
        return nullptr;
    }
    // The constructor takes its own reference to the bus, so the one held here is dropped
    // afterwards, as on the failure paths.
    auto keys = std::make_unique<PortalHotKeys>(bus, std::move(onPress));
    g_object_unref(bus);
    return keys;
}

// GDBus keeps the plain this pointer, so the object must stay at its address until the destructor
// unsubscribes.
PortalHotKeys::PortalHotKeys(GDBusConnection* bus, std::function<void(_dword key)> onPress)
    : mBus(G_DBUS_CONNECTION(g_object_ref(bus))), mOnPress(std::move(onPress))
{
    // Subscribed from the caller's loop: activations arrive as its other events do.
    mActivated = g_dbus_connection_signal_subscribe(mBus, _PORTAL_NAME, _SHORTCUTS_INTERFACE, "Activated",
                                                    _PORTAL_PATH, _null, G_DBUS_SIGNAL_FLAGS_NONE, OnActivated, this,
                                                    _null);
}

PortalHotKeys::~PortalHotKeys()
{
    // Closing sends over mBus, so it has to come before the reference is given up.
    for (const Session& session : mSessions)
        Close(session.mHandle);
    g_dbus_connection_signal_unsubscribe(mBus, mActivated);
    g_object_unref(mBus);
}

// The subscription does not filter by session, so a signal counts only when both the session
// handle and the shortcut id match a bound key.
void PortalHotKeys::OnActivated(GDBusConnection*, const char*, const char*, const char*, const char*,
                                GVariant* parameters, void* data)
{
    auto* keys = static_cast<PortalHotKeys*>(data);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})")))
        return;
    const char* session = _null;
    const char* id = _null;
    g_variant_get_child(parameters, 0, "&o", &session);
    g_variant_get_child(parameters, 1, "&s", &id);
    for (const Session& bound : keys->mSessions)
        if (bound.mHandle == session && ShortcutId(bound.mKey) == id) {
            // The callback may bind or unbind keys and so change mSessions; returning at once
            // keeps the loop from touching the list again.
            keys->mOnPress(bound.mKey);
            return;
        }
}

// The token must be the handle_token inside parameters, as the awaited path is built from it. True
// means only that an answer came: the caller still checks response, where 0 is success, and must
// release results in either case.
bool PortalHotKeys::Request(const char* method, GVariant* parameters, const std::string& token, unsigned& response,
                            GVariant*& results, std::string& why)
{
    // The portal names the request object after the caller's bus name and the token: subscribing to
    // its answer before the call leaves no moment in which the answer could pass unseen.
    std::string sender = g_dbus_connection_get_unique_name(mBus) + 1;
    // A path element may hold neither colon nor dot: bus name ":1.42" becomes "1_42", and the path
    // ends in "/request/1_42/" and the token.
    std::replace(sender.begin(), sender.end(), '.', '_');
    Answer answer;
    answer.mContext = g_main_context_new();
    answer.mPath = std::string(_PORTAL_PATH) + "/request/" + sender + "/" + token;
    // A context of its own, so that waiting here dispatches nothing of the launcher's loop.
    g_main_context_push_thread_default(answer.mContext);
    Subscribe(mBus, answer);
    GCancellable* cancel = g_cancellable_new();
    g_dbus_connection_call(mBus, _PORTAL_NAME, _PORTAL_PATH, _SHORTCUTS_INTERFACE, method, parameters,
                           G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, int(_ANSWER_MILLISECONDS), cancel, OnReply,
                           &answer);
    // The timeout given to the call covers only its reply. This timer limits the whole wait,
    // including the time the user takes to decide.
    GSource* timer = g_timeout_source_new(_ANSWER_MILLISECONDS);
    g_source_set_callback(
        timer,
        [](void* data) {
            static_cast<Answer*>(data)->mExpired = true;
            return gboolean(G_SOURCE_REMOVE);
        },
        &answer, _null);
    g_source_attach(timer, answer.mContext);
    // Ends on an answer, a failed call or the timer; each iteration sleeps until something
    // happens.
    while (!answer.mAnswered && answer.mError.empty() && !answer.mExpired)
        g_main_context_iteration(answer.mContext, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
    // Whatever is still on its way is dropped before the answer's record goes.
    g_cancellable_cancel(cancel);
    g_dbus_connection_signal_unsubscribe(mBus, answer.mSubscription);
    // OnReply and the subscriptions hold the address of this stack record. Leaving before the
    // reply is finished and each subscription is released would let them write to a dead frame.
    while (!answer.mReplied || answer.mReleased < answer.mSubscribed)
        g_main_context_iteration(answer.mContext, TRUE);
    g_object_unref(cancel);
    g_main_context_pop_thread_default(answer.mContext);
    g_main_context_unref(answer.mContext);

    // Only mAnswered decides, so an answer that arrives in the same iteration as the timeout still
    // counts.
    if (!answer.mAnswered) {
        why = std::string(method) + (answer.mError.empty() ? " had no answer in time" : " failed: " + answer.mError);
        return false;
    }
    response = answer.mResponse;
    results = answer.mResults;
    return true;
}

// No callback is given, so nothing waits for the outcome and the destructor can call this without
// blocking.
void PortalHotKeys::Close(const std::string& session)
{
    g_dbus_connection_call(mBus, _PORTAL_NAME, session.c_str(), _SESSION_INTERFACE, "Close", _null, _null,
                           G_DBUS_CALL_FLAGS_NONE, -1, _null, _null, _null);
}

// Creates a session, then binds the one key in it. The key is recorded only after both requests
// succeed; once the session exists, each failure closes it.
bool PortalHotKeys::Bind(_dword key, std::string& why)
{
    std::string trigger = ShortcutTrigger(key);
    if (trigger.empty()) {
        why = "the key has no name the portal knows";
        return false;
    }
    if (std::any_of(mSessions.begin(), mSessions.end(), [&](const Session& session) { return session.mKey == key; })) {
        why = "the key is bound already";
        return false;
    }

    std::string token = NewToken();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    // One token can serve both names, since the portal keeps request and session objects under
    // separate paths.
    g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(token.c_str()));
    unsigned response = 2;
    GVariant* results = _null;
    if (!Request("CreateSession", g_variant_new("(a{sv})", &options), token, response, results, why))
        return false;
    // The handle is accepted as a string or as an object path. The lookup returns its own
    // reference, so results can be released before it is read.
    GVariant* handle = g_variant_lookup_value(results, "session_handle", _null);
    g_variant_unref(results);
    std::string session;
    if (handle != _null && (g_variant_is_of_type(handle, G_VARIANT_TYPE_STRING) ||
                            g_variant_is_of_type(handle, G_VARIANT_TYPE_OBJECT_PATH)))
        session = g_variant_get_string(handle, _null);
    if (handle != _null)
        g_variant_unref(handle);
    // A missing handle leaves session empty, which is no object path, so it is refused here too.
    if (response != 0 || !g_variant_is_object_path(session.c_str())) {
        why = "CreateSession was refused (response " + std::to_string(response) + ")";
        return false;
    }

    std::string id = ShortcutId(key);
    GVariantBuilder shortcut;
    g_variant_builder_init(&shortcut, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&shortcut, "{sv}", "description", g_variant_new_string(_DESCRIPTION));
    g_variant_builder_add(&shortcut, "{sv}", "preferred_trigger", g_variant_new_string(trigger.c_str()));
    GVariantBuilder shortcuts;
    g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
    g_variant_builder_add(&shortcuts, "(sa{sv})", id.c_str(), &shortcut);
    // The second request needs a fresh token, or its answer would be awaited on the first one's
    // path.
    token = NewToken();
    // Building the first call's parameters used the builder up, so it is set up again.
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    if (!Request("BindShortcuts", g_variant_new("(oa(sa{sv})sa{sv})", session.c_str(), &shortcuts, "", &options), token,
                 response, results, why)) {
        Close(session);
        return false;
    }
    g_variant_unref(results);
    if (response != 0) {
        why = response == 1 ? "the user refused the key" : "BindShortcuts failed (response " + std::to_string(response) + ")";
        Close(session);
        return false;
    }
    mSessions.push_back(Session{key, session});
    return true;
}

bool PortalHotKeys::Unbind(_dword key)
{
    auto found = std::find_if(mSessions.begin(), mSessions.end(), [&](const Session& session) { return session.mKey == key; });
    if (found == mSessions.end())
        return false;
    // Close reads the handle out of the entry, so the erase comes after it.
    Close(found->mHandle);
    mSessions.erase(found);
    return true;
}

} // namespace Vexel
