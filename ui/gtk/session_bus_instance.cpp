#include "ui/gtk/session_bus_instance.h"

#include "common/log.h"
#include "platform/native_path.h"

#include <gio/gio.h>
#include <unistd.h>

namespace Vexel {

namespace {

constexpr const char* _BUS_NAME_PREFIX = "io.vexel.Launcher.app_";
constexpr const char* _OBJECT_PATH = "/io/vexel/Launcher";
constexpr const char* _INTERFACE = "io.vexel.Launcher";
constexpr const char* _INTERFACE_XML =
    "<node><interface name='io.vexel.Launcher'>"
    "<method name='HandOver'><arg type='s' name='commandLine' direction='in'/></method>"
    "</interface></node>";
// RequestName's flag and answers (the bus's own interface).
constexpr guint32 _DO_NOT_QUEUE = 4;
constexpr guint32 _PRIMARY_OWNER = 1;
constexpr int _HAND_OVER_TIMEOUT = 5000;
constexpr gulong _RETRY_MICROSECONDS = 20000;

void TraceError(const char16_t* what, GError* error)
{
    TraceLog(u"[MC] %ls: %ls", what, WideText(error != nullptr ? error->message : "").Text());
    g_clear_error(&error);
}

void OnMethodCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                  GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self)
{
    if (g_strcmp0(method, "HandOver") != 0) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no method %s", method);
        return;
    }
    const gchar* commandLine = nullptr;
    g_variant_get(parameters, "(&s)", &commandLine);
    static_cast<SessionBusInstance*>(self)->HandOver(sender, commandLine, invocation);
}

const GDBusInterfaceVTable sVTable = {OnMethodCall, nullptr, nullptr, {}};

} // namespace

SessionBusInstance::~SessionBusInstance()
{
    Release();
}

std::string SessionBusInstance::BusName(StringPtr name)
{
    return _BUS_NAME_PREFIX + InstanceKey(name);
}

void SessionBusInstance::Release()
{
    if (mConnection == nullptr)
        return;
    if (mRegistration != 0)
        g_dbus_connection_unregister_object(mConnection, mRegistration);
    if (!mOwnedName.empty()) {
        GVariant* reply = g_dbus_connection_call_sync(mConnection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "ReleaseName",
                                                      g_variant_new("(s)", mOwnedName.c_str()), nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply != nullptr)
            g_variant_unref(reply);
    }
    g_object_unref(mConnection);
    mConnection = nullptr;
    mRegistration = 0;
    mOwnedName.clear();
}

bool SessionBusInstance::Claim(StringPtr name, StringPtr commandLine, Receiver onHandOver, _dword patience,
                               InstanceClaim& claim)
{
    Release();
    std::string busName = BusName(name);
    if (!g_dbus_is_name(busName.c_str()))
        return false;
    GError* error = nullptr;
    mConnection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (mConnection == nullptr) {
        TraceError(u"No session bus for the one-instance claim", error);
        return false;
    }
    // The object is served before the name is owned, so a start that finds the name can call it.
    mOnHandOver = std::move(onHandOver);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(_INTERFACE_XML, nullptr);
    mRegistration = g_dbus_connection_register_object(mConnection, _OBJECT_PATH, node->interfaces[0], &sVTable, this,
                                                      nullptr, &error);
    g_dbus_node_info_unref(node);
    if (mRegistration == 0) {
        TraceError(u"Cannot serve the launcher's object on the session bus", error);
        Release();
        return false;
    }
    guint32 result = 0;
    gint64 until = g_get_monotonic_time() + gint64(patience) * 1000;
    for (;;) {
        GVariant* reply = g_dbus_connection_call_sync(mConnection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "RequestName",
                                                      g_variant_new("(su)", busName.c_str(), _DO_NOT_QUEUE),
                                                      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        if (reply == nullptr) {
            TraceError(u"Cannot ask the session bus for the launcher's name", error);
            Release();
            return false;
        }
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
        if (result == _PRIMARY_OWNER || g_get_monotonic_time() >= until)
            break;
        g_usleep(_RETRY_MICROSECONDS);
    }
    if (result == _PRIMARY_OWNER) {
        mOwnedName = busName;
        claim = InstanceClaim::_FIRST;
        return true;
    }
    g_dbus_connection_unregister_object(mConnection, mRegistration);
    mRegistration = 0;
    std::string text = NarrowText(commandLine);
    GVariant* answer = g_dbus_connection_call_sync(mConnection, busName.c_str(), _OBJECT_PATH, _INTERFACE, "HandOver",
                                                   g_variant_new("(s)", text.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                   _HAND_OVER_TIMEOUT, nullptr, &error);
    if (answer != nullptr) {
        g_variant_unref(answer);
        claim = InstanceClaim::_HANDED_OVER;
    } else {
        TraceError(u"The running launcher did not take the command line", error);
        claim = InstanceClaim::_FAILED;
    }
    Release();
    return true;
}

void SessionBusInstance::HandOver(const char* sender, const char* commandLine, void* invocation)
{
    auto* call = static_cast<GDBusMethodInvocation*>(invocation);
    // Only this user's own starts may hand the launcher a command line.
    GError* error = nullptr;
    GVariant* user = g_dbus_connection_call_sync(mConnection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", "GetConnectionUnixUser",
                                                 g_variant_new("(s)", sender), G_VARIANT_TYPE("(u)"),
                                                 G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    guint32 uid = 0;
    if (user != nullptr) {
        g_variant_get(user, "(u)", &uid);
        g_variant_unref(user);
    } else {
        g_clear_error(&error);
    }
    if (user == nullptr || uid != guint32(::getuid())) {
        g_dbus_method_invocation_return_error(call, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED, "not this user's start");
        return;
    }
    if (mOnHandOver)
        mOnHandOver(WideText(commandLine));
    g_dbus_method_invocation_return_value(call, nullptr);
}

} // namespace Vexel
